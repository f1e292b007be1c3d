#pragma once
// The scenarios of nalo-load. Each builds (or is given) its server, runs, prints one line
// of figures and returns the exit code.
#include "load_options.h"

namespace nalo::bench {

int runFanout(const LoadOptions& options);
int runPairs(const LoadOptions& options);
int runCalls(const LoadOptions& options);
int runIdle(const LoadOptions& options);
int runLogin(const LoadOptions& options);
int runAgents(const LoadOptions& options);
int runAutomation(const LoadOptions& options);

} // namespace nalo::bench
