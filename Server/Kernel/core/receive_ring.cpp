#include "Kernel/core/receive_ring.h"

namespace nalo::kernel {

void ReceiveRing::push(std::uint8_t byte) {
    if (!bytes_) bytes_ = std::make_unique<std::array<std::uint8_t, kCapacity>>();
    (*bytes_)[writePos_] = byte;
    writePos_ = next(writePos_);
    if (writePos_ == readPos_)
        readPos_ = next(readPos_);   // full: the oldest byte is lost
}

void ReceiveRing::removeLast() {
    if (!empty())
        writePos_ = (writePos_ + kCapacity - 1) % kCapacity;
}

ReceiveRing::Take ReceiveRing::takeLine(std::string& line) {
    line.clear();
    if (empty())
        return Take::Incomplete;
    const auto& bytes = *bytes_;
    std::size_t end = readPos_;
    while (end != writePos_ && bytes[end] != '\n')
        end = next(end);
    if (end == writePos_)
        return Take::Incomplete;

    for (std::size_t pos = readPos_; pos != end; pos = next(pos)) {
        if (bytes[pos] >= 32)
            line.push_back(static_cast<char>(bytes[pos]));
    }
    readPos_ = next(end);
    return line.empty() ? Take::EmptyLine : Take::Line;
}

} // namespace nalo::kernel
