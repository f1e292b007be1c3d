/*
 * Housekeeping handlers. Most take their input from, and write their result to, the [Cmd] section
 * of the settings or a file in the store. sendBroadcast instead takes everything from its
 * arguments. Both broadcast paths pass title and message through withoutLineBreaks, and
 * broadcastSystemMessage's result goes back to the caller: through Result2, or as sendBroadcast's
 * return value.
 */
#include "Kernel/directory/automation_handlers.h"

#include "Kernel/conversation/messages.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/agent_sessions.h"
#include "Kernel/directory/presence.h"
#include "Platform/ini.h"
#include "Store/profile_store.h"

#include <string>

namespace nalo::kernel::automation {
namespace {

constexpr std::string_view kCommandSection = "Cmd";
constexpr std::string_view kLoggedInIdsFile = "Result.txt";

// A broadcast goes out as one protocol line: a line break inside it would start a line
// of its own at every client. The host escapes line breaks; anything left is dropped.
std::string withoutLineBreaks(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    // Drops only CR and LF, with no space put in their place, so "a\r\nb" becomes "ab". Other
    // control bytes pass through.
    for (const char c : text)
        if (c != '\r' && c != '\n') kept.push_back(c);
    return kept;
}

int broadcast(std::string_view target, int level, std::string_view title, std::string_view message) {
    return broadcastSystemMessage(target, level, withoutLineBreaks(message), withoutLineBreaks(title));
}

} // namespace

int writeMonitorFigures() {
    server().writeStatusFigures();
    return 0;
}

int broadcastFromSettings() {
    const std::string message = settings::serverText("AdminBroadcastMsg");
    // An empty AdminBroadcastMsg sends nothing and leaves Result2 as it was.
    if (message.empty()) return 0;
    const int recipients = broadcast(settings::serverText("AdminBroadcastUser"), settings::serverInt("AdminBroadcastLevel", 0),
                                     settings::serverText("AdminBroadcastTitle"), message);
    settings::writeInt(kCommandSection, "Result2", recipients);
    return 0;
}

int probePresence() {
    const std::string id = settings::readText(kCommandSection, "Arg1");
    // An empty Arg1 writes 0 without looking up a session.
    settings::writeInt(kCommandSection, "Result1", !id.empty() && findLoggedInSession(id) ? 1 : 0);
    return 0;
}

int writeLoggedInIds() {
    std::string ids;
    TalkServer& talk = server();
    for (std::size_t number = 0; number < talk.sessionSlots(); ++number) {
        const TalkSession* session = talk.session(number);
        // Lists only logged-in sessions, each id followed by CRLF. The file is rewritten whole
        // each time, so with no one logged in it becomes empty.
        if (session && session->phase == Phase::LoggedIn) ids += session->userId + "\r\n";
    }
    profiles().writeWholeFile(kLoggedInIdsFile, ids);
    return 0;
}

int refresh() {
    writeMonitorFigures();
    // A paused server has no sessions, agents' included, until it continues.
    if (server().running()) startAgentSessions();
    return 0;
}

int sendBroadcast(const Arguments& in, const Output&) {
    // Argument 1 is the level, taken from its leading digits. Argument 2 is the target, 3 the
    // title and 4 the message.
    return broadcast(in.text(2), platform::ini::parseLeadingInt(in.text(1)), in.text(3), in.text(4));
}

} // namespace nalo::kernel::automation
