#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Pushes as many leading bytes as there is room for (when the ring is full, the bytes
    // up to the next line feed, each dropping the oldest); returns how many it took.
    std::size_t push(std::string_view bytes);
    // Backspace: removes the last byte written, if any.
    void removeLast();

    enum class Take { Incomplete, Line, EmptyLine };
    // Takes the next line up to its line feed. Control bytes below 32 are dropped.
    // Incomplete: no line feed yet, nothing consumed. EmptyLine: a line with nothing in
    // it was consumed. Line: `line` holds the text. The bytes already looked at without a
    // line feed are not looked at again, so a stream without line feeds costs one look
    // per byte however often it is asked.
    Take takeLine(std::string& line);

private:
    using Buffer = std::array<std::uint8_t, kCapacity>;
    static std::size_t next(std::size_t pos) { return (pos + 1) % kCapacity; }
    static std::vector<std::unique_ptr<Buffer>>& spareBuffers();
    void holdBuffer();
    std::size_t pushDroppingOldest(std::string_view bytes);
    // The position of the next line feed, looked for after the bytes known to hold none.
    std::optional<std::size_t> findLineFeed() const;
    std::unique_ptr<Buffer> bytes_;
    std::size_t withoutLineFeed_ = 0;  // the held bytes from readPos_ on known to hold no line feed
    std::size_t readPos_ = 0;
    std::size_t writePos_ = 0;
};

} // namespace nalo::kernel
