#pragma once
#include "Kernel/agent/web_fetch_options.h"

namespace nalo::kernel::automation {

// The port and time-out of the automation interface's web fetches (tests point them at a
// local server). Loop thread only.
void setWebFetchOptions(const WebFetchOptions& options);

} // namespace nalo::kernel::automation
