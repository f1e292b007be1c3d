#pragma once
#include "Platform/shift_jis.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nalo::kernel {

// Session numbers by an id (ignoring case): the user id a session holds, or an id on
// its contact list, so that finding them does not walk the session table. A session is
// noted whenever it takes the id; a noted number whose session no longer holds the id
// is dropped when met, and the owner starts the index afresh (`clear`) when such
// entries may have piled up.
class SessionIndex {
public:
    enum class Check { matches, holdsAnotherOfTheKey, holdsNone };

    void note(std::string_view id, std::uint32_t number) {
        const std::uint64_t key = platform::sjis::foldedHash(id);
        const auto [first, last] = entries_.equal_range(key);
        if (std::any_of(first, last, [&](const auto& entry) { return entry.second == number; })) return;
        entries_.emplace(key, number);
    }

    // The noted numbers of `id` for which `check(number, id, key)` says matches, in
    // ascending order; those whose session holds no id of the key are dropped.
    template <typename CheckNumber>
    std::vector<std::uint32_t> find(std::string_view id, CheckNumber check) {
        const std::uint64_t key = platform::sjis::foldedHash(id);
        std::vector<std::uint32_t> numbers;
        auto [entry, last] = entries_.equal_range(key);
        while (entry != last) {
            const Check verdict = check(entry->second, id, key);
            if (verdict == Check::holdsNone) {
                entry = entries_.erase(entry);
                continue;
            }
            if (verdict == Check::matches) numbers.push_back(entry->second);
            ++entry;
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::unordered_multimap<std::uint64_t, std::uint32_t> entries_;
};

} // namespace nalo::kernel
