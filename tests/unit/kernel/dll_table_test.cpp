/*
 * Tests DllTable, which loads shared libraries under a module key, keeps declared signatures per
 * module and function, and calls exported functions with number or text arguments. It also tests
 * the helpers that split a parameter string and start a program. A signature's first letter is the
 * return type and each further letter a parameter: '0' a 32-bit number, 'S' text, 'V' nothing as a
 * return and a word holding 0 as a parameter. declare and load may come in either order and meet
 * through the module key; a call that can't be made reports why in its error argument.
 */
#include "Kernel/agent/dll_table.h"
#include "Kernel/agent/shell_parameters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace nalo::kernel::agent;

namespace {

// Path of the native test library, given by the macro.
const std::string kLibrary = NALO_NATIVE_TEST_LIBRARY;
// The library's key: its file name without folder and extension.
const std::string kModule = "libnative_test_library";

// A number argument carries no text, and a text argument carries 0 as its number.
NativeArgument number(std::int32_t value) { return NativeArgument{value, nullptr}; }
NativeArgument text(const char* value) { return NativeArgument{0, value}; }

class NativeCalls : public ::testing::Test {
protected:
    // The fixture is made anew for each test, so each starts with the library loaded and nothing
    // declared.
    void SetUp() override { ASSERT_TRUE(table.load(kLibrary)); }

    // Makes a call without arguments just to see which error it reports.
    NativeCallError errorOf(std::string_view module, std::string_view function) {
        NativeCallError error = NativeCallError::None;
        table.call(module, function, {}, error);
        return error;
    }

    // Declares the signature right before each call, so the letters used are always the ones given
    // here.
    NativeResult call(std::string_view function, std::string_view signature,
                      const std::vector<NativeArgument>& arguments = {}) {
        EXPECT_TRUE(table.declare(kModule, function, signature));
        NativeCallError error = NativeCallError::None;
        NativeResult result = table.call(kModule, function, arguments, error);
        EXPECT_EQ(error, NativeCallError::None);
        return result;
    }

    DllTable table;
};

// Odd positions hold i·1000 and even ones −i: 1000, −2, 3000, −4, …, 19000, −20.
std::vector<NativeArgument> twentyNumbers() {
    std::vector<NativeArgument> arguments;
    for (int i = 1; i <= 20; ++i) arguments.push_back(number(i % 2 == 0 ? -i : i * 1000));
    return arguments;
}

// Weighting by position makes a swap of two arguments change the sum: for twentyNumbers it is
// 1,330,000 from odd positions less 1,540 from even ones, 1,328,460.
std::int32_t weightedSum(const std::vector<NativeArgument>& arguments) {
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) sum += static_cast<std::int32_t>(i + 1) * arguments[i].number;
    return sum;
}

} // namespace

// Each case pairs a signature with its arguments; returnType echoes the signature's first letter,
// and number or text holds the result by that type.
TEST_F(NativeCalls, ResultsByReturnType) {
    struct Case {
        const char* function;
        std::string signature;
        std::vector<NativeArgument> arguments;
        char returnType;
        std::int32_t number;
        std::string text;
    };
    const std::vector<NativeArgument> twenty = twentyNumbers();
    const std::vector<Case> cases = {
        {"nalo_test_answer", "0", {}, '0', 42, ""},
        {"nalo_test_negative", "0", {}, '0', -7, ""},
        {"nalo_test_weighted_sum", "0" + std::string(20, '0'), twenty, '0', weightedSum(twenty), ""},
        {"nalo_test_greeting", "S", {}, 'S', 0, "hello from native code"},
        {"nalo_test_nothing", "S", {}, 'S', 0, ""},
        {"nalo_test_shout", "SS", {text("abc xyz")}, 'S', 0, "ABC XYZ"},
        {"nalo_test_find", "0S0S0", {text("abcabc"), number(2), text("bc"), number(100)}, '0', 104, ""},
        {"nalo_test_find", "0S0S0", {text("abc"), number(0), text("z"), number(100)}, '0', -1, ""},
        {"nalo_test_touch", "V", {}, 'V', 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        NativeResult result = call(c.function, c.signature, c.arguments);
        EXPECT_EQ(result.returnType, c.returnType);
        EXPECT_EQ(result.number, c.number);
        EXPECT_EQ(result.text, c.text);
    }
}

TEST_F(NativeCalls, VoidFunctionRuns) {
    const std::int32_t before = call("nalo_test_touch_count", "0").number;
    call("nalo_test_touch", "V");
    EXPECT_EQ(call("nalo_test_touch_count", "0").number, before + 1);
}

// Here the twentieth word, −20 with weight 20, becomes 0, so the sum rises by 400 to 1,328,860.
TEST_F(NativeCalls, VoidParameterPassesZero) {
    // A VOID parameter takes the place of a word and passes 0 in it.
    EXPECT_EQ(call("nalo_test_weighted_sum", "0" + std::string(19, '0') + "V", twentyNumbers()).number,
              weightedSum(twentyNumbers()) - 20 * twentyNumbers()[19].number);
}

// Module keys match in any case but function names only exactly, so an upper-case function name
// finds no prototype.
TEST_F(NativeCalls, ModuleKeyIgnoresCaseFunctionNameDoesNot) {
    ASSERT_TRUE(table.declare("LIBNATIVE_TEST_LIBRARY", "nalo_test_answer", "0"));
    NativeCallError error = NativeCallError::None;
    EXPECT_EQ(table.call("LibNative_Test_Library", "nalo_test_answer", {}, error).number, 42);
    EXPECT_EQ(error, NativeCallError::None);
    EXPECT_EQ(errorOf(kModule, "NALO_TEST_ANSWER"), NativeCallError::NoPrototype);
}

// Errors by what is missing: an undeclared module gives Syntax, a declared module not loaded
// NotLoaded, a loaded module without this function declared NoPrototype, and a declared function
// the library doesn't export Syntax.
TEST_F(NativeCalls, ErrorsOfCallsThatCannotBeMade) {
    ASSERT_TRUE(table.declare("unloaded", "Beep", "00"));
    ASSERT_TRUE(table.declare(kModule, "nalo_test_not_exported", "0"));
    EXPECT_EQ(errorOf("nowhere", "f"), NativeCallError::Syntax);
    EXPECT_EQ(errorOf("unloaded", "Beep"), NativeCallError::NotLoaded);
    EXPECT_EQ(errorOf(kModule, "nalo_test_answer"), NativeCallError::NoPrototype);
    EXPECT_EQ(errorOf(kModule, "nalo_test_not_exported"), NativeCallError::Syntax);
}

// signatureOf gives the signature or std::nullopt, and sets the same error a call would.
TEST_F(NativeCalls, SignatureOfReportsTheSameErrorsAsCall) {
    ASSERT_TRUE(table.declare("unloaded", "Beep", "00"));
    ASSERT_TRUE(table.declare(kModule, "nalo_test_find", "0S0S0"));
    NativeCallError error = NativeCallError::None;
    EXPECT_EQ(table.signatureOf(kModule, "nalo_test_find", error), "0S0S0");
    EXPECT_EQ(error, NativeCallError::None);
    EXPECT_EQ(table.signatureOf("unloaded", "Beep", error), std::nullopt);
    EXPECT_EQ(error, NativeCallError::NotLoaded);
    EXPECT_EQ(table.signatureOf(kModule, "nalo_test_answer", error), std::nullopt);
    EXPECT_EQ(error, NativeCallError::NoPrototype);
    EXPECT_EQ(table.signatureOf("nowhere", "f", error), std::nullopt);
    EXPECT_EQ(error, NativeCallError::Syntax);
}

// call() declares "0" after "V", and the later declaration is the one kept.
TEST_F(NativeCalls, RedeclaringReplacesTheSignature) {
    ASSERT_TRUE(table.declare(kModule, "nalo_test_answer", "V"));
    EXPECT_EQ(call("nalo_test_answer", "0").number, 42);
    NativeCallError error = NativeCallError::None;
    EXPECT_EQ(table.signatureOf(kModule, "nalo_test_answer", error), "0");
}

// free answers true for a known entry whether or not its library is still loaded.
TEST_F(NativeCalls, FreedLibraryIsNoLongerLoaded) {
    ASSERT_TRUE(table.declare(kModule, "nalo_test_answer", "0"));
    EXPECT_EQ(table.free(kLibrary), std::optional<bool>(true));
    EXPECT_EQ(errorOf(kModule, "nalo_test_answer"), NativeCallError::NotLoaded);
    // The entry and its prototypes stay: loading again makes the call work again.
    EXPECT_EQ(table.free(kLibrary), std::optional<bool>(true));
    ASSERT_TRUE(table.load(kLibrary));
    EXPECT_EQ(errorOf(kModule, "nalo_test_answer"), NativeCallError::None);
}

// Loading the file reaches the entry declared earlier under the upper-case key.
TEST(DllTable, DeclaredBeforeLoadMeetsTheLibraryByItsKey) {
    DllTable table;
    ASSERT_TRUE(table.declare("LIBNATIVE_TEST_LIBRARY", "nalo_test_answer", "0"));
    ASSERT_TRUE(table.load(kLibrary));
    NativeCallError error = NativeCallError::None;
    EXPECT_EQ(table.call(kModule, "nalo_test_answer", {}, error).number, 42);
    EXPECT_EQ(error, NativeCallError::None);
}

// A load that fails leaves no entry, so freeing that path finds nothing.
TEST(DllTable, MissingLibraryIsNotLoadedAndMakesNoEntry) {
    DllTable table;
    EXPECT_FALSE(table.load("/nonexistent/folder/libmissing.so"));
    EXPECT_EQ(table.free("/nonexistent/folder/libmissing.so"), std::nullopt);
}

// free looks the path up by its module key: Declared.so in any folder meets the entry made by
// declare, though nothing was ever loaded.
TEST(DllTable, FreeingKnowsOnlyEntries) {
    DllTable table;
    EXPECT_EQ(table.free("unknown.so"), std::nullopt);
    ASSERT_TRUE(table.declare("declared", "f", "V"));
    EXPECT_EQ(table.free("/any/folder/Declared.so"), std::optional<bool>(true));
}

// The limit counts parameter letters after the return type, and a declaration over twenty leaves
// no prototype behind.
TEST(DllTable, AtMostTwentyParameters) {
    DllTable table;
    EXPECT_TRUE(table.declare("m", "twenty", "0" + std::string(20, 'S')));
    EXPECT_FALSE(table.declare("m", "more", "0" + std::string(21, 'S')));
    EXPECT_FALSE(table.declare("m", "twenty", "V" + std::string(21, '0')));
    NativeCallError error = NativeCallError::None;
    table.signatureOf("m", "more", error);
    EXPECT_EQ(error, NativeCallError::NoPrototype);
}

// An empty signature and an unknown letter are refused, while V and S are accepted in any
// position.
TEST(DllTable, SignaturesAreMadeOfTypeLetters) {
    DllTable table;
    EXPECT_FALSE(table.declare("m", "f", ""));
    EXPECT_FALSE(table.declare("m", "f", "0X"));
    EXPECT_TRUE(table.declare("m", "f", "SV0"));
}

// Backslashes count as folder separators too, and the key is cut to 255 characters.
TEST(DllTable, ModuleKeyIsTheFileNameWithoutFolderAndExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/Lib.so.1", "Lib.so"},   // only the last extension goes
        {"/usr/lib/libm.so", "libm"},
        {"user32.dll", "user32"},
        {"C:\\Windows\\System32\\user32.dll", "user32"},
        {"plain", "plain"},
        {"/folder.d/plain", "plain"},  // a dot in a folder is no extension
        {"/a/b/", ""},
        {"/a/" + std::string(300, 'x') + ".so", std::string(255, 'x')},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(DllTable::moduleKey(path), key) << path;
}

// Spaces and tabs split only outside quotes; quotes are removed and join the text next to them, ""
// gives an empty argument, and an unclosed quote runs to the end.
TEST(ShellParameters, SplitAtBlanksOutsideQuotes) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {" one  two\tthree ", {"one", "two", "three"}},
        {"\"two words\" plain", {"two words", "plain"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& [parameters, arguments] : cases) EXPECT_EQ(splitShellParameters(parameters), arguments) << parameters;
}

namespace {

// Processes whose parent is this process and whose name is `name`, zombies included.
int childrenNamed(const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        if (!std::getline(statFile, stat)) continue;
        // The name sits between the first '(' and the last ')', since it may itself hold
        // parentheses; after it come the state and the parent's pid, and entries without a
        // readable stat are skipped.
        std::size_t open = stat.find('(');
        std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && stat.substr(open + 1, close - open - 1) == name) ++count;
    }
    return count;
}

// Polls every 20 ms for up to 10 seconds, returning false if the condition never holds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ShellOpen : public ::testing::Test {
protected:
    // mkdtemp fills in the X's to make a folder of its own, and TearDown removes it with
    // everything in it.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nalo-shell-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

} // namespace

// childrenNamed counts zombies too, so reaching 0 means shellOpen's child was collected, not just
// ended.
TEST_F(ShellOpen, StartedProgramIsCollectedWhenItEnds) {
    EXPECT_TRUE(shellOpen("/bin/true", ""));
    EXPECT_TRUE(eventually([] { return childrenNamed("true") == 0; }));
}

// A missing path, a bare name found nowhere and an empty program all make shellOpen return false.
TEST_F(ShellOpen, MissingProgramIsNotStarted) {
    EXPECT_FALSE(shellOpen("/nonexistent/program", "x"));
    EXPECT_FALSE(shellOpen("nalo-no-such-program-anywhere", ""));
    EXPECT_FALSE(shellOpen("", ""));
}

// The script writes each argument after the first on its own line into a .tmp file, then renames
// it, so the file appears only once complete; the quoted "two words" must arrive as one argument.
TEST_F(ShellOpen, ProgramGetsItsParameters) {
    const std::filesystem::path script = folder / "write-arguments";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=$1; shift\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::filesystem::path output = folder / "arguments";

    ASSERT_TRUE(shellOpen(script.string(), output.string() + " \"two words\"  plain"));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(output); }));
    std::ifstream written(output);
    std::stringstream content;
    content << written.rdbuf();
    EXPECT_EQ(content.str(), "two words\nplain\n");
}
