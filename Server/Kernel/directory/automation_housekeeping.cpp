#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int writeMonitorFigures() { return 0; }
int broadcastFromSettings() { return 0; }
int probePresence() { return 0; }
int writeLoggedInIds() { return 0; }
int refresh() { return 0; }
int sendBroadcast(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
