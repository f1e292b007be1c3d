// The public web-chat endpoint: browsers log relay sessions in, send command lines, and
// take the output by long polling or over a WebSocket.
#include "web_chat_fixture.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <regex>

namespace nalo::systest {
namespace {

using nlohmann::json;
using std::chrono::seconds;

const std::regex kKeyForm("[0-9]+-[0-9A-F]{16}");

bool holds(const std::vector<std::string>& lines, std::string_view wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class WebChatEndpointTest : public WebChatTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWebChatServer()); }

    // bob calls the web visitor `key` (id `id`), who answers with a send: call 1.
    void callAnswered(LineClient& bob, HttpClient& web, const std::string& key, const std::string& id) {
        bob.sendLine("call " + id + ",,");
        EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
        const std::vector<std::string> rung = poll(web, key);
        EXPECT_TRUE(holds(rung, "#ring 1,bob,,0,\"Bobby\"," + id + ",\"\"")) << joined(rung);
        const std::vector<std::string> answered = send(web, key, "ata 1");
        EXPECT_TRUE(holds(answered, "#con 1,1")) << joined(answered);
        bob.readLine();  // "#con 1,1"
        bob.readLine();  // bob's "#login"
        bob.readLine();  // the visitor's "#login"
    }
};

TEST_F(WebChatEndpointTest, LoginsAnswerTheKeyOrTheLoginsErrorText) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        json answer;  // the expected answer, or its "user" for a login that succeeds
    } cases[] = {
        {"a user", json{{"user", "alice"}, {"password", "alice"}}.dump(), 200, "alice"},
        {"a guest", json{{"guest", "visitor"}}.dump(), 200, "visitor"},
        {"a wrong password", json{{"user", "alice"}, {"password", "wrong"}}.dump(), 403, {{"error", "Password error."}}},
        {"no password", json{{"user", "alice"}}.dump(), 400, nullptr},
        {"no JSON", "user=alice", 400, nullptr},
        {"an empty guest name", json{{"guest", ""}}.dump(), 400, nullptr},
        {"a NUL cutting the password short", json{{"user", "alice"}, {"password", std::string("alice\0x", 7)}}.dump(), 400, nullptr},
        {"a character without a Shift_JIS form", json{{"user", "alice"}, {"password", "alic\u00e9"}}.dump(), 400, nullptr},
        {"a line feed in a guest name", json{{"guest", "a\nb"}}.dump(), 400, nullptr},
    };
    HttpClient web = webClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = web.request("POST", "/chat/login", c.body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
        const json body = answer.json();
        if (c.status == 200) {
            EXPECT_TRUE(std::regex_match(body.value("key", ""), kKeyForm)) << answer.body;
            EXPECT_EQ(body.value("user", ""), c.answer.get<std::string>()) << answer.body;
        } else if (!c.answer.is_null()) {
            EXPECT_EQ(body, c.answer);
        } else {
            EXPECT_TRUE(body.contains("error")) << answer.body;
        }
    }
    const HttpAnswer raw = web.request("POST", "/chat/login", json{{"guest", "visitor2"}}.dump());
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(figure("nalotalk_web_chat_logins_total"), 3);
}

TEST_F(WebChatEndpointTest, SendAnswersTheOutputAndPollTakesWhatCameMeanwhile) {
    const std::string alice = logIn("alice", "alice");
    HttpClient web = webClient();
    EXPECT_EQ(send(web, alice, "rc 0"), std::vector<std::string>{"+OK"});
    LineClient bob = loggedIn("bob");
    callAnswered(bob, web, alice, "alice");
    bob.sendLine("msg 1,hi alice");
    EXPECT_EQ(bob.readLine().substr(0, 5), "#msg ");
    const std::vector<std::string> got = poll(web, alice);
    ASSERT_EQ(got.size(), 1u) << joined(got);
    EXPECT_EQ(withClockMasked(got[0] + "\r\n"), "#msg 1,1,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n");
    const HttpAnswer tooLong = post(web, "/chat/send", {{"key", alice}, {"line", std::string(4097, 'x')}});
    EXPECT_EQ(tooLong.status, 413);
    const HttpAnswer oversized = post(web, "/chat/send", {{"key", alice}, {"line", std::string(17 * 1024, 'x')}});
    EXPECT_EQ(oversized.status, 413);
    EXPECT_EQ(oversized.contentType, "application/json; charset=utf-8");
}

// A waiting poll is answered by the line a client on a plain connection sends; a second
// poll of the key replaces the first, which is answered with no lines.
TEST_F(WebChatEndpointTest, ALongPollReturnsAsSoonAsALineArrives) {
    const std::string alice = logIn("alice", "alice");
    HttpClient web = webClient();
    LineClient bob = loggedIn("bob");
    callAnswered(bob, web, alice, "alice");

    auto waiting = std::async(std::launch::async, [&] {
        HttpClient client = webClient(seconds(40));
        return poll(client, alice);
    });
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_waiting_polls") == 1; }));
    auto replacing = std::async(std::launch::async, [&] {
        HttpClient client = webClient(seconds(40));
        return poll(client, alice);
    });
    ASSERT_EQ(waiting.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::vector<std::string>{});
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_waiting_polls") == 1; }));

    bob.sendLine("msg 1,are you there?");
    ASSERT_EQ(replacing.wait_for(seconds(10)), std::future_status::ready);
    const std::vector<std::string> got = replacing.get();
    ASSERT_EQ(got.size(), 1u) << joined(got);
    EXPECT_EQ(withClockMasked(got[0] + "\r\n"), "#msg 1,1,T,bob,,\"Bobby\",,,,\"are you there?\"\r\n");
    EXPECT_EQ(figure("nalotalk_web_chat_waiting_polls"), 0);
}

TEST_F(WebChatEndpointTest, AWebSocketCarriesLinesBothWaysInJapaneseToo) {
    const std::string alice = logIn("alice", "alice");
    WebSocketClient socket(webChatPort(), alice);
    ASSERT_TRUE(socket.open()) << socket.upgradeStatus();
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_websockets") == 1; }));
    LineClient bob = loggedIn("bob");
    bob.sendLine("call alice,,");
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_EQ(socket.readLine(), "#ring 1,bob,,0,\"Bobby\",alice,\"\"");
    ASSERT_TRUE(socket.sendLine("ata 1"));
    EXPECT_EQ(socket.readLine(), "#con 1,1");
    EXPECT_EQ(socket.readLine(), "#login 1,alice,,0,\"Alice A\"");
    EXPECT_EQ(socket.readLine(), "#login 1,bob,,0,\"Bobby\"");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});

    ASSERT_TRUE(socket.sendLine("msg 1,こんにちは、ボブさん"));
    EXPECT_EQ(withClockMasked(socket.readLine().value_or("") + "\r\n"),
              "#msg 1,1,T,alice,,\"Alice A\",,,,\"こんにちは、ボブさん\"\r\n");
    EXPECT_EQ(socket.readLine(), "+OK");
    EXPECT_LINES(bob, {"#msg 1,1,T,alice,,\"Alice A\",,,,\"" + sjis("こんにちは、ボブさん") + "\"\r\n"});

    bob.sendLine("msg 1," + sjis("ありがとう"));
    EXPECT_EQ(withClockMasked(socket.readLine().value_or("") + "\r\n"),
              "#msg 1,2,T,bob,,\"Bobby\",,,,\"ありがとう\"\r\n");

    // The long-polling form carries Japanese as well.
    HttpClient web = webClient();
    const std::vector<std::string> sent = send(web, alice, "msg 1,さようなら");
    ASSERT_EQ(sent.size(), 2u) << joined(sent);
    EXPECT_EQ(withClockMasked(sent[0] + "\r\n"), "#msg 1,3,T,alice,,\"Alice A\",,,,\"さようなら\"\r\n");
}

// A second page of a user who is logged in already takes up his relay session when it asks
// to resume: it answers the call that rang there; a wrong password resumes nothing.
TEST_F(WebChatEndpointTest, ALoginThatResumesTakesUpTheUsersRungSession) {
    const std::string alice = logIn("alice", "alice");
    LineClient bob = loggedIn("bob");
    bob.sendLine("call alice,,");
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    HttpClient web = webClient();

    const HttpAnswer refused =
        post(web, "/chat/login", {{"user", "alice"}, {"password", "wrong"}, {"resume", true}});
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_FALSE(refused.json().contains("key")) << refused.body;

    const HttpAnswer resumed = post(web, "/chat/login", {{"user", "alice"}, {"password", "alice"}, {"resume", true}});
    ASSERT_EQ(resumed.status, 200) << resumed.body;
    EXPECT_EQ(resumed.json(), (json{{"key", alice}, {"user", "alice"}, {"resumed", true}}));

    const std::vector<std::string> answered = send(web, alice, "ata 1");
    EXPECT_TRUE(holds(answered, "#con 1,1")) << joined(answered);
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
    const std::vector<std::string> said = send(web, alice, "msg 1,hello bob");
    EXPECT_TRUE(holds(said, "+OK")) << joined(said);
    EXPECT_EQ(withClockMasked(bob.readLine()), "#msg 1,1,T,alice,,\"Alice A\",,,,\"hello bob\"\r\n");
    bob.sendLine("msg 1,hello alice");
    EXPECT_EQ(bob.readLine().substr(0, 5), "#msg ");
    const std::vector<std::string> got = poll(web, alice);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(withClockMasked(got.back() + "\r\n"), "#msg 1,2,T,bob,,\"Bobby\",,,,\"hello alice\"\r\n");
}

// A user without a relay session, or a plain connection only, gets a new one when he asks
// to resume; a guest cannot resume.
TEST_F(WebChatEndpointTest, AResumeWithoutARelaySessionOpensANewOne) {
    LineClient tcpAlice = loggedIn("alice");
    HttpClient web = webClient();
    const HttpAnswer first = post(web, "/chat/login", {{"user", "alice"}, {"password", "alice"}, {"resume", true}});
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_TRUE(std::regex_match(first.json().value("key", ""), kKeyForm)) << first.body;
    EXPECT_FALSE(first.json().contains("resumed")) << first.body;
    EXPECT_EQ(post(web, "/chat/login", {{"guest", "visitor"}, {"resume", true}}).status, 400);
}

// A poll that acknowledges what its browser received loses no line: the answer of a poll
// whose browser never saw it comes again with the next poll that gives the old ack.
TEST_F(WebChatEndpointTest, APollAnswerThatWasLostComesAgainUntilAcknowledged) {
    const std::string alice = logIn("alice", "alice");
    HttpClient web = webClient();
    LineClient bob = loggedIn("bob");
    callAnswered(bob, web, alice, "alice");
    auto say = [&](const std::string& text) {
        bob.sendLine("msg 1," + text);
        EXPECT_EQ(bob.readLine().substr(0, 5), "#msg ");
        EXPECT_EQ(bob.readLine(), "+OK\r\n");
    };
    auto polled = [&](std::optional<std::uint64_t> ack) {
        const HttpAnswer answer =
            web.request("GET", "/chat/poll?key=" + alice + (ack ? "&ack=" + std::to_string(*ack) : ""));
        EXPECT_EQ(answer.status, 200) << answer.body;
        std::vector<std::string> texts;
        for (const std::string& line : linesOf(answer)) texts.push_back(line.substr(line.rfind(',') + 1));
        const json body = answer.json();
        return std::pair(texts, body.contains("seq") ? body["seq"].get<std::uint64_t>() : 0);
    };
    say("zero");
    const auto [zero, afterZero] = polled(0);
    EXPECT_EQ(zero, std::vector<std::string>{"\"zero\""});
    EXPECT_GT(afterZero, 0u);

    say("one");
    const auto [lost, afterOne] = polled(afterZero);
    EXPECT_EQ(lost, std::vector<std::string>{"\"one\""});
    EXPECT_EQ(afterOne, afterZero + 1);
    const auto [again, sameSeq] = polled(afterZero);
    EXPECT_EQ(again, std::vector<std::string>{"\"one\""});
    EXPECT_EQ(sameSeq, afterOne);

    say("two");
    say("three");
    const auto [fresh, afterThree] = polled(afterOne);
    EXPECT_EQ(fresh, (std::vector<std::string>{"\"two\"", "\"three\""}));
    EXPECT_EQ(afterThree, afterOne + 2);

    // Without an ack nothing is answered again, as for pages that do not acknowledge.
    say("four");
    const auto [unacknowledged, afterFour] = polled(std::nullopt);
    EXPECT_EQ(unacknowledged, std::vector<std::string>{"\"four\""});
    say("five");
    EXPECT_EQ(polled(std::nullopt).first, std::vector<std::string>{"\"five\""});
    EXPECT_EQ(afterFour, afterThree + 1);
}

// Closing the WebSocket leaves the session: what came meanwhile waits for the page that
// comes back with the key, and a newer WebSocket of the key takes over from an older one.
TEST_F(WebChatEndpointTest, APageComesBackWithItsKey) {
    const std::string alice = logIn("alice", "alice");
    LineClient bob = loggedIn("bob");
    {
        WebSocketClient first(webChatPort(), alice);
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_websockets") == 1; }));
    }
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_websockets") == 0; }));
    bob.sendLine("call alice,,");
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    WebSocketClient again(webChatPort(), alice);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.readLine(), "#ring 1,bob,,0,\"Bobby\",alice,\"\"");

    WebSocketClient newer(webChatPort(), alice);
    ASSERT_TRUE(newer.open());
    EXPECT_TRUE(again.readUntilClosed(seconds(10)).has_value()) << "the older WebSocket stayed open";
    ASSERT_TRUE(newer.sendLine("ata 1"));
    EXPECT_EQ(newer.readLine(), "#con 1,1");
}

// The end of a session is told once, to the send that caused it, to the poll that waits,
// or to the next poll; then its key is unknown.
TEST_F(WebChatEndpointTest, AClosedSessionIsToldOnceThenItsKeyIsNotFound) {
    HttpClient web = webClient();
    const std::vector<std::string> bye = {"+OK Bye NALO Talk Server.", "#close"};
    auto expectGone = [&](const std::string& key) {
        EXPECT_EQ(web.request("GET", "/chat/poll?key=" + key).status, 404);
        EXPECT_EQ(post(web, "/chat/send", {{"key", key}, {"line", "rc 0"}}).status, 404);
        EXPECT_EQ(WebSocketClient(webChatPort(), key).upgradeStatus(), 404);
    };
    const std::string quitting = logInGuest("visitor");
    auto pollOfQuitting = std::async(std::launch::async, [&] {
        HttpClient client = webClient(seconds(40));
        return poll(client, quitting);
    });
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_waiting_polls") == 1; }));
    EXPECT_EQ(send(web, quitting, "quit"), bye);
    ASSERT_EQ(pollOfQuitting.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(pollOfQuitting.get(), std::vector<std::string>{});
    expectGone(quitting);

    const std::string socketKey = logInGuest("visitor3");
    WebSocketClient socket(webChatPort(), socketKey);
    ASSERT_TRUE(socket.open());
    ASSERT_TRUE(socket.sendLine("quit"));
    const auto lines = socket.readUntilClosed(seconds(10));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, bye);
    expectGone(socketKey);

    // A pause ends every session: the waiting poll is told at once, the other visitor at
    // its next poll.
    const std::string waiting = logIn("alice", "alice");
    const std::string unasked = logInGuest("visitor2");
    auto polled = std::async(std::launch::async, [&] {
        HttpClient client = webClient(seconds(40));
        return poll(client, waiting);
    });
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_waiting_polls") == 1; }));
    pauseServer();
    ASSERT_EQ(polled.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(polled.get(), std::vector<std::string>{"#close"});
    expectGone(waiting);
    EXPECT_EQ(poll(web, unasked), std::vector<std::string>{"#close"});
    expectGone(unasked);

}

TEST_F(WebChatEndpointTest, AWrongKeyIsNotFoundAndRevealsNothing) {
    const std::string alice = logIn("alice", "alice");
    std::string otherSecret = alice;
    otherSecret.back() = otherSecret.back() == '0' ? '1' : '0';
    const std::string number = alice.substr(0, alice.find('-'));
    const std::string keys[] = {"", "abc", "0-0000000000000000", "-1", number, number + "-", otherSecret,
                                alice + "0", "999-0123456789ABCDEF"};
    HttpClient web = webClient();
    const int sessions = static_cast<int>(figure("nalotalk_sessions_accepted_total{kind=\"relay\"}"));
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const HttpAnswer polled = web.request("GET", "/chat/poll?key=" + key);
        EXPECT_EQ(polled.status, 404);
        EXPECT_EQ(polled.json(), (json{{"error", "Not found."}}));
        const HttpAnswer sent = post(web, "/chat/send", {{"key", key}, {"line", "rc 0"}});
        EXPECT_EQ(sent.status, 404);
        EXPECT_EQ(sent.body, polled.body);
        EXPECT_EQ(WebSocketClient(webChatPort(), key).upgradeStatus(), 404);
    }
    // No wrong key opened a session; the right one still works.
    EXPECT_EQ(figure("nalotalk_sessions_accepted_total{kind=\"relay\"}"), sessions);
    EXPECT_EQ(send(web, alice, "rc 0"), std::vector<std::string>{"+OK"});
}

class WebChatLoginLimitTest : public WebChatTest {};

TEST_F(WebChatLoginLimitTest, LoginsPerClientAddressAreLimited) {
    workSpace.setSetting("WebChat", "LoginsPerMinute", 3);
    ASSERT_NO_FATAL_FAILURE(startWebChatServer());
    HttpClient web = webClient();
    const json wrong = {{"user", "alice"}, {"password", "wrong"}};
    EXPECT_EQ(post(web, "/chat/login", wrong).status, 403);
    EXPECT_EQ(post(web, "/chat/login", wrong).status, 403);
    EXPECT_EQ(post(web, "/chat/login", {{"guest", "visitor"}}).status, 200);
    const HttpAnswer refused = post(web, "/chat/login", {{"user", "alice"}, {"password", "alice"}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json(), (json{{"error", "Too many logins."}}));
    // A visitor behind the web server that passes requests on counts by its own address.
    const HttpAnswer forwarded = web.request("POST", "/chat/login", json{{"user", "alice"}, {"password", "alice"}}.dump(),
                                             {{"X-Forwarded-For", "203.0.113.9"}});
    EXPECT_EQ(forwarded.status, 200) << forwarded.body;
    EXPECT_EQ(figure("nalotalk_web_chat_logins_refused_total"), 1);
}

// A browser that stops reading its WebSocket is dropped at the bound of unsent output;
// another visitor goes on meanwhile, and the dropped one's session stays for its return.
TEST_F(WebChatEndpointTest, ASlowWebSocketReaderIsClosedWhileOthersGoOn) {
    const std::string slowKey = logInGuest("slow");
    const std::string quickKey = logInGuest("quick");
    WebSocketClient slow(webChatPort(), slowKey, {.receiveBufferBytes = 4096});
    WebSocketClient quick(webChatPort(), quickKey);
    ASSERT_TRUE(slow.open());
    ASSERT_TRUE(quick.open());
    // Each unknown command is answered with the line quoted: about 4 KiB a line.
    const std::string unknown(4000, 'x');
    int sent = 0;
    // The loopback socket's buffers take megabytes before the bound is reached.
    while (sent < 4000 && slow.sendLine(unknown)) {
        ++sent;
        if (sent % 50 == 0 && figure("nalotalk_web_chat_websockets") == 1) break;
    }
    ASSERT_TRUE(waitUntil([&] { return figure("nalotalk_web_chat_websockets") == 1; }, seconds(10)));
    ASSERT_TRUE(quick.sendLine("rc 0"));
    EXPECT_EQ(quick.readLine(), "+OK");
    const auto taken = slow.readUntilClosed(seconds(10));
    ASSERT_TRUE(taken.has_value()) << "the slow reader's socket stayed open";
    EXPECT_LT(taken->size(), static_cast<std::size_t>(sent));
    ASSERT_TRUE(waitForEvents("000050"));
    EXPECT_EQ(eventsWithCode("000050")[0].text, sjis("送信が滞ったので切断しました。ID:slow IP:127.0.0.1"));
    // The session is still there: the browser may come back with its key.
    HttpClient web = webClient();
    EXPECT_EQ(send(web, slowKey, "rc 0"), std::vector<std::string>{"+OK"});
}

} // namespace
} // namespace nalo::systest
