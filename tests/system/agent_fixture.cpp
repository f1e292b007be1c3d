/*
 * Builds agents and the exact protocol lines the agent tests compare against. addAgent registers
 * an agent in the directory under its display name and writes its script through writeScript,
 * which converts each line to Shift_JIS and ends it with CR LF under the agent's profile folder.
 * quoted doubles inner quotes, and aliceLine, agentLine and callAnsweredByAgent all build on it,
 * so every expected text field is quoted the way the server quotes it. The two call helpers send a
 * `call`, read the reply lines in order and return the id parsed from "+OK <id>".
 */
#include "agent_fixture.h"

namespace nalo::systest {

void AgentTest::addAgent(std::string_view agentId, std::string_view name, const std::vector<std::string>& script,
                         const Properties& more) {
    // UserHandleName comes first and the entries of `more` are appended after it, so a key in
    // `more` that repeats it becomes a further entry rather than being merged here.
    Properties properties = {{"UserHandleName", std::string(name)}};
    properties.insert(properties.end(), more.begin(), more.end());
    directory.addAgent(agentId, properties);
    // An empty script writes no file, so the agent is left without its Script.txt.
    if (!script.empty()) writeScript(agentId, script);
}

void AgentTest::writeScript(std::string_view agentId, const std::vector<std::string>& script, std::string_view file) {
    std::string text;
    // Every line ends in CR LF, the last one too: {"a","b"} becomes "a\r\nb\r\n".
    for (const std::string& line : script) text += sjis(line) + "\r\n";
    workSpace.writeFile("Profile/Agent/" + std::string(agentId) + "/" + std::string(file), text);
}

std::string AgentTest::quoted(std::string_view text) {
    std::string out = "\"";
    // Example: say "hi" becomes "say ""hi""".
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string AgentTest::aliceLine(int callId, int number, std::string_view text) {
    return "#msg " + std::to_string(callId) + "," + std::to_string(number) + ",T,alice,,\"Alice A\",,,," + quoted(text) +
           "\r\n";
}

int AgentTest::callUnanswered(LineClient& caller, std::string_view agentId, std::string_view subject) {
    caller.sendLine("call " + std::string(agentId) + "," + std::string(subject) + ",");
    const std::string reply = caller.readLine();
    EXPECT_TRUE(reply.starts_with("+OK ")) << reply;
    // atoi reads the digits after the four-character "+OK " prefix and stops at the CR, so "+OK
    // 7\r\n" gives 7.
    const int callId = std::atoi(reply.c_str() + 4);
    EXPECT_EQ(caller.readLine(), "#cmurl " + std::to_string(callId) + ",,,\r\n");
    return callId;
}

int AgentTest::callAnsweredByAgent(const Caller& caller, std::string_view agentId, std::string_view agentName,
                                   std::string_view subject, std::string_view nickname) {
    LineClient& client = caller.client;
    client.sendLine("call " + std::string(agentId) + "," + std::string(subject) + "," + std::string(nickname));
    const std::string reply = client.readLine();
    EXPECT_TRUE(reply.starts_with("+OK ")) << reply;
    const int callId = std::atoi(reply.c_str() + 4);
    const std::string id = std::to_string(callId);
    // With no nickname the caller's display name is shown with flag 0; with nickname "Ally" the
    // login and subject lines show "Ally" with flag 1.
    const std::string shownName = quoted(nickname.empty() ? std::string_view(caller.name) : nickname);
    const std::string nicknameFlag = nickname.empty() ? "0" : "1";
    // The subject arrives as message number 1, so the agent's own lines start at number 2.
    EXPECT_LINES(client, {"#cmurl " + id + ",,,\r\n", "#con " + id + ",1\r\n",
                          "#login " + id + "," + caller.id + ",," + nicknameFlag + "," + shownName + "\r\n",
                          "#login " + id + "," + std::string(agentId) + ",,0," + quoted(agentName) + "\r\n",
                          "#msg " + id + ",1,T," + caller.id + ",," + shownName + ",,,," + quoted(subject) + "\r\n",
                          kOk});
    return callId;
}

std::string AgentTest::agentLine(int callId, int number, std::string_view agentId, std::string_view agentName,
                                 std::string_view text) {
    return "#msg " + std::to_string(callId) + "," + std::to_string(number) + ",T," + std::string(agentId) + ",," +
           quoted(agentName) + ",,,," + quoted(text) + "\r\n";
}

std::vector<std::string> AgentTest::hungUpBy(int callId, std::string_view agentId) {
    const std::string id = std::to_string(callId);
    return {"#logout " + id + "," + std::string(agentId) + "\r\n", "#disc " + id + "\r\n"};
}

} // namespace nalo::systest
