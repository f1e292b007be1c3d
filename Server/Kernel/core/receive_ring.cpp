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
    withoutLineFeed_ = 0;
    if (!bytes_) return;
    auto& spares = spareBuffers();
    if (spares.size() < kSpareBuffers) spares.push_back(std::move(bytes_));
    bytes_.reset();
}

void ReceiveRing::push(std::uint8_t byte) {
    holdBuffer();
    (*bytes_)[writePos_] = byte;
    writePos_ = next(writePos_);
    if (writePos_ == readPos_) {     // full: the oldest byte is lost
        readPos_ = next(readPos_);
        if (withoutLineFeed_ > 0) --withoutLineFeed_;
    }
}

std::size_t ReceiveRing::push(std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (full()) return pushDroppingOldest(bytes);
    holdBuffer();
    const std::size_t room = kCapacity - 1 - size();
    const std::size_t taken = std::min(bytes.size(), room);
    const std::size_t beforeWrap = std::min(taken, kCapacity - writePos_);
    std::memcpy(bytes_->data() + writePos_, bytes.data(), beforeWrap);
    std::memcpy(bytes_->data(), bytes.data() + beforeWrap, taken - beforeWrap);
    writePos_ = (writePos_ + taken) % kCapacity;
    return taken;
}

// A full ring holds no complete line (the session takes lines first): the bytes up to the
// next line feed each drop the oldest byte, taken at once.
std::size_t ReceiveRing::pushDroppingOldest(std::string_view bytes) {
    const std::size_t feed = bytes.find('\n');
    const std::size_t taken = std::min({bytes.size(), feed == std::string_view::npos ? bytes.size() : feed + 1,
                                        kCapacity - 1});
    const std::size_t beforeWrap = std::min(taken, kCapacity - writePos_);
    std::memcpy(bytes_->data() + writePos_, bytes.data(), beforeWrap);
    std::memcpy(bytes_->data(), bytes.data() + beforeWrap, taken - beforeWrap);
    writePos_ = (writePos_ + taken) % kCapacity;
    readPos_ = next(writePos_);
    withoutLineFeed_ -= std::min(withoutLineFeed_, taken);
    return taken;
}

void ReceiveRing::removeLast() {
    if (empty()) return;
    writePos_ = (writePos_ + kCapacity - 1) % kCapacity;
    withoutLineFeed_ = std::min(withoutLineFeed_, size());
}

std::optional<std::size_t> ReceiveRing::findLineFeed() const {
    const std::uint8_t* bytes = bytes_->data();
    const std::size_t from = (readPos_ + withoutLineFeed_) % kCapacity;
    // The bytes to look at lie in [from, writePos_), or wrap round to the start.
    const bool wraps = writePos_ < from;
    const std::uint8_t* firstEnd = bytes + (wraps ? kCapacity : writePos_);
    const std::uint8_t* feed = std::find(bytes + from, firstEnd, '\n');
    if (feed != firstEnd) return static_cast<std::size_t>(feed - bytes);
    if (!wraps) return std::nullopt;
    feed = std::find(bytes, bytes + writePos_, '\n');
    if (feed != bytes + writePos_) return static_cast<std::size_t>(feed - bytes);
    return std::nullopt;
}

ReceiveRing::Take ReceiveRing::takeLine(std::string& line) {
    line.clear();
    if (empty())
        return Take::Incomplete;
    const std::optional<std::size_t> feed = findLineFeed();
    if (!feed) {
        withoutLineFeed_ = size();
        return Take::Incomplete;
    }
    const std::uint8_t* bytes = bytes_->data();
    if (*feed >= readPos_) {
        appendPrintable(line, bytes + readPos_, bytes + *feed);
    } else {
        appendPrintable(line, bytes + readPos_, bytes + kCapacity);
        appendPrintable(line, bytes, bytes + *feed);
    }
    readPos_ = next(*feed);
    withoutLineFeed_ = 0;
    return line.empty() ? Take::EmptyLine : Take::Line;
}

} // namespace nalo::kernel
