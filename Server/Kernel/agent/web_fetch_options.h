#pragma once
#include "Kernel/agent/web_fetch.h"

#include <atomic>
#include <chrono>

namespace nalo::kernel {

// The fixed limits of a web fetch, open to tests: the port every fetch goes to, and
// the time-out of the whole fetch.
struct WebFetchOptions {
    long port = 80;
    std::chrono::milliseconds timeout{10'000};
    // When it turns true, a fetch in progress ends soon with nothing (its owner is stopping).
    const std::atomic<bool>* abandon = nullptr;
};

std::string fetchWebPage(std::string_view url, const WebFetchOptions& options);

} // namespace nalo::kernel
