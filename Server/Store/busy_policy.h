#pragma once
#include "Platform/files.h"

#include <stdexcept>
#include <string>

// What the store does when a file it needs is locked by another process. Threads that
// may wait (the store's worker, the web programs, tools) wait with the retry rule of
// the file primitives. The kernel's loop thread never waits: it chooses per piece of
// work what a held lock means.
namespace nalo::store {

enum class WhenBusy {
    wait,   // retry in growing steps for up to 3 s (threads that may block)
    park,   // throw FileBusy: the command has changed nothing yet and is run again later
    fail,   // throw Unavailable: the command waited long enough and fails
    defer,  // reads answer the copy last read, or nothing; writes go to the store's worker
};

// Thrown in `park` mode: the file at `path` is locked elsewhere, or has writes of ours
// still queued for it.
class FileBusy : public std::runtime_error {
public:
    explicit FileBusy(std::string path) : std::runtime_error("file busy: " + path), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Thrown in `fail` mode, and for a write that failed in `park` mode: the command's
// data could not be read or written.
class Unavailable : public std::runtime_error {
public:
    explicit Unavailable(const std::string& path) : std::runtime_error("file unavailable: " + path) {}
};

WhenBusy whenBusy();

// Sets the calling thread's mode for its lifetime, then restores the previous one.
class WhenBusyScope {
public:
    explicit WhenBusyScope(WhenBusy mode);
    ~WhenBusyScope();
    WhenBusyScope(const WhenBusyScope&) = delete;
    WhenBusyScope& operator=(const WhenBusyScope&) = delete;

private:
    WhenBusy previous_;
};

// Sets the calling thread's mode until changed (the kernel's loop thread takes `defer`
// at start).
void setWhenBusy(WhenBusy mode);

namespace detail {
// The calling thread's mode. Initial-exec: read on every send, so without a call into
// the dynamic loader.
extern thread_local WhenBusy threadMode [[gnu::tls_model("initial-exec")]];
} // namespace detail

// Something the command did cannot be undone (a reply sent, a write done, a call made):
// from now on it is neither run again nor failed, so `park` and `fail` become `defer`
// for its remainder.
inline void sideEffectDone() {
    if (detail::threadMode == WhenBusy::park || detail::threadMode == WhenBusy::fail) detail::threadMode = WhenBusy::defer;
}

} // namespace nalo::store
