#pragma once
#include <version>

#ifdef __cpp_lib_source_location
#include <source_location>
#endif

// The place in the code that called a function, taken as a default argument. It is
// std::source_location where the standard library offers it; clang 14 with the GNU
// library of Debian 12 (the fuzz build) lacks the builtin it needs, so the same
// builtins the older compilers know stand in.
namespace nalo::platform {

#ifdef __cpp_lib_source_location
using CodeLocation = std::source_location;
#else
class CodeLocation {
public:
    static constexpr CodeLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) {
        CodeLocation location;
        location.file_ = file;
        location.line_ = line;
        location.function_ = function;
        return location;
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }
    constexpr const char* function_name() const { return function_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};
#endif

} // namespace nalo::platform
