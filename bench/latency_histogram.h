#pragma once
// Latencies in nanoseconds, kept in buckets 1/32 of a power of two wide (about 3 %
// resolution), so that millions of samples cost a fixed amount of memory.
#include <array>
#include <cstdint>

namespace nalo::bench {

class LatencyHistogram {
public:
    void add(std::int64_t nanoseconds);
    void merge(const LatencyHistogram& other);
    std::uint64_t count() const { return count_; }
    // The value below which `fraction` of the samples lie (upper edge of its bucket).
    std::int64_t percentile(double fraction) const;
    std::int64_t max() const { return max_; }

private:
    static constexpr int kSubBits = 5;
    static constexpr int kBuckets = 64 << kSubBits;
    static int bucketOf(std::uint64_t value);
    static std::int64_t upperEdge(int bucket);

    std::array<std::uint64_t, kBuckets> buckets_{};
    std::uint64_t count_ = 0;
    std::int64_t max_ = 0;
};

} // namespace nalo::bench
