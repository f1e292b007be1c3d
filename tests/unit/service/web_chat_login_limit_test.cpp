/*
 * Tests a per-address login limit that counts logins within a minute and keeps a table of
 * addresses of bounded size. Addresses beyond the table share a single count, and long address
 * texts are cut so they share an entry.
 */
#include "Service/web_chat_login_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace nalo::service {
namespace {

using Clock = WebChatLoginLimit::Clock;
using std::chrono::seconds;

// With a limit of 3, logins at 0, 1 and 2 seconds are admitted and the ones at 10 and 59 are
// refused. Another address still has its own count, and at 60 seconds the first address is
// admitted again.
TEST(WebChatLoginLimit, EachAddressHasItsOwnCountWithinTheMinute) {
    WebChatLoginLimit limit(3);
    const Clock::time_point start = Clock::now();
    for (int login = 0; login < 3; ++login) EXPECT_TRUE(limit.admit("10.0.0.1", start + seconds(login))) << login;
    EXPECT_FALSE(limit.admit("10.0.0.1", start + seconds(10)));
    EXPECT_FALSE(limit.admit("10.0.0.1", start + seconds(59)));
    EXPECT_TRUE(limit.admit("10.0.0.2", start + seconds(59)));
    // A new window counts afresh.
    EXPECT_TRUE(limit.admit("10.0.0.1", start + seconds(60)));
}

// A limit of 2 with a table of 4: after four addresses fill the table, newcomers share one count,
// so only two of them get in. Once the window passes, the table is emptied and holds only the
// newcomer.
TEST(WebChatLoginLimit, TheTableStaysBoundedAndAddressesBeyondItShareOneCount) {
    WebChatLoginLimit limit(2, 4);
    const Clock::time_point start = Clock::now();
    for (int address = 0; address < 4; ++address) EXPECT_TRUE(limit.admit("a" + std::to_string(address), start));
    EXPECT_EQ(limit.addressesHeld(), 4u);
    EXPECT_TRUE(limit.admit("beyond-1", start));
    EXPECT_TRUE(limit.admit("beyond-2", start));
    EXPECT_FALSE(limit.admit("beyond-3", start));
    EXPECT_EQ(limit.addressesHeld(), 4u);
    // Addresses in the table keep their own count.
    EXPECT_TRUE(limit.admit("a0", start));
    // The next window forgets them all.
    EXPECT_TRUE(limit.admit("beyond-3", start + seconds(61)));
    EXPECT_EQ(limit.addressesHeld(), 1u);
}

// Two texts that differ only after their first 64 characters count as one address, so the second
// is refused.
TEST(WebChatLoginLimit, LongAddressTextsAreCutSoTheyCountAsOne) {
    WebChatLoginLimit limit(1);
    const Clock::time_point start = Clock::now();
    const std::string head(64, 'x');
    EXPECT_TRUE(limit.admit(head + "1", start));
    EXPECT_FALSE(limit.admit(head + "2", start));
}

} // namespace
} // namespace nalo::service
