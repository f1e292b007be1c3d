#pragma once
#include "Platform/files.h"
#include "Store/list_text.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Process-wide cache of the files of the profile store, keyed by full path. Each use
// checks the file's stamp (device, inode, size, modification time), so a change made
// by another process is seen at the next use. A file changed so recently that a second
// change could still leave its stamp as it is is not trusted: it is read again at each
// use until its modification time lies safely in the past.
namespace nalo::store {

// Runs a build at most once whatever the number of threads asking; once built, asking
// costs one atomic load (std::call_once also wakes waiters with a system call). Builds
// are short and rare, so all share one mutex and each flag stays a byte.
class BuiltOnce {
public:
    template <typename Build>
    void ensure(Build build) const {
        if (done_.load(std::memory_order_acquire)) return;
        std::lock_guard lock(buildMutex());
        if (done_.load(std::memory_order_relaxed)) return;
        build();
        done_.store(true, std::memory_order_release);
    }

private:
    static std::mutex& buildMutex();
    mutable std::atomic<bool> done_{false};
};

// A file's text with its non-comment lines and a key index, both built on first need.
class ListData {
public:
    explicit ListData(std::string text) : text_(std::move(text)) {}
    ListData(const ListData&) = delete;
    ListData& operator=(const ListData&) = delete;

    const std::string& text() const { return text_; }
    // Non-comment lines in file order, without their line breaks.
    const std::vector<std::string_view>& lines() const;
    // The first non-comment line whose key equals `id` ignoring ASCII case; empty when none.
    std::string_view lineWithKey(std::string_view id) const;

private:
    void buildIndex() const;

    const std::string text_;
    BuiltOnce linesBuilt_;
    mutable std::vector<std::string_view> lines_;
    BuiltOnce indexBuilt_;
    // Open addressing by the folded hash of each line's key: a slot holds a position in
    // lines_ plus 1, or 0 when free. Of lines with equal keys only the first is entered.
    mutable std::vector<std::uint32_t> slots_;
};

// The current content of the file at `path` (a full path); no data when it is missing
// or cannot be read, as `status` tells. With `staleWhenBusy`, a file whose lock is held
// elsewhere answers with the copy last read, when there is one.
struct CachedRead {
    std::shared_ptr<const ListData> data;
    platform::files::Status status;
};
CachedRead cachedFile(const std::string& path, bool staleWhenBusy = false);

// Drops the cached content of `path` (after the kernel changed or deleted the file).
void forgetCachedFile(const std::string& path);

} // namespace nalo::store
