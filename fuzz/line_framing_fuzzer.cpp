// Received bytes becoming command lines: a session's input decoder (the code set is the
// first byte of the input) and its receive ring, fed in chunks of a size the second
// byte picks, as a connection delivers them. The lines the session takes must be the
// lines of a plain model of the same rules: the decoder fed byte by byte, a backspace
// taking the last byte back, a full ring losing its oldest byte, lines taken whenever
// the ring is full and at the end of each chunk, control bytes dropped, empty lines
// skipped.
#include "Kernel/core/input_decoder.h"
#include "Kernel/core/line_session.h"
#include "Kernel/core/receive_ring.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/work_space.h"
#include "fuzz_work_space.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace nalo::kernel;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::array<std::size_t, 8> kChunkSizes = {1, 2, 3, 5, 8, 64, 300, 1024};
constexpr std::size_t kRingBytes = ReceiveRing::kCapacity - 1;

// A session whose lines are only collected.
class CollectingSession : public LineSession {
public:
    CollectingSession() { makeRelay("fuzz"); }
    void receive(std::string_view bytes) { static_cast<nalo::platform::ConnectionOwner&>(*this).onReceived(bytes); }
    std::vector<std::string> lines;

protected:
    bool dispatch(const std::string& line, bool) override {
        lines.push_back(line);
        return true;
    }
    void closeAfterThisEvent() override {}
    void retryLater(std::chrono::milliseconds, std::uint64_t) override {}
};

class ModelFraming {
public:
    explicit ModelFraming(CodeSet codeSet) : decoder_(codeSet) {}

    void receive(std::string_view chunk) {
        std::string decoded;
        for (const char c : chunk) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte == '\b') {
                removeLast();
                continue;
            }
            decoded.clear();
            decoder_.feed(byte, decoded);
            for (const char d : decoded) push(d);
        }
        takeLines();
    }
    std::vector<std::string> lines;

private:
    void push(char byte) {
        if (ring_.size() == kRingBytes) takeLines();
        if (ring_.size() == kRingBytes) dropOldest();
        ring_.push_back(byte);
        if (byte == '\n') ++lineFeeds_;
    }
    void removeLast() {
        if (ring_.empty()) return;
        if (ring_.back() == '\n') --lineFeeds_;
        ring_.pop_back();
    }
    void dropOldest() {
        if (ring_.front() == '\n') --lineFeeds_;
        ring_.pop_front();
    }
    void takeLines() {
        while (lineFeeds_ > 0) {
            const auto feed = std::find(ring_.begin(), ring_.end(), '\n');
            std::string line;
            std::copy_if(ring_.begin(), feed, std::back_inserter(line),
                         [](char c) { return static_cast<std::uint8_t>(c) >= 32; });
            ring_.erase(ring_.begin(), feed + 1);
            --lineFeeds_;
            if (!line.empty()) lines.push_back(line);
        }
    }
    InputDecoder decoder_;
    std::deque<char> ring_;
    std::size_t lineFeeds_ = 0;  // in ring_
};

void useCodeSet(int codeSet) {
    static nalo::fuzz::FuzzWorkSpace workSpace;
    static int current = -1;
    if (current < 0) {
        Folders folders;
        folders.base = workSpace.root();
        folders.profile = workSpace.profile();
        folders.log = workSpace.log();
        openWorkSpace(folders);
    }
    if (codeSet != current) settings::writeInt(settings::kServerSection, "Codeset", codeSet);
    current = codeSet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int codeSetNumber = data[0] % 6;
    const std::size_t chunkSize = kChunkSizes[data[1] % kChunkSizes.size()];
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    useCodeSet(codeSetNumber);

    CollectingSession session;  // reads the code set at its reset
    check(session.decoder().codeSet() == static_cast<CodeSet>(codeSetNumber));
    ModelFraming model(static_cast<CodeSet>(codeSetNumber));
    while (!bytes.empty()) {
        const std::string_view chunk = bytes.substr(0, chunkSize);
        bytes.remove_prefix(chunk.size());
        session.receive(chunk);
        model.receive(chunk);
    }
    check(session.lines == model.lines);

    // Replies go out in the client's code set and end as they came: with CR LF.
    std::string encoded;
    for (const std::string& line : session.lines) {
        encoded.clear();
        encodeOutput(line + "\r\n", session.decoder(), encoded);
        check(encoded.size() >= 2 && encoded.ends_with("\r\n"));
    }
    return 0;
}
