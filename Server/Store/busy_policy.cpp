#include "Store/busy_policy.h"

namespace nalo::store {
namespace {

// Initial-exec: read on every send, so without a call into the dynamic loader.
[[gnu::tls_model("initial-exec")]] thread_local WhenBusy threadMode = WhenBusy::wait;

void apply(WhenBusy mode) {
    threadMode = mode;
    platform::files::setLockWaiting(mode == WhenBusy::wait ? platform::files::LockWaiting::retry
                                                           : platform::files::LockWaiting::never);
}

} // namespace

WhenBusy whenBusy() { return threadMode; }

void setWhenBusy(WhenBusy mode) { apply(mode); }

WhenBusyScope::WhenBusyScope(WhenBusy mode) : previous_(threadMode) { apply(mode); }

WhenBusyScope::~WhenBusyScope() { apply(previous_); }

void sideEffectDone() {
    if (threadMode == WhenBusy::park || threadMode == WhenBusy::fail) threadMode = WhenBusy::defer;
}

} // namespace nalo::store
