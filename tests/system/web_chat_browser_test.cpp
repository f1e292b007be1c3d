// The chat pages in a real browser: headless Chromium on lighttpd, which serves the web
// tree and hands /chat/ to the web-chat endpoint of the real NalotalkService. The staff
// side is a TCP client or the staff console in a second browser.
#include "conversation_fixture.h"
#include "headless_browser.h"
#include "http_client.h"
#include "wait.h"
#include "web_server.h"
#include "web_tree.h"

#include "Platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace nalo::systest {
namespace {

using nlohmann::json;

constexpr auto kPatience = std::chrono::seconds(20);

const std::string kParlo = "/QRB/parlo/parlo.asp";

// The next line that starts with `head`, skipping the others; a failure when none comes.
std::string readUntil(LineClient& client, const std::string& head) {
    for (int skipped = 0; skipped < 50; ++skipped) {
        const std::optional<std::string> line = client.tryReadLine(kPatience);
        if (!line) break;
        if (line->starts_with(head)) return *line;
    }
    ADD_FAILURE() << "no line starting with " << head;
    return {};
}

class WebChatBrowserTest : public ConversationTest {
protected:
    void SetUp() override {
        if (!WebServer::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh installs it)";
        if (!HeadlessBrowser::available()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        workSpace.setSetting("SeverInfo", "AdminAnonymous", 1);
        workSpace.setSetting("WebChat", "Port", 0);
        directory.addGroup("support", {{"UserName", sjis("サポート窓口")}}, {"carol", "dave"});
        installWebTree(workSpace);
        ASSERT_NO_FATAL_FAILURE(startServer());
        ASSERT_TRUE(waitUntil([&] {
            chatPort = platform::ini::parseLeadingInt(workSpace.setting("Monitor", "WebChatPort").value_or(""));
            return chatPort > 0;
        })) << "the server wrote no [Monitor] WebChatPort";
        ASSERT_EQ(web.start(chatPort), "");
    }

    // A browser of its own (a profile folder of its own) on a page of the site.
    std::unique_ptr<HeadlessBrowser> openBrowser(const std::string& name, const std::string& path) {
        const std::string folder = workSpace.path(name);
        std::filesystem::create_directories(folder);
        auto browser = std::make_unique<HeadlessBrowser>(folder);
        browser->start();
        browser->open(web.address(path));
        return browser;
    }

    // Waits until a script expression is true.
    static void waitFor(HeadlessBrowser& browser, const std::string& expression) {
        const bool held = waitUntil([&] { return browser.evaluate("!!(" + expression + ")").get<bool>(); }, kPatience,
                                    std::chrono::milliseconds(50));
        EXPECT_TRUE(held) << "never true: " << expression;
    }

    // Sets a field of the page's form and sends the form as a person would (no navigation).
    static void fill(HeadlessBrowser& browser, const std::string& selector, const std::string& value) {
        browser.evaluate("(() => { const e = document.querySelector(" + json(selector).dump() + "); e.value = " +
                         json(value).dump() + "; e.dispatchEvent(new Event('input', {bubbles: true})); })()");
    }
    static void click(HeadlessBrowser& browser, const std::string& selector) {
        browser.evaluate("document.querySelector(" + json(selector).dump() + ").click()");
    }
    static void submit(HeadlessBrowser& browser, const std::string& formSelector) {
        browser.evaluate("document.querySelector(" + json(formSelector).dump() + ").requestSubmit()");
    }
    // The text of the last message entry below `list`.
    static std::string lastText(HeadlessBrowser& browser, const std::string& list) {
        return browser.text(list + " .entry:last-child .text");
    }
    static std::string contains(const std::string& selector, const std::string& text) {
        return "(document.querySelector(" + json(selector).dump() + ") || {textContent: ''}).textContent.includes(" +
               json(text).dump() + ")";
    }

    // Saves a screenshot under the build's screenshots/ folder.
    static void photograph(HeadlessBrowser& browser, const std::string& name) {
        std::filesystem::create_directories(NALO_SCREENSHOT_DIR);
        browser.screenshot(std::string(NALO_SCREENSHOT_DIR) + "/" + name + ".png");
    }

    // The visitor gives a name and calls the support group.
    static void startAsGuest(HeadlessBrowser& visitor, const std::string& name) {
        fill(visitor, "#start [name=name]", name);
        submit(visitor, "#start");
    }

    // The console signed in as carol, showing her contact list.
    std::unique_ptr<HeadlessBrowser> consoleOfCarol() {
        auto desk = openBrowser("console", "/console/");
        fill(*desk, "#sign-in [name=user]", "carol");
        fill(*desk, "#sign-in [name=password]", "carol");
        submit(*desk, "#sign-in");
        waitFor(*desk, "document.querySelector('#contacts [data-id=\"support/\"]')");
        return desk;
    }

    WebServer web{workSpace};
    int chatPort = 0;  // the web-chat endpoint's own port
};

// The visitor's page over each transport the page knows: the WebSocket, and long polling
// for browsers or proxies without one.
class VisitorPageTest : public WebChatBrowserTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VisitorPageTest, VisitorChatsWithStaffOverTcpAndHangsUp) {
    const bool polling = std::string(GetParam()) == "polling";
    LineClient carol = loggedIn("carol");
    auto visitor = openBrowser("visitor", kParlo);
    EXPECT_EQ(visitor->evaluate("document.characterSet").get<std::string>(), "UTF-8");
    if (polling) visitor->evaluate("delete window.WebSocket");

    startAsGuest(*visitor, "alice");  // a registered id is no guest name
    waitFor(*visitor, contains("#start-error", "別の名前"));

    fill(*visitor, "#start [name=subject]", "料金について");
    startAsGuest(*visitor, "Taro");
    EXPECT_EQ(carol.readLine(), "#ring 1,Taro,,1,\"Taro\",support/,\"" + sjis("料金について") + "\"\r\n");
    waitFor(*visitor, "parloPage.callId() === 1");
    EXPECT_EQ(visitor->evaluate("parloPage.link().socket !== null").get<bool>(), !polling);

    carol.sendLine("ata 1");
    EXPECT_EQ(withClockMasked(readUntil(carol, "#msg")),
              "#msg 1,1,T,Taro,,\"Taro\",,,,\"" + sjis("料金について") + "\"\r\n");
    waitFor(*visitor, "parloPage.inCall()");
    waitFor(*visitor, contains("#messages", "料金について"));

    // Staff to visitor: typing, then Japanese text.
    carol.sendLine("inp 1,1");
    waitFor(*visitor, contains("#typing", "入力中"));
    carol.sendLine("msg 1," + sjis("いらっしゃいませ。ご用件をどうぞ"));
    waitFor(*visitor, contains("#messages .entry.theirs:last-child .text", "いらっしゃいませ。ご用件をどうぞ"));
    EXPECT_EQ(visitor->text("#typing"), "");  // a message ends the typing
    EXPECT_NE(visitor->text("#messages .entry.theirs:last-child time"), "");
    readUntil(carol, "+OK");

    // Visitor to staff: the typing state, then the text with its comma and quotes intact.
    fill(*visitor, "#composer [name=text]", "はい、\"プラン\"の件です");
    EXPECT_EQ(carol.readLine(), "#inp 1,Taro,1\r\n");
    submit(*visitor, "#composer");
    EXPECT_EQ(withClockMasked(readUntil(carol, "#msg")),
              "#msg 1,3,T,Taro,,\"Taro\",,,,\"" + sjis("はい、\"\"プラン\"\"の件です") + "\"\r\n");
    waitFor(*visitor, contains("#messages .entry.mine:last-child .text", "はい、\"プラン\"の件です"));
    if (!polling) photograph(*visitor, "web-chat");

    // What the server sends is shown as text, never as markup.
    carol.sendLine("msg 1,\"<img src=x onerror=alert(1)><b>bold</b>\"");
    waitFor(*visitor, contains("#messages .entry:last-child .text", "<b>bold</b>"));
    EXPECT_EQ(visitor->evaluate("document.querySelectorAll('#messages img, #messages b').length").get<int>(), 0);
    readUntil(carol, "+OK");

    // The link is lost: what either side writes meanwhile arrives once it is back (with the
    // same key), in order and once, even when the server gave it to a poll of the lost
    // connection.
    const std::string key = visitor->evaluate("parloPage.link().key").get<std::string>();
    const std::string lostState = visitor->evaluate(
        "(() => { parloPage.link().lost(); return parloPage.link().state + ': ' + "
        "document.querySelector('#link-state').textContent; })()").get<std::string>();
    EXPECT_TRUE(lostState.starts_with("reconnecting: 接続が切れました。")) << lostState;
    carol.sendLine("msg 1," + sjis("切れている間のお返事です"));
    readUntil(carol, "+OK");
    fill(*visitor, "#composer [name=text]", "切れている間に書きました");
    submit(*visitor, "#composer");
    EXPECT_EQ(withClockMasked(readUntil(carol, "#msg")),
              "#msg 1,6,T,Taro,,\"Taro\",,,,\"" + sjis("切れている間に書きました") + "\"\r\n");
    EXPECT_EQ(visitor->evaluate("parloPage.link().key").get<std::string>(), key);
    waitFor(*visitor, contains("#messages", "切れている間のお返事です"));
    waitFor(*visitor, contains("#messages", "切れている間に書きました"));
    EXPECT_EQ(visitor->evaluate("[...document.querySelectorAll('#messages .text')].map(e => e.textContent)"
                                ".filter(t => t.startsWith('切れている間')).join('|')").get<std::string>(),
              "切れている間のお返事です|切れている間に書きました");
    carol.sendLine("msg 1," + sjis("おかえりなさい"));
    waitFor(*visitor, contains("#messages .entry.theirs:last-child .text", "おかえりなさい"));
    waitFor(*visitor, "document.querySelector('#link-state').hidden");
    readUntil(carol, "+OK");

    click(*visitor, "#hang-up");
    EXPECT_EQ(readUntil(carol, "#logout"), "#logout 1,Taro\r\n");
    waitFor(*visitor, contains("#call-state", "チャットが終了しました"));
    EXPECT_FALSE(visitor->evaluate("document.querySelector('#call-again').hidden").get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Transports, VisitorPageTest, ::testing::Values("socket", "polling"));

// carol signs in to the console, sees her contact's presence change live, is rung by a
// visitor, answers and chats using a template; the visitor's hang-up ends the tab.
TEST_F(WebChatBrowserTest, ConsoleAnswersAVisitorAndChats) {
    workSpace.writeFile("Profile/Group/support/Template.txt",
                        sjis("お問い合わせありがとうございます。\r\n少々お待ちください。\r\n"));
    directory.writeList("User/carol/Member.ini", {"alice"}).writeList("User/alice/Member.ini", {"carol"});
    auto desk = consoleOfCarol();
    EXPECT_EQ(desk->evaluate("document.characterSet").get<std::string>(), "UTF-8");
    const std::string aliceEntry = "document.querySelector('#contacts [data-id=\"alice\"]')";
    waitFor(*desk, aliceEntry);
    EXPECT_TRUE(desk->evaluate(aliceEntry + ".classList.contains('off')").get<bool>());

    LineClient alice = loggedIn("alice");
    waitFor(*desk, aliceEntry + ".classList.contains('on')");
    alice.sendLine("state 2," + sjis("会議中"));
    waitFor(*desk, contains("#contacts [data-id=\"alice\"] .state-text", "会議中"));
    fill(*desk, "#presence-text", "休憩中");
    desk->evaluate("document.querySelector('#presence-code').value = '2'");
    submit(*desk, "#presence");
    EXPECT_EQ(readUntil(alice, "#state carol"), "#state carol,0,2,\"" + sjis("休憩中") + "\"\r\n");

    auto visitor = openBrowser("visitor", kParlo);
    startAsGuest(*visitor, "花子");
    waitFor(*desk, "staffConsole.rings().length === 1");
    waitFor(*desk, contains("#rings", "花子"));
    photograph(*desk, "console-ring");
    desk->evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', altKey: true}))");  // answers
    waitFor(*desk, "staffConsole.calls().length === 1");
    waitFor(*visitor, "parloPage.inCall()");
    EXPECT_EQ(desk->evaluate("staffConsole.rings().length").get<int>(), 0);

    fill(*visitor, "#composer [name=text]", "こんにちは、質問があります");
    submit(*visitor, "#composer");
    waitFor(*desk, contains("#call-1 .messages", "こんにちは、質問があります"));

    click(*desk, "#call-1 .templates-button");
    waitFor(*desk, "document.querySelector('#call-1 .templates button')");
    EXPECT_EQ(desk->evaluate("document.querySelectorAll('#call-1 .templates button').length").get<int>(), 2);
    click(*desk, "#call-1 .templates button");
    EXPECT_EQ(desk->evaluate("document.querySelector('#call-1 .composer input').value").get<std::string>(),
              "お問い合わせありがとうございます。");
    submit(*desk, "#call-1 .composer");
    waitFor(*visitor, contains("#messages .entry.theirs:last-child .text", "お問い合わせありがとうございます。"));
    waitFor(*desk, contains("#call-1 .messages .entry.mine:last-child .text", "お問い合わせありがとうございます。"));
    photograph(*desk, "console");

    click(*visitor, "#hang-up");
    waitFor(*desk, "document.querySelector('#call-1').classList.contains('ended')");
    waitFor(*desk, contains("#call-1 .messages", "花子 さんが退出しました"));
}

// A visitor handed on twice: dave (TCP) transfers the visitor to carol's console, which
// takes the call over and chats, then transfers it back to dave with the transfer dialog.
TEST_F(WebChatBrowserTest, ConsoleTakesOverATransferAndTransfersOn) {
    LineClient dave = loggedIn("dave");
    auto visitor = openBrowser("visitor", kParlo);
    startAsGuest(*visitor, "Yoko");
    EXPECT_TRUE(readUntil(dave, "#ring 1,Yoko,").starts_with("#ring 1,Yoko,,1,\"Yoko\",support/,"));
    dave.sendLine("ata 1");
    waitFor(*visitor, "parloPage.inCall()");

    auto desk = consoleOfCarol();
    dave.sendLine("callex 1,carol,support/," + sjis("料金のご相談です"));
    waitFor(*desk, "staffConsole.rings().length === 1");
    waitFor(*desk, contains("#rings", "転送: Yoko さん"));
    waitFor(*desk, contains("#rings", "料金のご相談です"));
    click(*desk, "#rings .answer");
    waitFor(*desk, "staffConsole.calls().join() === '1'");
    EXPECT_EQ(readUntil(dave, "#disc"), "#disc 1\r\n");
    waitFor(*visitor, contains("#messages", "carol さんが入室しました"));
    EXPECT_EQ(desk->text("#call-1 .call-title"), "Yoko");

    fill(*desk, "#call-1 .composer input", "担当を代わりました");
    submit(*desk, "#call-1 .composer");
    waitFor(*visitor, contains("#messages .entry.theirs:last-child .text", "担当を代わりました"));
    fill(*visitor, "#composer [name=text]", "よろしくお願いします");
    submit(*visitor, "#composer");
    waitFor(*desk, contains("#call-1 .messages .entry.theirs:last-child .text", "よろしくお願いします"));

    click(*desk, "#call-1 .transfer-button");
    waitFor(*desk, "document.querySelector('#transfer').open");
    EXPECT_TRUE(desk->evaluate("[...document.querySelectorAll('#transfer option')].some(o => o.value === 'dave')")
                    .get<bool>());
    desk->evaluate("document.querySelector('#transfer [name=choice]').value = 'dave'");
    click(*desk, "#transfer button[value=send]");
    const std::string ring = readUntil(dave, "#ringex ");
    EXPECT_TRUE(ring.starts_with("#ringex 3,carol,support/,")) << ring;  // call 2 was the first transfer
    EXPECT_NE(ring.find(",Yoko,\"Yoko\"\r\n"), std::string::npos) << ring;
    dave.sendLine("ataex 3");
    waitFor(*desk, "document.querySelector('#call-1').classList.contains('ended')");
    waitFor(*desk, contains("#call-1 .call-state", "転送しました"));
    waitFor(*visitor, contains("#messages", "carol さんが退出しました"));
    dave.sendLine("msg 1," + sjis("ふたたび dave です"));
    waitFor(*visitor, contains("#messages .entry.theirs:last-child .text", "ふたたび dave です"));
}

// Recorded messages in the console: a new one is counted at once, listed with its sender,
// marked read and deleted; the keyboard opens the list.
TEST_F(WebChatBrowserTest, ConsoleReadsMarksAndDeletesRecordedMessages) {
    LineClient alice = loggedIn("alice");
    alice.sendLine("setrec carol,," + sjis("先日の件、お電話ください"));
    EXPECT_EQ(alice.readLine(), kOk);
    auto desk = consoleOfCarol();
    waitFor(*desk, contains("#rec-count", "未読 1"));
    alice.sendLine("setrec carol,," + sjis("資料を送りました"));
    EXPECT_EQ(alice.readLine(), kOk);
    waitFor(*desk, contains("#rec-count", "未読 2"));

    desk->evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'm', altKey: true}))");
    waitFor(*desk, "document.querySelectorAll('#record-list .record').length === 2");
    EXPECT_EQ(desk->text("#record-list .record:first-child .sender"), "alice");
    EXPECT_EQ(desk->text("#record-list .record:first-child .text"), "先日の件、お電話ください");
    EXPECT_EQ(desk->evaluate("document.querySelectorAll('#record-list .record.unread').length").get<int>(), 2);

    click(*desk, "#record-list .record:first-child button");  // 既読にする
    waitFor(*desk, "document.querySelectorAll('#record-list .record.unread').length === 1");
    waitFor(*desk, contains("#rec-count", "未読 1"));
    click(*desk, "#record-list .record:last-child .tools button:last-child");  // 削除
    waitFor(*desk, "document.querySelectorAll('#record-list .record').length === 1");
    EXPECT_EQ(desk->text("#record-list .record .text"), "先日の件、お電話ください");
    EXPECT_EQ(desk->evaluate("document.querySelector('#rec-count').hidden").get<bool>(), true);
}

// A visitor who leaves the page ends the chat: the staff side sees the visitor go.
TEST_F(WebChatBrowserTest, LeavingThePageEndsTheVisitorsCall) {
    LineClient carol = loggedIn("carol");
    auto visitor = openBrowser("visitor", kParlo);
    startAsGuest(*visitor, "Taro");
    readUntil(carol, "#ring 1,Taro,");
    carol.sendLine("ata 1");
    waitFor(*visitor, "parloPage.inCall()");
    visitor->open("about:blank");
    EXPECT_EQ(readUntil(carol, "#logout"), "#logout 1,Taro\r\n");
}

// Opened from an invitation, the page names the invited id, asks only the password, takes
// up the invited user's relay session that was rung and joins the call of the link.
TEST_F(WebChatBrowserTest, InvitationJoinsTheCallThatRangAndChats) {
    HttpClient endpoint(chatPort);
    const HttpAnswer login = endpoint.request("POST", "/chat/login", json{{"user", "bob"}, {"password", "bob"}}.dump(),
                                              {{"Content-Type", "application/json"}});
    ASSERT_EQ(login.status, 200) << login.body;
    LineClient carol = loggedIn("carol");
    carol.sendLine("call bob,,");
    EXPECT_EQ(readUntil(carol, "+OK"), "+OK 1\r\n");

    auto page = openBrowser("invited", kParlo + "?ui=bob&r=1");
    EXPECT_EQ(page->text("#invited-id"), "bob");
    EXPECT_TRUE(page->evaluate("document.querySelector('#name-field').hidden").get<bool>());
    fill(*page, "#start [name=password]", "wrong");
    submit(*page, "#start");
    waitFor(*page, contains("#start-error", "正しくありません"));

    fill(*page, "#start [name=password]", "bob");
    submit(*page, "#start");
    waitFor(*page, "parloPage.inCall()");
    EXPECT_EQ(readUntil(carol, "#con 1"), "#con 1,1\r\n");

    carol.sendLine("msg 1," + sjis("ようこそ、ボブさん"));
    waitFor(*page, contains("#messages .entry.theirs:last-child .text", "ようこそ、ボブさん"));
    fill(*page, "#composer [name=text]", "ありがとう");
    submit(*page, "#composer");
    EXPECT_NE(readUntil(carol, "#msg 1,2,").find(sjis("ありがとう")), std::string::npos);
}

// The pages split the server's lines into fields as the server writes them.
TEST_F(WebChatBrowserTest, PagesReadFieldsAsTheServerWritesThem) {
    auto page = openBrowser("fields", kParlo);
    const std::vector<std::pair<std::string, json>> cases = {
        {"", json::array()},
        {"a,b", {"a", "b"}},
        {" a, \"b,c\" ,,d", {"a", "b,c", "", "d"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"\"x\"y,z", {"x", "y", "z"}},
        {"1,2,T,alice,,\"Ali, Q\",,,,\"question\"", {"1", "2", "T", "alice", "", "Ali, Q", "", "", "", "question"}},
        {"0,,\"\",0,\"\",,,,,0,\"\"", {"0", "", "", "0", "", "", "", "", "", "0", ""}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(page->evaluate("NaloChat.fields(" + json(text).dump() + ")"), expected) << text;
    EXPECT_EQ(page->evaluate("NaloChat.quote('say \"hi\", then go')").get<std::string>(), "\"say \"\"hi\"\", then go\"");
    EXPECT_EQ(page->evaluate("NaloChat.oneLine('two\\r\\nlines')").get<std::string>(), "two lines");
}

} // namespace
} // namespace nalo::systest
