// The invitation mail to a user on the web chat page who is called from a plain client:
// the message as the relay receives it, who gets one, addresses that get none, and a relay
// that hangs without holding up anybody's chat.
#include "automation_fixture.h"
#include "smtp_sink.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nalo::systest {
namespace {

constexpr std::string_view kSiteHost = "chat.example.jp";
constexpr std::string_view kSender = "nalotalk@example.com";

class InvitationMailTest : public AutomationTest {
protected:
    // Settings that send mail through `relay`; alice's address is alice@example.jp.
    void useRelay(const SmtpSink& relay) {
        workSpace.setSetting("Mail", "Server", relay.url());
        workSpace.setSetting("Mail", "From", kSender);
        workSpace.setSetting("SeverInfo", "AdminSiteAlias", kSiteHost);
        workSpace.setSetting("SeverInfo", "UserMaxSession", 10);
        directory.setProperties("User/alice", {{"QRB_Mail", "alice@example.jp"}});
    }

    // A logged-in connection whose client says it is the web chat page.
    LineClient onWebPage(std::string_view id) {
        LineClient client = loggedIn(id);
        client.sendLine("ci CON=WEB");
        EXPECT_EQ(client.readLine(), kOk);
        return client;
    }

    // `caller` calls `target` and reads the call's two replies; the call id.
    static int call(LineClient& caller, std::string_view target, std::string_view subject) {
        caller.sendLine("call " + std::string(target) + "," + std::string(subject) + ",");
        const std::string reply = caller.readLine();
        EXPECT_TRUE(reply.starts_with("+OK ")) << reply;
        const int id = reply.starts_with("+OK ") ? std::stoi(reply.substr(4)) : 0;
        EXPECT_EQ(caller.readLine(), "#cmurl " + std::to_string(id) + ",,,\r\n");
        return id;
    }

    // A counter of the server's figures (0 when missing).
    long long figure(std::string_view name) {
        const HttpAnswer answer = anonymousClient().request("GET", "/metrics");
        std::istringstream lines(answer.body);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(std::string(name) + " ")) return std::stoll(line.substr(name.size() + 1));
        ADD_FAILURE() << name << " missing in\n" << answer.body;
        return 0;
    }
    bool figureReaches(std::string_view name, long long value) {
        return waitUntil([&] { return figure(name) == value; }, std::chrono::seconds(10));
    }

    static std::string expectedBody(std::string_view recipient, std::string_view sender, int callId,
                                    std::string_view subject) {
        std::string body = std::string(recipient) + "さんへ\r\n\r\n" + std::string(sender) +
                           "さんから NALOTalk チャットのお誘いです。\r\n";
        if (!subject.empty()) body += "呼び出しメッセージは次の通りです。\r\n『" + std::string(subject) + "』\r\n";
        return body + "以下のURLにアクセスしてチャットしましょう。\r\n\r\nhttp://" + std::string(kSiteHost) +
               "/QRB/parlo/parlo.asp?ui=" + std::string(recipient) + "&r=" + std::to_string(callId) +
               "\r\n\r\nNALO Talk Server.\r\n";
    }
};

TEST_F(InvitationMailTest, CalledWebUserGetsTheInvitationWithTheLinkToTheCall) {
    SmtpSink relay;
    useRelay(relay);
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    struct Case {
        const char* caller;
        const char* subject;  // UTF-8; sent and kept in Shift_JIS
    } cases[] = {{"bob", "ご相談です"}, {"carol", ""}};
    std::size_t mails = 0;
    for (const auto& [caller, subject] : cases) {
        SCOPED_TRACE(caller);
        LineClient client = loggedIn(caller);
        const int callId = call(client, "alice", sjis(subject));
        ASSERT_TRUE(relay.waitForMessages(++mails));
        const ReceivedMail mail = relay.messages().back();

        EXPECT_EQ(mail.sender, "<" + std::string(kSender) + ">");
        EXPECT_EQ(mail.recipients, std::vector<std::string>{"<alice@example.jp>"});
        EXPECT_EQ(mail.header("From"), kSender);
        EXPECT_EQ(mail.header("To"), "alice@example.jp");
        EXPECT_TRUE(mail.header("Subject").starts_with("=?UTF-8?B?")) << mail.header("Subject");
        EXPECT_EQ(mail.decodedSubject(), "NALOTalk Chatのお誘い");
        EXPECT_EQ(mail.header("Importance"), "normal");
        EXPECT_EQ(mail.header("Content-Type"), "text/plain; charset=UTF-8");
        EXPECT_FALSE(mail.header("Date").empty());
        EXPECT_TRUE(mail.header("Message-ID").ends_with("@example.com>")) << mail.header("Message-ID");
        EXPECT_EQ(mail.body(), expectedBody("alice", caller, callId, subject));
        EXPECT_NE(mail.body().find("?ui=alice&r=" + std::to_string(callId) + "\r\n"), std::string::npos);
        EXPECT_TRUE(mail.authentication.empty()) << "no credentials were set";
    }
    EXPECT_TRUE(figureReaches("nalotalk_mails_sent_total", 2));
    EXPECT_EQ(figure("nalotalk_mails_failed_total"), 0);
}

TEST_F(InvitationMailTest, RelayCredentialsAreGivenWhenSet) {
    SmtpSink relay;
    useRelay(relay);
    workSpace.setSetting("Mail", "User", "mailer");
    workSpace.setSetting("Mail", "Password", "s3cret");
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    LineClient bob = loggedIn("bob");
    call(bob, "alice", "");
    ASSERT_TRUE(relay.waitForMessages(1));
    // AUTH PLAIN with base64 of "\0mailer\0s3cret": no authorisation id, the user, the password.
    EXPECT_EQ(relay.messages().front().authentication, "PLAIN AG1haWxlcgBzM2NyZXQ=");
}

// Only a web page called from a plain client is invited, and only at one plain address.
TEST_F(InvitationMailTest, NoMailUnlessDueAndTheAddressIsOnePlainAddress) {
    SmtpSink relay;
    useRelay(relay);
    const std::pair<const char*, const char*> brokenAddresses[] = {
        {"none", ""},
        {"list", "none@example.jp, eve@example.jp"},
        {"semicolon", "none@example.jp;eve@example.jp"},
        {"named", "None <none@example.jp>"},
        {"bracketed", "<none@example.jp>"},
        {"blank", "none@example.jp eve@example.jp"},
        {"nodomain", "none"},
    };
    for (const auto& [id, address] : brokenAddresses) directory.addUser(id, id, {{"QRB_Mail", address}});
    directory.setProperties("User/dave", {{"QRB_Mail", "dave@example.jp"}});
    directory.setProperties("User/erin", {{"QRB_Mail", "erin@example.jp"}});
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient bob = loggedIn("bob");

    std::vector<LineClient> targets;
    for (const auto& [id, address] : brokenAddresses) {
        SCOPED_TRACE(id);
        targets.push_back(onWebPage(id));
        call(bob, id, "");
    }
    EXPECT_EQ(figure("nalotalk_mails_failed_total"), static_cast<long long>(std::size(brokenAddresses)));

    // Not due: a target on a plain client, and a caller on the web page.
    LineClient dave = loggedIn("dave");
    call(bob, "dave", "");
    LineClient alice = onWebPage("alice");
    LineClient carol = onWebPage("carol");
    call(carol, "alice", "");

    // Due, and a good address: the one mail the relay sees.
    LineClient erin = onWebPage("erin");
    const int callId = call(bob, "erin", "");
    ASSERT_TRUE(relay.waitForMessages(1));
    EXPECT_TRUE(figureReaches("nalotalk_mails_sent_total", 1));
    EXPECT_EQ(relay.connectionsAccepted(), 1u);
    ASSERT_EQ(relay.messages().size(), 1u);
    EXPECT_EQ(relay.messages().front().recipients, std::vector<std::string>{"<erin@example.jp>"});
    EXPECT_EQ(relay.messages().front().body(), expectedBody("erin", "bob", callId, ""));
}

TEST_F(InvitationMailTest, NoRelayNamedNoMail) {
    SmtpSink relay;
    useRelay(relay);
    workSpace.setSetting("Mail", "Server", "");
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    LineClient bob = loggedIn("bob");
    call(bob, "alice", "");
    EXPECT_QUIET(bob);
    EXPECT_EQ(figure("nalotalk_mails_sent_total") + figure("nalotalk_mails_failed_total") +
                  figure("nalotalk_mails_dropped_total"),
              0);
    EXPECT_EQ(relay.connectionsAccepted(), 0u);
}

// The relay takes the connection and never answers: the mail waits on its worker while
// two other users chat, and the caller goes on; the failure is only counted.
TEST_F(InvitationMailTest, RelayThatNeverAnswersHoldsUpNobody) {
    SmtpSink relay(SmtpSink::Mode::Silent);
    useRelay(relay);
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    LineClient bob = loggedIn("bob");
    call(bob, "alice", "help");
    EXPECT_LINES(alice, {"#ring 1,bob,,0,\"Bobby\",alice,\"help\"\r\n"});
    ASSERT_TRUE(relay.waitForConnections(1));

    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");
    carol.sendLine("call dave,,");
    EXPECT_LINES(carol, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(dave, {"#ring 2,carol,,0,\"Carol C\",dave,\"\"\r\n"});
    dave.sendLine("ata 2");
    EXPECT_LINES(dave, {"#con 2,1\r\n", "#login 2,dave,,0,\"Dave D\"\r\n", "#login 2,carol,,0,\"Carol C\"\r\n"});
    EXPECT_LINES(carol, {"#con 2,1\r\n", "#login 2,carol,,0,\"Carol C\"\r\n", "#login 2,dave,,0,\"Dave D\"\r\n"});
    dave.sendLine("msg 2,hello carol");
    EXPECT_LINES(dave, {"#msg 2,1,T,dave,,\"Dave D\",,,,\"hello carol\"\r\n", kOk});
    EXPECT_LINES(carol, {"#msg 2,1,T,dave,,\"Dave D\",,,,\"hello carol\"\r\n"});
    EXPECT_QUIET(bob);

    // All that while the mail was still on its way.
    EXPECT_EQ(figure("nalotalk_mails_sent_total") + figure("nalotalk_mails_failed_total"), 0);
    relay.dropConnections();
    EXPECT_TRUE(figureReaches("nalotalk_mails_failed_total", 1));
    EXPECT_EQ(figure("nalotalk_mails_sent_total"), 0);
    EXPECT_QUIET(bob);
    EXPECT_QUIET(alice);
}

// A mail still waiting for a relay that never answers does not keep the server from ending.
TEST_F(InvitationMailTest, StoppingServerGivesUpAMailInProgress) {
    SmtpSink relay(SmtpSink::Mode::Silent);
    useRelay(relay);
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    LineClient bob = loggedIn("bob");
    call(bob, "alice", "");
    ASSERT_TRUE(relay.waitForConnections(1));
    stopServer();  // well before the relay's 30 s are up
}

// Two mails wait on a relay that never answers and 32 wait for their turn: the next ones
// are dropped and counted, and the calls go on as ever.
TEST_F(InvitationMailTest, MailsBeyondTheQueueAreDropped) {
    constexpr int kMailThreads = 2, kWaitingMails = 32, kDropped = 3;
    SmtpSink relay(SmtpSink::Mode::Silent);
    useRelay(relay);
    workSpace.setSetting("SeverInfo", "UserMaxSession", 100);
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = onWebPage("alice");
    LineClient bob = loggedIn("bob");
    for (int mail = 0; mail < kMailThreads; ++mail) call(bob, "alice", "");
    ASSERT_TRUE(relay.waitForConnections(kMailThreads));
    for (int mail = 0; mail < kWaitingMails + kDropped; ++mail) call(bob, "alice", "");
    EXPECT_EQ(figure("nalotalk_mails_dropped_total"), kDropped);
    EXPECT_EQ(figure("nalotalk_calls"), kMailThreads + kWaitingMails + kDropped);
}

} // namespace
} // namespace nalo::systest
