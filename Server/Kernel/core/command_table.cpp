#include "Kernel/core/command_table.h"

#include "Kernel/core/session_commands.h"

namespace nalo::kernel {
namespace {

// Handlers of features not served yet are nullptr and answer as unknown commands.
constexpr Command kCommands[] = {
    {"user", 100, true, nullptr},
    {"guest", 101, true, nullptr},
    {"pass", 102, true, nullptr},
    {"conkey", 103, true, nullptr},
    {"callkey", 104, true, nullptr},
    {"callexkey", 105, true, nullptr},
    {"ringkey", 106, true, nullptr},
    {"ringexkey", 107, true, nullptr},
    {"chpass", 108, false, nullptr},  // never served: always an unknown command
    {"set", 109, false, nullptr},
    {"quit", 110, true, quitCommand},
    {"logoff", 110, true, quitCommand},
    {"exit", 110, true, quitCommand},
    {"msg", 150, false, nullptr},
    {"sysmsg", 151, false, nullptr},
    {"inp", 152, false, nullptr},
    {"state", 200, false, nullptr},
    {"ls", 201, false, nullptr},
    {"pf", 202, false, nullptr},
    {"adduser", 203, false, nullptr},
    {"deluser", 204, false, nullptr},
    {"lf", 205, false, nullptr},
    {"get184", 206, false, nullptr},
    {"add184", 207, false, nullptr},
    {"del184", 208, false, nullptr},
    {"getsiteurl", 209, false, nullptr},
    {"getregurl", 210, true, nullptr},
    {"getunregurl", 211, true, nullptr},
    {"getprofurl", 212, true, nullptr},
    {"getlogurl", 213, false, nullptr},
    {"getmail", 214, false, nullptr},
    {"geturl", 215, false, nullptr},
    {"getpwshint", 216, true, nullptr},
    {"getname", 217, false, nullptr},
    {"call", 250, false, nullptr},
    {"ata", 252, false, nullptr},
    {"ath", 254, false, nullptr},
    {"ust", 255, false, nullptr},
    {"sl", 256, false, nullptr},
    {"callex", 251, false, nullptr},
    {"ataex", 253, false, nullptr},
    {"log", 257, false, nullptr},
    {"tml", 258, false, nullptr},
    {"getrec", 259, false, nullptr},
    {"setrec", 260, false, nullptr},
    {"delrec", 261, false, nullptr},
    {"chgrec", 262, false, nullptr},
    {"rc", 300, false, nullptr},
    {"fs", 301, false, nullptr},
    {"ci", 303, true, nullptr},
};

} // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command* findCommand(int number) {
    for (const Command& command : kCommands)
        if (command.number == number) return &command;
    return nullptr;
}

} // namespace nalo::kernel
