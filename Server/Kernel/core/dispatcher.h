#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

struct ParsedLine {
    int number;                   // kNoCommand when no name matched
    std::string_view arguments;   // trimmed of blanks at both ends
};

// Finds the command a line names: the first table entry whose name begins the line
// (ignoring case and leading blanks) followed by the end of the line or a space.
ParsedLine parseLine(std::string_view line);

// Parses the line, checks the session's phase and runs the handler; anything not
// handled is answered with the unknown-command error quoting the line.
// A command whose row says it waits for files gives false when a file it needs is held
// by another process before it changed anything: the caller runs it again later. On the
// last try (or for any other command) a file that stays held fails the command with
// the generic failure, unless it has already answered.
bool dispatchLine(TalkSession& session, std::string_view line, bool lastTry = false);

// True while a command runs that may still be run again (it has answered nothing yet):
// the first line sent ends that (store::sideEffectDone). Read on every send, so a plain
// flag of the loop thread.
extern bool commandMayRunAgain;

} // namespace nalo::kernel
