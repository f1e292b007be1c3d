// The agent script engine on any script text: loaded and stepped for a bounded number
// of statements, it ends, quits or stops with one of its error codes, and never faults.
// Sleep does not wait, and scripts that would start programs or load libraries are
// skipped: the fuzzer must not reach outside its process.
#include "Kernel/agent/script_engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace nalo::kernel::agent;

void check(bool condition) {
    if (!condition) std::abort();
}

// An agent runs one statement per 10 ms: this many statements are half a minute of a
// chat, far more than a conversation's script runs between two replies.
constexpr int kStepBudget = 3000;

bool mentions(std::string_view text, std::string_view word) {
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

class FuzzedScript : public ScriptEngine {
protected:
    std::string GetChat() override {
        static constexpr std::array<std::string_view, 4> kReplies = {"1", "hours", "bye", ""};
        return std::string(kReplies[replies_++ % kReplies.size()]);
    }
    int Transfer(std::string_view, std::string_view) override { return 1; }
    int LeaveMessage(std::string_view, int tag, std::string_view) override { return tag; }
    void sleepMilliseconds(std::int64_t) override {}

private:
    std::size_t replies_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (mentions(script, "shell") || mentions(script, "loaddll")) return 0;

    FuzzedScript engine;
    engine.LoadText(script);
    int steps = 0;
    while (steps < kStepBudget && engine.Step()) ++steps;

    const int code = engine.stopCode();
    check(code == 0 || code == 1 || (code >= 100 && code <= 118));
    if (code >= 100) {
        check(engine.errorText() == scriptErrorText(code));
        check(engine.errorLine() >= 0 && engine.errorLine() < static_cast<int>(engine.lines().size()));
    }
    return 0;
}
