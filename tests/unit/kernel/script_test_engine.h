#pragma once
// A script engine for tests: it records what the script says and feeds what it reads, and
// a table-driven runner for small inline scripts.
#include "Kernel/agent/script_engine.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace nalo::kernel::agent::testing {

class RecordingEngine : public ScriptEngine {
public:
    std::vector<std::string> chat;     // every SetChat text
    std::deque<std::string> input;     // what GetChat hands out, "" when empty
    std::vector<std::int64_t> sleeps;  // every Sleep, in milliseconds
    std::vector<std::string> hostCalls;
    int transferResult = 0;
    int waitResult = 0;
    int leaveMessageResult = 0;
    int runtimeErrorCalls = 0;

    // Steps until the script ends; false when it is still running after `limit` steps.
    bool runToEnd(int limit = 100000) {
        for (int i = 0; i < limit; ++i)
            if (!Step()) return true;
        return false;
    }

protected:
    std::string GetStringVariable(std::string_view name, bool& found) override {
        if (platform::sjis::equalsIgnoreCase(name, "$BUDDY.NAME")) {
            found = true;
            return "Alice";
        }
        return ScriptEngine::GetStringVariable(name, found);
    }
    void SetChat(std::string_view text) override { chat.emplace_back(text); }
    std::string GetChat() override {
        if (input.empty()) return {};
        std::string line = input.front();
        input.pop_front();
        return line;
    }
    int Transfer(std::string_view target, std::string_view text) override {
        hostCalls.push_back("Transfer " + std::string(target) + "|" + std::string(text));
        return transferResult;
    }
    int WaitForTransferResult() override {
        hostCalls.emplace_back("WaitForTransferResult");
        return waitResult;
    }
    int LeaveMessage(std::string_view receiver, int tag, std::string_view text) override {
        hostCalls.push_back("LeaveMessage " + std::string(receiver) + "|" + std::to_string(tag) + "|" +
                            std::string(text));
        return leaveMessageResult;
    }
    void OnRuntimeError() override { ++runtimeErrorCalls; }
    void sleepMilliseconds(std::int64_t milliseconds) override { sleeps.push_back(milliseconds); }
};

// A script and what it must do. Scripts and texts are written in UTF-8 and run as Shift_JIS.
struct ScriptCase {
    std::string name;
    std::string script;
    std::vector<std::string> chat = {};  // the SetChat texts, in order
    int stopCode = 0;                    // 0 ran off its end, 1 quit, 100-118 the error
    int errorLine = 0;                   // the line of the error counted from 1
    std::vector<std::string> input = {};
};

inline std::string sjisOf(std::string_view utf8) { return platform::sjis::fromUtf8(utf8); }

inline void runCase(const ScriptCase& c) {
    RecordingEngine engine;
    engine.LoadText(sjisOf(c.script));
    for (const auto& line : c.input) engine.input.push_back(sjisOf(line));
    ASSERT_TRUE(engine.runToEnd()) << "the script did not end";
    std::vector<std::string> expectedChat;
    for (const auto& line : c.chat) expectedChat.push_back(sjisOf(line));
    EXPECT_EQ(engine.chat, expectedChat);
    EXPECT_EQ(engine.stopCode(), c.stopCode);
    if (c.stopCode >= 100) {
        EXPECT_EQ(engine.errorLine() + 1, c.errorLine);
        EXPECT_EQ(engine.errorText(), scriptErrorText(c.stopCode));
    }
    EXPECT_EQ(engine.runtimeErrorCalls, c.stopCode == 0 ? 0 : 1);
}

inline void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

} // namespace nalo::kernel::agent::testing
