// The encrypted listener: clients over TLS and over the plain port share one server; the
// plain port can be switched off; clients that never finish a handshake are closed without
// holding up anybody; certificates that cannot be used stop the start.
#include "conversation_fixture.h"
#include "ports.h"
#include "test_certificate.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace nalo::systest {
namespace {

// These paths are relative to the work space root, while the settings below name the same files
// relative to the Profile folder.
constexpr std::string_view kCertificateFile = "Profile/Tls/server.crt";
constexpr std::string_view kPrivateKeyFile = "Profile/Tls/server.key";

// A work space whose server listens for TLS on a free port, with a fresh self-signed
// certificate whose files are named relative to the profile folder.
class TlsTest : public ConversationTest {
protected:
    // Each test gets a new key pair, so a test that spoils these files cannot affect another.
    TlsTest() {
        const TestCertificate pair = makeSelfSignedCertificate();
        workSpace.writeFile(kCertificateFile, pair.certificate);
        workSpace.writeFile(kPrivateKeyFile, pair.privateKey);
        // tlsPort is a default member initializer, so it already holds a free port when the
        // constructor body runs, even though it is declared below.
        workSpace.setSetting("SeverInfo", "TlsPort", tlsPort);
        workSpace.setSetting("SeverInfo", "TlsCertificate", "Tls/server.crt");
        workSpace.setSetting("SeverInfo", "TlsPrivateKey", "Tls/server.key");
    }

    // Without tlsMaxVersion the client offers every version the library allows; a failed connect
    // is reported with the client's own error text, and the test goes on.
    LineClient connectTls(int maxVersion = 0) {
        LineClient client(tlsPort, {.tls = true, .tlsMaxVersion = maxVersion});
        EXPECT_TRUE(client.connected()) << client.error();
        return client;
    }
    // multiServer selects the greeting expected when several admin servers are configured.
    LineClient greetedTls(bool multiServer = false) {
        LineClient client = connectTls();
        EXPECT_EQ(client.readLine(), greetingLine(multiServer));
        return client;
    }
    LineClient loggedInTls(std::string_view id) {
        LineClient client = greetedTls();
        // The id doubles as the password, as in the directory the fixture sets up.
        logIn(client, id, id);
        return client;
    }

    const int tlsPort = freeLoopbackPort();
};

TEST_F(TlsTest, ClientsOverTlsAndOverThePlainPortTalkInOneCall) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedInTls("alice");
    // bob uses the plain port, so one call joins a TLS client and a plain one.
    LineClient bob = loggedIn("bob");

    alice.sendLine("call bob,topic,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"topic\"\r\n"});
    bob.sendLine("ata 1");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                       "#msg 1,1,T,alice,,\"Alice A\",,,,\"topic\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n",
                         "#msg 1,1,T,alice,,\"Alice A\",,,,\"topic\"\r\n", kOk});

    bob.sendLine("msg 1,hi alice");
    EXPECT_LINES(bob, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n"});
    // Two commands in one record, the second longer than one read of the server.
    const std::string longText(1500, 'x');
    // Both commands go out in one write, so one TLS record holds them, and the 1500-character
    // second command is longer than one read of the server.
    ASSERT_TRUE(alice.sendRaw("msg 1,hello bob\nmsg 1," + longText + "\n"));
    for (const std::string& text : {std::string("hello bob"), longText}) {
        // Messages 1 and 2 of call 1 are already taken by the subject and bob's line, so these are
        // numbered 3 and 4.
        const std::string line = "#msg 1," + std::string(text == longText ? "4" : "3") + ",T,alice,,\"Alice A\",,,,\"" +
                                 text + "\"\r\n";
        EXPECT_LINES(alice, {line, kOk});
        EXPECT_LINES(bob, {line});
    }

    alice.sendLine("quit");
    EXPECT_EQ(alice.readLine(), kGoodbyeLine);
    // An empty string means the server closed the connection without sending anything more.
    EXPECT_EQ(alice.readUntilClosed(), "");
    EXPECT_LINES(bob, {"#logout 1,alice\r\n", "#disc 1\r\n"});
}

struct VersionCase {
    const char* name;
    int maxVersion;        // the newest version the client offers
    // Tested with *c.agreed == '\0' below, so an empty string marks a case the server must refuse.
    const char* agreed;    // empty: the server refuses the handshake
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

class TlsVersionTest : public TlsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(TlsVersionTest, OnlyTls12AndLaterAreSpoken) {
    const VersionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client(tlsPort, {.tls = true, .tlsMaxVersion = c.maxVersion});
    if (*c.agreed == '\0') {
        EXPECT_FALSE(client.connected());
        // The server refuses the old versions with a protocol_version alert, which OpenSSL's error
        // text names as "alert protocol version".
        EXPECT_NE(client.error().find("alert protocol version"), std::string::npos) << client.error();
        return;
    }
    ASSERT_TRUE(client.connected()) << client.error();
    EXPECT_EQ(client.tlsVersion(), c.agreed);
    EXPECT_EQ(client.readLine(), greetingLine());
}

// The case name becomes the test's name suffix, for example
// Versions/TlsVersionTest.OnlyTls12AndLaterAreSpoken/Tls10.
INSTANTIATE_TEST_SUITE_P(Versions, TlsVersionTest,
                         ::testing::Values(VersionCase{"Tls10", TLS1_VERSION, ""},
                                           VersionCase{"Tls11", TLS1_1_VERSION, ""},
                                           VersionCase{"Tls12", TLS1_2_VERSION, "TLSv1.2"},
                                           VersionCase{"Tls13", TLS1_3_VERSION, "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ListenersCase {
    const char* name;
    bool plainPortOff;  // AdminPortNumber=-1
    friend void PrintTo(const ListenersCase& c, std::ostream* os) { *os << c.name; }
};

class TlsListenersTest : public TlsTest, public ::testing::WithParamInterface<ListenersCase> {};

// The port told to monitors and in connection keys is the plain one while there is one.
TEST_P(TlsListenersTest, ListensAsConfiguredAndReportsTheMainPort) {
    const ListenersCase& c = GetParam();
    // AdminPortNumber -1 switches the plain port off, leaving only the TLS listener.
    if (c.plainPortOff) workSpace.setSetting("SeverInfo", "AdminPortNumber", -1);
    // Two admin servers are configured, which is why the greetings below are checked with
    // multiServer set to true.
    workSpace.setSetting("SeverInfo", "AdminServerCount", 2);
    ASSERT_NO_FATAL_FAILURE(startServer());

    const int reported = port();  // [Monitor] Port
    std::vector<int> listened = listeningPorts(server.pid());
    // The automation and web chat ports are removed, so only the chat listeners remain to compare.
    std::erase(listened, waitForAutomationPort());
    std::erase(listened, waitForWebChatPort());
    if (c.plainPortOff) {
        EXPECT_EQ(reported, tlsPort);
        EXPECT_EQ(listened, std::vector<int>{tlsPort});
    } else {
        EXPECT_NE(reported, tlsPort);
        // The expected pair is built in ascending order, so the check relies on listeningPorts
        // listing ports ascending.
        EXPECT_EQ(listened, (std::vector<int>{std::min(reported, tlsPort), std::max(reported, tlsPort)}));
    }

    LineClient first = greetedTls(true);
    first.sendLine("user bob");
    // The reply to "user" is read but not checked; only the answer to "pass" matters here.
    first.readLine();
    first.sendLine("pass bob");
    EXPECT_EQ(first.readLine(), kOk);
    const std::string keyLine = first.readLine();
    // The connection key carries the reported port, i.e. the plain port while one is open, even
    // though this client came in over TLS.
    const std::string prefix = "#conkey 0,127.0.0.1," + std::to_string(reported) + ",";
    ASSERT_EQ(keyLine.substr(0, prefix.size()), prefix);
    LineClient second = greetedTls(true);
    second.sendLine("conkey " + keyLine.substr(prefix.size(), keyLine.size() - prefix.size() - 2));
    EXPECT_EQ(second.readLine(), kOk);
    // Once the second connection has taken over the key, the server closes the first one with
    // nothing more to say.
    EXPECT_EQ(first.readUntilClosed(), "");
}

INSTANTIATE_TEST_SUITE_P(Ports, TlsListenersTest,
                         ::testing::Values(ListenersCase{"PlainAndTls", false}, ListenersCase{"TlsOnly", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing of a connection is seen before its handshake: neither waits for anybody.
TEST_F(TlsTest, ClientsThatNeverHandshakeAreClosedAndHoldUpNobody) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Without the tls option these are plain TCP connections to the TLS port: one stays silent,
    // the other sends text.
    LineClient silent(tlsPort);
    LineClient plainSpeaker(tlsPort);
    ASSERT_TRUE(silent.connected() && plainSpeaker.connected());
    ASSERT_TRUE(plainSpeaker.sendLine("user alice"));

    LineClient alice = loggedInTls("alice");
    // sync makes sure the server has handled alice's traffic, so she was served while both stalled
    // connections were still open.
    sync(alice);

    const std::optional<std::string> refused = plainSpeaker.readUntilClosed();
    ASSERT_TRUE(refused.has_value()) << "a client speaking plain text to the TLS port is closed";
    // No "+OK" shows that the plain text was never read as a command.
    EXPECT_EQ(refused->find("+OK"), std::string::npos) << *refused;
    const std::optional<std::string> ignored =
        silent.readUntilClosed(std::chrono::seconds(30));  // the handshake's time limit and a margin
    ASSERT_TRUE(ignored.has_value()) << "a client that never starts its handshake is closed";
    EXPECT_EQ(*ignored, "");
    sync(alice);
    // Neither stalled connection reached a login: only one login record exists.
    EXPECT_EQ(loginRecords().size(), 1u) << "only alice became a session";
}

// What a case does to the TLS settings before the start.
struct UnusableCase {
    const char* name;
    // Called with the work space before the server starts, to make the TLS settings or ports
    // unusable.
    std::function<void(WorkSpace&, int tlsPort)> spoil;
    const char* eventCode;
    // A substring that must appear in the server's output.
    const char* told;  // in the server's output
    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class TlsStartFailureTest : public TlsTest, public ::testing::WithParamInterface<UnusableCase> {};

// Never a server without the listener the operator asked for: the start fails as when a
// port is taken.
TEST_P(TlsStartFailureTest, ServiceEndsWithAnErrorAndSaysWhy) {
    const UnusableCase& c = GetParam();
    c.spoil(workSpace, tlsPort);

    // runToExit waits for the process to end, because in these cases the server is expected to
    // stop during its start.
    const ExitStatus status = server.runToExit({"--workspace", workSpace.root()});
    EXPECT_EQ(status.kind, ExitStatus::Kind::Exited) << status.describe();
    // Exit status 1, the same as when a port cannot be taken.
    EXPECT_EQ(status.value, 1);
    EXPECT_NE(server.output().find(c.told), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("NalotalkService: cannot listen"), std::string::npos) << server.output();
    // Exactly one event with the case's code, and the start event 000000 below must be missing.
    EXPECT_EQ(eventsWithCode(c.eventCode).size(), 1u);
    EXPECT_TRUE(eventsWithCode("000000").empty()) << "no start event";
}

// Removes the file given relative to the work space root, so the server finds nothing at the name
// it was configured with.
void removeFile(WorkSpace& workSpace, std::string_view file) { std::filesystem::remove(workSpace.path(file)); }

// Codes by case: 000005 for certificate or key trouble, 000006 when no port is left, 000004 when a
// port cannot be listened on.
INSTANTIATE_TEST_SUITE_P(
    Settings, TlsStartFailureTest,
    ::testing::Values(
        UnusableCase{"MissingCertificate", [](WorkSpace& w, int) { removeFile(w, kCertificateFile); }, "000005",
                     "Tls/server.crt: No such file or directory"},
        UnusableCase{"MissingPrivateKey", [](WorkSpace& w, int) { removeFile(w, kPrivateKeyFile); }, "000005",
                     "Tls/server.key: No such file or directory"},
        UnusableCase{"NotACertificate", [](WorkSpace& w, int) { w.writeFile(kCertificateFile, "hello\n"); },
                     "000005", "Tls/server.crt: "},
        UnusableCase{"KeyOfAnotherCertificate",
                     [](WorkSpace& w, int) { w.writeFile(kPrivateKeyFile, makeSelfSignedCertificate().privateKey); },
                     "000005", "Tls/server.key: "},
        UnusableCase{"NoFilesNamed", [](WorkSpace& w, int) { w.setSetting("SeverInfo", "TlsCertificate", ""); },
                     "000005", "TlsCertificate and TlsPrivateKey must name PEM files"},
        UnusableCase{"NeitherPort",
                     [](WorkSpace& w, int) {
                         // With the plain port off and TlsPort 0 there is nothing to listen on,
                         // which gives event 000006.
                         w.setSetting("SeverInfo", "AdminPortNumber", -1);
                         w.setSetting("SeverInfo", "TlsPort", 0);
                     },
                     "000006", "no port to listen on"},
        UnusableCase{"PlainPortOutOfRange", [](WorkSpace& w, int) { w.setSetting("SeverInfo", "AdminPortNumber", 70000); },
                     "000004", "cannot listen on 127.0.0.1 port 70000"},
        UnusableCase{"TlsPortOutOfRange", [](WorkSpace& w, int) { w.setSetting("SeverInfo", "TlsPort", 70000); },
                     "000004", "cannot listen on 127.0.0.1 TLS port 70000"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nalo::systest
