#pragma once
#include "Service/service_options.h"

// The command-line client of the running server's automation API: --call and --control.
// A short-lived process of its own, so its network calls block.
namespace nalo::service {

// Each prints the result on standard output (with a line feed) and returns 0, or prints
// the error on standard error and returns 1.
int callMethod(const ServiceOptions& options);
int sendControl(const ServiceOptions& options);

} // namespace nalo::service
