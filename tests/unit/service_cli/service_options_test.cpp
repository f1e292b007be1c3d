/*
 * Tests command-line parsing. The first token picks a mode (run, help, service install or removal,
 * server registration, call or control), either as a GNU-style option or as a case-insensitive
 * token with one dash or a slash. Options that need a value, the control code range, clashing
 * modes and misplaced name=value pairs are all refused with an error text.
 */
#include "Service/service_options.h"

#include <gtest/gtest.h>

#include <ostream>

using nalo::service::Mode;
using nalo::service::parseOptions;
using nalo::service::ServiceOptions;

namespace {

// One accepted command line and the mode it must give; PrintTo names the case.
struct ModeCase {
    const char* name;
    std::vector<std::string> arguments;
    Mode mode;    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class ModeParsing : public ::testing::TestWithParam<ModeCase> {};

// With no mode token the mode is run, and --workspace alone does not change that.
TEST_P(ModeParsing, PicksTheMode) {
    std::string error;
    const auto options = parseOptions(GetParam().arguments, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->mode, GetParam().mode);
}

// Service tokens take either one dash or a slash and ignore case. Naming the same mode twice is
// accepted, while two different modes are refused further down.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ModeParsing,
    ::testing::Values(ModeCase{"Nothing", {}, Mode::run},
                      ModeCase{"WorkSpaceOnly", {"--workspace", "/srv/talk"}, Mode::run},
                      ModeCase{"Help", {"--help"}, Mode::help},
                      ModeCase{"ShortHelp", {"-h"}, Mode::help},
                      ModeCase{"ServiceDash", {"-Service"}, Mode::installService},
                      ModeCase{"ServiceSlashUpper", {"/SERVICE"}, Mode::installService},
                      ModeCase{"ServiceLower", {"-service"}, Mode::installService},
                      ModeCase{"UnregServerSlash", {"/unregserver"}, Mode::removeService},
                      ModeCase{"UnregServerMixed", {"-UnRegSERVER"}, Mode::removeService},
                      ModeCase{"RegServerDash", {"-RegServer"}, Mode::registerServer},
                      ModeCase{"RegServerSlash", {"/regSERVER"}, Mode::registerServer},
                      ModeCase{"ServiceTwice", {"-Service", "/service"}, Mode::installService},
                      ModeCase{"Call", {"--call", "GetStateCode"}, Mode::call},
                      ModeCase{"Control", {"--control", "130"}, Mode::control}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused command line and a part of the error it must give.
struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* errorHolds;    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

// Only a part of the error is checked, so the message can change around the quoted token.
TEST_P(RefusedOptions, SaysWhatIsWrong) {
    std::string error;
    EXPECT_FALSE(parseOptions(GetParam().arguments, error));
    EXPECT_NE(error.find(GetParam().errorHolds), std::string::npos) << error;
}

// Two dashes make a token unknown, so "--Service" is refused. The control code must be decimal
// from 0 to 255 with nothing after it. --unit-dir is refused without a service install, even
// beside --call. Pairs are taken only after --call, need a name, and a word without '=' is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, RefusedOptions,
    ::testing::Values(RefusedCase{"Unknown", {"--no-such-option"}, "--no-such-option"},
                      RefusedCase{"UnknownToken", {"/Install"}, "/Install"},
                      RefusedCase{"TokenWithTwoDashes", {"--Service"}, "--Service"},
                      RefusedCase{"WorkSpaceWithoutValue", {"--workspace"}, "needs a value"},
                      RefusedCase{"CallWithoutMethod", {"--call"}, "needs a value"},
                      RefusedCase{"ControlWithoutCode", {"--control"}, "needs a value"},
                      RefusedCase{"ControlNotANumber", {"--control", "stop"}, "0 to 255"},
                      RefusedCase{"ControlTooLarge", {"--control", "256"}, "0 to 255"},
                      RefusedCase{"ControlNegative", {"--control", "-1"}, "0 to 255"},
                      RefusedCase{"ControlTrailingText", {"--control", "130x"}, "0 to 255"},
                      RefusedCase{"TwoModes", {"-Service", "--call", "GetStateCode"}, "cannot be combined"},
                      RefusedCase{"CallAndControl", {"--control", "130", "--call", "X"}, "cannot be combined"},
                      RefusedCase{"UnitFolderAlone", {"--unit-dir", "/tmp"}, "--unit-dir"},
                      RefusedCase{"UnitFolderWithCall", {"--unit-dir", "/tmp", "--call", "X"}, "--unit-dir"},
                      RefusedCase{"PairWithoutCall", {"UserID=alice"}, "UserID=alice"},
                      RefusedCase{"PairWithoutName", {"--call", "GetStateCode", "=alice"}, "no name"},
                      RefusedCase{"WordWithoutValue", {"--call", "GetStateCode", "alice"}, "alice"}),
    [](const auto& info) { return std::string(info.param.name); });

// Values are split at their first '=', so "a=b" stays whole and an empty value is kept. Other
// options may come between the pairs, and the pairs keep their order.
TEST(CallParsing, TakesTheMethodAndItsNamedValuesInOrder) {
    std::string error;
    const auto options = parseOptions({"--call", "SetProfile", "UserID=alice", "--workspace", "/srv/talk",
                                       "Item=Comment", "Value=a=b", "Empty="},
                                      error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->method, "SetProfile");
    EXPECT_EQ(options->workSpace, "/srv/talk");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"UserID", "alice"}, {"Item", "Comment"}, {"Value", "a=b"}, {"Empty", ""}};
    EXPECT_EQ(options->callArguments, expected);
}

// A service install keeps the unit folder, the workspace and the ini file for the unit it writes.
TEST(ServiceParsing, KeepsTheFoldersForTheUnit) {
    std::string error;
    const auto options = parseOptions({"/service", "--unit-dir", "/tmp/units", "--workspace", "/srv/talk",
                                       "--ini", "/etc/vesk.Ini"},
                                      error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->mode, Mode::installService);
    EXPECT_EQ(options->unitFolder, "/tmp/units");
    EXPECT_EQ(options->workSpace, "/srv/talk");
    EXPECT_EQ(options->iniFile, "/etc/vesk.Ini");
}

// 255, the top of the range, is accepted.
TEST(ControlParsing, TakesTheCode) {
    std::string error;
    const auto options = parseOptions({"--control", "255"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->controlCode, 255);
}

} // namespace
