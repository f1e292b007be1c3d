#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The month-index record of a call whose server ended before writing it, rebuilt from
// what the call's chat log holds. Every byte of the log is taken as hostile: a line
// counts only when it has the full shape of a chat-log line, so a torn last line or a
// garbage file gives fewer facts, never a broken record.
namespace nalo::kernel::recovered_record {

// One chat-log line: "N,T,sender,via-group,"name",,,,"text"" (its line end removed).
struct ChatLine {
    std::time_t time = 0;
    std::string_view sender;    // empty for a system message
    std::string_view viaGroup;  // the group through which a staff member was reached
    std::string name;           // as shown: empty when the via-group is set
};
std::optional<ChatLine> parseChatLine(std::string_view line);

// What the lines of a chat log tell of its call. The caller is taken to be the first to
// speak without a via-group (a call's subject is its caller's first line); the answerer
// is the first staff member who spoke through a group, else the next one to speak.
struct CallFacts {
    std::time_t start = 0;
    std::time_t end = 0;
    std::string callerId, callerName;
    std::string answererId, answererName;
    std::string groupId;  // the via-group of that staff member: the group called
};

// `head` is the start of the file; `tail`, when not empty, its end read separately,
// beginning somewhere inside a line. Without a single whole line the times are
// `fileTime` (when the file was last written).
CallFacts readCallFacts(std::string_view head, std::string_view tail, std::time_t fileTime);

// What the record takes from outside the log.
struct Lookups {
    std::function<std::string(std::string_view groupId)> groupName;
    std::function<std::string(std::string_view userId)> userName;
    // The days a chat log of a call to the group (none: to a user) is kept; 0 when
    // such chat logs are not kept.
    std::function<int(std::string_view groupId)> keepDays;
};

// The record, in the layout of every month-index record and ending in CR LF: log
// number, start and end time, keep flag 1 (the chat log is there), the expiry its keep
// days give, and the participants named; what the log cannot tell stays empty.
std::string recordOf(int logNumber, const CallFacts& facts, const Lookups& lookups);

} // namespace nalo::kernel::recovered_record
