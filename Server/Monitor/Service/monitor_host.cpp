/*
 * Describes NALOMonitorServ to the shared service command-line code. One ServiceHost holds its
 * systemd unit names, the usage text and the answer to -RegServer. It also turns automation calls
 * off and names sendMonitorControl as the handler of --control.
 */
#include "Monitor/Service/monitor_host.h"

#include "Monitor/Service/control_client.h"

namespace nalo::monitor {
namespace {

// The codes listed under --control must match controlAction: 1 stops, 2 to 5 are ignored, 128 and
// 129 go to the library, and every other code is refused.
const char* const kMonitorUsage =
    "Usage: NALOMonitorServ [--workspace DIR] [--ini FILE]\n"
    "       NALOMonitorServ -Service [--unit-dir DIR] | -UnregServer [--unit-dir DIR] | -RegServer\n"
    "       NALOMonitorServ [--workspace DIR] --control CODE\n"
    "Runs the NALO Talk monitor in the foreground until SIGTERM or SIGINT (or control code 1),\n"
    "or installs it as a systemd service. It loads the monitoring library libNALOMonitor.so\n"
    "from the program's folder, else from the library path.\n"
    "\n"
    "  --workspace DIR  the work space (Profile/, Log/); overrides BaseFolder of vesk.Ini\n"
    "  --ini FILE       the folder configuration to read instead of vesk.Ini beside the kernel library\n"
    "  -Service         write nalotalk-monitor.service to /etc/systemd/system and enable it\n"
    "  -UnregServer     stop, disable and remove nalotalk-monitor.service\n"
    "  -RegServer       nothing needs registering on this system\n"
    "  --unit-dir DIR   with -Service or -UnregServer: write (remove) the unit in DIR only,\n"
    "                   without systemctl\n"
    "  --control CODE   send a service control code to the running monitor and print its answer:\n"
    "                   1 stops it, 2-5 are ignored, 128 checks the server at once, 129 writes\n"
    "                   a full status report; any other code is a bad service request\n"
    "  --help           this text\n"
    "The service tokens may start with '-' or '/', in any case. The running monitor listens for\n"
    "control codes on run/NALOMonitorServ.sock in the work space (mode 0600).\n";

} // namespace

// The static is built on the first call only, and the reference returned stays valid until the
// process ends, so callers may keep it.
const service::ServiceHost& monitorHost() {
    static const service::ServiceHost host{
        .unit = {.program = "NALOMonitorServ",
                 .unitName = "nalotalk-monitor.service",
                 .description = "NALO Talk monitor"},
        .usage = kMonitorUsage,
        .registerAnswer = "Nothing needs registering on this system: the monitor has no automation class. "
                          "Use -Service to install it as a systemd service.",
        .automationCalls = false,
        .sendControl = sendMonitorControl,
    };
    return host;
}

} // namespace nalo::monitor
