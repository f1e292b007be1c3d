#include "Kernel/directory/automation_ids.h"

#include "Store/list_text.h"
#include "Store/profile_ids.h"

namespace nalo::kernel::automation {

bool isListableId(std::string_view id) {
    // The id must be path-safe and equal to its own line key.
    return store::isPathSafe(id) && store::lineKey(id) == id;
}

} // namespace nalo::kernel::automation
