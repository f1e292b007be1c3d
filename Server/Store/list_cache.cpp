/*
 * Keeps one process-wide cache of parsed store files, bounded by file count and text bytes,
 * evicting the least recently used entry first. FileCache::load serves a cached copy only while
 * its stamp matches and was settled when read. Otherwise it reads the file without the mutex and
 * reuses the previous ListData when the text is unchanged. ListData builds its line list and key
 * index lazily, each guarded by a BuiltOnce, and lineWithKey probes the table that buildIndex
 * fills.
 */
#include "Store/list_cache.h"

#include "Platform/files.h"
#include "Platform/shift_jis.h"

#include <cerrno>
#include <chrono>
#include <list>

namespace nalo::store {
namespace {

namespace files = platform::files;

// Bounds of the cache: the number of files and the bytes of their texts.
constexpr std::size_t kMaxFiles = 4096;
// 64 shifted left by 20 is 67,108,864 bytes.
constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

class FileCache {
public:
    CachedRead load(const std::string& path, bool staleWhenBusy) {
        const std::int64_t takenNs = files::wallClockNs();
        std::shared_ptr<const ListData> previous;
        // Only a cached copy needs the file's stamp first; a file not cached is read at once.
        if (holds(path)) {
            // The stamp is taken outside the mutex, so the entry may be dropped in the meantime;
            // the find below then acts as if the file was never cached.
            const files::FileStamp current = files::stamp(path);
            std::lock_guard lock(mutex_);
            if (const auto found = entries_.find(path); found != entries_.end()) {
                Entry& entry = found->second;
                // A cached file that has since vanished is dropped and reported missing without
                // being read.
                if (!current.exists) {
                    erase(found);
                    return CachedRead{nullptr, files::Status{files::Outcome::missing, ENOENT}};
                }
                // A served entry moves to the front of recency_, which keeps it away from
                // eviction.
                if (entry.stamp == current && entry.settled) {
                    recency_.splice(recency_.begin(), recency_, entry.recency);
                    return CachedRead{entry.data, {}};
                }
                // Kept both as the fallback for a busy file and to reuse its parsed lines when the
                // text comes back the same.
                previous = entry.data;
            }
        }
        // Read without the mutex: the read may wait for a lock held by another process.
        files::StampedText read = files::readStamped(path);
        if (!read.status.ok()) {
            // Only a busy lock falls back to the old copy, and only when the caller asks. Other
            // failures, or a file not cached before, give no data.
            const bool stale = staleWhenBusy && read.status.outcome == files::Outcome::busy;
            return CachedRead{stale ? previous : nullptr, read.status};
        }
        // An unsettled file read again unchanged keeps its parsed lines and index.
        auto data = previous && previous->text() == read.text
                        ? previous
                        : std::make_shared<const ListData>(std::move(read.text));
        std::lock_guard lock(mutex_);
        // Settledness is judged against the clock read at the start of load, before the stamp and
        // the read were taken.
        keep(path, Entry{read.stamp, files::isSettled(read.stamp, takenNs), data, {}});
        return CachedRead{data, {}};
    }

    bool holds(const std::string& path) {
        std::lock_guard lock(mutex_);
        return entries_.contains(path);
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(path); found != entries_.end()) erase(found);
    }

private:
    struct Entry {
        files::FileStamp stamp;
        bool settled = false;
        std::shared_ptr<const ListData> data;
        std::list<const std::string*>::iterator recency;  // in recency_, most recently used first
    };
    using Entries = std::unordered_map<std::string, Entry>;

    // The byte count drops with the entry. The recency node goes before the map node, whose key it
    // points to.
    void erase(Entries::iterator entry) {
        bytes_ -= entry->second.data->text().size();
        recency_.erase(entry->second.recency);
        entries_.erase(entry);
    }

    // A text larger than kMaxBytes is returned to the caller but never cached.
    void keep(const std::string& path, Entry entry) {
        if (const auto found = entries_.find(path); found != entries_.end()) erase(found);
        const std::size_t size = entry.data->text().size();
        if (size > kMaxBytes) return;
        const auto inserted = entries_.emplace(path, std::move(entry)).first;
        // recency_ holds a pointer to the map's own key; unordered_map nodes keep their address
        // across rehashing.
        recency_.push_front(&inserted->first);
        inserted->second.recency = recency_.begin();
        // Eviction takes from the back, so the new entry, at the front and within kMaxBytes, is
        // evicted last.
        bytes_ += size;
        while (entries_.size() > kMaxFiles || bytes_ > kMaxBytes) erase(entries_.find(*recency_.back()));
    }

    std::mutex mutex_;
    Entries entries_;
    std::list<const std::string*> recency_;  // keys of entries_ (their nodes do not move)
    std::size_t bytes_ = 0;
};

// A function-local static, constructed on first use; C++ makes that construction thread-safe.
FileCache& cache() {
    static FileCache instance;
    return instance;
}

} // namespace

// One mutex shared by every BuiltOnce in the process.
std::mutex& BuiltOnce::buildMutex() {
    static std::mutex mutex;
    return mutex;
}

// The views point into text_, which is const and lives as long as this ListData.
const std::vector<std::string_view>& ListData::lines() const {
    linesBuilt_.ensure([this] {
        const std::string_view text(text_);
        const std::vector<ListLine> lines = nonCommentLines(text);
        lines_.reserve(lines.size());
        for (const ListLine& line : lines) lines_.push_back(text.substr(line.begin, line.end - line.begin));
    });
    return lines_;
}

void ListData::buildIndex() const {
    // The table size is a power of two, at least 16 and at least twice the line count: 20 lines
    // give 16, 32, then 64. At least half the slots stay free, so every probe meets a free slot.
    std::size_t size = 16;
    while (size < 2 * lines_.size()) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view key = lineKey(lines_[i]);
        for (std::size_t slot = platform::sjis::foldedHash(key) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0) {
                // Positions are stored plus 1 because 0 marks a free slot.
                slots_[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            // A key already entered stops the probe, so a later line with the same key is never
            // reachable.
            if (platform::sjis::equalsIgnoreCase(lineKey(lines_[slots_[slot] - 1]), key)) break;  // first wins
        }
    }
}

std::string_view ListData::lineWithKey(std::string_view id) const {
    const auto& all = lines();
    // buildIndex reads lines_, so lines() must run first.
    indexBuilt_.ensure([this] { buildIndex(); });
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = platform::sjis::foldedHash(id) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const std::string_view line = all[slots_[slot] - 1];
        if (platform::sjis::equalsIgnoreCase(lineKey(line), id)) return line;
    }
    return {};
}

// The cache is shared by every ProfileStore in the process.
CachedRead cachedFile(const std::string& path, bool staleWhenBusy) { return cache().load(path, staleWhenBusy); }

void forgetCachedFile(const std::string& path) { cache().forget(path); }

} // namespace nalo::store
