// Sign-in cookies: only a sealed token in the right cookie, naming the right id, signs in.
#include "Cgi/sign_in.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace nalo::cgi {
namespace {

class SignInTest : public ::testing::Test {
protected:
    // Each fixture gets its own folder, so every test has its own secret and account files; the
    // destructor removes the folder.
    static std::string temporaryFolder() {
        char pattern[] = "/tmp/nalo-signin-XXXXXX";
        return std::string(::mkdtemp(pattern)) + "/";
    }
    ~SignInTest() override { std::filesystem::remove_all(folder_); }

    // Joins the cookies the way a browser sends them: name=value pairs separated by "; ".
    std::string cookieHeader(std::initializer_list<Cookie> cookies) const {
        std::string header;
        for (const Cookie& cookie : cookies) header += (header.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
        return header;
    }

    // admin is listed as an operator, carol has the staff type.
    void writeAccounts() const {
        std::filesystem::create_directories(folder_ + "User/carol");
        writeFile("Administrator.ini", "admin\r\n");
        writeFile("User/carol/Property.ini", "[UserInfo]\r\nUserType=1\r\n");
    }
    // The folder must already exist, which is why writeAccounts creates User/carol before writing
    // into it.
    void writeFile(const std::string& name, const std::string& text) const {
        FILE* file = std::fopen((folder_ + name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    // Members are built in declaration order, so folder_ exists before tokens_ and store_ are
    // constructed from it.
    const std::string folder_ = temporaryFolder();
    const SignInTokens tokens_{folder_};
    const store::ProfileStore store_{{folder_, folder_ + "Log/"}};
};

TEST_F(SignInTest, ACookieSignsInWhomItNamesUnderItsOwnName) {
    // The cookies are issued before any account file exists; the roles are checked only later,
    // when the cookies are read.
    const Cookie admin = signInCookie(tokens_, kOperatorCookie, "admin", kPersonSignInLifetime);
    const Cookie staff = signInCookie(tokens_, kStaffCookie, "carol", kPersonSignInLifetime);
    const Cookie support = signInCookie(tokens_, "NALOGroupLogoned-support", "support", kEntrySignInLifetime);
    EXPECT_EQ(admin.lifetime, kPersonSignInLifetime);
    EXPECT_EQ(support.lifetime, kEntrySignInLifetime);

    // operatorId and staffId also consult the store, so admin must be listed in Administrator.ini
    // and carol must have UserType=1. holds() takes no store and checks only whether the cookie of
    // that name names that id.
    writeAccounts();
    const Request request = Request::parse("", cookieHeader({admin, staff, support}));
    const SignIn signIn(request, tokens_);
    EXPECT_EQ(signIn.operatorId(store_), "admin");
    EXPECT_EQ(signIn.staffId(store_), "carol");
    EXPECT_TRUE(signIn.holds("NALOGroupLogoned-support", "support"));
    EXPECT_FALSE(signIn.holds("NALOGroupLogoned-support", "other"));
    EXPECT_FALSE(signIn.holds("NALOGroupLogoned-other", "support"));
    EXPECT_FALSE(signIn.holds(kOperatorCookie, "carol"));
}

TEST_F(SignInTest, ForgedAndMovedCookiesSignNobodyIn) {
    const Cookie staff = signInCookie(tokens_, kStaffCookie, "carol", kPersonSignInLifetime);
    const Cookie entry = signInCookie(tokens_, "NALOGroupLogoned-admin", "admin", kEntrySignInLifetime);
    const std::string otherFolder = temporaryFolder();
    const Cookie foreign = signInCookie(SignInTokens(otherFolder), kOperatorCookie, "admin", kPersonSignInLifetime);
    std::filesystem::remove_all(otherFolder);

    // None of these headers may yield an operator: a bare or empty value, a valid token from
    // another cookie or another work space, or the right token under a longer cookie name.
    const std::string headers[] = {
        "NALOAdminLogoned=1",
        "NALOAdminLogoned=",
        "NALOAdminLogoned=" + staff.value,    // a staff member's token in the operator's cookie
        "NALOAdminLogoned=" + entry.value,    // an entry's token naming an id like an operator's
        "NALOAdminLogoned=" + foreign.value,  // another work space's token
        "XNALOAdminLogoned=" + signInCookie(tokens_, kOperatorCookie, "admin", kPersonSignInLifetime).value,
        "",
    };
    // Each header is checked through both operatorId and holds, so neither path lets a rejected
    // token through.
    for (const std::string& header : headers) {
        const Request request = Request::parse("", header);
        EXPECT_EQ(SignIn(request, tokens_).operatorId(store_), std::nullopt) << header;
        EXPECT_FALSE(SignIn(request, tokens_).holds(kOperatorCookie, "admin")) << header;
    }
}

// Taking an id off the operators' list, or a user off the staff, ends the sign-in at once.
TEST_F(SignInTest, ACookieCountsOnlyWhileItsIdKeepsItsRole) {
    writeAccounts();
    const Cookie admin = signInCookie(tokens_, kOperatorCookie, "admin", kPersonSignInLifetime);
    const Cookie staff = signInCookie(tokens_, kStaffCookie, "carol", kPersonSignInLifetime);
    const Request request = Request::parse("", cookieHeader({admin, staff}));
    // The role files are rewritten after the cookies are parsed, while the tokens themselves are
    // still valid. Only the fresh lookup in the store can reject them.
    writeFile("Administrator.ini", "root\r\n");
    writeFile("User/carol/Property.ini", "[UserInfo]\r\nUserType=0\r\n");
    EXPECT_EQ(SignIn(request, tokens_).operatorId(store_), std::nullopt);
    EXPECT_EQ(SignIn(request, tokens_).staffId(store_), std::nullopt);
}

TEST_F(SignInTest, ASignOutCookieIsEmptyAndExpired) {
    // A negative lifetime is what makes Response write an expiry at the epoch with Max-Age=0.
    const Cookie out = signOutCookie(kOperatorCookie);
    EXPECT_EQ(out.name, kOperatorCookie);
    EXPECT_EQ(out.value, "");
    EXPECT_LT(out.lifetime.count(), 0);
}

TEST_F(SignInTest, WithoutASecretTheCookieIsEmpty) {
    // The secret's folder does not exist, so no secret can be read or created, and the cookie
    // value comes back empty.
    const SignInTokens unusable(folder_ + "missing/");
    EXPECT_EQ(signInCookie(unusable, kOperatorCookie, "admin", kPersonSignInLifetime).value, "");
}

} // namespace
} // namespace nalo::cgi
