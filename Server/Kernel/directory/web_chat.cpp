#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int sendCommand(const Arguments&, const Output&) { return 0; }
int webChatUserId(const Arguments&, const Output&) { return 0; }
int loginWebChat(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
