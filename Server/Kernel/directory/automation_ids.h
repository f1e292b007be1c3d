#pragma once
#include "Store/user_line.h"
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


} // namespace nalo::kernel::automation
