/*
 * Keeps each thread's busy mode and mirrors it into the file primitives: only wait retries locks,
 * every other mode never waits. WhenBusyScope saves the mode it replaces and reapplies it when
 * destroyed.
 */
#include "Store/busy_policy.h"

namespace nalo::store {

thread_local WhenBusy detail::threadMode = WhenBusy::wait;

namespace {

using detail::threadMode;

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

} // namespace nalo::store
