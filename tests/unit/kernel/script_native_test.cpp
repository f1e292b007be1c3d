// Native calls, `Prototype`, `LoadDLL`, `FreeDLL` and `Shell` as agent scripts use them.
// The calls go to the kernel tests' native library, whose module name is its file name.
#include "script_test_engine.h"

using namespace nalo::kernel::agent;
using namespace nalo::kernel::agent::testing;

namespace {

// Runs native-call scripts against a test library whose path the build supplies as
// NALO_NATIVE_TEST_LIBRARY. nativeCase puts a LoadDLL of that library in front of each script,
// expands the M. and @LIB@ shorthands, and moves the expected error line down by one to match.
// Calls checks results, argument kinds and order, name case rules and failure codes.
// WithoutLibrary covers unloaded modules, LoadDLL and Shell, and PrototypeSyntax checks parsing
// alone. A direct test checks which native statements leave a variable unset.
const std::string kLibrary = NALO_NATIVE_TEST_LIBRARY;

// "@LIB@" in a script stands for the library's path, "M." for its module name.
std::string withLibrary(std::string script) {
    // Every case-sensitive "M." becomes this module prefix, so "M.f" turns into
    // "libnative_test_library.f". Scanning resumes after the inserted text, so the replacement is
    // never rescanned.
    const std::string module = "libnative_test_library.";
    for (std::size_t at = 0; (at = script.find("M.", at)) != std::string::npos; at += module.size())
        script.replace(at, 2, module);
    // Every @LIB@ becomes the full library path, the form the FreeDLL calls pass.
    for (std::size_t at; (at = script.find("@LIB@")) != std::string::npos;) script.replace(at, 5, kLibrary);
    return "LoadDLL(\"" + kLibrary + "\")\n" + script;
}

// Only positive error lines shift, because 0 means no error is expected and must stay 0.
ScriptCase nativeCase(ScriptCase c) {
    c.script = withLibrary(c.script);
    if (c.errorLine > 0) ++c.errorLine;  // the LoadDLL line comes first
    return c;
}

class NativeScripts : public ::testing::TestWithParam<ScriptCase> {};
TEST_P(NativeScripts, Run) { runCase(GetParam()); }

// Builds "LONG, LONG, …" with 20 entries, the most a prototype accepts; TwentyOneParameters adds
// one more and expects 100.
std::string twentyLongs() {
    std::string list = "LONG";
    for (int i = 1; i < 20; ++i) list += ", LONG";
    return list;
}

// -6 after adding 1 means the negative call returned -7 as a signed value. The greeting's length
// is 22, and a null string result reads as "". A VOID parameter takes a string but refuses a
// number with 102. Module names ignore case, while function names must match exactly, else 117. An
// unexported function fails only when called, with 100, and after FreeDLL returns 1 the call gives
// 118. A parameterless call nested in Str(...) leaves its "()" unread and fails with 100.
INSTANTIATE_TEST_SUITE_P(Calls, NativeScripts, ::testing::Values(
    nativeCase({.name = "LongResult",
                .script = "Prototype LONG M.nalo_test_answer()\nx = M.nalo_test_answer()\nSetChat(Str(x))", .chat = {"42"}}),
    nativeCase({.name = "NegativeLongResult",
                .script = "Prototype LONG M.nalo_test_negative()\nx = M.nalo_test_negative()\nSetChat(Str(x + 1))",
                .chat = {"-6"}}),
    nativeCase({.name = "StringResultIsAString",
                .script = "Prototype STRING M.nalo_test_greeting()\ng = M.nalo_test_greeting()\nSetChat(Str(Len(g)) + \" \" + g)",
                .chat = {"22 hello from native code"}}),
    nativeCase({.name = "NullStringResultIsEmpty",
                .script = "Prototype STRING M.nalo_test_nothing()\ng = M.nalo_test_nothing()\nSetChat(\"[\" + g + \"]\")",
                .chat = {"[]"}}),
    nativeCase({.name = "StringParameter",
                .script = "Prototype STRING M.nalo_test_shout(STRING)\nSetChat(M.nalo_test_shout(\"abc\" + \"d\") + \"!\")",
                .chat = {"ABCD!"}}),
    nativeCase({.name = "MixedParametersArriveInOrder",
                .script = "prototype long M.nalo_test_find(string, long, string, long)\n"
                          "SetChat(Str(M.nalo_test_find(\"abcabc\", 1, \"bc\", 100)))",
                .chat = {"101"}}),
    nativeCase({.name = "TwentyParameters",
                .script = "Prototype LONG M.nalo_test_weighted_sum(" + twentyLongs() +
                          ")\nx = M.nalo_test_weighted_sum(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2)\n"
                          "SetChat(Str(x))",
                .chat = {"230"}}),
    nativeCase({.name = "VoidParameterTakesAString",
                .script = "Prototype LONG M.nalo_test_answer(VOID)\nSetChat(Str(M.nalo_test_answer(\"ignored\")))",
                .chat = {"42"}}),
    nativeCase({.name = "VoidParameterRefusesANumber",
                .script = "Prototype LONG M.nalo_test_answer(VOID)\nx = M.nalo_test_answer(1)", .stopCode = 102, .errorLine = 2}),
    nativeCase({.name = "ArgumentOfTheWrongKind",
                .script = "Prototype STRING M.nalo_test_shout(STRING)\nx = M.nalo_test_shout(5)", .stopCode = 102, .errorLine = 2}),
    nativeCase({.name = "ModuleNameIgnoresCase",
                .script = "Prototype LONG LIBNATIVE_TEST_LIBRARY.nalo_test_answer()\nx = LibNative_Test_Library.nalo_test_answer()\n"
                          "SetChat(Str(x))",
                .chat = {"42"}}),
    nativeCase({.name = "FunctionNameKeepsItsCase",
                .script = "Prototype LONG M.nalo_test_answer()\nx = M.NALO_TEST_ANSWER()", .stopCode = 117, .errorLine = 2}),
    nativeCase({.name = "LoadedButNotDeclared", .script = "x = M.nalo_test_answer()", .stopCode = 117, .errorLine = 1}),
    nativeCase({.name = "DeclaredFunctionNotExported",
                .script = "Prototype LONG M.no_such_function()\nx = M.no_such_function()", .stopCode = 100, .errorLine = 2}),
    nativeCase({.name = "FreedLibraryIsNotLoaded",
                .script = "Prototype LONG M.nalo_test_answer()\nf = FreeDLL(\"@LIB@\")\nSetChat(Str(f))\nx = M.nalo_test_answer()",
                .chat = {"1"}, .stopCode = 118, .errorLine = 4}),
    nativeCase({.name = "WithoutParametersTheParenthesesStayUnread",
                .script = "Prototype LONG M.nalo_test_answer()\nSetChat(Str(M.nalo_test_answer()))", .stopCode = 100,
                .errorLine = 2})), caseName);

// Declaring a prototype does not load its module, so calling it gives 118, and calling an unknown
// module gives 100. LoadDLL of a missing file returns 0 and the script goes on. Shell returns 1
// when the program starts and 0 when it cannot.
INSTANTIATE_TEST_SUITE_P(WithoutLibrary, NativeScripts, ::testing::Values(
    ScriptCase{.name = "DeclaredButNotLoaded", .script = "Prototype LONG user32.MessageBeep(LONG)\nuser32.MessageBeep(0)",
               .stopCode = 118, .errorLine = 2},
    ScriptCase{.name = "UnknownModule", .script = "x = nomodule.f(1)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "LoadDLLOfAMissingFileGoesOn", .script = "x = LoadDLL(\"/no/such/library.so\")\nSetChat(Str(x))",
               .chat = {"0"}},
    ScriptCase{.name = "LoadDLLNeedsAString", .script = "x = LoadDLL(1)", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "ShellStartsAProgram", .script = "x = Shell(\"true\", \"\")\nSetChat(Str(x))", .chat = {"1"}},
    ScriptCase{.name = "ShellOfAMissingProgram", .script = "x = Shell(\"/no/such/program\", \"a b\")\nSetChat(Str(x))",
               .chat = {"0"}}), caseName);

INSTANTIATE_TEST_SUITE_P(PrototypeSyntax, NativeScripts, ::testing::Values(
    ScriptCase{.name = "EmptyParameterList", .script = "Prototype LONG m.f()\nprototype void m.g(string, long, void)"},
    ScriptCase{.name = "EmptyWordBeforeTheClosingParenthesis", .script = "Prototype LONG m.f(LONG, )"},
    ScriptCase{.name = "UnknownReturnType", .script = "Prototype INT m.f(LONG)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NoDot", .script = "Prototype LONG mf(LONG)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "DotAtTheStart", .script = "Prototype LONG .f(LONG)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NoParameterList", .script = "Prototype LONG m.f LONG", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NoCommaBetweenTypes", .script = "Prototype LONG m.f(LONG LONG)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "UnknownParameterType", .script = "Prototype LONG m.f(INT)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "UnclosedList", .script = "Prototype LONG m.f(LONG,", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NothingAfterPrototype", .script = "Prototype", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "TwentyOneParameters", .script = "Prototype LONG m.f(" + twentyLongs() + ", LONG)", .stopCode = 100,
               .errorLine = 1}), caseName);

// A VOID result, FreeDLL of a never-loaded file and Prototype used as an expression each leave
// their variable unset without any error. FreeDLL of the loaded library returns 1 on the second
// call as well as the first.
TEST(NativeValues, VoidResultFreeDLLWithoutEntryAndPrototypeAreUnset) {
    RecordingEngine engine;
    engine.LoadText("LoadDLL(\"" + kLibrary + "\")\nPrototype VOID libnative_test_library.nalo_test_touch()\n"
                    "v = libnative_test_library.nalo_test_touch()\nf = FreeDLL(\"nothing.so\")\np = Prototype LONG m.f()\n"
                    "g = FreeDLL(\"" + kLibrary + "\")\ng2 = FreeDLL(\"" + kLibrary + "\")");
    ASSERT_TRUE(engine.runToEnd());
    ASSERT_EQ(engine.stopCode(), 0);
    EXPECT_EQ(engine.variable("v")->kind, kUnset);
    EXPECT_EQ(engine.variable("f")->kind, kUnset);
    EXPECT_EQ(engine.variable("p")->kind, kUnset);
    EXPECT_EQ(engine.variable("g")->text, "1");
    EXPECT_EQ(engine.variable("g2")->text, "1");  // the entry stays, without its library
}

} // namespace
