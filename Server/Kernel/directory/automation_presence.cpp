#include "Kernel/directory/automation_handlers.h"

#include "Kernel/core/login_log.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_store.h"

namespace nalo::kernel::automation {
namespace {

// The logged-in session of the id in argument 1; nullptr when none.
const TalkSession* sessionOf(const Arguments& in) {
    const std::string_view id = in.text(1);
    return id.empty() ? nullptr : findLoggedInSession(id);
}

// The presence code as one character from '0' up; codes whose character would not be
// printable ASCII show as off line.
char presenceCharacter(int code) {
    constexpr int kHighest = '~' - '0';
    return code >= 0 && code <= kHighest ? static_cast<char>('0' + code) : '0';
}

} // namespace

int stateMessage(const Arguments& in, const Output& out) {
    const TalkSession* session = sessionOf(in);
    if (!session) {
        out.set({});
    } else if (session->isAgent()) {
        // As every user sees it: an agent's script may change its text in its file.
        out.set(profiles().getString(session->userId, store::kAgent, "UserStateString"));
    } else {
        out.set(session->presenceText);
    }
    return 0;
}

int stateCode(const Arguments& in, const Output& out) {
    const TalkSession* session = sessionOf(in);
    out.set(std::string(1, presenceCharacter(session ? session->presenceCode : kOffLine)));
    return 0;
}

int clientInfo(const Arguments& in, const Output& out) {
    const TalkSession* session = sessionOf(in);
    const std::string_view item = in.text(2);
    out.set(session && !item.empty() ? clientInformationValue(session->clientInformation, item) : std::string());
    return 0;
}

int connectionKey(const Arguments& in, const Output& out) {
    const TalkSession* session = sessionOf(in);
    out.set(session ? session->relayKey : std::string());
    return 0;
}

} // namespace nalo::kernel::automation
