// The sign-in program run as the web server runs it, against a throw-away work space.
#include "cgi_run.h"
#include "directory.h"
#include "server_test.h"
#include "web_tree.h"
#include "work_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace nalo::systest {
namespace {

// Cookie names the admin program sets; the tests read tokens back from answers by these names.
const std::string kOperatorCookie = "NALOAdminLogoned";
const std::string kStaffCookie = "NALOStaffLogoned";

class AdminProgramTest : public ::testing::Test {
protected:
    AdminProgramTest() {
        // admin is the only listed operator, carol the only staff member by UserType 1, and alice
        // is neither, which gives every refusal case its user.
        Directory(workSpace)
            .addUser("admin", "Secret", {{"UserType", "0"}})
            .addUser("carol", "carol", {{"UserType", "1"}})
            .addUser("alice", "alice", {{"UserType", "0"}})
            .writeList("Administrator.ini", {"admin"});
        installWebTree(workSpace);
    }

    // A request to Web/admin/admin.cgi, which finds its work space two folders up.
    CgiAnswer get(const std::string& query, const std::string& cookies = {}) {
        CgiCall call;
        call.query = query;
        call.cookies = cookies;
        return runCgi(workSpace.path(kAdminProgram), call);
    }
    CgiAnswer post(const std::string& body, const std::string& cookies = {}) {
        return runCgi(workSpace.path(kAdminProgram), postOf(body, cookies));
    }
    // Static and returning the call so a test can set further fields, such as workSpace, before
    // running it.
    static CgiCall postOf(const std::string& body, const std::string& cookies = {}) {
        CgiCall call;
        call.method = "POST";
        call.body = body;
        call.cookies = cookies;
        return call;
    }
    // The start page as seen with the cookie `name` set to `value`.
    std::string startPageWith(const std::string& name, const std::string& value) {
        // Sends only this one cookie, so the page shows exactly what that cookie alone signs in.
        return get("", name + "=" + value).page;
    }

    WorkSpace workSpace;
};

// Converted with sjis() because the pages are Shift_JIS bytes and are searched byte for byte.
const std::string kNotSignedIn = sjis("サインインしていません。");
const std::string kWrongCredentials = sjis("IDまたはパスワードが正しくありません。");

std::string signedInAs(const std::string& id) { return id + sjis(" としてサインインしています。"); }

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search resumes after the end of the last match, so matches never overlap:
    // occurrences("aaaa", "aa") gives 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_F(AdminProgramTest, StartPageLinksTheAdministrationPagesAndShowsNobodySignedIn) {
    const CgiAnswer answer = get("");
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_NE(answer.header("Content-type").find("text/html"), std::string::npos);
    for (const char* link : {"party/party.cgi?cmd=Show", "group/group.cgi?cmd=Show",
                             "annals/annals.cgi", "admin.cgi?cmd=login", "admin.cgi?cmd=sg", "admin.cgi?cmd=logout"})
        EXPECT_NE(answer.page.find(std::string("href=\"") + link + "\""), std::string::npos) << link;
    // The page shows one state for the operator and one for staff, so 2 means nobody at all.
    EXPECT_EQ(occurrences(answer.page, kNotSignedIn), 2u);  // neither an operator nor a staff member
    EXPECT_NE(answer.page.find("charset=\"Shift_JIS\""), std::string::npos);
}

TEST_F(AdminProgramTest, FormsPostTheCommandWithIdAndPassword) {
    struct Case {
        const char* query;
        const char* command;
    };
    // The command is matched regardless of case and echoed in lowercase in the form's hidden
    // field.
    for (const Case& c : {Case{"cmd=login", "login"}, Case{"cmd=LOGIN", "login"}, Case{"cmd=sg", "sg"}, Case{"cmd=Sg", "sg"}}) {
        const CgiAnswer answer = get(c.query);
        // Merely showing a form sets no cookie.
        EXPECT_TRUE(answer.setCookies().empty()) << c.query;
        EXPECT_NE(answer.page.find("method=\"post\""), std::string::npos) << c.query;
        EXPECT_NE(answer.page.find(std::string("name=\"cmd\" value=\"") + c.command + "\""), std::string::npos) << c.query;
        EXPECT_NE(answer.page.find("name=\"UserID\""), std::string::npos) << c.query;
        EXPECT_NE(answer.page.find("name=\"Password1\""), std::string::npos) << c.query;
    }
}

struct SignInCase {
    const char* name;
    const char* body;
    // Also the test's printed name, through PrintTo and the name generator below.
    const char* signedInId;  // nullptr: refused
};

void PrintTo(const SignInCase& c, std::ostream* out) { *out << c.name; }

class OperatorSignIn : public AdminProgramTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(OperatorSignIn, SetsASealedCookieOnlyForAListedOperatorWithItsPassword) {
    const SignInCase& c = GetParam();
    const CgiAnswer answer = post(c.body);
    EXPECT_EQ(answer.exitCode, 0);
    if (c.signedInId == nullptr) {
        // A refusal sets no cookie and shows the wrong-credentials message instead of redirecting.
        EXPECT_TRUE(answer.setCookies().empty());
        EXPECT_NE(answer.page.find(kWrongCredentials), std::string::npos) << answer.page;
        return;
    }
    EXPECT_EQ(answer.header("Location"), "/admin/admin.cgi");
    const std::string token = answer.cookieValue(kOperatorCookie);
    ASSERT_FALSE(token.empty());
    // Every cookie the sign-in sets must be HttpOnly, not only the operator's.
    for (const std::string& cookie : answer.setCookies()) EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    // Feeding the token back proves it signs in the expected id, not merely that a cookie was set.
    const std::string page = startPageWith(kOperatorCookie, token);
    EXPECT_NE(page.find(signedInAs(c.signedInId)), std::string::npos) << page;
}

// Covers id and password in other cases, missing or empty passwords, users not listed as
// operators, and ids holding a slash (..%2Fadmin and admin%2F), which must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperatorSignIn,
    ::testing::Values(SignInCase{"right_password", "cmd=login&UserID=admin&Password1=Secret", "admin"},
                      SignInCase{"password_in_other_case", "cmd=login&UserID=admin&Password1=sECRET", "admin"},
                      SignInCase{"id_in_other_case", "cmd=login&UserID=ADMIN&Password1=secret", "admin"},
                      SignInCase{"wrong_password", "cmd=login&UserID=admin&Password1=Secre", nullptr},
                      SignInCase{"empty_password", "cmd=login&UserID=admin&Password1=", nullptr},
                      SignInCase{"no_password", "cmd=login&UserID=admin", nullptr},
                      SignInCase{"user_not_listed", "cmd=login&UserID=alice&Password1=alice", nullptr},
                      SignInCase{"staff_member_not_listed", "cmd=login&UserID=carol&Password1=carol", nullptr},
                      SignInCase{"unknown_id", "cmd=login&UserID=nobody&Password1=Secret", nullptr},
                      SignInCase{"unsafe_id", "cmd=login&UserID=..%2Fadmin&Password1=Secret", nullptr},
                      SignInCase{"group_id", "cmd=login&UserID=admin%2F&Password1=Secret", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class StaffSignIn : public AdminProgramTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(StaffSignIn, NamesTheStaffMemberAndGoesOnToTheLogViewer) {
    const SignInCase& c = GetParam();
    const CgiAnswer answer = post(c.body);
    if (c.signedInId == nullptr) {
        EXPECT_TRUE(answer.setCookies().empty());
        EXPECT_NE(answer.page.find(kWrongCredentials), std::string::npos) << answer.page;
        return;
    }
    EXPECT_EQ(answer.header("Location"), "/admin/annals/annals.cgi");
    const std::string token = answer.cookieValue(kStaffCookie);
    ASSERT_FALSE(token.empty());
    // A staff sign-in grants no operator rights.
    EXPECT_TRUE(answer.cookieValue(kOperatorCookie).empty());
    const std::string page = startPageWith(kStaffCookie, token);
    EXPECT_NE(page.find(signedInAs(c.signedInId)), std::string::npos) << page;
    // Exactly one signed-out state remains: the operator's.
    EXPECT_EQ(occurrences(page, kNotSignedIn), 1u);  // the staff sign-in makes nobody an operator
}

// Staff status rests on UserType 1: alice (type 0) and admin, a listed operator without that type,
// are both refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaffSignIn,
    ::testing::Values(SignInCase{"staff_member", "cmd=sg&UserID=carol&Password1=carol", "carol"},
                      SignInCase{"password_in_other_case", "cmd=sg&UserID=Carol&Password1=CAROL", "carol"},
                      SignInCase{"wrong_password", "cmd=sg&UserID=carol&Password1=alice", nullptr},
                      SignInCase{"user_type_0", "cmd=sg&UserID=alice&Password1=alice", nullptr},
                      SignInCase{"operator_not_staff", "cmd=sg&UserID=admin&Password1=Secret", nullptr},
                      SignInCase{"unknown_id", "cmd=sg&UserID=nobody&Password1=nobody", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The page is identical for a wrong password, an unknown id and an unlisted user, so it never
// tells which part was wrong.
TEST_F(AdminProgramTest, RefusalsReadTheSameWhateverWasWrong) {
    const std::string wrongPassword = post("cmd=login&UserID=admin&Password1=x").page;
    EXPECT_EQ(post("cmd=login&UserID=nobody&Password1=x").page, wrongPassword);
    EXPECT_EQ(post("cmd=login&UserID=alice&Password1=alice").page, wrongPassword);
    EXPECT_EQ(post("cmd=sg&UserID=alice&Password1=alice").page, wrongPassword);
}

TEST_F(AdminProgramTest, CookiesThatWereNotIssuedHereSignNobodyIn) {
    const std::string operatorToken = post("cmd=login&UserID=admin&Password1=Secret").cookieValue(kOperatorCookie);
    const std::string staffToken = post("cmd=sg&UserID=carol&Password1=carol").cookieValue(kStaffCookie);
    ASSERT_FALSE(operatorToken.empty());
    ASSERT_FALSE(staffToken.empty());
    struct Case {
        const char* name;
        std::string cookie;
        std::string value;
    };
    // Changes the last character to one it cannot already be: A becomes B and anything else
    // becomes A.
    std::string altered = operatorToken;
    altered.back() = altered.back() == 'A' ? 'B' : 'A';
    for (const Case& c : {Case{"a bare flag", kOperatorCookie, "1"}, Case{"an altered token", kOperatorCookie, altered},
                          Case{"the staff token as the operator's", kOperatorCookie, staffToken},
                          Case{"the operator token as the staff's", kStaffCookie, operatorToken}}) {
        // Even genuine tokens sent under the other cookie's name are rejected, so each page must
        // show both signed-out states.
        EXPECT_EQ(occurrences(startPageWith(c.cookie, c.value), kNotSignedIn), 2u) << c.name;
    }
}

TEST_F(AdminProgramTest, TheSecretIsTheWorkSpacesOwnAndPrivate) {
    ASSERT_FALSE(post("cmd=login&UserID=admin&Password1=Secret").cookieValue(kOperatorCookie).empty());
    struct stat status{};
    // The secret file exists only after the sign-in above has run.
    ASSERT_EQ(::stat(workSpace.path("Profile/SignInSecret.key").c_str(), &status), 0);
    // Only the owner may read or write the secret.
    EXPECT_EQ(status.st_mode & 0777, 0600);
}

TEST_F(AdminProgramTest, SignOutClearsBothCookies) {
    // No cookie is sent: signing out clears both cookies whether or not anyone was signed in.
    const CgiAnswer answer = get("cmd=logout");
    EXPECT_EQ(answer.header("Location"), "/admin/admin.cgi");
    bool operatorCleared = false, staffCleared = false;
    for (const std::string& cookie : answer.setCookies()) {
        // A cleared cookie is the name with an empty value, either bare or followed by attributes.
        operatorCleared |= cookie.starts_with(kOperatorCookie + "=;") || cookie == kOperatorCookie + "=";
        staffCleared |= cookie.starts_with(kStaffCookie + "=;") || cookie == kStaffCookie + "=";
    }
    EXPECT_TRUE(operatorCleared);
    EXPECT_TRUE(staffCleared);
}

TEST_F(AdminProgramTest, AnUnknownCommandGetsTheFailurePage) {
    // The command is <script> in URL encoding; the failure page must not echo it raw.
    const CgiAnswer answer = get("cmd=%3Cscript%3E");
    EXPECT_TRUE(answer.setCookies().empty());
    EXPECT_NE(answer.page.find(sjis("無効なコマンドを指定しました。")), std::string::npos);
    EXPECT_EQ(answer.page.find("<script>"), std::string::npos);
}

// The program sits in workSpace but is pointed at other through the work space variable; other's
// admin password is Other.
TEST_F(AdminProgramTest, TheWorkSpaceVariableWinsOverTheFolderRule) {
    WorkSpace other;
    Directory(other).addUser("admin", "Other").writeList("Administrator.ini", {"admin"});
    const auto signIn = [&](const std::string& password) {
        CgiCall call = postOf("cmd=login&UserID=admin&Password1=" + password);
        call.workSpace = other.root();
        return runCgi(workSpace.path(kAdminProgram), call);
    };
    // Other works and Secret fails, and the secret is made in other's Profile, so the variable
    // alone decides which work space is used.
    EXPECT_FALSE(signIn("Other").cookieValue(kOperatorCookie).empty());
    EXPECT_TRUE(signIn("Secret").cookieValue(kOperatorCookie).empty());
    EXPECT_TRUE(std::filesystem::exists(other.path("Profile/SignInSecret.key")));
}

TEST_F(AdminProgramTest, AMissingTemplateIsNamedOnTheFailurePage) {
    // Without its template the login form cannot be drawn, and the failure page must name the
    // missing file.
    std::filesystem::remove(workSpace.path("Web/admin/adminlogin.html"));
    const CgiAnswer answer = get("cmd=login");
    EXPECT_NE(answer.page.find("adminlogin.html " + sjis("ファイルエラー")), std::string::npos) << answer.page;
}

} // namespace
} // namespace nalo::systest
