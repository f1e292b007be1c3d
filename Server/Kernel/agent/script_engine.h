#pragma once
#include "Kernel/agent/dll_table.h"
#include "Kernel/agent/script_errors.h"
#include "Kernel/agent/script_value.h"
#include "Kernel/agent/script_words.h"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The interpreter of agent scripts. It knows nothing of calls or sessions: everything that
// reaches outside the script goes through the virtual hooks, which a host overrides.
// One engine is used by one thread; engines share no state.
namespace nalo::kernel::agent {

class ScriptEngine {
public:
    static constexpr std::size_t kGosubDepth = 64;

    ScriptEngine();
    virtual ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Reads the script file (Shift_JIS bytes). False only when it cannot be opened.
    bool Load(const std::string& path);
    // The same from the file's bytes already in memory.
    void LoadText(std::string_view bytes);

    // Runs one statement; false once the script has ended, quit or failed.
    bool Step();

    // 0 while running or after running off the end, 1 after `Quit`, 100-118 after an error.
    int stopCode() const { return stopCode_; }
    // The line (counted from 0) of the statement that set the stop code.
    int errorLine() const { return errorLine_; }
    // The message of the stop code; empty for `Quit`.
    const std::string& errorText() const { return errorText_; }

    // The script's lines as loaded (leading blanks dropped) and the current line.
    const std::vector<std::string>& lines() const { return lines_; }
    int lineIndex() const { return line_; }
    // A variable by name (ASCII case ignored); nullptr when it was never assigned.
    const ScriptValue* variable(std::string_view name) const;

protected:
    // Hooks. The defaults are what a bare engine does.
    // `$`-words: the name includes the `$`. The default answers the $NOW. names.
    virtual std::string GetStringVariable(std::string_view name, bool& found);
    // `#`-words: the name includes the `#`. The default answers the #NOW. names.
    virtual std::int32_t GetNumberVariable(std::string_view name, bool& found);
    virtual void SetChat(std::string_view text);
    virtual std::string GetChat();
    virtual int Transfer(std::string_view target, std::string_view text);
    virtual int WaitForTransferResult();
    virtual int LeaveMessage(std::string_view receiver, int tag, std::string_view text);
    // Called once when the stop code is set (also for `Quit`, code 1); reads stopCode(),
    // errorLine() and errorText().
    virtual void OnRuntimeError();
    // The wait of `Sleep`; a host or a test may shorten it.
    virtual void sleepMilliseconds(std::int64_t milliseconds);

private:
    // Cursor and flow.
    std::string_view currentLine() const;
    bool running() const { return stopCode_ == 0; }
    bool withinScript() const { return line_ >= 0 && line_ < static_cast<int>(lines_.size()); }
    bool atEndOfLine() const { return position_ >= currentLine().size(); }
    std::string_view readWord();
    bool nextWordIsEmpty() const;
    bool restOfLineIsBlank() const;
    OperatorToken peekOperator() const;
    void consumeOperator();
    bool expectOperator(OperatorToken token);  // error 100 when the next token differs
    void jumpTo(int line, std::size_t position = 0);
    void moveToNextLine() { jumpTo(line_ + 1); }
    void stop(ScriptError code);

    // Expressions (script_expressions.cpp).
    ScriptValue evaluate(int level, bool logicalAllowed);
    ScriptValue valueOfVariable(std::string_view name) const;
    void assign(ScriptValue& target, const ScriptValue& value);
    void applyOperators(ScriptValue& value, int level, bool logicalAllowed);
    void applyLogicalOperators(ScriptValue& value, int level);

    // Functions and argument lists (script_functions.cpp).
    bool readArguments(std::string_view pattern, std::span<ScriptValue> arguments);
    ScriptValue runFunction(Keyword keyword);
    ScriptValue runTextFunction(Keyword keyword);
    ScriptValue runNumberFunction(Keyword keyword);
    ScriptValue runHostFunction(Keyword keyword);
    ScriptValue random(std::int32_t limit);

    // Statements (script_statements.cpp) and block scans (script_blocks.cpp).
    void runStatement(Keyword keyword);
    void runGoto(bool isGosub);
    void runReturn();
    void runIf();
    void skipFalseIf();
    void runWhile();
    void runDo();
    void runExit();
    void runSleep();
    void runSetChat();
    int findLabel(std::string_view label) const;
    bool skipForwardPast(Keyword opening, Keyword closing);
    bool jumpBackTo(Keyword opening, Keyword closing);

    // Native calls and Shell (script_native.cpp).
    ScriptValue runNativeFunction(Keyword keyword);
    ScriptValue declarePrototype();
    ScriptValue callNative(std::string_view word);

    std::vector<std::string> lines_;
    int line_ = 0;
    std::size_t position_ = 0;
    int statementLine_ = 0;  // the line on which the current statement began
    std::vector<ScriptValue> variables_;
    std::vector<int> gosubStack_;
    DllTable dlls_;
    std::minstd_rand random_;
    int stopCode_ = 0;
    int errorLine_ = 0;
    std::string errorText_;
};

} // namespace nalo::kernel::agent
