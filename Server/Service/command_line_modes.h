#pragma once
#include "Service/service_options.h"

#include <optional>

namespace nalo::service {

// Runs a mode that ends at once (help, the systemd unit, the automation client) and gives
// its exit code; nullopt for the server.
std::optional<int> runCommandLineMode(const ServiceOptions& options);

} // namespace nalo::service
