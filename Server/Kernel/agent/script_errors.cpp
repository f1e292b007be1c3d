/*
 * Maps a stop code to its runtime error message through a table ordered from code 100 upward.
 */
#include "Kernel/agent/script_errors.h"

#include <array>

namespace nalo::kernel::agent {

namespace {

// Indexed by code - 100.
constexpr std::array<std::string_view, 19> kMessages{
    "Syntax error",
    "Invalid command",
    "Arguments error",
    R"("THEN" is not found of the "IF")",
    R"("ENDIF" is not found of the "IF")",
    "LABEL Not found",
    R"(Stack over flow of the "GOSUB")",
    R"("GOSUB" was not found)",
    R"("WHILE" was not found)",
    R"("WEND" was not found)",
    R"("DO" was not found)",
    R"("LOOP" was not found)",
    R"("FOR" was not found)",
    R"("NEXT" was not found)",
    R"("DO" was not found)",
    R"("NEXT" was not found)",
    R"("WEND" was not found)",
    "API Prototype was not found",
    "DLL is not loaded",
};

} // namespace

std::string_view scriptErrorText(int code) {
    // Example: code 105 gives index 5, "LABEL Not found"; codes 0 and 1 give negative indices and
    // return empty.
    const int index = code - static_cast<int>(ScriptError::Syntax);
    // The 19 entries cover codes 100 to 118; anything above returns an empty view.
    if (index < 0 || index >= static_cast<int>(kMessages.size())) return {};
    return kMessages[static_cast<std::size_t>(index)];
}

} // namespace nalo::kernel::agent
