#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int authenticate(const Arguments&, const Output&) { return 0; }
int isValidKey(const Arguments&, const Output&) { return 0; }
int registration(const Arguments&, const Output&) { return 0; }
int unregistration(const Arguments&, const Output&) { return 0; }
int veskKey(const Arguments&, const Output&) { return 0; }
int isRegistered(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
