/*
 * Checks how parseLine turns a received line into a command number and its argument text, and that
 * commandTable keeps its names, their order and each command's before-login flag.
 */
#include "Kernel/core/command_table.h"
#include "Kernel/core/dispatcher.h"

#include <gtest/gtest.h>

#include <set>

using namespace nalo::kernel;

// Blanks around the name and the arguments are trimmed and case is ignored, but the name must be a
// whole word: userx and quit followed by a tab give kNoCommand, while ata and ataex differ.
// Several names share a number (logoff and exit give 110), and quotes and commas in the arguments
// stay as written.
TEST(ParseLine, MatchesNamesIgnoringCaseWithSpaceOrEnd) {
    struct Case {
        const char* line;
        int number;
        const char* arguments;
    };
    const Case cases[] = {
        {"USER alice", 100, "alice"},
        {"userx alice", kNoCommand, ""},
        {"  user   alice  ", 100, "alice"},
        {"ata", 252, ""},
        {"ata 5", 252, "5"},
        {"ataex 5", 253, "5"},
        {"callex x", 251, "x"},
        {"call x", 250, "x"},
        {"logoff", 110, ""},
        {"Exit now", 110, "now"},
        {"quit\tnow", kNoCommand, ""},  // only a space ends a name
        {"", kNoCommand, ""},
        {"msg 1,\"a, b\"", 150, "1,\"a, b\""},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = parseLine(c.line);
        EXPECT_EQ(parsed.number, c.number) << c.line;
        EXPECT_EQ(parsed.arguments, c.arguments) << c.line;
    }
}

// The table's order is fixed, so a new command has to go in at its place in this list too.
TEST(CommandTable, EveryCommandAndNumberInOrder) {
    const char* const names[] = {"user", "guest", "pass", "conkey", "callkey", "callexkey", "ringkey", "ringexkey",
                                 "chpass", "set", "quit", "logoff", "exit", "msg", "sysmsg", "inp", "state", "ls",
                                 "pf", "adduser", "deluser", "lf", "get184", "add184", "del184", "getsiteurl",
                                 "getregurl", "getunregurl", "getprofurl", "getlogurl", "getmail", "geturl",
                                 "getpwshint", "getname", "call", "ata", "ath", "ust", "sl", "callex", "ataex", "log",
                                 "tml", "getrec", "setrec", "delrec", "chgrec", "rc", "fs", "ci"};
    const auto table = commandTable();
    ASSERT_EQ(table.size(), std::size(names));
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].name, names[i]);
}

// beforeLogin must be true for exactly these numbers and false for every other command.
TEST(CommandTable, OnlyTheDocumentedCommandsWorkBeforeLogin) {
    const std::set<int> beforeLogin = {100, 101, 102, 103, 104, 105, 106, 107, 110, 210, 211, 212, 216, 303};
    for (const Command& command : commandTable())
        EXPECT_EQ(command.beforeLogin, beforeLogin.count(command.number) == 1) << command.name;
}
