#pragma once
#include "conversation_fixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// Base of the agent tests: the users of ConversationTest and agents whose scripts the
// tests write (UTF-8 here, Shift_JIS in the work space, lines joined with CR LF).
class AgentTest : public ConversationTest {
protected:
    // An agent with the nickname `name` and, when `script` is given, its Script.txt.
    void addAgent(std::string_view agentId, std::string_view name, const std::vector<std::string>& script,
                  const Properties& more = {});
    void writeScript(std::string_view agentId, const std::vector<std::string>& script,
                     std::string_view file = "Script.txt");

    // Who calls an agent: a logged-in client with its id and display name.
    struct Caller {
        LineClient& client;
        std::string id = "alice";
        std::string name = "Alice A";
    };
    // `call <agent>,<subject>,<nickname>` and the lines of the agent's answer, the
    // subject's "#msg" and its "+OK" included. Returns the call id.
    int callAnsweredByAgent(const Caller& caller, std::string_view agentId, std::string_view agentName,
                            std::string_view subject = "hi", std::string_view nickname = "");
    // The same call, which the agent does not answer: "+OK <id>" and "#cmurl" only.
    int callUnanswered(LineClient& caller, std::string_view agentId, std::string_view subject = "hi");

    // The "#msg" line of the agent's `SetChat` as its buddy sees it (clock masked); the
    // text's double quotes are doubled here.
    static std::string agentLine(int callId, int number, std::string_view agentId, std::string_view agentName,
                                 std::string_view text);

    // The "#msg" line of a text that the caller alice said (clock masked).
    static std::string aliceLine(int callId, int number, std::string_view text);
    // The text in double quotes, inner double quotes doubled.
    static std::string quoted(std::string_view text);

    // The agent hung up: its buddy is told.
    static std::vector<std::string> hungUpBy(int callId, std::string_view agentId);
};

} // namespace nalo::systest
