#include "Kernel/directory/group_templates.h"

#include "Kernel/directory/list_file.h"
#include "Kernel/directory/profile_ids.h"

#include <algorithm>

namespace nalo::kernel::store {

std::string templateFilePath(std::string_view groupId) {
    if (!isPathSafe(groupId)) return {};
    return "Group/" + std::string(bareId(groupId)) + "/Template.txt";
}

std::vector<std::string> groupTemplates(std::string_view groupId) {
    const auto text = readWholeFile(templateFilePath(groupId));
    if (!text) return {};
    std::vector<std::string> templates;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = std::min(text->find_first_of("\r\n", start), text->size());
        if (end > start) templates.emplace_back(*text, start, end - start);
        start = end + 1;
    }
    return templates;
}

} // namespace nalo::kernel::store
