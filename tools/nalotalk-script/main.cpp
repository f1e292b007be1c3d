// nalotalk-script: runs an agent script on the console with the bare script engine, so
// that an operator can try a script without a call. What the script says goes to
// standard output, what it reads comes from standard input.
#include "Kernel/agent/script_engine.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using nalo::kernel::agent::ScriptEngine;

// These exit codes are the ones the help text promises; 0 is used directly for a normal end.
constexpr int kExitError = 1;
constexpr int kExitUnusable = 2;

const char* const kHelp =
    R"(Usage: nalotalk-script FILE
Runs the agent script FILE on the console, as an agent would run it in a call.

  SetChat(text)   prints the text and a line feed on standard output.
  GetChat         reads one line of standard input, without its line break;
                  at the end of the input it gives "".
  Sleep(n)        really waits n x 100 ms.
  LoadDLL, Prototype, native calls and Shell work as on the server.

There is no call, so the script sees what a script without a caller sees:
  $NOW.DATE, $NOW.TIME, $NOW.WEEK and the #NOW. numbers give the local time;
  every other $-variable ($BUDDY.ID, $BUDDY.NAME, $MY.ID, ...) gives "" and
  every other #-variable (#SESSION.YEAR, #CONNECT.SECOND, ...) gives 0.
  Transfer(target, text) gives 0, WaitForTransferResult gives 1 and
  LeaveMessage(receiver, tag, text) gives 0; none of them does anything.

Scripts, input and output are bytes as the server keeps them (Shift_JIS);
nothing is converted.

Exit status:
  0  the script ran off its end or ended with Quit
  1  a runtime error; "error CODE at line N: TEXT" went to standard error
     (N counted from 1)
  2  the script file could not be opened, or the command line was wrong
)";

// Overrides the engine's chat and error hooks so that a script talks to the console instead of a
// caller.
class ConsoleScript : public ScriptEngine {
protected:
    // Flushes after each line so the output appears before the script blocks in GetChat or Sleep.
    void SetChat(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // Gives "" at end of input or on a read failure. A trailing CR is removed so input with CR LF
    // breaks reads the same as input with LF.
    std::string GetChat() override {
        std::string line;
        if (!std::getline(std::cin, line)) return {};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    // Stop codes below ScriptError::Syntax stand for Quit and print nothing. errorLine() counts
    // from 0, hence the +1 that the help text promises.
    void OnRuntimeError() override {
        if (stopCode() < static_cast<int>(nalo::kernel::agent::ScriptError::Syntax)) return;  // Quit
        std::fprintf(stderr, "error %d at line %d: %s\n", stopCode(), errorLine() + 1, errorText().c_str());
    }
};

// Prints the message and a help hint on standard error, and returns exit status 2.
int usageError(const char* message) {
    std::fprintf(stderr, "nalotalk-script: %s\nTry 'nalotalk-script --help'.\n", message);
    return kExitUnusable;
}

} // namespace

int main(int argc, char** argv) {
    // Help is given only when it is the sole argument; "--help" with a second argument is a usage
    // error.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 2) return usageError("expected one script file");

    ConsoleScript script;
    // A false Load means the file could not be opened, so the run ends with status 2 before any
    // step.
    if (!script.Load(argv[1])) {
        std::fprintf(stderr, "nalotalk-script: cannot open the script file %s\n", argv[1]);
        return kExitUnusable;
    }
    // Step runs one step at a time until it returns false. The stop code then decides the exit
    // status.
    while (script.Step()) {
    }
    // Uses the same threshold as OnRuntimeError, so status 1 comes exactly with a printed error
    // line.
    return script.stopCode() >= static_cast<int>(nalo::kernel::agent::ScriptError::Syntax) ? kExitError : 0;
}
