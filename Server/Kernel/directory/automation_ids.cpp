#include "Kernel/directory/automation_ids.h"

#include "Store/list_text.h"
#include "Store/profile_ids.h"

namespace nalo::kernel::automation {

bool isListableId(std::string_view id) {
    return store::isPathSafe(id) && store::lineKey(id) == id;
}

} // namespace nalo::kernel::automation

namespace nalo::kernel::automation {

std::string_view userLineField(std::string_view line, std::size_t index) {
    for (; index > 0; --index) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) return {};
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

} // namespace nalo::kernel::automation
