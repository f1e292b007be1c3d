#pragma once
#include <chrono>
#include <thread>

namespace nalo::systest {

// Polls `condition` until it holds or `limit` has passed; true when it held. Used to wait
// for the visible effect of something asynchronous (a signal, a log line, a close).
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5),
               std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
}

} // namespace nalo::systest
