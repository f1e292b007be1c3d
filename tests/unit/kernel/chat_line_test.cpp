/*
 * Checks how a chat line of a call is built: the #msg text it returns, the copy appended to the
 * call's chat log, and the queue of backlog texts. The fixture creates one call with its backlog
 * on and a log number issued, so lines can be logged. It destroys the call again after each test.
 */
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "started_kernel.h"

using namespace nalo::kernel;

namespace {

// A call of the started kernel whose lines are queued for an agent.
class ChatLine : public nalo::kernel::testing::StartedKernel {
protected:
    void SetUp() override {
        StartedKernel::SetUp();
        Call& created = calls().create();
        // The created time, the backlog flag and the log number are set by hand, so the lines
        // below are both logged and queued.
        created.created = nalo::platform::clock::now();
        created.backlogOn = true;
        created.logNumber = *issueLogNumber();
        callId = created.id;
    }
    void TearDown() override {
        calls().destroy(callId);
        StartedKernel::TearDown();
    }
    Call& call() { return *calls().find(callId); }

    int callId = 0;
};

} // namespace

TEST_F(ChatLine, SystemLinesAreNumberedQuotedLoggedAndQueued) {
    const std::string text = R"(say "hi", then, "bye")";
    const std::string first = buildChatLine(call(), nullptr, text, true);
    const std::string second = buildChatLine(call(), nullptr, "plain", true);

    const long long clock = server_clock::now();
    // Line numbers count up from 1 per call. The text is quoted with inner quotes doubled. With
    // nullptr as the second argument, the sender fields stay empty apart from one empty quoted
    // field.
    EXPECT_EQ(first, format("#msg %d,1,%lld,,,\"\",,,,\"say \"\"hi\"\", then, \"\"bye\"\"\"\r\n", callId, clock));
    EXPECT_EQ(second, format("#msg %d,2,%lld,,,\"\",,,,\"plain\"\r\n", callId, clock));
    // The chat log holds each line without its "#msg callId," prefix.
    EXPECT_EQ(readChatLog(call()), first.substr(first.find(',') + 1) + second.substr(second.find(',') + 1));

    EXPECT_EQ(takeBacklogLine(call()), text);
    EXPECT_EQ(takeBacklogLine(call()), "plain");
    // Once the queue is drained, taking a line gives an empty string.
    EXPECT_EQ(takeBacklogLine(call()), "");
}

TEST_F(ChatLine, OnlyQueuedLinesOfABackloggedCallReachTheBacklog) {
    buildChatLine(call(), nullptr, "not queued", false);
    call().backlogOn = false;
    buildChatLine(call(), nullptr, "backlog off", true);
    EXPECT_TRUE(call().backlog.empty());
    // The message counter advances for every line, including lines that are not queued.
    EXPECT_EQ(call().messageCounter, 2);
}
