#include "Kernel/core/command_table.h"

#include "Kernel/conversation/call_commands.h"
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
    {"user", 100, true, userCommand},
    {"guest", 101, true, guestCommand},
    {"pass", 102, true, passCommand},
    {"conkey", 103, true, conkeyCommand},
    {"callkey", 104, true, nullptr},
    {"callexkey", 105, true, nullptr},
    {"ringkey", 106, true, nullptr},
    {"ringexkey", 107, true, nullptr},
    {"chpass", 108, false, nullptr},  // never served: always an unknown command
    {"set", 109, false, setCommand},
    {"quit", 110, true, quitCommand},
    {"logoff", 110, true, quitCommand},
    {"exit", 110, true, quitCommand},
    {"msg", 150, false, msgCommand},
    {"sysmsg", 151, false, sysmsgCommand},
    {"inp", 152, false, inpCommand},
    {"state", 200, false, stateCommand},
    {"ls", 201, false, listCommand},
    {"pf", 202, false, profileCommand},
    {"adduser", 203, false, addUserCommand},
    {"deluser", 204, false, delUserCommand},
    {"lf", 205, false, followersCommand},
    {"get184", 206, false, refusalsCommand},
    {"add184", 207, false, addRefusalCommand},
    {"del184", 208, false, delRefusalCommand},
    {"getsiteurl", 209, false, getSiteUrlCommand},
    {"getregurl", 210, true, getRegisterUrlCommand},
    {"getunregurl", 211, true, getUnregisterUrlCommand},
    {"getprofurl", 212, true, getProfileUrlCommand},
    {"getlogurl", 213, false, getLogUrlCommand},
    {"getmail", 214, false, getMailCommand},
    {"geturl", 215, false, getUrlCommand},
    {"getpwshint", 216, true, getPasswordHintCommand},
    {"getname", 217, false, getNameCommand},
    {"call", 250, false, callCommand},
    {"ata", 252, false, ataCommand},
    {"ath", 254, false, athCommand},
    {"ust", 255, false, ustCommand},
    {"sl", 256, false, transferListCommand},
    {"callex", 251, false, callexCommand},
    {"ataex", 253, false, ataexCommand},
    {"log", 257, false, logCommand},
    {"tml", 258, false, tmlCommand},
    {"getrec", 259, false, getrecCommand},
    {"setrec", 260, false, setrecCommand},
    {"delrec", 261, false, delrecCommand},
    {"chgrec", 262, false, chgrecCommand},
    {"rc", 300, false, rcCommand},
    {"fs", 301, false, fsCommand},
    {"ci", 303, true, ciCommand},
};

} // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command* findCommand(int number) {
    for (const Command& command : kCommands)
        if (command.number == number) return &command;
    return nullptr;
}

} // namespace nalo::kernel
