/*
 * Checks how readTargets picks the chat and automation endpoints and the token the monitor probes
 * from the server's settings. A port recorded in [Monitor] wins over the configured
 * AdminPortNumber and [Automation] Port, which in turn win over 2222 and 2223. A wildcard address
 * becomes the matching loopback.
 */
#include "Monitor/Library/monitor_targets.h"

#include <gtest/gtest.h>

namespace nalo::monitor {
namespace {

// One row: case name, INI text, and the expected chat endpoint, automation endpoint and token.
struct TargetCase {
    const char* name;
    const char* settings;
    const char* chat;
    const char* automation;
    const char* token;
};

TEST(Targets, BoundPortsFirstThenConfiguredThenDefaults) {
    const TargetCase cases[] = {
        {"nothing set", "", "127.0.0.1:2222", "127.0.0.1:2223", ""},
        {"configured",
         "[SeverInfo]\r\nAdminPortNumber=3000\r\n[Automation]\r\nAddress=127.0.0.2\r\nPort=3001\r\nToken=abc\r\n",
         "127.0.0.1:3000", "127.0.0.2:3001", "abc"},
        {"bound by the running server",
         "[SeverInfo]\r\nAdminPortNumber=0\r\n[Automation]\r\nPort=0\r\n"
         "[Monitor]\r\nIp=127.0.0.1\r\nPort=40001\r\nAutomationPort=40002\r\n",
         "127.0.0.1:40001", "127.0.0.1:40002", ""},
        {"every interface", "[Monitor]\r\nIp=0.0.0.0\r\nPort=5000\r\n[Automation]\r\nAddress=0.0.0.0\r\n",
         "127.0.0.1:5000", "127.0.0.1:2223", ""},
        {"every IPv6 interface", "[Monitor]\r\nIp=::\r\nPort=5000\r\n[Automation]\r\nAddress=[::]\r\n", "[::1]:5000",
         "[::1]:2223", ""},
        {"an empty bound port", "[SeverInfo]\r\nAdminPortNumber=4000\r\n[Monitor]\r\nPort=\r\n", "127.0.0.1:4000",
         "127.0.0.1:2223", ""},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorTargets targets = readTargets(platform::ini::fromText(c.settings));
        EXPECT_EQ(targets.chat.text(), c.chat);
        EXPECT_EQ(targets.automation.text(), c.automation);
        EXPECT_EQ(targets.token, c.token);
    }
}

} // namespace
} // namespace nalo::monitor
