#pragma once
#include "Kernel/agent/web_fetch.h"

#include <chrono>

namespace nalo::kernel {

// The fixed limits of a web fetch, open to tests: the port every fetch goes to, and
// the time-out of the whole fetch.
struct WebFetchOptions {
    long port = 80;
    std::chrono::milliseconds timeout{10'000};
};

std::string fetchWebPage(std::string_view url, const WebFetchOptions& options);

} // namespace nalo::kernel
