#pragma once
#include <cstddef>
#include <string_view>

// Ids that web applications hand to the automation functions, checked before they name
// a file or become a line of a list.
namespace nalo::kernel::automation {

// An id that may stand as a line of a list file: it names files safely and is its own
// key there (no field separator, no control byte), so the line reads back as this id.
bool isListableId(std::string_view id);

} // namespace nalo::kernel::automation

namespace nalo::kernel::automation {

// Field `index` (from 0) of a registered-user line "id,password,type"; empty when the
// line has fewer fields.
std::string_view userLineField(std::string_view line, std::size_t index);

} // namespace nalo::kernel::automation
