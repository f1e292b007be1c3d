/*
 * Runs queued jobs on threads that the first accepted submit() starts, all sharing one
 * mutex-guarded queue and a condition variable that wakes idle workers.
 */
#include "Platform/worker_pool.h"

namespace nalo::platform {

WorkerPool::~WorkerPool() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Swapping takes the queued jobs out under the lock, so workers see an empty queue and
        // stopping_ together.
        dropped.swap(queue_);
    }
    dropped.clear();  // outside the lock, before the wait: what they hold goes now
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::submit(Job& job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queueLimit_) return false;
        if (threads_.empty())
            for (std::size_t started = 0; started < threadCount_; ++started) threads_.emplace_back([this] { work(); });
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping wins over a non-empty queue: a worker returns without taking further jobs.
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

} // namespace nalo::platform
