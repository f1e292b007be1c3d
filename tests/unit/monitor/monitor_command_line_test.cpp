/*
 * Checks that the monitor's service host accepts the chat server's command-line options except
 * --call, and that its systemd unit has its own name, description and start line. The chat
 * server's unit text, built without a unit argument, is checked as well.
 */
#include "Monitor/Service/monitor_host.h"
#include "Service/service_options.h"
#include "Service/systemd_unit.h"

#include <gtest/gtest.h>

namespace nalo::monitor {
namespace {

using service::Mode;

TEST(MonitorCommandLine, TakesTheServersOptionsButCall) {
    // Each pair is an argument list and the mode parseOptions must choose for it under
    // monitorHost(); an empty list means the service runs.
    const std::pair<std::vector<std::string>, Mode> accepted[] = {
        {{}, Mode::run},
        {{"--workspace", "/srv/talk", "--ini", "/etc/vesk.Ini"}, Mode::run},
        {{"/service", "--unit-dir", "/tmp"}, Mode::installService},
        {{"-UnregServer"}, Mode::removeService},
        {{"-RegServer"}, Mode::registerServer},
        {{"--control", "129"}, Mode::control},
        {{"--help"}, Mode::help},
    };
    for (const auto& [arguments, mode] : accepted) {
        std::string error;
        const auto options = service::parseOptions(arguments, error, monitorHost());
        // ASSERT ends the whole test here, so options is never dereferenced when it is empty, and
        // the parser's error text is printed.
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->mode, mode);
    }
    std::string error;
    // --call is refused: parseOptions returns an empty result and fills error with a message
    // naming the option.
    EXPECT_FALSE(service::parseOptions({"--call", "GetStateCode"}, error, monitorHost()));
    EXPECT_EQ(error, "unknown option '--call'");
}

TEST(MonitorCommandLine, ItsUnitIsItsOwn) {
    const service::ServiceHost& host = monitorHost();
    EXPECT_EQ(host.unit.unitName, "nalotalk-monitor.service");
    // unitText joins the command vector with single spaces into the ExecStart line, and the
    // monitor's unit settings supply the Description.
    const std::string text = service::unitText({"/opt/nalo/bin/NALOMonitorServ", "--workspace", "/srv/talk"}, host.unit);
    EXPECT_NE(text.find("\nDescription=NALO Talk monitor\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExecStart=/opt/nalo/bin/NALOMonitorServ --workspace /srv/talk\n"), std::string::npos) << text;
    // The chat server's unit stays as it was.
    EXPECT_NE(service::unitText({"/x"}).find("\nDescription=NALO Talk chat server\n"), std::string::npos);
}

} // namespace
} // namespace nalo::monitor
