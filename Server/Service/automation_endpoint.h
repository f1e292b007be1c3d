#pragma once
#include <functional>

// The host's automation endpoint: the HTTP+JSON API on the kernel's loop.
namespace nalo::service {

// Starts the endpoint with the settings of [Automation] (after the kernel has started,
// on the loop thread) and records its port. False, with the reason on standard error,
// when it cannot listen. `stopService` ends the service as a termination signal does.
bool startAutomationEndpoint(std::function<void()> stopService);
// Closes the listener and every connection.
void stopAutomationEndpoint();

} // namespace nalo::service
