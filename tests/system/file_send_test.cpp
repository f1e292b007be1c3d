// File send: the settings a client asks for with `fs`, and the file-transfer calls that
// stay outside the per-user call limit.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class FileSendTest : public ConversationTest {};

struct FsCase {
    const char* line;
    const char* reply;  // the "#fs" line after "+OK"
};

void expectFs(LineClient& client, const std::vector<FsCase>& cases) {
    for (const FsCase& c : cases) {
        SCOPED_TRACE(c.line);
        client.sendLine(c.line);
        EXPECT_EQ(client.readLine(), kOk);
        EXPECT_EQ(client.readLine(), c.reply);
    }
}

TEST_F(FileSendTest, FsReportsTheSettingsAsTheyAreNow) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    expectFs(alice, {
                        {"fs", "#fs 0,1,0,0\r\n"},  // no [FileSend] section: the defaults
                        {"fs 17", "#fs 17,1,0,0\r\n"},
                        {"fs -3", "#fs -3,1,0,0\r\n"},
                        {"fs x", "#fs 0,1,0,0\r\n"},
                    });

    workSpace.setSetting("FileSend", "FSEnable", 0);  // read anew at each request
    workSpace.setSetting("FileSend", "FSMaxSize", 1048576);
    workSpace.setSetting("FileSend", "FSMaxRate", 64);
    expectFs(alice, {{"fs 5", "#fs 5,0,1048576,64\r\n"}});
    workSpace.setSetting("FileSend", "FSEnable", 1);
    expectFs(alice, {{"fs", "#fs 0,1,1048576,64\r\n"}});

    LineClient guest = connectGreeted();  // not before login
    guest.sendLine("fs");
    EXPECT_EQ(guest.readLine(), unknownCommandReply("fs"));
}

TEST_F(FileSendTest, FileTransferCallsDoNotCountAgainstTheCallLimit) {
    workSpace.setSetting("SeverInfo", "UserMaxSession", 1);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");
    LineClient erin = loggedIn("erin");

    alice.sendLine("call bob,," + std::string(kFileMarker));
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,1,\"" + std::string(kFileMarker) + "\",bob,\"" + sjis("***ファイル転送") +
                           "\"\r\n"});
    bob.sendLine("ata 1");  // "#con", two "#login" and the subject as alice's message
    for (int i = 0; i < 4; ++i) bob.readLine();
    for (int i = 0; i < 4; ++i) alice.readLine();
    EXPECT_EQ(alice.readLine(), kOk);

    // Both sides are in a file transfer only: each may still call and be rung once.
    alice.sendLine("call carol,,");
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(carol, {"#ring 2,alice,,0,\"Alice A\",carol,\"\"\r\n"});
    dave.sendLine("call bob,,");
    EXPECT_LINES(dave, {"+OK 3\r\n", "#cmurl 3,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 3,dave,,0,\"Dave D\",bob,\"\"\r\n"});
    alice.sendLine("call erin,,");  // now she is in an ordinary call
    EXPECT_EQ(alice.readLine(), "-ERR 202,User Session Full.\r\n");
}

} // namespace
} // namespace nalo::systest
