#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int searchByAttributes(const Arguments&, const Output&) { return 0; }
int searchByItem(const Arguments&, const Output&) { return 0; }
int searchId(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
