#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int getProfile(const Arguments&, const Output&) { return 0; }
int setProfile(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
