/*
 * Reads the comma fields of a month index record on demand and tests whether a record holds an id.
 * RecordFields reads fields strictly in order, only as far as the highest position asked for. It
 * records each one as a span of 32-bit offsets into the line. text and number undo the quoting.
 * holdsId first runs mayHoldId's scan over the raw line, then compares only the positions in
 * kIdFields.
 */
#include "Store/month_index_record.h"

#include "Platform/shift_jis.h"

#include <limits>

namespace nalo::store::month_index {
namespace {

// The caller, target and answerer, then the group and user of each of the five transfer blocks: 13
// positions.
constexpr std::size_t kIdFields[] = {
    kCallerId,
    kTargetId,
    kAnswererId,
    transferField(0, kTransferGroup), transferField(0, kTransferUserId),
    transferField(1, kTransferGroup), transferField(1, kTransferUserId),
    transferField(2, kTransferGroup), transferField(2, kTransferUserId),
    transferField(3, kTransferGroup), transferField(3, kTransferUserId),
    transferField(4, kTransferGroup), transferField(4, kTransferUserId),
};

// Most fields are short or empty: a plain loop beats a library search here.
std::size_t nextComma(std::string_view line, std::size_t from, std::size_t end) {
    while (from < end && line[from] != ',') ++from;
    return from;
}

bool isSkippedBeforeField(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position of the quote that closes a field whose opening quote is before `from`;
// the end of the line when it is never closed.
std::size_t closingQuote(std::string_view line, std::size_t from) {
    // The search resumes two bytes on, past a doubled quote. For `ab""c"` from 0, the quote at 2
    // is doubled, so the next search starts at 4 and returns 5.
    for (std::size_t at = line.find('"', from); at != std::string_view::npos; at = line.find('"', at + 2)) {
        if (at + 1 >= line.size() || line[at + 1] != '"') return at;
    }
    return line.size();
}

std::string unquoted(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        text += stored[i];
        // A doubled quote is copied once and its second byte skipped.
        if (stored[i] == '"' && i + 1 < stored.size() && stored[i + 1] == '"') ++i;
    }
    return text;
}

} // namespace

bool mayHoldId(std::string_view line, std::string_view id) {
    if (id.empty()) return false;
    // A quote in the id is stored doubled, so the raw line need not contain the id's bytes; the
    // fields must be read.
    if (id.find('"') != std::string_view::npos) return true;  // stored doubled in quoted fields
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char first = folded(id.front());
    // Only ASCII letters are folded; every start position is tried in turn.
    for (std::size_t at = 0; at + id.size() <= line.size(); ++at) {
        if (folded(line[at]) != first) continue;
        std::size_t i = 1;
        while (i < id.size() && folded(line[at + i]) == folded(id[i])) ++i;
        if (i == id.size()) return true;
    }
    return false;
}

std::int64_t leadingNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        // value*10+digit fits only if value <= (max-digit)/10; on overflow the result clamps to
        // ±max, never to the minimum.
        if (value > (kLimit - digit) / 10) return negative ? -kLimit : kLimit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void RecordFields::readNextField() {
    // Spans hold 32-bit offsets, so only the first 2^32−1 bytes of a line are read.
    const std::size_t end = std::min<std::size_t>(line_.size(), std::numeric_limits<std::uint32_t>::max());
    while (next_ < end && isSkippedBeforeField(line_[next_])) ++next_;
    Span& field = spans_[found_++];
    // Past the end, each field is an empty span at the end, so every position up to 79 can still
    // be asked for.
    if (next_ >= end) {
        field = Span{static_cast<std::uint32_t>(end), 0, false};
        return;
    }
    std::size_t stop;
    if (line_[next_] == '"') {
        // An unclosed quote makes the field run to the end of the line.
        const std::size_t close = std::min(closingQuote(line_, next_ + 1), end);
        field = Span{static_cast<std::uint32_t>(next_ + 1), static_cast<std::uint32_t>(close - next_ - 1), true};
        stop = nextComma(line_, close, end);  // anything between the quote and the comma is dropped
    } else {
        stop = nextComma(line_, next_, end);
        field = Span{static_cast<std::uint32_t>(next_), static_cast<std::uint32_t>(stop - next_), false};
    }
    // The comma is consumed; once at the end, next_ stays there and all later fields read empty.
    next_ = stop < end ? stop + 1 : end;
}

const RecordFields::Span& RecordFields::span(std::size_t position) {
    static constexpr Span kAbsent{0, 0, false};
    // Positions beyond the 80 fields answer an empty, unquoted field without reading the line.
    if (position >= kFieldCount) return kAbsent;
    while (found_ <= position) readNextField();
    return spans_[position];
}

std::string_view RecordFields::stored(std::size_t position) {
    const Span& field = span(position);
    // A zero-length field gives an empty view.
    return field.length == 0 ? std::string_view() : line_.substr(field.begin, field.length);
}

bool RecordFields::quoted(std::size_t position) { return span(position).quoted; }

std::string RecordFields::text(std::size_t position) {
    const std::string_view bytes = stored(position);
    return quoted(position) ? unquoted(bytes) : std::string(bytes);
}

std::int64_t RecordFields::number(std::size_t position) {
    // A quoted number such as `"12"` is unquoted first, giving 12.
    if (!quoted(position)) return leadingNumber(stored(position));
    return leadingNumber(text(position));
}

bool RecordFields::holdsId(std::string_view id) {
    if (!mayHoldId(line_, id)) return false;
    for (const std::size_t position : kIdFields) {
        const std::string_view bytes = stored(position);
        if (bytes.empty()) continue;
        // A quoted field is compared with its doubled quotes undone.
        if (quoted(position) ? platform::sjis::equalsIgnoreCase(unquoted(bytes), id)
                             : platform::sjis::equalsIgnoreCase(bytes, id))
            return true;
    }
    return false;
}

} // namespace nalo::store::month_index
