// The administration pages in a real browser: headless Chromium on lighttpd serving the
// web tree of a work space beside the real NalotalkService.
#include "conversation_fixture.h"
#include "headless_browser.h"
#include "web_server.h"
#include "wait.h"
#include "web_tree.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace nalo::systest {
namespace {

// Expected texts stay in UTF-8 here because they are compared with text the browser has already
// decoded.
const std::string kNotSignedIn = "サインインしていません。";

std::string signedInAs(const std::string& id) { return id + " としてサインインしています。"; }

// Reads lines until one holds `text`; returns that line (empty, and a failure, when none
// comes).
std::string readUntil(LineClient& client, const std::string& text) {
    // Each read waits up to ten seconds, so a missing line ends the loop instead of hanging the
    // test.
    while (const std::optional<std::string> line = client.tryReadLine(std::chrono::seconds(10))) {
        if (line->find(text) != std::string::npos) return *line;
    }
    ADD_FAILURE() << "no line holding " << text;
    return {};
}

// The size check comes first so the compare never gets a negative start.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class AdminBrowserTest : public ConversationTest {
protected:
    void SetUp() override {
        // Skipping rather than failing keeps machines without these tools able to run the rest of
        // the suite.
        if (!WebServer::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh installs it)";
        if (!HeadlessBrowser::available()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        // admin becomes an operator by being listed in Administrator.ini.
        directory.addUser("admin", "Secret").writeList("Administrator.ini", {"admin"});
        // UserType 1 is what lets carol use the staff sign-in.
        directory.setProperties("User/carol", {{"UserType", "1"}});
        installWebTree(workSpace);
        // The service and lighttpd must both be up before the browser starts loading pages.
        ASSERT_NO_FATAL_FAILURE(startServer());
        ASSERT_EQ(web.start(), "");
        browser = std::make_unique<HeadlessBrowser>(workSpace.root());
        browser->start();
    }

    void openPage(const std::string& path) { browser->open(web.address(path)); }
    void followLink(const std::string& href) {
        // Clicks the anchor whose href matches exactly, so href must be written as it appears in
        // the page.
        browser->navigateBy("document.querySelector('a[href=\"" + href + "\"]').click()");
    }
    // Saves a screenshot under the build's screenshots/ folder.
    void photograph(const std::string& name) {
        std::filesystem::create_directories(NALO_SCREENSHOT_DIR);
        browser->screenshot(std::string(NALO_SCREENSHOT_DIR) + "/" + name + ".png");
    }
    void signInAsOperator() {
        openPage("/admin/admin.cgi?cmd=login");
        // The password differs from the stored one only in case, which the sign-in accepts.
        browser->submitForm({{"UserID", "admin"}, {"Password1", "sECRET"}});
        ASSERT_TRUE(endsWith(browser->location(), "/admin/admin.cgi")) << browser->location();
    }

    WebServer web{workSpace};
    std::unique_ptr<HeadlessBrowser> browser;
};

TEST_F(AdminBrowserTest, OperatorAndStaffSignInAndOut) {
    openPage("/admin/admin.cgi");
    EXPECT_EQ(browser->text("#operator-state"), kNotSignedIn);
    EXPECT_EQ(browser->text("#staff-state"), kNotSignedIn);
    // Confirms the pages are served and decoded as Shift_JIS.
    EXPECT_EQ(browser->evaluate("document.characterSet").get<std::string>(), "Shift_JIS");

    followLink("admin.cgi?cmd=login");
    photograph("admin-sign-in");
    browser->submitForm({{"UserID", "admin"}, {"Password1", "wrong"}});
    EXPECT_EQ(browser->text("#message"), "IDまたはパスワードが正しくありません。");
    // After a refused sign-in the operator state reads empty, not the signed-out text.
    EXPECT_EQ(browser->text("#operator-state"), "");

    ASSERT_NO_FATAL_FAILURE(signInAsOperator());
    EXPECT_EQ(browser->text("#operator-state"), signedInAs("admin"));
    EXPECT_EQ(browser->text("#staff-state"), kNotSignedIn);
    photograph("admin-start");
    // The signing secret appears in the work space once a sign-in has been checked.
    EXPECT_TRUE(workSpace.exists("Profile/SignInSecret.key"));
    EXPECT_EQ(browser->evaluate("document.cookie").get<std::string>(), "");  // HttpOnly: out of scripts' reach

    openPage("/admin/admin.cgi?cmd=sg");
    browser->submitForm({{"UserID", "carol"}, {"Password1", "carol"}});
    // A staff sign-in goes straight on to the chat-log viewer rather than back to the start page.
    EXPECT_TRUE(endsWith(browser->location(), "/admin/annals/annals.cgi")) << browser->location();
    openPage("/admin/admin.cgi");
    EXPECT_EQ(browser->text("#operator-state"), signedInAs("admin"));
    EXPECT_EQ(browser->text("#staff-state"), signedInAs("carol"));

    // One sign-out ends both the operator and the staff sign-in.
    followLink("admin.cgi?cmd=logout");
    EXPECT_TRUE(endsWith(browser->location(), "/admin/admin.cgi")) << browser->location();
    EXPECT_EQ(browser->text("#operator-state"), kNotSignedIn);
    EXPECT_EQ(browser->text("#staff-state"), kNotSignedIn);
}

#ifdef NALO_ANNALS_PATH
// alice calls carol, then bob; carol answers hers and the two talk. carol, a staff member,
// signs in and lands in the chat-log viewer: the list beside the search form shows her
// call and not bob's, and she reads it.
TEST_F(AdminBrowserTest, StaffMemberReadsHisCallInTheViewer) {
    // Taken before any call, so every record made by the calls below falls at or after it.
    const std::time_t before = std::time(nullptr);
    {
        // The clients live only inside this block, so all three have disconnected before the
        // records are awaited.
        LineClient alice = loggedIn("alice");
        LineClient carol = loggedIn("carol");
        LineClient bob = loggedIn("bob");
        int callId = 0;
        // Both calls come from alice, so their ids run 1 then 2; the callee's name is chosen by
        // which client the loop holds.
        for (LineClient* staff : {&carol, &bob}) {
            const std::string id = std::to_string(++callId);
            // The subject carries markup so the list can later prove it shows it as plain text.
            alice.sendLine(std::string("call ") + (staff == &carol ? "carol" : "bob") + ",Order 7 <b>late</b>,");
            readUntil(alice, "+OK " + id);
            readUntil(*staff, "#ring " + id + ",");
            staff->sendLine("ata " + id);
            readUntil(alice, "#con " + id);
            alice.sendLine("msg " + id + ",Where is my parcel?");
            readUntil(*staff, "Where is my parcel?");
            staff->sendLine("msg " + id + ",It left today.");
            readUntil(alice, "It left today.");
            alice.sendLine("ath " + id);
            readUntil(alice, "#disc " + id);
        }
    }
    // Polls up to ten seconds until monthIndexRecords finds two records since before, one per
    // call.
    ASSERT_TRUE(waitUntil([&] { return monthIndexRecords(workSpace, before).size() == 2; }, std::chrono::seconds(10)));

    openPage("/admin/admin.cgi?cmd=sg");
    browser->submitForm({{"UserID", "carol"}, {"Password1", "carol"}});
    ASSERT_TRUE(endsWith(browser->location(), "/admin/annals/annals.cgi")) << browser->location();
    const std::string list = "frames['mainFrame'].document";
    const auto inList = [&](const std::string& expression) { return browser->evaluate(list + expression); };
    // One row although two calls exist: carol sees only the call she answered.
    EXPECT_EQ(inList(".querySelectorAll('#calls tbody tr').length").get<int>(), 1);
    EXPECT_EQ(inList(".querySelector('#calls tbody td:nth-child(4)').textContent").get<std::string>(), "carol");
    // Compared as textContent, so the tags must arrive as literal text rather than as elements.
    EXPECT_EQ(inList(".querySelector('#calls td.subject').textContent").get<std::string>(), "Order 7 <b>late</b>");
    EXPECT_EQ(browser->evaluate("frames['leftFrame'].document.querySelector('#search') !== null").get<bool>(), true);
    photograph("annals-staff-list");

    // Follows a link of the list's frame and waits until the frame shows `element`.
    const auto followInList = [&](const std::string& link, const std::string& element) {
        browser->evaluate(list + ".querySelector('" + link + "').click()");
        // The click loads a new document into the frame asynchronously, so this polls every 50 ms
        // for up to 30 s until it is complete and holds the element.
        return waitUntil(
            [&] {
                return browser->evaluate(list + ".readyState === 'complete' && " + list + ".querySelector('" +
                                         element + "') !== null").get<bool>();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50));
    };
    ASSERT_TRUE(followInList("td.time a", "#chat"));
    const std::string chat = inList(".querySelector('#chat').textContent").get<std::string>();
    EXPECT_NE(chat.find("Where is my parcel?"), std::string::npos) << chat;
    EXPECT_NE(chat.find("It left today."), std::string::npos) << chat;
    photograph("annals-staff-chat-log");

    ASSERT_TRUE(followInList("a[href*=\"command=info\"]", "#details"));
    EXPECT_EQ(inList(".querySelector('#answerer').textContent").get<std::string>(), "carol");
    EXPECT_EQ(inList(".querySelector('#caller').textContent").get<std::string>(), "alice");
    photograph("annals-staff-details");
}
#endif

#ifdef NALO_GROUP_PATH
// The operator creates a group, stores its settings and names a staff member; a caller
// of the new group then rings that staff member.
TEST_F(AdminBrowserTest, OperatorCreatesAGroupWhoseStaffIsRung) {
    // bob already staffs support, so carol's ring below can only come from the new group.
    directory.addGroup("support", {{"UserName", "Support"}}, {"bob"});  // a site that has groups already
    ASSERT_NO_FATAL_FAILURE(signInAsOperator());
    followLink("group/group.cgi?cmd=Show");
    browser->submitForm({{"newgroup", "helpdesk"}}, "create_group");
    photograph("group-edit");
    browser->submitForm({{"UserName", "Help desk"}, {"UserValidation", false}});  // open to every caller
    EXPECT_EQ(browser->text(".message"), "正常に保存されました。");
    EXPECT_EQ(directory.property("Group/helpdesk", "UserName"), "Help desk");
    EXPECT_EQ(directory.property("Group/helpdesk", "UserValidation"), "0");
    // The group list uses CRLF line ends.
    EXPECT_NE(directory.list("Group/Groupinfo.ini").find("helpdesk\r\n"), std::string::npos);

    // Opens the staff editor of the new group directly by its query string.
    openPage("/admin/group/group.cgi?cmd=head&groupid=helpdesk&edit_staff=1");
    browser->submitForm({{"new_user", "carol"}}, "add_user");
    photograph("group-staff");
    EXPECT_NE(directory.list("Group/helpdesk/Staff.ini").find("carol\r\n"), std::string::npos);

    LineClient carol = loggedIn("carol");
    LineClient alice = loggedIn("alice");
    // The trailing slash names a group rather than a user, and the ring line below carries it.
    alice.sendLine("call helpdesk/,hello,");
    // The first call of this service session gets id 1.
    EXPECT_EQ(alice.readLine(), "+OK 1\r\n");
    const std::string ring = carol.readLine();
    EXPECT_TRUE(ring.starts_with("#ring 1,alice,")) << ring;
    EXPECT_NE(ring.find("helpdesk/"), std::string::npos) << ring;
}
#endif

} // namespace
} // namespace nalo::systest
