/*
 * Keeps a permanent session for each agent in the agent list and fills the server's list of helper
 * agents, rebuilding both from that list. A tick job compares the list file's stamp with the one
 * taken at the last build and rebuilds when they differ.
 */
#include "Kernel/directory/agent_sessions.h"

#include "Kernel/core/metrics.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Kernel/directory/presence.h"
#include "Platform/files.h"

namespace nalo::kernel {
namespace {

platform::files::FileStamp agentListSeen;

platform::files::FileStamp agentListStamp() {
    return platform::files::stamp(settings::profilePath(store::kAgentList));
}

void createAgentSession(const std::string& agentId) {
    // The agent session is marked logged in at once, on line, with its state text from its
    // profile. No password or key step is involved.
    TalkSession& session = server().createSession();
    session.makeAgent(agentId);
    metrics::counters.sessionAccepted(SessionKind::Agent);
    server().noteUserId(session);
    session.phase = Phase::LoggedIn;
    session.presenceCode = kOnLine;
    session.presenceText = profiles().getString(agentId, store::kAgent, "UserStateString");
}

} // namespace

void startAgentSessions() {
    // The stamp is taken before the list is read, so a change made during the read still differs
    // at the next tick and rebuilds again.
    agentListSeen = agentListStamp();
    auto& helpers = server().helperAgents;
    helpers.clear();
    for (const std::string& agentId : profiles().listLines(store::kAgentList)) {
        // Ids that fail the path check or are not agents are skipped. An agent that already has a
        // logged-in session keeps it but still joins the helper list when marked.
        if (!store::isPathSafe(agentId) || store::kindOf(agentId) != store::kAgent) continue;
        if (!findLoggedInSession(agentId)) createAgentSession(agentId);
        if (profiles().getInt(agentId, store::kAgent, "HelperAgent", 0) != 0) helpers.push_back(agentId);
    }
}

void reloadAgentsWhenListChanged(std::uint32_t) {
    if (agentListStamp() != agentListSeen) startAgentSessions();
}

} // namespace nalo::kernel
