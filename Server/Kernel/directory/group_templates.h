#pragma once
#include <string>
#include <string_view>
#include <vector>

// The reply templates of a group: Group/<g>/Template.txt, one template per line.
namespace nalo::kernel::store {

// Empty for an id that may not name files.
std::string templateFilePath(std::string_view groupId);

// Every non-empty line in file order; lines beginning with '[' or ';' are templates
// too. A missing file has none.
std::vector<std::string> groupTemplates(std::string_view groupId);

} // namespace nalo::kernel::store
