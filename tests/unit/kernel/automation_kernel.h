#pragma once
#include "Kernel/core/vesk.h"
#include "Kernel/core/work_space.h"
#include "started_kernel.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nalo::kernel::testing {

// One argument word of an automation call: null, a text, an integer carried in the word
// itself, or the caller's output buffer.
struct Word {
    enum class Kind { null, text, number, output };
    Kind kind = Kind::null;
    std::string text;
    int number = 0;
};
inline Word text(std::string value) { return {Word::Kind::text, std::move(value), 0}; }
inline Word number(int value) { return {Word::Kind::number, {}, value}; }
inline const Word out{Word::Kind::output, {}, 0};
inline const Word null{};

// What a call gave: its result and the text of its output buffer.
struct Answer {
    int result = 0;
    std::string output;
    bool outputUntouched = true;  // the buffer holds what it held before the call
};

// A started kernel reached through the exported automation functions, with relay
// sessions as logged-in users.
class AutomationKernel : public StartedKernel {
public:
    // Calls VeskComFunction with the words; an output word is a fresh buffer of 64 KiB.
    static Answer call(int code, const std::vector<Word>& words) {
        constexpr std::size_t kBufferBytes = 64 * 1024;
        std::vector<char> buffer(kBufferBytes, 'x');
        buffer.back() = '\0';
        std::array<std::string, 5> texts;
        std::array<char*, 5> raw{};
        for (std::size_t i = 0; i < words.size() && i < raw.size(); ++i) {
            switch (words[i].kind) {
            case Word::Kind::null: break;
            case Word::Kind::text:
                texts[i] = words[i].text;
                raw[i] = texts[i].data();
                break;
            case Word::Kind::number: raw[i] = reinterpret_cast<char*>(static_cast<std::intptr_t>(words[i].number)); break;
            case Word::Kind::output: raw[i] = buffer.data(); break;
            }
        }
        Answer answer;
        answer.result = VeskComFunction(code, raw[0], raw[1], raw[2], raw[3], raw[4]);
        answer.output = buffer.data();
        answer.outputUntouched = answer.output == std::string(kBufferBytes - 1, 'x');
        return answer;
    }

protected:

    // A relay session logged in as the user (password = id); its key. The login's own
    // output is taken.
    static std::string logIn(const std::string& id) {
        const std::string key = poll("0", "");
        poll(key, "");
        poll(key, "user " + id);
        EXPECT_NE(poll(key, "pass " + id).find("+OK\r\n"), std::string::npos) << id;
        poll(key, "");
        return key;
    }
    static int positionOf(const std::string& key) { return std::stoi(key); }

    std::string profileFile(std::string_view relative) const {
        profiles().drainWrites();
        std::ifstream file(workSpace / "Profile" / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    bool profileFileExists(std::string_view relative) const {
        return std::filesystem::exists(workSpace / "Profile" / relative);
    }
};

} // namespace nalo::kernel::testing
