#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nalo::platform {

// A few threads for jobs that wait on something slow (another machine), so that the loop
// thread never does. Jobs wait in a bounded queue; the threads start with the first job.
class WorkerPool {
public:
    using Job = std::function<void()>;

    WorkerPool(std::size_t threads, std::size_t queueLimit) : threadCount_(threads), queueLimit_(queueLimit) {}
    // Drops the jobs that have not started and waits for those that run.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false, with `job` left as it was, when the queue is full.
    bool submit(Job& job);

private:
    void work();

    const std::size_t threadCount_;
    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace nalo::platform
