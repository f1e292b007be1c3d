// The web fetch of the automation interface: it waits on a worker, never on the loop
// thread, and its text comes back on the loop thread, cut to the caller's buffer.
#include "Kernel/core/vesk.h"
#include "Kernel/directory/automation.h"
#include "Kernel/directory/automation_fetch.h"
#include "Platform/message_loop.h"
#include "started_kernel.h"
#include "tiny_http_server.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace nalo::kernel;
using nalo::kernel::testing::TinyHttpServer;

namespace {

constexpr int kWebFetch = 163;

std::string page(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string longText() { return std::string(20'000, 'L'); }

std::optional<std::string> site(const std::string& request) {
    if (request.starts_with("GET /page ")) return page(200, "the page");
    if (request.starts_with("GET /long ")) return page(200, longText());
    return page(404, "no such page");
}

struct Answer {
    int calls = 0;
    int result = -1;
    std::thread::id thread;
};

void answered(void* context, int result) {
    auto* answer = static_cast<Answer*>(context);
    ++answer->calls;
    answer->result = result;
    answer->thread = std::this_thread::get_id();
}

class AutomationFetch : public nalo::kernel::testing::StartedKernel {
protected:
    void TearDown() override {
        automation::setWebFetchOptions({});
        StartedKernel::TearDown();
    }
    // Runs the loop on this thread, as the host does, until the answer came (a generous
    // bound keeps a lost answer from hanging the test).
    static void runLoopUntilAnswered(const Answer& answer) {
        auto& context = nalo::platform::MessageLoop::instance().context();
        if (context.stopped()) context.restart();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answer.calls == 0 && std::chrono::steady_clock::now() < giveUp)
            context.run_one_for(std::chrono::milliseconds(100));
    }
    // Fetches through the export, running the loop on this thread until the answer came.
    static std::string fetch(std::string url, Answer& answer) {
        std::vector<char> out(automation::outputCapacity(kWebFetch), '\x7F');
        VeskComFunctionThen(kWebFetch, url.data(), out.data(), nullptr, nullptr, nullptr, answered, &answer);
        runLoopUntilAnswered(answer);
        return out.data();
    }
};

TEST_F(AutomationFetch, TextComesBackOnTheLoopThreadCutToTheBuffer) {
    const auto http = TinyHttpServer::start(0, site);
    ASSERT_NE(http, nullptr);
    WebFetchOptions options;
    options.port = http->port();
    automation::setWebFetchOptions(options);
    const struct {
        const char* path;
        std::string text;
    } cases[] = {
        {"/page", "the page"},
        {"/long", longText().substr(0, automation::outputCapacity(kWebFetch) - 1)},
        {"/missing", ""},
    };
    for (const auto& c : cases) {
        Answer answer;
        EXPECT_EQ(fetch(std::string("http://127.0.0.1") + c.path, answer), c.text) << c.path;
        EXPECT_EQ(answer.calls, 1) << c.path;
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.thread, std::this_thread::get_id());
    }
}

TEST_F(AutomationFetch, TheLoopGoesOnWhileAFetchWaits) {
    std::promise<void> requested, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstRequest{true};
    const auto slow = TinyHttpServer::start(0, [&](const std::string&) -> std::optional<std::string> {
        if (firstRequest.exchange(false)) requested.set_value();
        released.wait();
        return page(200, "late page");
    });
    ASSERT_NE(slow, nullptr);
    WebFetchOptions options;
    options.port = slow->port();
    automation::setWebFetchOptions(options);
    std::string url = "http://127.0.0.1/slow";
    std::vector<char> out(automation::outputCapacity(kWebFetch), '\x7F');
    Answer answer;
    VeskComFunctionThen(kWebFetch, url.data(), out.data(), nullptr, nullptr, nullptr, answered, &answer);
    requested.get_future().wait();  // the fetch is under way on a worker
    EXPECT_EQ(answer.calls, 0);
    std::string key;
    server().relayExchange("", "", "10.0.0.3", key);  // the loop thread serves others meanwhile
    EXPECT_EQ(poll(key, ""), server().greeting());

    release.set_value();
    EXPECT_EQ(out[0], '\x7F');  // only the loop thread writes the buffer
    runLoopUntilAnswered(answer);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_STREQ(out.data(), "late page");
}

} // namespace
