/*
 * Rebuilds a month-index record from a chat log that may be torn or garbage. parseChatLine accepts
 * a line only when every field has its exact shape. readCallFacts runs it over the whole lines of
 * the head and the tail, keeping the earliest and latest times and up to eight distinct speakers.
 * nameParticipants picks the caller, answerer and group from those speakers, and recordOf lays the
 * facts out, using outside lookups for names and keep days.
 */
#include "Kernel/conversation/recovered_record.h"

#include "Kernel/core/fields.h"
#include "Kernel/core/text.h"
#include "Platform/shift_jis.h"
#include "Store/profile_ids.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace nalo::kernel::recovered_record {
namespace {

constexpr std::time_t kSecondsPerDay = 86400;
// 9999-12-31 23:59:59 UTC: a later "time" is garbage, and keeps the expiry in range.
constexpr std::time_t kLatestTime = 253402300799;
// kLatestTime has twelve digits, so twelve allow every accepted time; the number field is only
// checked, never converted.
constexpr std::size_t kMaxTimeDigits = 12;
constexpr std::size_t kMaxNumberDigits = 10;
// The speakers remembered; the record names two of them.
constexpr std::size_t kMaxSpeakers = 8;
// Five transfer blocks of ten fields: none is known.
constexpr std::size_t kAbsentTransferCommas = 5 * 10;

// Only bytes 0x00 to 0x1F count; the unsigned cast lets bytes of 0x80 and up, as in Shift_JIS
// text, pass.
bool isControl(char c) { return static_cast<std::uint8_t>(c) < 0x20; }

bool isDecimal(std::string_view text, std::size_t maxDigits) {
    return !text.empty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::time_t decimalValue(std::string_view digits) {
    std::time_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// A field written without quotes (numbers, ids) and the comma after it.
std::optional<std::string_view> bareField(std::string_view line, std::size_t& position) {
    const std::size_t comma = line.find(',', position);
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view field = line.substr(position, comma - position);
    // A quote or control byte rejects the field and so the line; position moves only on success.
    if (std::any_of(field.begin(), field.end(), [](char c) { return c == '"' || isControl(c); })) return std::nullopt;
    position = comma + 1;
    return field;
}

// A field in double quotes (two standing for one), then a comma, or the line end when
// `last`. Control bytes are refused: the text goes into a record of one line.
std::optional<std::string> quotedField(std::string_view line, std::size_t& position, bool last) {
    // position must sit on the opening quote; for example `"a""b",` gives a"b and leaves position
    // just past the comma.
    if (position >= line.size() || line[position] != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = position + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (isControl(c)) return std::nullopt;
        if (c != '"') {
            text += c;
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            text += '"';
            ++i;
        } else {
            const std::size_t after = i + 1;
            // A closing quote must be followed by the line end for the last field, or by a comma
            // otherwise; anything else, such as `"a"x`, rejects the line.
            if (last ? after != line.size() : after >= line.size() || line[after] != ',') return std::nullopt;
            position = after + (last ? 0 : 1);
            return text;
        }
    }
    return std::nullopt;  // no closing quote
}

bool plausibleId(std::string_view id) { return id.empty() || store::isPathSafe(id); }

struct Speaker {
    std::string id;
    std::string viaGroup;
    std::string name;
};

void noteSpeaker(std::vector<Speaker>& speakers, const ChatLine& line) {
    // System messages, which have no sender, are not speakers; once eight are held, any further
    // new speaker is ignored.
    if (line.sender.empty() || speakers.size() >= kMaxSpeakers) return;
    for (const Speaker& speaker : speakers)
        if (platform::sjis::equalsIgnoreCase(speaker.id, line.sender)) return;
    speakers.push_back({std::string(line.sender), std::string(line.viaGroup), line.name});
}

// Every whole line of `text`: a piece after the last line feed is torn off.
template <class Visit>
void forEachWholeLine(std::string_view text, Visit visit) {
    for (std::size_t start = 0;;) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) return;
        std::string_view line = text.substr(start, newline - start);
        // The CR before an LF is dropped, so lines ending in CR LF and in a bare LF parse alike.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(line);
        start = newline + 1;
    }
}

const Speaker* firstSpeaker(const std::vector<Speaker>& speakers, bool throughGroup, const Speaker* other = nullptr) {
    for (const Speaker& speaker : speakers)
        if (speaker.viaGroup.empty() != throughGroup && &speaker != other) return &speaker;
    return nullptr;
}

void nameParticipants(CallFacts& facts, const std::vector<Speaker>& speakers) {
    const Speaker* caller = firstSpeaker(speakers, false);
    const Speaker* staff = firstSpeaker(speakers, true);
    // With no staff speaker, the answerer is the second distinct speaker without a via-group; with
    // only one such speaker, only the caller is named.
    const Speaker* answerer = staff ? staff : firstSpeaker(speakers, false, caller);
    if (caller) {
        facts.callerId = caller->id;
        facts.callerName = caller->name;
    }
    if (answerer) {
        facts.answererId = answerer->id;
        facts.answererName = answerer->name;
    }
    // The via-group becomes the called group only when its id is of group kind.
    if (staff && store::kindOf(staff->viaGroup) == store::kGroup) facts.groupId = staff->viaGroup;
}

std::string quotedOrEmpty(bool known, std::string_view text) { return known ? quote(text) : std::string(); }

} // namespace

std::optional<ChatLine> parseChatLine(std::string_view line) {
    std::size_t position = 0;
    const auto number = bareField(line, position);
    const auto time = bareField(line, position);
    const auto sender = bareField(line, position);
    const auto viaGroup = bareField(line, position);
    if (!number || !time || !sender || !viaGroup) return std::nullopt;
    if (!isDecimal(*number, kMaxNumberDigits) || !isDecimal(*time, kMaxTimeDigits)) return std::nullopt;
    if (!plausibleId(*sender) || !plausibleId(*viaGroup)) return std::nullopt;
    std::optional<std::string> name = quotedField(line, position, false);
    if (!name) return std::nullopt;
    // The three fields between the name and the text must be present and empty.
    for (int empty = 0; empty < 3; ++empty) {
        const auto field = bareField(line, position);
        if (!field || !field->empty()) return std::nullopt;
    }
    // The text is checked for shape only and then dropped; it must run to the line end.
    if (!quotedField(line, position, true)) return std::nullopt;
    const std::time_t when = decimalValue(*time);
    // Zero and times after kLatestTime reject the line, which keeps the expiry arithmetic in
    // range.
    if (when <= 0 || when > kLatestTime) return std::nullopt;
    return ChatLine{when, *sender, *viaGroup, std::move(*name)};
}

CallFacts readCallFacts(std::string_view head, std::string_view tail, std::time_t fileTime) {
    CallFacts facts;
    std::vector<Speaker> speakers;
    const auto take = [&](std::string_view text) {
        forEachWholeLine(text, [&](std::string_view raw) {
            const std::optional<ChatLine> line = parseChatLine(raw);
            if (!line) return;
            // A start of 0 means no line has been seen yet; after that the earliest time wins,
            // since lines need not be in order.
            facts.start = facts.start == 0 ? line->time : std::min(facts.start, line->time);
            facts.end = std::max(facts.end, line->time);
            noteSpeaker(speakers, *line);
        });
    };
    take(head);
    // The tail's first piece is the rest of a line that began before it.
    if (const std::size_t newline = tail.find('\n'); newline != std::string_view::npos) take(tail.substr(newline + 1));
    // When no whole valid line was found, both times become fileTime.
    if (facts.start == 0) facts.start = facts.end = fileTime;
    nameParticipants(facts, speakers);
    return facts;
}

std::string recordOf(int logNumber, const CallFacts& facts, const Lookups& lookups) {
    const int keepDays = lookups.keepDays(facts.groupId);
    // The expiry is 0 when the group's logs are not kept; for example, an end of 1000000 with 7
    // keep days gives 1000000 + 604800 = 1604800.
    const std::time_t expiry = keepDays <= 0 ? 0 : facts.end + std::time_t{keepDays} * kSecondsPerDay;
    const bool answered = !facts.answererId.empty();
    // A staff member's lines carry no name, so an answerer known by id only is named through the
    // lookup.
    const std::string answererName = facts.answererName.empty() && answered ? lookups.userName(facts.answererId)
                                                                            : facts.answererName;
    const bool toGroup = !facts.groupId.empty();
    // The commas fix the position of each field, and unknown fields stay empty; a name is quoted
    // only when its id is known, else the field is left empty.
    std::string record = format("%d,%lld,%lld,1,%lld,,,,,,%s,,%s,,,,,,,,%s,%s,%s,%s,,,,,,,", logNumber,
                                static_cast<long long>(facts.start), static_cast<long long>(facts.end),
                                static_cast<long long>(expiry), facts.callerId.c_str(),
                                quotedOrEmpty(!facts.callerId.empty(), facts.callerName).c_str(),
                                facts.groupId.c_str(),
                                quotedOrEmpty(toGroup, toGroup ? lookups.groupName(facts.groupId) : "").c_str(),
                                facts.answererId.c_str(), quotedOrEmpty(answered, answererName).c_str());
    // Fifty more commas stand for the five blocks of ten empty transfer fields.
    record.append(kAbsentTransferCommas, ',');
    record += "\r\n";
    return record;
}

} // namespace nalo::kernel::recovered_record
