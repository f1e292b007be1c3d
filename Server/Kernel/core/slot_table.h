#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace nalo::kernel {

// A growable table of owned objects whose slot index is their number for life.
// A null slot is free. The allocation grows by the larger of the requested size and
// the old allocation plus max(4, min(1024, size / 8)).
template <class T>
class SlotTable {
public:
    std::size_t size() const { return slots_.size(); }
    T* at(std::size_t index) const { return index < slots_.size() ? slots_[index].get() : nullptr; }

    void addNullSlots(std::size_t count) { resize(slots_.size() + count); }

    // Index of the first free slot, growing by `growth` slots when there is none.
    std::size_t firstFreeSlot(std::size_t growth) {
        const auto free = std::find(slots_.begin() + static_cast<std::ptrdiff_t>(noneFreeBelow_), slots_.end(), nullptr);
        if (free != slots_.end()) return noneFreeBelow_ = static_cast<std::size_t>(free - slots_.begin());
        const std::size_t first = slots_.size();
        addNullSlots(growth);
        return noneFreeBelow_ = first;
    }

    T& place(std::size_t index, std::unique_ptr<T> object) {
        slots_[index] = std::move(object);
        if (index == noneFreeBelow_) ++noneFreeBelow_;
        return *slots_[index];
    }
    std::unique_ptr<T> release(std::size_t index) {
        noneFreeBelow_ = std::min(noneFreeBelow_, index);
        return std::move(slots_[index]);
    }

    // Empties the table and gives its allocation back.
    std::vector<std::unique_ptr<T>> takeAll() {
        std::vector<std::unique_ptr<T>> all;
        all.swap(slots_);
        noneFreeBelow_ = 0;
        return all;
    }

private:
    // Every slot below is taken, so the search for a free one starts there: a full table
    // of thousands of sessions is not walked at every connection.
    std::size_t noneFreeBelow_ = 0;

    void resize(std::size_t requested) {
        if (requested > slots_.capacity()) {
            const std::size_t step = std::max<std::size_t>(4, std::min<std::size_t>(1024, slots_.size() / 8));
            slots_.reserve(std::max(requested, slots_.capacity() + step));
        }
        slots_.resize(requested);
    }

    std::vector<std::unique_ptr<T>> slots_;
};

} // namespace nalo::kernel
