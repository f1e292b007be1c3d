#include "Kernel/directory/automation_fetch.h"

#include "Kernel/directory/automation_handlers.h"
#include "Platform/message_loop.h"
#include "Platform/worker_pool.h"

#include <atomic>
#include <memory>
#include <string>

// The web fetch runs on a worker thread; its text comes back to the loop thread, which
// alone writes the caller's buffer and answers. Workers see only their own copies of the
// URL and the options, never the kernel's state.
namespace nalo::kernel::automation {
namespace {

constexpr std::size_t kFetchThreads = 3;
constexpr std::size_t kWaitingFetches = 32;

WebFetchOptions fetchOptions;

// The fetch threads. Made at the first fetch, after the message loop, so at exit they go
// first: the fetches in progress are abandoned and the threads joined while the loop
// still exists.
struct FetchWorkers {
    std::atomic<bool> abandon{false};
    platform::WorkerPool pool{kFetchThreads, kWaitingFetches};
    ~FetchWorkers() { abandon = true; }  // before the pool waits for its threads
};

FetchWorkers& fetchWorkers() {
    static FetchWorkers workers;
    return workers;
}

} // namespace

void setWebFetchOptions(const WebFetchOptions& options) { fetchOptions = options; }

void fetchWebText(const Arguments& in, const Output& out, Done done) {
    prepareWebFetches();
    auto answer = std::make_shared<Done>(std::move(done));
    FetchWorkers& workers = fetchWorkers();
    WebFetchOptions options = fetchOptions;
    options.abandon = &workers.abandon;
    platform::WorkerPool::Job fetch = [url = std::string(in.text(1)), options, out, answer] {
        std::string text = fetchWebPage(url, options);
        platform::MessageLoop::instance().post([text = std::move(text), out, answer] {
            out.set(text);
            (*answer)(0);
        });
    };
    if (workers.pool.submit(fetch)) return;
    out.set({});  // every worker busy and the queue full: no page
    (*answer)(0);
}

} // namespace nalo::kernel::automation
