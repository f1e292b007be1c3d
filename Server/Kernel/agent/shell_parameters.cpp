/*
 * Splits Shell parameter text into arguments one byte at a time, toggling a quoted flag on each
 * double quote.
 */
#include "Kernel/agent/shell_parameters.h"

#include "Kernel/core/text.h"

namespace nalo::kernel::agent {

std::vector<std::string> splitShellParameters(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char byte : parameters) {
        // A quote marks an argument as started even with nothing between the quotes, so a "b c" ""
        // yields a, b c and an empty argument.
        if (byte == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (isBlank(byte) && !quoted) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += byte;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

} // namespace nalo::kernel::agent
