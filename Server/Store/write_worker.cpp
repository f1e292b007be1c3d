/*
 * Runs file writes that met a held lock on one background thread, in the order they were queued.
 * enqueue counts each path in pending_ and starts the thread on first use. run takes the jobs one
 * at a time, and runJob retries a busy job for up to a minute. drain waits until the queue is
 * empty and no job is running. The destructor lets the thread finish the queue, but a job still
 * busy then is reported rather than retried.
 */
#include "Store/write_worker.h"

#include "Store/busy_policy.h"

#include <chrono>

namespace nalo::store {
namespace {
constexpr auto kPatience = std::chrono::minutes(1);
} // namespace

WriteWorker::WriteWorker(Report report) : report_(std::move(report)) {}

WriteWorker::~WriteWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WriteWorker::enqueue(std::string path, Job job) {
    {
        std::lock_guard lock(mutex_);
        // The path is counted before its job is queued and uncounted only after the job has run,
        // so pending stays true while any write for it is outstanding.
        ++pending_[path];
        queue_.push_back(Entry{std::move(path), std::move(job)});
        // Started at the first job: a process with a second thread pays for it in every
        // system call (the C library's cancellation bookkeeping), and most never need one.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

bool WriteWorker::pending(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return pending_.contains(path);
}

void WriteWorker::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busyRunning_; });
}

void WriteWorker::run() {
    setWhenBusy(WhenBusy::wait);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        // busyRunning_ keeps drain waiting while a job that has left the queue runs with the mutex
        // released.
        busyRunning_ = true;
        lock.unlock();
        runJob(entry);
        lock.lock();
        busyRunning_ = false;
        if (--pending_[entry.path] == 0) pending_.erase(entry.path);
        if (queue_.empty()) idle_.notify_all();
    }
}

void WriteWorker::runJob(Entry& entry) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const platform::files::Status status = entry.job();  // waits up to 3 s for the lock
        if (status.outcome != platform::files::Outcome::busy) {
            if (!status.ok()) report_(entry.path, status);
            return;
        }
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            stopping = stopping_;
        }
        if (stopping || std::chrono::steady_clock::now() - start >= kPatience) {
            report_(entry.path, status);
            return;
        }
    }
}

} // namespace nalo::store
