#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The `$` and `#` variables that an agent's script reads from its call, and the page that
// shows its runtime error. Pure logic: the facts are taken from the call on the loop thread.
namespace nalo::kernel::agent {

// What the variables read from the agent's call.
struct CallFacts {
    std::optional<std::string> buddyId;  // the other one of the pair; none without a buddy
    std::string callerNickname;          // participant 0
    std::string answererNickname;        // participant 1
    std::string callerViaGroup;          // participant 0
    std::string subject;
    std::string agentId;
    std::time_t created = 0;
    std::string agentFolder;             // ends with '/'
    std::string scriptPath;
};

// The display name of an id of the given kind (0 a user or agent, 2 a group).
using DisplayNameOf = std::function<std::string(std::string_view id, int kind)>;

// A `$` name other than the base ones; "" for a call without a buddy and for unknown names.
// Names compare ignoring ASCII case; every `$BUDDY.` name answers to `$BADY.` as well.
std::string callStringVariable(std::string_view name, const CallFacts& facts, const DisplayNameOf& displayName,
                               std::time_t now);

// A `#` name other than the base ones, from the creation time of the current call; 0 for
// unknown names.
std::int32_t callNumberVariable(std::string_view name, std::time_t created, std::time_t now);

// "%02d時%02d分" of the whole hours and the remaining minutes since `created` (Shift_JIS).
std::string connectTimeText(std::time_t created, std::time_t now);

// The one-line page that the buddy sees when the script fails: the agent id, the stop
// code with its message, the line counted from 1.
std::string runtimeErrorPage(std::string_view agentId, int stopCode, std::string_view errorText, int errorLine);

} // namespace nalo::kernel::agent
