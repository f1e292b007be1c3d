// Sign-in tokens: only the work space's own, unexpired tokens name anybody.
#include "Cgi/sign_in_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo::cgi {
namespace {

class SignInTokensTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder, so its first issue() creates a new secret there.
    SignInTokensTest() {
        char pattern[] = "/tmp/nalo-tokens-XXXXXX";
        folder_ = std::string(::mkdtemp(pattern)) + "/";
    }
    ~SignInTokensTest() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    // A fixed "now" is passed to every call, so expiry is tested without any clock.
    static constexpr std::time_t kNow = 1'800'000'000;
};

TEST_F(SignInTokensTest, AnIssuedTokenNamesItsSubjectUntilItExpires) {
    const SignInTokens tokens(folder_);
    const std::string token = tokens.issue("support/", std::chrono::seconds(600), kNow);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(token.find_first_of(";, =\""), std::string::npos) << token;  // fits a cookie as it is
    EXPECT_EQ(tokens.subjectOf(token, kNow), "support/");
    // Expiry is exclusive: 600 seconds from kNow still names the subject at kNow + 599, but not at
    // kNow + 600.
    EXPECT_TRUE(tokens.names(token, "support/", kNow + 599));
    EXPECT_FALSE(tokens.names(token, "support/", kNow + 600));
    EXPECT_FALSE(tokens.names(token, "other/", kNow));
    // Another program of the same work space reads the same secret.
    EXPECT_TRUE(SignInTokens(folder_).names(token, "support/", kNow));
}

TEST_F(SignInTokensTest, ForgedAlteredAndForeignTokensNameNobody) {
    const SignInTokens tokens(folder_);
    const std::string token = tokens.issue("alice", std::chrono::seconds(600), kNow);
    std::string longer = token;
    // Replaces the first character after the first '.', inside the expiry, and leaves the seal at
    // the end as it was.
    longer.replace(longer.find('.') + 1, 1, "9");  // a later expiry, the seal unchanged
    std::string otherSubject = token;
    // Switches the token's first character between '6' and '7', so only the subject part changes
    // while the expiry and the seal stay.
    otherSubject[0] = otherSubject[0] == '6' ? '7' : '6';

    char pattern[] = "/tmp/nalo-tokens-XXXXXX";
    const std::string otherFolder = std::string(::mkdtemp(pattern)) + "/";
    const std::string foreign = SignInTokens(otherFolder).issue("alice", std::chrono::seconds(600), kNow);
    std::filesystem::remove_all(otherFolder);

    // Each of these must yield nullopt: junk, empty text, a hand-made token, the two altered
    // copies, a token sealed with another folder's secret, and the genuine token with a character
    // added or removed at the end.
    for (const std::string& forged : {std::string("1"), std::string(), std::string("616c696365.9999999999.00"), longer,
                                      otherSubject, foreign, token + "0", token.substr(0, token.size() - 1)}) {
        EXPECT_FALSE(tokens.subjectOf(forged, kNow)) << forged;
    }
}

TEST_F(SignInTokensTest, TheSecretIsMadeOnceAndReadableByItsOwnerOnly) {
    // The first issue() writes SignInSecret.key as 32 bytes with owner-only read and write. Later
    // instances on the same folder reuse that file, so a token issued by one is accepted by
    // another.
    SignInTokens(folder_).issue("a", std::chrono::seconds(1), kNow);
    struct stat status {};
    ASSERT_EQ(::stat((folder_ + "SignInSecret.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 32);
    const std::string token = SignInTokens(folder_).issue("a", std::chrono::seconds(60), kNow);
    EXPECT_TRUE(SignInTokens(folder_).names(token, "a", kNow));
}

} // namespace
} // namespace nalo::cgi
