#include "Kernel/agent/agent_runtime.h"

#include "Kernel/agent/agent_kernel.h"
#include "Kernel/agent/agent_thread.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

namespace nalo::kernel::agent {
namespace {

constexpr int kDefaultMaxRunning = 256;

std::size_t maxRunning() {
    return static_cast<std::size_t>(std::max(0, settings::readInt("Agent", "MaxRunning", kDefaultMaxRunning)));
}

// The threads started and not yet joined. Only the loop thread (and the exit) touch the
// list; a thread only sets its own `ended` flag.
class AgentThreads {
public:
    ~AgentThreads() { stopAll(); }

    void start(SessionHandle agent, int callId) {
        joinEnded();
        if (running() >= maxRunning()) {
            const TalkSession* session = server().session(agent);
            writeEvent(EventCode::AgentLimitReached, session ? session->userId : std::string());
            return;
        }
        auto signal = std::make_shared<AgentSignal>(callId);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([this, agent, callId, signal, ended] {
                runAgent(agent, callId, signal);
                ended->store(true);
                // Collected on the loop; a pause or stop may have collected it already.
                platform::MessageLoop::instance().post([this] { joinEnded(); });
            });
            threads_.push_back({std::move(thread), std::move(signal), std::move(ended)});
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "agent thread for call %d not started: %s\n", callId, error.what());
        }
    }

    void stopAll() {
        platform::MessageLoop::instance().closeGroup(agentCallGroup());
        for (Entry& entry : threads_) entry.signal->requestStop();
        for (Entry& entry : threads_) entry.thread.join();
        threads_.clear();
    }

    std::size_t running() const {
        return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(),
                                                      [](const Entry& entry) { return !entry.ended->load(); }));
    }

    // Threads whose work is done: joining them only collects them.
    void joinEnded() {
        for (auto entry = threads_.begin(); entry != threads_.end();) {
            if (!entry->ended->load()) {
                ++entry;
                continue;
            }
            entry->thread.join();
            entry = threads_.erase(entry);
        }
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<AgentSignal> signal;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    std::list<Entry> threads_;
};

AgentThreads& agentThreads() {
    static AgentThreads threads;
    return threads;
}

} // namespace

namespace {
// Trivially destroyed: it outlives every thread that may still use it at the exit.
constinit platform::CallGroup agentCalls;
} // namespace

platform::CallGroup& agentCallGroup() { return agentCalls; }

void startAgent(SessionHandle agent, int callId) {
    platform::MessageLoop::instance().assertOnLoopThread();
    agentThreads().start(agent, callId);
}

void stopAgents() {
    platform::MessageLoop::instance().assertOnLoopThread();
    agentThreads().stopAll();
}

void allowAgents() {
    platform::MessageLoop::instance().assertOnLoopThread();
    platform::MessageLoop::instance().openGroup(agentCallGroup());
}

std::size_t runningAgents() { return agentThreads().running(); }

} // namespace nalo::kernel::agent
