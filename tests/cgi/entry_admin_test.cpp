/*
 * Runs the group and party CGI programs through a WebWorkSpace fixture and checks the pages they
 * answer with, the cookies they set, and the files they write under Profile and Log. Table-driven
 * suites keep one struct per case, read it back with GetParam, and use an operator<< and a naming
 * lambda so each case reports under its own name. Page checks look for UTF-8 substrings of
 * answer.body. File checks use space.text and space.exists, and profileSnapshot is taken before
 * and after a request to prove that nothing changed.
 */
#include "web_work_space.h"

#include "Cgi/sign_in_token.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace nalo::cgitest {
namespace {

// googletest builds a new fixture object for every test and every parameter case, so each one gets
// its own `space`.
class EntryAdminTest : public ::testing::Test {
protected:
    WebWorkSpace space;
};

struct PageCase {
    std::string name;
    std::string program;
    std::string parameters;
    // When true, the request carries space.operatorCookie(); otherwise it carries no cookie at
    // all.
    bool asOperator;
    std::string expected;  // in the page (UTF-8); empty: no output at all
};

// Lets googletest print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.name; }

class CommandPages : public EntryAdminTest, public ::testing::WithParamInterface<PageCase> {};

// A non-empty expectation must appear in the body, and the body must also never contain the
// file-error text.
TEST_P(CommandPages, AnswerWithTheirPageOrFailure) {
    const PageCase& c = GetParam();
    const CgiAnswer answer = space.get(c.program, c.parameters, c.asOperator ? space.operatorCookie() : "");
    // An empty expectation demands that the whole output is empty, headers included, meaning the
    // program wrote nothing at all.
    if (c.expected.empty()) {
        EXPECT_EQ(answer.output, "");
        return;
    }
    EXPECT_NE(answer.body.find(c.expected), std::string::npos) << answer.output;
    EXPECT_EQ(answer.body.find("ファイルエラー"), std::string::npos);
}

// The table shows that command values match without regard to case (SHOW, show), while parameter
// names do not: CMD= gives no output. "command" works as well as "cmd". remove_group without
// remove_group_execute is refused as an invalid command. Id rules reject "Abc", "ab" and "abc.",
// but accept "abc-1". An exec value that is not listed is echoed back HTML-escaped.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPages,
    ::testing::Values(
        PageCase{"no_command", "group", "groupid=support", true, ""},
        PageCase{"command_names_are_case_sensitive", "group", "CMD=Show", true, ""},
        PageCase{"list", "group", "cmd=SHOW", false, "<option value=\"support\" selected>support : サポート窓口</option>"},
        PageCase{"list_by_command", "party", "command=show", false, "lobby : ロビー"},
        PageCase{"unknown_command", "group", "cmd=erase", true, "無効なコマンドを指定しました。"},
        PageCase{"removal_without_execute", "group", "cmd=remove_group&groupid=support", true,
                 "無効なコマンドを指定しました。"},
        PageCase{"edit_form", "group", "cmd=head&groupid=support", true, "value=\"サポート窓口\""},
        PageCase{"edit_form_checks", "group", "cmd=head&groupid=support&edit_group=1", true,
                 "name=\"Open\" value=\"1\" Checked"},
        PageCase{"edit_form_selects", "group", "cmd=head&groupid=support", true, "value=\"25\" selected"},
        PageCase{"removal_comes_before_members", "group", "cmd=head&groupid=support&edit_user=1&remove_group=1", true,
                 "support（サポート窓口）を削除しますか"},
        PageCase{"staff_page", "group", "cmd=head&groupid=support&edit_staff=1", true,
                 "<option value=\"helper#\">helper#</option>"},
        PageCase{"staff_count", "group", "cmd=head&groupid=support&edit_staff=1", true, "2 人"},
        PageCase{"member_page_ready", "party", "cmd=head&groupid=lobby&edit_user=1", true, "Ready"},
        PageCase{"broadcast_form", "party", "cmd=head&groupid=lobby&bcm=1", true,
                 "name=\"AdminBroadcastUser\" value=\"lobby@\""},
        PageCase{"broadcast_level", "group", "cmd=head&groupid=support&bcm=1", true, "value=\"0\" selected"},
        PageCase{"missing_group_id", "group", "cmd=head&edit_group=1", true, "グループIDが指定されていません。"},
        PageCase{"missing_party_id", "party", "cmd=Store", true, "パーティIDが指定されていません。"},
        PageCase{"view_unknown_id", "group", "cmd=view&GroupID=nothere&GroupPassword=x", false,
                 "無効なグループIDを指定しました。"},
        PageCase{"view_without_password", "group", "cmd=view&GroupID=support/", false,
                 "無効なグループパスワードを指定しました。"},
        PageCase{"create_without_operator", "group", "cmd=head&create_group=1&newgroup=abc", false,
                 "管理者以外の方は新規にグループを作成できません。"},
        PageCase{"create_empty_id", "group", "cmd=head&create_group=1&newgroup=", true,
                 "新規グループIDが入力されていません。"},
        PageCase{"create_existing_id", "group", "cmd=head&create_group=1&newgroup=support", true,
                 "新規グループID \"support\" は既に登録済みです。"},
        PageCase{"create_upper_case", "group", "cmd=head&create_group=1&newgroup=Abc", true,
                 "グループID \"Abc\" には無効な文字が含まれています。<br>グループIDは"},
        PageCase{"create_too_short", "party", "cmd=head&create_group=1&newgroup=ab", true,
                 "パーティID \"ab\" には無効な文字"},
        PageCase{"create_dot_at_end", "group", "cmd=head&create_group=1&newgroup=abc.", true, "には無効な文字"},
        PageCase{"create_valid_id_shows_defaults", "group", "cmd=head&create_group=1&newgroup=abc-1", true,
                 "name=\"CallingTimeup\" value=\"30\""},
        PageCase{"add_nobody", "group", "cmd=edit_user&groupid=support&new_user=", true,
                 "追加するユーザIDが入力されていません。"},
        PageCase{"add_unregistered", "group", "cmd=edit_user&groupid=support&new_user=ghost", true,
                 "追加するユーザID \"ghost\" は、このサイトに認証されていません。"},
        PageCase{"add_a_group", "group", "cmd=edit_staff&groupid=support&new_user=support/", true,
                 "このサイトに認証されていません。"},
        PageCase{"remove_nobody", "group", "cmd=edit_user&groupid=support&remove_user=1", true,
                 "削除するユーザIDが選択されていません。"},
        PageCase{"wrong_password", "group",
                 "cmd=authentication&groupid=support&exec=edit_group&UserID=carol&Password1=alice", false,
                 "認証エラー！"},
        PageCase{"not_an_administrator", "group",
                 "cmd=authentication&groupid=support&exec=edit_group&UserID=alice&Password1=alice", false,
                 "認証エラー！"},
        PageCase{"unlisted_exec", "group",
                 "cmd=authentication&groupid=support&exec=%3Cb%3Edrop&UserID=carol&Password1=carol", false,
                 "&lt;b&gt;drop"}),
    [](const auto& info) { return info.param.name; });

// With no cookie, the edit page is replaced by a sign-in form. Its hidden fields carry
// cmd=authentication, the requested action as exec, and the group id, so a successful sign-in can
// return to the same page.
TEST_F(EntryAdminTest, SignedOutPagesAskForTheEntrysAdministrator) {
    const CgiAnswer answer = space.get("group", "cmd=head&groupid=support&edit_staff=1");
    EXPECT_NE(answer.body.find("name=\"cmd\" value=\"authentication\""), std::string::npos);
    EXPECT_NE(answer.body.find("name=\"exec\" value=\"edit_staff\""), std::string::npos);
    EXPECT_NE(answer.body.find("name=\"groupid\" value=\"support\""), std::string::npos);
}

// The user id "Carol" and the exec value "EDIT_STAFF" are also in different case from the stored
// values, and the sign-in still succeeds and continues to the staff page.
TEST_F(EntryAdminTest, AuthenticationSetsTheEntrysCookieAndContinues) {
    // The password compares without regard to case.
    const CgiAnswer answer =
        space.get("group", "cmd=authentication&groupid=support&exec=EDIT_STAFF&UserID=Carol&Password1=CAROL");
    // ASSERT stops the test here, because every later step needs the token.
    const std::string token = answer.cookieSet("NALOGroupLogoned-support");
    ASSERT_FALSE(token.empty()) << answer.output;
    EXPECT_NE(answer.output.find("HttpOnly; SameSite=Strict; Path=/"), std::string::npos);
    EXPECT_NE(answer.body.find("<option value=\"carol\">carol</option>"), std::string::npos);

    // Sending the token back alone, as the entry's cookie and without the operator cookie, is
    // enough to open the edit form.
    const std::string cookie = "NALOGroupLogoned-support=" + token;
    EXPECT_NE(space.get("group", "cmd=head&groupid=support", cookie).body.find("value=\"サポート窓口\""),
              std::string::npos);
}

// The lobby party is signed into with only a user id and no password. The request sets the party
// cookie and goes straight on to the member page.
TEST_F(EntryAdminTest, AnEntryWithoutAdministratorsSignsAnybodyIn) {
    const CgiAnswer answer = space.get("party", "cmd=authentication&groupid=lobby&exec=edit_user&UserID=x");
    EXPECT_FALSE(answer.cookieSet("NALOPartyLogoned-lobby").empty()) << answer.output;
    EXPECT_NE(answer.body.find("Ready"), std::string::npos);
}

struct CookieCase {
    std::string name;
    std::string program;
    std::string id;
    // Keywords known to cookieOf are replaced with a cookie built from the fixture. Any other
    // text, including "-", is sent as the cookie unchanged.
    std::string cookie;  // "-": made by the test from the fields below
    bool opens;
};

std::ostream& operator<<(std::ostream& out, const CookieCase& c) { return out << c.name; }

class SignInCookies : public EntryAdminTest, public ::testing::WithParamInterface<CookieCase> {
protected:
    // `tokens` is built from the work space's profile, so the tokens it issues belong to this work
    // space.
    std::string cookieOf(const CookieCase& c) const {
        const cgi::SignInTokens tokens(space.profile());
        if (c.cookie == "operator") return space.operatorCookie();
        if (c.cookie == "own") return space.entryCookie("NALOGroupLogoned-" + c.id, c.id);
        if (c.cookie == "expired") {
            // Passes a 600-second duration together with a time 3600 seconds before now.
            return "NALOGroupLogoned-support=" + tokens.issue("support", std::chrono::seconds(600), std::time(nullptr) - 3600);
        }
        // A real token issued for the id "other", sent under the cookie name for support.
        if (c.cookie == "another_entrys_token") return "NALOGroupLogoned-support=" + tokens.issue("other", std::chrono::seconds(600));
        // The right id, but under the party cookie name while the request goes to the group
        // program.
        if (c.cookie == "party_cookie_for_group") return space.entryCookie("NALOPartyLogoned-support", "support");
        // A token with an empty id and a zero duration, sent under the operator cookie name.
        if (c.cookie == "staff_token_as_operator") return "NALOAdminLogoned=" + tokens.issue("", std::chrono::seconds(0));
        return c.cookie;
    }
};

// The query asks for the edit page. If the body still holds the authentication field, the cookie
// was refused, so `opens` must equal the absence of that field.
TEST_P(SignInCookies, OpenOnlyTheirEntrysPages) {
    const CookieCase& c = GetParam();
    const CgiAnswer answer = space.get(c.program, "cmd=head&edit_group=1&groupid=" + c.id, cookieOf(c));
    const bool asked = answer.body.find("value=\"authentication\"") != std::string::npos;
    EXPECT_EQ(!asked, c.opens) << answer.output;
}

// Only two cookies open the page: the group's own cookie and the operator cookie. own_party sends
// the literal "-" to lobby, and that is expected to be refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInCookies,
    ::testing::Values(CookieCase{"none", "group", "support", "", false},
                      CookieCase{"forged_one", "group", "support", "NALOGroupLogoned-support=1", false},
                      CookieCase{"forged_operator", "group", "support", "NALOAdminLogoned=1", false},
                      CookieCase{"expired", "group", "support", "expired", false},
                      CookieCase{"another_entrys_token", "group", "support", "another_entrys_token", false},
                      CookieCase{"party_cookie_for_group", "group", "support", "party_cookie_for_group", false},
                      CookieCase{"empty_operator_token", "group", "support", "staff_token_as_operator", false},
                      CookieCase{"own", "group", "support", "own", true},
                      CookieCase{"own_party", "party", "lobby", "-", false},
                      CookieCase{"operator", "party", "lobby", "operator", true}),
    [](const auto& info) { return info.param.name; });

// The values contain quotes, CRLF, a backslash and a tab. The form is sent as a Shift_JIS,
// form-encoded POST body, and GroupCmServer is never sent, yet it must still be written.
TEST_F(EntryAdminTest, StoreWritesPresentKeysEscapedAndTheCmServerFlagAlways) {
    const std::string body = formText({{"cmd", "Store"},
                                       {"groupid", "support"},
                                       {"UserName", "窓口 \"A\""},
                                       {"UserWelcomeMessage1", "一行目\r\n二行目"},
                                       {"AdminMemo", "a\\b\tc"},
                                       {"TemplateMessages", "はい\r\nいいえ\r\n"}});
    const CgiAnswer answer = space.post("group", body, space.operatorCookie());
    EXPECT_NE(answer.body.find("正常に保存されました。"), std::string::npos) << answer.output;

    const std::string properties = *space.text("Profile/Group/support/Property.ini");
    EXPECT_NE(properties.find("UserName=窓口 \"A\"\r\n"), std::string::npos);
    // The stored CRLF becomes the two characters backslash and n, keeping the value on one ini
    // line.
    EXPECT_NE(properties.find("UserWelcomeMessage1=一行目\\n二行目\r\n"), std::string::npos);
    // The value sent is a, backslash, b, tab, c. It is stored as a, two backslashes, b, backslash,
    // t, c.
    EXPECT_NE(properties.find("AdminMemo=a\\\\b\\tc\r\n"), std::string::npos);
    EXPECT_NE(properties.find("GroupCmServer=0\r\n"), std::string::npos);
    EXPECT_NE(properties.find("Open=1\r\n"), std::string::npos);  // absent: left as it was
    // Template messages go to their own file verbatim, with their CRLFs and the trailing CRLF
    // kept.
    EXPECT_EQ(*space.text("Profile/Group/support/Template.txt"), "はい\r\nいいえ\r\n");

    // Reading the form back undoes the escapes: textareas get the real CRLFs back, and the quotes
    // in an attribute come out as &quot;.
    const CgiAnswer form = space.get("group", "cmd=head&groupid=support", space.operatorCookie());
    EXPECT_NE(form.body.find(">一行目\r\n二行目</textarea>"), std::string::npos) << form.body;
    EXPECT_NE(form.body.find("value=\"窓口 &quot;A&quot;\""), std::string::npos);
    EXPECT_NE(form.body.find(">はい\r\nいいえ\r\n</textarea>"), std::string::npos);
}

// Script markup stored as UserName must appear only in escaped form on the list page, the edit
// form and the member page.
TEST_F(EntryAdminTest, StoredMarkupIsShownAsText) {
    space.post("group", formText({{"cmd", "Store"}, {"groupid", "support"}, {"UserName", "<script>alert(1)</script>"}}),
               space.operatorCookie());
    for (const char* query : {"cmd=Show", "cmd=head&groupid=support", "cmd=head&groupid=support&edit_user=1"}) {
        const std::string page = space.get("group", query, space.operatorCookie()).body;
        EXPECT_EQ(page.find("<script>"), std::string::npos) << query;
        EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << query;
    }
}

TEST_F(EntryAdminTest, RemovedEntriesMoveAsideAndANewOneTakesTheNextName) {
    const std::string operatorCookie = space.operatorCookie();
    // Each round creates abc and then removes it. The first removal moves its folder to
    // Group/;abc. The second finds that name taken and uses Group/;;abc.
    for (const char* aside : {"Group/;abc", "Group/;;abc"}) {
        const CgiAnswer stored =
            space.post("group", formText({{"cmd", "Store"}, {"groupid", "abc"}, {"UserName", "ABC"}}), operatorCookie);
        EXPECT_NE(stored.body.find("正常に保存されました。"), std::string::npos) << stored.output;
        EXPECT_TRUE(space.exists("Profile/Group/abc/Property.ini"));
        // Searching with a CRLF on both sides requires abc to be a whole line of Groupinfo.ini.
        EXPECT_NE(space.text("Profile/Group/Groupinfo.ini")->find("\r\nabc\r\n"), std::string::npos);

        const CgiAnswer removed =
            space.post("group", "cmd=remove_group&groupid=abc&remove_group_execute=1", operatorCookie);
        EXPECT_NE(removed.body.find("正常に削除されました。"), std::string::npos) << removed.output;
        EXPECT_FALSE(space.exists("Profile/Group/abc"));
        EXPECT_TRUE(space.exists("Profile/" + std::string(aside) + "/Property.ini")) << aside;
        // Removal keeps the id in Groupinfo.ini as a ";;; abc" line, and the bare "abc" line is
        // gone.
        EXPECT_NE(space.text("Profile/Group/Groupinfo.ini")->find(";;; abc\r\n"), std::string::npos);
        EXPECT_EQ(space.text("Profile/Group/Groupinfo.ini")->find("\r\nabc\r\n"), std::string::npos);
    }
}

// A work space that has never had a group or a party gets its first of each.
TEST_F(EntryAdminTest, TheFirstEntriesOfAFreshWorkSpaceMakeTheirFolders) {
    // Deleting both entry folders leaves a work space with neither kind. The Store requests below
    // must create the folders themselves.
    std::filesystem::remove_all(space.path("Profile/Group"));
    std::filesystem::remove_all(space.path("Profile/Party"));
    const std::string operatorCookie = space.operatorCookie();
    const CgiAnswer group = space.post("group", formText({{"cmd", "Store"}, {"groupid", "first"}}), operatorCookie);
    EXPECT_NE(group.body.find("正常に保存されました。"), std::string::npos) << group.output;
    EXPECT_TRUE(space.exists("Profile/Group/first/Property.ini"));
    const CgiAnswer party = space.post(
        "party", formText({{"cmd", "Store"}, {"groupid", "tea"}, {"TemplateMessages", "hello"}}), operatorCookie);
    EXPECT_NE(party.body.find("正常に保存されました。"), std::string::npos) << party.output;
    EXPECT_TRUE(space.exists("Profile/Party/tea/Property.ini"));
    EXPECT_EQ(space.text("Profile/Group/tea/Template.txt"), "hello");
}

// The first Store creates tea (010030), the second updates it (010032), and the removal writes
// 010031.
TEST_F(EntryAdminTest, StoreAndRemovalWriteEventLines) {
    const std::string operatorCookie = space.operatorCookie();
    space.post("party", formText({{"cmd", "Store"}, {"groupid", "tea"}}), operatorCookie);
    space.post("party", formText({{"cmd", "Store"}, {"groupid", "tea"}}), operatorCookie);
    space.post("party", "cmd=remove_group&groupid=tea&remove_group_execute=1", operatorCookie);
    std::string log;
    // Event.log files are gathered from every subfolder of Log, so the test does not depend on how
    // the log is split into folders.
    for (const auto& file : std::filesystem::recursive_directory_iterator(space.path("Log"))) {
        // The path is made relative to space.path(""), so space.text receives the same kind of
        // relative path as in the other calls.
        if (file.path().filename() == "Event.log") log += *space.text(std::filesystem::relative(file.path(), space.path("")).string());
    }
    EXPECT_NE(log.find("010030 パーティが作成されました。ID:tea IP:127.0.0.1 HOST:localhost"), std::string::npos) << log;
    EXPECT_NE(log.find("010032 パーティの設定が更新されました。ID:tea IP:127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("010031 パーティが削除されました。ID:tea"), std::string::npos) << log;
}

TEST_F(EntryAdminTest, MembersAndStaffTakeUsersAndAgents) {
    const std::string operatorCookie = space.operatorCookie();
    // new_user takes a comma-separated list, and the space after the comma does not end up in the
    // stored ids.
    const CgiAnswer added = space.post("party", formText({{"cmd", "edit_user"}, {"groupid", "lobby"}, {"new_user", "alice, helper#"}}),
                                       operatorCookie);
    EXPECT_NE(added.body.find("alice, helper# を追加しました。"), std::string::npos) << added.output;
    EXPECT_NE(added.body.find("2 人"), std::string::npos);
    // Member.ini starts with a line of semicolons, followed by one id per line, each ending in
    // CRLF.
    EXPECT_EQ(*space.text("Profile/Party/lobby/Member.ini"), ";;;;;;;;;;;;;;;;;;;;\r\nalice\r\nhelper#\r\n");

    // The member to remove comes from select_user, and the count drops from 2 to 1.
    const CgiAnswer removed = space.post("party", "cmd=edit_user&groupid=lobby&remove_user=1&select_user=alice", operatorCookie);
    EXPECT_NE(removed.body.find("alice を削除しました。"), std::string::npos);
    EXPECT_NE(removed.body.find("1 人"), std::string::npos);

    // Adding stops at the first unknown id; those before it stay.
    const CgiAnswer staff = space.post("group", "cmd=edit_staff&groupid=support&new_user=bob,ghost,alice", operatorCookie);
    EXPECT_NE(staff.body.find("\"ghost\""), std::string::npos);
    // bob is appended after the existing carol and helper#. alice, listed after ghost, is not
    // added.
    EXPECT_EQ(*space.text("Profile/Group/support/Staff.ini"), ";;;;;;;;;;;;;;;;;;;;\r\ncarol\r\nhelper#\r\nbob\r\n");
}

struct ChangeCase {
    std::string name;
    std::string parameters;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) { return out << c.name; }

class ChangesWithoutSignIn : public EntryAdminTest, public ::testing::WithParamInterface<ChangeCase> {};

// Both cookies in `forged` carry the value "1". The snapshot taken before the request must equal
// the one taken after it, so no file under the profile may change.
TEST_P(ChangesWithoutSignIn, TouchNoFile) {
    const ChangeCase& c = GetParam();
    const std::string before = space.profileSnapshot();
    const std::string forged = "NALOGroupLogoned-support=1; NALOAdminLogoned=1";
    const CgiAnswer answer = space.post("group", c.parameters, forged);
    EXPECT_NE(answer.body.find(c.expected), std::string::npos) << answer.output;
    EXPECT_EQ(space.profileSnapshot(), before);
}

// A change to an existing group answers with the sign-in form, whose exec field names the refused
// action. Storing a new group answers with the operator-only message instead.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangesWithoutSignIn,
    ::testing::Values(ChangeCase{"store", "cmd=Store&groupid=support&UserName=x", "value=\"authentication\""},
                      ChangeCase{"store_new", "cmd=Store&groupid=newone&UserName=x", "管理者以外の方は"},
                      ChangeCase{"remove", "cmd=remove_group&groupid=support&remove_group_execute=1",
                                 "name=\"exec\" value=\"remove_group\""},
                      ChangeCase{"add_member", "cmd=edit_user&groupid=support&new_user=alice",
                                 "name=\"exec\" value=\"edit_user\""},
                      ChangeCase{"remove_staff", "cmd=edit_staff&groupid=support&remove_user=1&select_user=carol",
                                 "name=\"exec\" value=\"edit_staff\""}),
    [](const auto& info) { return info.param.name; });

// These cases send the operator cookie, so the only thing being checked is the rule on ids.
class UnsafeIds : public EntryAdminTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(UnsafeIds, GetTheFailurePageAndTouchNoFile) {
    const ChangeCase& c = GetParam();
    const std::string before = space.profileSnapshot();
    const CgiAnswer answer = space.post("group", c.parameters, space.operatorCookie());
    EXPECT_NE(answer.body.find(c.expected), std::string::npos) << answer.output;
    EXPECT_EQ(space.profileSnapshot(), before);
}

// Ids are sent percent-encoded: %2F is a slash, %5C a backslash and %01 a control byte. Group ids
// with "..", a slash, a trailing slash, a backslash or a control byte get the invalid-group-id
// page. A member id containing a path is refused as not authenticated when added, and as an
// invalid user id when removed.
INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeIds,
    ::testing::Values(ChangeCase{"parent_folder", "cmd=Store&groupid=..&UserName=x", "無効なグループIDを指定しました。"},
                      ChangeCase{"path", "cmd=Store&groupid=..%2FUser%2Falice&UserName=x", "無効なグループID"},
                      ChangeCase{"suffix", "cmd=Store&groupid=support%2F&UserName=x", "無効なグループID"},
                      ChangeCase{"backslash", "cmd=head&groupid=a%5Cb&edit_user=1", "無効なグループID"},
                      ChangeCase{"control_byte", "cmd=edit_user&groupid=a%01b&new_user=alice", "無効なグループID"},
                      ChangeCase{"removal", "cmd=remove_group&groupid=..%2FParty&remove_group_execute=1", "無効なグループID"},
                      ChangeCase{"view", "cmd=view&GroupID=..%2F..%2FProfile&GroupPassword=", "無効なグループID"},
                      ChangeCase{"new_member", "cmd=edit_user&groupid=support&new_user=..%2F..%2Fx",
                                 "このサイトに認証されていません。"},
                      ChangeCase{"removed_member", "cmd=edit_user&groupid=support&remove_user=1&select_user=..%2Fx%2Fy",
                                 "無効なユーザIDを指定しました。"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace nalo::cgitest
