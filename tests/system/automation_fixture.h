#pragma once
#include "http_client.h"
#include "conversation_fixture.h"

#include <string>

namespace nalo::systest {

// The users of the conversation tests and a server whose automation endpoint is up:
// startAutomationServer() also waits for the port it writes to [Monitor] AutomationPort.
class AutomationTest : public ConversationTest {
protected:
    void startAutomationServer();
    int automationPort() const { return automationPort_; }
    // The token of [Automation] Token, as the server left it.
    std::string token() const;
    // A client that shows the token, and one that shows none.
    HttpClient client() const { return HttpClient(automationPort_, token()); }
    HttpClient anonymousClient() const { return HttpClient(automationPort_); }

private:
    int automationPort_ = 0;
};

class StartedAutomationTest : public AutomationTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startAutomationServer()); }
};

} // namespace nalo::systest
