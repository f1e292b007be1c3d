#include "Kernel/directory/automation_handlers.h"

// Not built yet: the fetch answers the empty text at once.
namespace nalo::kernel::automation {

void fetchWebText(const Arguments&, const Output& out, Done done) {
    out.set({});
    done(0);
}

} // namespace nalo::kernel::automation
