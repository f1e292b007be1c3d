#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {

// A session's 2048-byte circular input buffer and the line taker that reads it.
// A write into a full ring drops the oldest byte, so a line longer than the ring keeps
// only its last bytes and the connection goes on. The buffer is held only while it
// holds something: an idle connection costs no ring.
class ReceiveRing {
public:
    static constexpr std::size_t kCapacity = 2048;   // holds kCapacity - 1 bytes

    void clear();
    // Gives the buffer back when nothing is left in it.
    void releaseIfEmpty() {
        if (empty()) clear();
    }
    bool empty() const { return readPos_ == writePos_; }
    bool full() const { return next(writePos_) == readPos_; }
    std::size_t size() const { return (writePos_ + kCapacity - readPos_) % kCapacity; }

    void push(std::uint8_t byte);
    // Pushes as many leading bytes as there is room for (one, dropping the oldest, when
    // the ring is full); returns how many it took.
    std::size_t push(std::string_view bytes);
    // Backspace: removes the last byte written, if any.
    void removeLast();

    enum class Take { Incomplete, Line, EmptyLine };
    // Takes the next line up to its line feed. Control bytes below 32 are dropped.
    // Incomplete: no line feed yet, nothing consumed. EmptyLine: a line with nothing in
    // it was consumed. Line: `line` holds the text.
    Take takeLine(std::string& line);

private:
    using Buffer = std::array<std::uint8_t, kCapacity>;
    static std::size_t next(std::size_t pos) { return (pos + 1) % kCapacity; }
    static std::vector<std::unique_ptr<Buffer>>& spareBuffers();
    void holdBuffer();
    std::unique_ptr<Buffer> bytes_;
    std::size_t readPos_ = 0;
    std::size_t writePos_ = 0;
};

} // namespace nalo::kernel
