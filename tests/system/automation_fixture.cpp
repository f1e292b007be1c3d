#include "automation_fixture.h"

#include "wait.h"

#include <Platform/ini.h>

namespace nalo::systest {

void AutomationTest::startAutomationServer() {
    workSpace.setSetting("Monitor", "AutomationPort", "");
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(waitUntil([&] {
        automationPort_ =
            nalo::platform::ini::parseLeadingInt(workSpace.setting("Monitor", "AutomationPort").value_or(""));
        return automationPort_ > 0;
    })) << "no [Monitor] AutomationPort; the server's output:\n"
        << server.output();
}

std::string AutomationTest::token() const { return workSpace.setting("Automation", "Token").value_or(""); }

} // namespace nalo::systest
