#pragma once
#include "Service/service_options.h"

#include <optional>

namespace nalo::service {

// Runs a mode of `host` that ends at once (help, the systemd unit, the control client, the
// automation client) and gives its exit code; nullopt for the service itself.
std::optional<int> runCommandLineMode(const ServiceOptions& options, const ServiceHost& host = chatServerHost());

} // namespace nalo::service
