#pragma once
#include <string_view>

// The stop codes of an agent script and the messages of its runtime errors.
namespace nalo::kernel::agent {

enum class ScriptError {
    None = 0,
    Quit = 1,  // not an error: the script asked to end; it carries no message
    Syntax = 100,
    InvalidCommand = 101,
    Arguments = 102,
    ThenNotFound = 103,
    EndIfNotFound = 104,
    LabelNotFound = 105,
    GosubOverflow = 106,
    GosubNotFound = 107,
    WhileNotFound = 108,
    WendNotFound = 109,
    DoNotFound = 110,
    LoopNotFound = 111,
    ForNotFound = 112,
    NextNotFound = 113,
    ExitDoNotFound = 114,
    ExitForNotFound = 115,
    ExitWhileNotFound = 116,
    PrototypeNotFound = 117,
    DllNotLoaded = 118,
};

// The message of a stop code; empty for 0, 1 and codes outside the table.
std::string_view scriptErrorText(int code);

} // namespace nalo::kernel::agent
