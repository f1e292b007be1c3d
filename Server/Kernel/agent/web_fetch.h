#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

// The text of a web page: http only, always port 80, no cached answer, redirects never
// followed; empty on any failure (401, 3xx, other statuses, errors, more than 10 s).
// The body is returned up to its first zero byte.
std::string fetchWebPage(std::string_view url);

// Readies the HTTP library. Its set-up belongs on the main thread, before fetches run on
// other threads; fetchWebPage does it too when nobody did.
void prepareWebFetches();

} // namespace nalo::kernel
