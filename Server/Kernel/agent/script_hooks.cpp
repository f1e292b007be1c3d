/*
 * Supplies the hook behaviour of a bare engine: the $NOW. and #NOW. names read the local time at
 * the moment of each call, SetChat and the calling hooks do nothing and return fixed results, and
 * the Sleep wait blocks the calling thread.
 */
#include "Kernel/agent/script_engine.h"

#include "Platform/clock.h"
#include "Platform/shift_jis.h"

#include <array>
#include <chrono>
#include <ctime>
#include <thread>

// What a bare engine answers through its hooks: the base variables of the current local
// time, and nothing for everything that needs a call.
namespace nalo::kernel::agent {

namespace {

namespace sjis = nalo::platform::sjis;

std::tm localNow() { return platform::clock::localTime(platform::clock::now()); }

std::string formatTime(const std::string& pattern, const std::tm& time) {
    char text[64];
    // strftime returns 0 when the result does not fit in 64 bytes, which here gives an empty
    // string.
    const std::size_t length = std::strftime(text, sizeof text, pattern.c_str(), &time);
    return std::string(text, length);
}

// One kanji (two Shift_JIS bytes) per weekday, Sunday first.
std::string weekdayKanji(int weekday) {
    static const std::string& kanji = sjis::literal("日月火水木金土");
    // tm_wday runs from 0 to 6, selecting bytes 2w and 2w+1 of the seven two-byte characters.
    return kanji.substr(static_cast<std::size_t>(weekday) * 2, 2);
}

} // namespace

std::string ScriptEngine::GetStringVariable(std::string_view name, bool& found) {
    static const std::string& datePattern = sjis::literal("%Y年%m月%d日");
    static const std::string& timePattern = sjis::literal("%H時%M分");
    // found is set before the checks and cleared only when no name matched.
    found = true;
    if (sjis::equalsIgnoreCase(name, "$NOW.DATE")) return formatTime(datePattern, localNow());
    if (sjis::equalsIgnoreCase(name, "$NOW.TIME")) return formatTime(timePattern, localNow());
    if (sjis::equalsIgnoreCase(name, "$NOW.WEEK")) return weekdayKanji(localNow().tm_wday);
    found = false;
    return {};
}

std::int32_t ScriptEngine::GetNumberVariable(std::string_view name, bool& found) {
    struct Field {
        std::string_view name;
        int (*read)(const std::tm&);
    };
    // The tm fields become calendar numbers: the year counts from 1900, the month from 0, and the
    // weekday is shifted to 1 for Sunday through 7, unlike $NOW.WEEK, which indexes from Sunday as
    // 0.
    static constexpr std::array<Field, 7> kFields{{
        {"#NOW.YEAR", [](const std::tm& t) { return t.tm_year + 1900; }},
        {"#NOW.MONTH", [](const std::tm& t) { return t.tm_mon + 1; }},
        {"#NOW.DAY", [](const std::tm& t) { return t.tm_mday; }},
        {"#NOW.HOUR", [](const std::tm& t) { return t.tm_hour; }},
        {"#NOW.MINUTE", [](const std::tm& t) { return t.tm_min; }},
        {"#NOW.SECOND", [](const std::tm& t) { return t.tm_sec; }},
        {"#NOW.WEEK", [](const std::tm& t) { return t.tm_wday + 1; }},
    }};
    for (const auto& field : kFields) {
        if (!sjis::equalsIgnoreCase(name, field.name)) continue;
        found = true;
        return field.read(localNow());
    }
    found = false;
    return 0;
}

void ScriptEngine::SetChat(std::string_view) {}

std::string ScriptEngine::GetChat() { return {}; }

// A bare engine reports 0 for Transfer and LeaveMessage and 1 from WaitForTransferResult.
int ScriptEngine::Transfer(std::string_view, std::string_view) { return 0; }

int ScriptEngine::WaitForTransferResult() { return 1; }

int ScriptEngine::LeaveMessage(std::string_view, int, std::string_view) { return 0; }

void ScriptEngine::OnRuntimeError() {}

void ScriptEngine::sleepMilliseconds(std::int64_t milliseconds) {
    // A zero or negative duration returns at once, as sleep_for does.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace nalo::kernel::agent
