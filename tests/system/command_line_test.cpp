// The host's short command-line runs: the systemd unit, the registration token, and the
// automation client (--call, --control) against a stub of the automation API.
#include "command_run.h"
#include "http_stub.h"
#include "ports.h"
#include "work_space.h"

#include <gtest/gtest.h>

#include <ostream>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

namespace nalo::systest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Set as [Automation] Token and expected back in the Authorization header as "Bearer " plus this
// value.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Lists every path below root, directories included, so a test can prove a run added nothing
// beyond the expected paths.
std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) files.insert(entry.path().string());
    return files;
}

// Each test gets a fresh work space with an empty unit folder, a scratch folder for runs, and a
// fake bin folder.
class CommandLineModes : public ::testing::Test {
protected:
    CommandLineModes() {
        fs::create_directory(workSpace.path("units"));
        fs::create_directory(workSpace.path("scratch"));
        // A systemctl that only leaves a mark: a run that must not call it shows when it did.
        fs::create_directory(workSpace.path("fakebin"));
        // The script appends its arguments to "systemctl-called" in the work space, so that file
        // exists exactly when something ran it.
        workSpace.writeFile("fakebin/systemctl", "#!/bin/sh\necho \"$@\" >> " + workSpace.path("systemctl-called") + "\n");
        // Without the execute bit, a PATH lookup could not run the script.
        fs::permissions(workSpace.path("fakebin/systemctl"), fs::perms::owner_all);
    }

    CommandResult run(const std::vector<std::string>& arguments, const std::string& path = "") {
        return runService(arguments, workSpace.path("scratch"), path);
    }
    // fakebin comes first in PATH, so any systemctl the program runs is the marking script.
    CommandResult runWithFakeSystemctl(const std::vector<std::string>& arguments) {
        return run(arguments, workSpace.path("fakebin") + ":/usr/bin:/bin");
    }
    std::string unitFolder() const { return workSpace.path("units"); }

    WorkSpace workSpace;
};

TEST_F(CommandLineModes, ServiceIntoAUnitFolderWritesTheUnitAndTouchesNothingElse) {
    // The snapshot taken before the run lets the later comparison catch any extra file, including
    // a "systemctl-called" mark.
    const std::set<std::string> before = filesBelow(workSpace.root());

    const CommandResult result =
        runWithFakeSystemctl({"-Service", "--unit-dir", unitFolder(), "--workspace", workSpace.root()});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string unitFile = unitFolder() + "/nalotalk.service";
    const std::string unit = workSpace.readFile("units/nalotalk.service").value_or("<missing>");
    // The unit's ExecStart must name the program by its canonical absolute path, followed by the
    // work space.
    const std::string program = fs::canonical(NALO_SERVICE_PATH).string();
    EXPECT_NE(unit.find("\nExecStart=" + program + " --workspace " + workSpace.root() + "\n"), std::string::npos)
        << unit;
    // Each expected line is searched with its newlines so it matches a whole line, not a fragment.
    for (const char* line : {"[Unit]\n", "\nDescription=", "\nAfter=network.target\n", "\n[Service]\n",
                             "\nRestart=on-failure\n", "\nKillSignal=SIGTERM\n", "\n[Install]\n",
                             "\nWantedBy=multi-user.target\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << "no '" << line << "' in\n" << unit;
    }
    std::set<std::string> expected = before;
    // The run may add only the unit file and its own two output files.
    expected.insert({unitFile, workSpace.path("scratch/command-out.txt"), workSpace.path("scratch/command-err.txt")});
    EXPECT_EQ(filesBelow(workSpace.root()), expected) << "systemctl, the work space or anything else was touched";
}

TEST_F(CommandLineModes, ServiceUnitNamesTheWorkSpaceAbsolutely) {
    // The work space is given relative to the current folder, and the unit must still hold the
    // absolute root.
    const std::string relative = fs::relative(workSpace.root(), fs::current_path()).string();
    const CommandResult result = run({"/SERVICE", "--unit-dir", unitFolder(), "--workspace", relative});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string unit = workSpace.readFile("units/nalotalk.service").value_or("<missing>");
    EXPECT_NE(unit.find(" --workspace " + workSpace.root() + "\n"), std::string::npos) << unit;
}

TEST_F(CommandLineModes, UnregServerFromAUnitFolderRemovesTheUnitOnly) {
    // Registers first, without the fake PATH, so there is a unit to remove.
    ASSERT_EQ(run({"-Service", "--unit-dir", unitFolder(), "--workspace", workSpace.root()}).exitCode, 0);

    const CommandResult result = runWithFakeSystemctl({"/unregserver", "--unit-dir", unitFolder()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(workSpace.exists("units/nalotalk.service"));
    // Removing from an explicit unit folder must not run systemctl.
    EXPECT_FALSE(workSpace.exists("systemctl-called"));
}

TEST_F(CommandLineModes, ServiceWithoutSystemdSaysSoAndFails) {
    // Without --unit-dir and with PATH set to the scratch folder, no systemctl can be found, so
    // the run fails with exit code 1.
    const CommandResult result = run({"-Service", "--workspace", workSpace.root()}, workSpace.path("scratch"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no systemd"), std::string::npos) << result.err;
}

struct TokenCase {
    const char* name;
    std::vector<std::string> arguments;
    // writesUnit marks the Service spellings. They get --unit-dir added, while the RegServer
    // spellings write nothing.
    bool writesUnit;    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

class ServiceTokens : public CommandLineModes, public ::testing::WithParamInterface<TokenCase> {};

// Every spelling, with '-' or '/' and in any case, exits 0 without calling systemctl. Only the
// RegServer ones print "Nothing needs registering".
TEST_P(ServiceTokens, TakeEitherLeadInAnyCase) {
    std::vector<std::string> arguments = GetParam().arguments;
    if (GetParam().writesUnit) arguments.insert(arguments.end(), {"--unit-dir", unitFolder()});

    const CommandResult result = runWithFakeSystemctl(arguments);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(workSpace.exists("units/nalotalk.service"), GetParam().writesUnit);
    EXPECT_FALSE(workSpace.exists("systemctl-called"));
    if (!GetParam().writesUnit) {
        EXPECT_NE(result.out.find("Nothing needs registering"), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Spellings, ServiceTokens,
                         ::testing::Values(TokenCase{"RegServerDash", {"-RegServer"}, false},
                                           TokenCase{"RegServerSlashLower", {"/regserver"}, false},
                                           TokenCase{"RegServerUpper", {"-REGSERVER"}, false},
                                           TokenCase{"ServiceSlash", {"/Service"}, true},
                                           TokenCase{"ServiceLower", {"-service"}, true},
                                           TokenCase{"ServiceMixed", {"/sErViCe"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The automation client: what it sends for a command line and what it makes of the answer.
struct ClientCase {
    const char* name;
    std::vector<std::string> arguments;  // after --workspace <root>
    unsigned status;                     // the stub's answer
    const char* answer;
    const char* target;                  // the request the client must send
    const char* body;                    // its JSON
    int exitCode;
    const char* out;                     // the exact standard output
    const char* errHolds;                // a part of standard error ("" for none)    friend void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }
};

class AutomationClient : public CommandLineModes, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(AutomationClient, SendsTheRequestAndPrintsTheOutcome) {
    const ClientCase& c = GetParam();
    // The stub answers every request with this status and body and records what it received.
    HttpStub stub(c.status, c.answer);
    workSpace.setSetting("Automation", "Address", "127.0.0.1");
    workSpace.setSetting("Automation", "Port", freeLoopbackPort());  // the bound port wins
    workSpace.setSetting("Automation", "Token", kToken);
    // The client must reach the stub through this Monitor port, not the unused Automation port set
    // above.
    workSpace.setSetting("Monitor", "AutomationPort", stub.port());
    std::vector<std::string> arguments = {"--workspace", workSpace.root()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const CommandResult result = run(arguments);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, c.out);
    // An empty errHolds means standard error must be completely empty.
    if (*c.errHolds == '\0') {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(c.errHolds), std::string::npos) << result.err;
    }
    const std::vector<ReceivedRequest> requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(requests[0].contentType, "application/json");
    // Bodies are compared as parsed JSON, so key order and spacing do not matter. An unparsable
    // body becomes a discarded value that matches no case.
    EXPECT_EQ(json::parse(requests[0].body, nullptr, false), json::parse(c.body)) << requests[0].body;
}

// The same digits go out as numbers for nPos and the others but stay strings for UserID, so the
// JSON type does not follow the look of the value. A result is printed with a newline. Error
// answers print nothing on standard output, exit 1 and put the error text on standard error; an
// answer that is not JSON is reported by its HTTP status.
INSTANTIATE_TEST_SUITE_P(
    Answers, AutomationClient,
    ::testing::Values(
        ClientCase{"TextResult", {"--call", "GetStateCode", "UserID=alice"}, 200, R"({"result": "1,会議中"})",
                   "/ZURUV/GetStateCode", R"({"UserID": "alice"})", 0, "1,会議中\n", ""},
        ClientCase{"IntegerArguments",
                   {"--call", "GetLogonUserSearchPos", "nPos=0", "nSex=-1", "nAge=20", "nArea=0", "nMust=1"}, 200,
                   R"({"result": 3})", "/ZURUV/GetLogonUserSearchPos",
                   R"({"nPos": 0, "nSex": -1, "nAge": 20, "nArea": 0, "nMust": 1})", 0, "3\n", ""},
        ClientCase{"TextArgumentsStayText", {"--call", "SetProfile", "UserID=42", "Item=Age", "Value=30"}, 200,
                   R"({"result": 1})", "/ZURUV/SetProfile", R"({"UserID": "42", "Item": "Age", "Value": "30"})", 0,
                   "1\n", ""},
        ClientCase{"NoArguments", {"--call", "GetWebChatUserID"}, 200, R"({"result": "0-00163e000001"})",
                   "/ZURUV/GetWebChatUserID", "{}", 0, "0-00163e000001\n", ""},
        ClientCase{"ErrorAnswer", {"--call", "GetStateCode", "UserID=alice"}, 401,
                   R"({"error": "missing or wrong token"})", "/ZURUV/GetStateCode", R"({"UserID": "alice"})", 1, "",
                   "missing or wrong token"},
        ClientCase{"UnknownMethod", {"--call", "NoSuchMethod"}, 404, R"({"error": "unknown method NoSuchMethod"})",
                   "/ZURUV/NoSuchMethod", "{}", 1, "", "unknown method NoSuchMethod"},
        ClientCase{"AnswerThatIsNoJson", {"--call", "GetStateCode"}, 500, "oops", "/ZURUV/GetStateCode", "{}", 1, "",
                   "HTTP 500"},
        ClientCase{"Control", {"--control", "130"}, 200, R"({"result": 1})", "/control/130", "{}", 0, "1\n", ""},
        ClientCase{"ControlError", {"--control", "7"}, 400, R"({"error": "no such control code"})", "/control/7",
                   "{}", 1, "", "no such control code"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no Monitor AutomationPort set, the client falls back to the configured [Automation] Port.
TEST_F(CommandLineModes, CallTakesTheConfiguredPortWithoutABoundOne) {
    HttpStub stub(200, R"({"result": "0"})");
    workSpace.setSetting("Automation", "Port", stub.port());
    workSpace.setSetting("Automation", "Token", kToken);

    const CommandResult result = run({"--workspace", workSpace.root(), "--call", "IsRegistration", "UserID=bob"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(stub.requests().size(), 1u);
}

// Nothing listens on the Monitor port, so both --call and --control must fail with exit code 1,
// print nothing and explain the refusal.
TEST_F(CommandLineModes, RefusedConnectionSaysTheServerIsNotThere) {
    workSpace.setSetting("Automation", "Token", kToken);
    workSpace.setSetting("Monitor", "AutomationPort", freeLoopbackPort());

    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--call", "GetStateCode", "UserID=alice"}, std::vector<std::string>{"--control", "130"}}) {
        std::vector<std::string> arguments = {"--workspace", workSpace.root()};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << mode[0];
        EXPECT_EQ(result.out, "") << mode[0];
        EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("is the server running?"), std::string::npos) << result.err;
    }
}

// Without a token, the client names the setting to fill in and sends no request at all.
TEST_F(CommandLineModes, CallWithoutATokenSaysWhereItBelongs) {
    HttpStub stub(200, R"({"result": "0"})");
    workSpace.setSetting("Monitor", "AutomationPort", stub.port());

    const CommandResult result = run({"--workspace", workSpace.root(), "--call", "GetStateCode"});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("[Automation] Token"), std::string::npos) << result.err;
    EXPECT_EQ(stub.requests().size(), 0u);
}

} // namespace
} // namespace nalo::systest
