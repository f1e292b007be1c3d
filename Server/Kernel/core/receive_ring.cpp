#include "Kernel/core/receive_ring.h"

#include <algorithm>
#include <cstring>

namespace nalo::kernel {
namespace {

// Appends the bytes of [from, to) but the control bytes (below 32).
void appendPrintable(std::string& line, const std::uint8_t* from, const std::uint8_t* to) {
    while (from < to) {
        const std::uint8_t* stop = std::find_if(from, to, [](std::uint8_t byte) { return byte < 32; });
        line.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(stop - from));
        from = stop < to ? stop + 1 : stop;
    }
}

// Buffers given back lately, so that a session taking one line after the other does not
// allocate a buffer per line. Few are kept: idle sessions hold none.
constexpr std::size_t kSpareBuffers = 32;

} // namespace

std::vector<std::unique_ptr<ReceiveRing::Buffer>>& ReceiveRing::spareBuffers() {
    thread_local std::vector<std::unique_ptr<Buffer>> spares;
    return spares;
}

void ReceiveRing::holdBuffer() {
    if (bytes_) return;
    auto& spares = spareBuffers();
    if (spares.empty()) {
        bytes_ = std::make_unique<Buffer>();
        return;
    }
    bytes_ = std::move(spares.back());
    spares.pop_back();
}

void ReceiveRing::clear() {
    readPos_ = writePos_ = 0;
    if (!bytes_) return;
    auto& spares = spareBuffers();
    if (spares.size() < kSpareBuffers) spares.push_back(std::move(bytes_));
    bytes_.reset();
}

void ReceiveRing::push(std::uint8_t byte) {
    holdBuffer();
    (*bytes_)[writePos_] = byte;
    writePos_ = next(writePos_);
    if (writePos_ == readPos_)
        readPos_ = next(readPos_);   // full: the oldest byte is lost
}

std::size_t ReceiveRing::push(std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (full()) {
        push(static_cast<std::uint8_t>(bytes.front()));
        return 1;
    }
    holdBuffer();
    const std::size_t room = kCapacity - 1 - size();
    const std::size_t taken = std::min(bytes.size(), room);
    const std::size_t beforeWrap = std::min(taken, kCapacity - writePos_);
    std::memcpy(bytes_->data() + writePos_, bytes.data(), beforeWrap);
    std::memcpy(bytes_->data(), bytes.data() + beforeWrap, taken - beforeWrap);
    writePos_ = (writePos_ + taken) % kCapacity;
    return taken;
}

void ReceiveRing::removeLast() {
    if (!empty())
        writePos_ = (writePos_ + kCapacity - 1) % kCapacity;
}

ReceiveRing::Take ReceiveRing::takeLine(std::string& line) {
    line.clear();
    if (empty())
        return Take::Incomplete;
    const std::uint8_t* bytes = bytes_->data();
    // The bytes held lie in [readPos_, writePos_), or wrap round to the start.
    const bool wraps = writePos_ < readPos_;
    const std::uint8_t* firstEnd = bytes + (wraps ? kCapacity : writePos_);
    const std::uint8_t* feed = std::find(bytes + readPos_, firstEnd, '\n');
    if (feed == firstEnd) {
        if (!wraps) return Take::Incomplete;
        feed = std::find(bytes, bytes + writePos_, '\n');
        if (feed == bytes + writePos_) return Take::Incomplete;
        appendPrintable(line, bytes + readPos_, firstEnd);
        appendPrintable(line, bytes, feed);
    } else {
        appendPrintable(line, bytes + readPos_, feed);
    }
    readPos_ = next(static_cast<std::size_t>(feed - bytes));
    return line.empty() ? Take::EmptyLine : Take::Line;
}

} // namespace nalo::kernel
