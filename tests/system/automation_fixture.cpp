/*
 * Starts the server for the automation tests and waits until it has written its port. The token is
 * read back from the work space on each use.
 */
#include "automation_fixture.h"

namespace nalo::systest {

// The old port is cleared first, so the value read next can only come from this start; none at all
// fails with the server's output.
void AutomationTest::startAutomationServer() {
    workSpace.setSetting("Monitor", "AutomationPort", "");
    ASSERT_NO_FATAL_FAILURE(startServer());
    automationPort_ = waitForAutomationPort();
    ASSERT_GT(automationPort_, 0) << "no [Monitor] AutomationPort; the server's output:\n" << server.output();
}

std::string AutomationTest::token() const { return workSpace.setting("Automation", "Token").value_or(""); }

} // namespace nalo::systest
