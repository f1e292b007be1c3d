/*
 * Reads a group's Template.txt through the profile store and splits it into its lines.
 */
#include "Store/profile_store.h"

#include <algorithm>

namespace nalo::store {

std::string templateFilePath(std::string_view groupId) {
    // An id that isPathSafe rejects gives an empty path, and list() answers that with no data.
    if (!isPathSafe(groupId)) return {};
    return "Group/" + std::string(bareId(groupId)) + "/Template.txt";
}

std::vector<std::string> ProfileStore::groupTemplates(std::string_view groupId) const {
    const auto text = readWholeFile(templateFilePath(groupId));
    if (!text) return {};
    std::vector<std::string> templates;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = std::min(text->find_first_of("\r\n", start), text->size());
        // Empty lines are skipped, so a CR LF pair acts as one break: "a\r\nb" gives "a" and "b".
        if (end > start) templates.emplace_back(*text, start, end - start);
        start = end + 1;
    }
    return templates;
}

} // namespace nalo::store
