#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int stateMessage(const Arguments&, const Output&) { return 0; }
int stateCode(const Arguments&, const Output&) { return 0; }
int clientInfo(const Arguments&, const Output&) { return 0; }
int connectionKey(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
