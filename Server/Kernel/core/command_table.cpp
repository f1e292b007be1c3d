/*
 * Holds the fixed table of protocol commands and the two lookups over it. Each row gives the name,
 * the number, whether the command is accepted before login, the handler and whether it waits for
 * locked files. commandTable returns the rows in their declared order for name matching, and
 * findCommand maps a number back to a row. Some numbers are shared: quit, logoff and exit all use
 * 110. ringexkey runs ringkeyCommand under its own number.
 */
#include "Kernel/core/command_table.h"

#include "Kernel/conversation/call_commands.h"
#include "Kernel/conversation/call_keys_commands.h"
#include "Kernel/conversation/file_send.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/conversation/recent_chat_log.h"
#include "Kernel/conversation/recorded_messages.h"
#include "Kernel/conversation/reply_templates.h"
#include "Kernel/core/login_commands.h"
#include "Kernel/core/session_commands.h"
#include "Kernel/directory/contact_commands.h"
#include "Kernel/directory/profile_commands.h"

namespace nalo::kernel {
namespace {

// Commands without a handler are answered as unknown commands.
constexpr Command kCommands[] = {
    {"user", 100, true, userCommand, true},
    {"guest", 101, true, guestCommand, true},
    {"pass", 102, true, passCommand},
    {"conkey", 103, true, conkeyCommand},
    {"callkey", 104, true, callkeyCommand},
    {"callexkey", 105, true, callexkeyCommand},
    {"ringkey", 106, true, ringkeyCommand},
    {"ringexkey", 107, true, ringkeyCommand},
    {"chpass", 108, false, nullptr},  // never served: always an unknown command
    {"set", 109, false, setCommand, true},
    {"quit", 110, true, quitCommand},
    {"logoff", 110, true, quitCommand},
    {"exit", 110, true, quitCommand},
    {"msg", 150, false, msgCommand},
    {"sysmsg", 151, false, sysmsgCommand},
    {"inp", 152, false, inpCommand},
    {"state", 200, false, stateCommand},
    {"ls", 201, false, listCommand, true},
    {"pf", 202, false, profileCommand, true},
    {"adduser", 203, false, addUserCommand, true},
    {"deluser", 204, false, delUserCommand, true},
    {"lf", 205, false, followersCommand, true},
    {"get184", 206, false, refusalsCommand, true},
    {"add184", 207, false, addRefusalCommand, true},
    {"del184", 208, false, delRefusalCommand, true},
    {"getsiteurl", 209, false, getSiteUrlCommand, true},
    {"getregurl", 210, true, getRegisterUrlCommand, true},
    {"getunregurl", 211, true, getUnregisterUrlCommand, true},
    {"getprofurl", 212, true, getProfileUrlCommand, true},
    {"getlogurl", 213, false, getLogUrlCommand, true},
    {"getmail", 214, false, getMailCommand, true},
    {"geturl", 215, false, getUrlCommand, true},
    {"getpwshint", 216, true, getPasswordHintCommand, true},
    {"getname", 217, false, getNameCommand, true},
    {"call", 250, false, callCommand, true},
    {"ata", 252, false, ataCommand},
    {"ath", 254, false, athCommand},
    {"ust", 255, false, ustCommand},
    {"sl", 256, false, transferListCommand},
    {"callex", 251, false, callexCommand},
    {"ataex", 253, false, ataexCommand},
    {"log", 257, false, logCommand},
    {"tml", 258, false, tmlCommand},
    {"getrec", 259, false, getrecCommand, true},
    {"setrec", 260, false, setrecCommand, true},
    {"delrec", 261, false, delrecCommand, true},
    {"chgrec", 262, false, chgrecCommand, true},
    {"rc", 300, false, rcCommand, true},
    {"fs", 301, false, fsCommand},
    {"ci", 303, true, ciCommand},
};

} // namespace

// Row order matters only for name matching, and the numbers are not sorted (callex 251 comes after
// sl 256).
std::span<const Command> commandTable() { return kCommands; }

// A linear scan that returns the first row with the number, so 110 yields the "quit" row.
// kNoCommand (999) and any number not in the table yield nullptr.
const Command* findCommand(int number) {
    for (const Command& command : kCommands)
        if (command.number == number) return &command;
    return nullptr;
}

} // namespace nalo::kernel
