/*
 * Counts nanosecond latencies in 2048 fixed buckets, exact below 32 and 32 equal slices per power
 * of two above; add and merge only bump counters, and percentile scans them upward.
 */
#include "latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace nalo::bench {

// Keeps the top six bits: 100 has bit width 7, so shift 1, 100>>1 = 50, mantissa 18, bucket
// (2<<5)+18 = 82.
int LatencyHistogram::bucketOf(std::uint64_t value) {
    constexpr std::uint64_t kSubCount = 1u << kSubBits;
    if (value < kSubCount) return static_cast<int>(value);  // exact below 32 ns
    const int exponent = std::bit_width(value) - 1;           // >= kSubBits
    const int shift = exponent - kSubBits;
    const auto mantissa = static_cast<int>((value >> shift) - kSubCount);  // 0 .. 31
    return ((shift + 1) << kSubBits) + mantissa;
}

// Inverse of bucketOf: bucket 82 gives shift 1, mantissa 50 and edge (51<<1)-1 = 101, so it holds
// 100 and 101.
std::int64_t LatencyHistogram::upperEdge(int bucket) {
    constexpr int kSubCount = 1 << kSubBits;
    if (bucket < kSubCount) return bucket;
    const int shift = (bucket >> kSubBits) - 1;
    const std::int64_t mantissa = (bucket & (kSubCount - 1)) + kSubCount;
    return ((mantissa + 1) << shift) - 1;
}

void LatencyHistogram::add(std::int64_t nanoseconds) {
    const std::uint64_t value = static_cast<std::uint64_t>(std::max<std::int64_t>(0, nanoseconds));
    ++buckets_[static_cast<std::size_t>(std::min(bucketOf(value), kBuckets - 1))];
    ++count_;
    max_ = std::max(max_, nanoseconds);
}

std::int64_t LatencyHistogram::percentile(double fraction) const {
    if (count_ == 0) return 0;
    // E.g. 200 samples at 0.99 want 198; a wanted count of 0 is raised to 1 so the first filled
    // bucket answers, and past count max_ is returned.
    const auto wanted = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(count_)));
    std::uint64_t seen = 0;
    for (int bucket = 0; bucket < kBuckets; ++bucket) {
        seen += buckets_[static_cast<std::size_t>(bucket)];
        if (seen >= std::max<std::uint64_t>(wanted, 1)) return std::min(upperEdge(bucket), max_);
    }
    return max_;
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
    for (int bucket = 0; bucket < kBuckets; ++bucket) buckets_[bucket] += other.buckets_[bucket];
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

} // namespace nalo::bench
