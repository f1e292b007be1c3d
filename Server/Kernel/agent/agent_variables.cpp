/*
 * Turns a call's facts into the text and number values of script variables, matching names
 * case-insensitively with Shift_JIS-aware helpers. Date and time values use the local time of the
 * call's creation. Elapsed values clamp negative spans to zero, so a clock set back gives 0
 * seconds and 00時00分. Japanese suffixes and weekday names are built as Shift_JIS literals.
 */
#include "Kernel/agent/agent_variables.h"

#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/shift_jis.h"
#include "Store/profile_ids.h"

#include <algorithm>
#include <array>
#include <climits>

namespace nalo::kernel::agent {
namespace {

namespace sjis = platform::sjis;

std::string formatTime(const std::string& pattern, std::time_t when) {
    const std::tm local = platform::clock::localTime(when);
    char text[64];
    // strftime returns 0 when the result would not fit in 64 bytes, which gives an empty string.
    const std::size_t length = std::strftime(text, sizeof text, pattern.c_str(), &local);
    return std::string(text, length);
}

std::string weekdayKanji(std::time_t when) {
    static const std::string& kanji = sjis::literal("日月火水木金土");
    // Each kanji takes two Shift_JIS bytes, so tm_wday 3 takes bytes 6 and 7.
    return kanji.substr(static_cast<std::size_t>(platform::clock::localTime(when).tm_wday) * 2, 2);
}

// `$BADY.X` is read as `$BUDDY.X`.
std::string canonicalName(std::string_view name) {
    constexpr std::string_view kMisspelt = "$BADY.";
    // Only the prefix is rewritten: "$bady.name" becomes "$BUDDY.name", which the case-insensitive
    // compare below then matches.
    if (name.size() >= kMisspelt.size() && sjis::equalsIgnoreCase(name.substr(0, kMisspelt.size()), kMisspelt))
        return "$BUDDY." + std::string(name.substr(kMisspelt.size()));
    return std::string(name);
}

std::time_t secondsSince(std::time_t created, std::time_t now) { return std::max<std::time_t>(0, now - created); }

} // namespace

std::string callStringVariable(std::string_view name, const CallFacts& facts, const DisplayNameOf& displayName,
                               std::time_t now) {
    // Without a buddy, every name reads as empty, including the $MY names and the $STR constants.
    if (!facts.buddyId) return {};
    const std::string wanted = canonicalName(name);
    const auto is = [&](std::string_view candidate) { return sjis::equalsIgnoreCase(wanted, candidate); };
    if (is("$BUDDY.ID")) return *facts.buddyId;
    if (is("$BUDDY.NAME")) return displayName(*facts.buddyId, store::kUser);
    if (is("$BUDDY.HANDLE")) return facts.callerNickname;
    if (is("$BUDDY.MESSAGE")) return facts.subject;
    if (is("$MY.ID")) return facts.agentId;
    if (is("$MY.NAME")) return displayName(facts.agentId, store::kUser);
    if (is("$MY.HANDLE")) return facts.answererNickname;
    if (is("$MY.GROUPID")) return facts.callerViaGroup;
    if (is("$MY.GROUPNAME"))
        return facts.callerViaGroup.empty() ? std::string() : displayName(facts.callerViaGroup, store::kGroup);
    if (is("$SESSION.DATE")) return formatTime(sjis::literal("%Y年%m月%d日"), facts.created);
    if (is("$SESSION.TIME")) return formatTime(sjis::literal("%H時%M分"), facts.created);
    if (is("$SESSION.WEEK")) return weekdayKanji(facts.created);
    if (is("$CONNECT.TIME")) return connectTimeText(facts.created, now);
    if (is("$FILE.APPFOLDER")) return facts.agentFolder;
    if (is("$FILE.SCRIPT")) return facts.scriptPath;
    // Both names give a CR LF pair.
    if (is("$STR.ENTER") || is("$STR.LF")) return "\r\n";
    return {};
}

std::int32_t callNumberVariable(std::string_view name, std::time_t created, std::time_t now) {
    struct Field {
        std::string_view name;
        int (*read)(const std::tm&);
    };
    // #SESSION.WEEK counts from 1 at Sunday, one more than tm_wday.
    static constexpr std::array<Field, 7> kFields{{
        {"#SESSION.YEAR", [](const std::tm& t) { return t.tm_year + 1900; }},
        {"#SESSION.MONTH", [](const std::tm& t) { return t.tm_mon + 1; }},
        {"#SESSION.DAY", [](const std::tm& t) { return t.tm_mday; }},
        {"#SESSION.HOUR", [](const std::tm& t) { return t.tm_hour; }},
        {"#SESSION.MINUTE", [](const std::tm& t) { return t.tm_min; }},
        {"#SESSION.SECOND", [](const std::tm& t) { return t.tm_sec; }},
        {"#SESSION.WEEK", [](const std::tm& t) { return t.tm_wday + 1; }},
    }};
    for (const auto& field : kFields)
        if (sjis::equalsIgnoreCase(name, field.name)) return field.read(platform::clock::localTime(created));
    if (sjis::equalsIgnoreCase(name, "#CONNECT.SECOND"))
        return static_cast<std::int32_t>(std::min<std::time_t>(secondsSince(created, now), INT32_MAX));
    return 0;
}

std::string connectTimeText(std::time_t created, std::time_t now) {
    // For example, 7,500 seconds is 125 minutes, so hours is 2 and minutes is 5, giving "02時05分".
    // Hours above 99 print with more digits.
    const std::time_t minutes = secondsSince(created, now) / 60;
    const int hours = static_cast<int>(std::min<std::time_t>(minutes / 60, INT32_MAX));
    return format("%02d", hours) + sjis::literal("時") + format("%02d", static_cast<int>(minutes % 60)) +
           sjis::literal("分");
}

std::string runtimeErrorPage(std::string_view agentId, int stopCode, std::string_view errorText, int errorLine) {
    // The stop code is zero-padded to four digits, so 7 shows as 0007. errorLine is printed
    // exactly as passed.
    return "<font color=\"#FF0000\">---------------------------------------<br> <b>NALO Talk Server Agent Runtime "
           "Error.</b><br><br>    Agent ID:  <b>" +
           std::string(agentId) + format("</b><br>  Error Code:  <b>%04d - ", stopCode) + std::string(errorText) +
           format("</b><br>  Error Line:  <b>%d</b><br><br> Agent Stopped. Please Correct.<br>"
                  "---------------------------------------</font><br>",
                  errorLine);
}

} // namespace nalo::kernel::agent
