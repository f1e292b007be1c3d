#pragma once
#include "Platform/files.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace nalo::store {

// Writes that the kernel's loop could not do at once because another process held the
// file: done in order on a thread of their own (started with the first), which may wait. A job is retried while
// the file stays locked, for up to a minute (a record is not given up lightly), and at
// most 3 s more once the worker is told to stop.
class WriteWorker {
public:
    using Job = std::function<platform::files::Status()>;
    using Report = std::function<void(const std::string& path, platform::files::Status status)>;

    explicit WriteWorker(Report report);
    ~WriteWorker();  // gives each queued job one more try (up to 3 s), then joins
    WriteWorker(const WriteWorker&) = delete;
    WriteWorker& operator=(const WriteWorker&) = delete;

    void enqueue(std::string path, Job job);
    // Whether writes to `path` are queued or running: later access must come after them.
    bool pending(const std::string& path) const;
    // Waits until every queued job has run (tests, shut-down).
    void drain();

private:
    struct Entry {
        std::string path;
        Job job;
    };
    void run();
    void runJob(Entry& entry);

    Report report_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    std::unordered_map<std::string, int> pending_;
    bool busyRunning_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace nalo::store
