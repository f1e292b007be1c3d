#pragma once
#include "Kernel/core/folders.h"
#include "Store/profile_store.h"

#include <memory>

// The work space the kernel runs on: its folders and the profile store made from them.
// Both are made anew at each start and stay as they are until the next one, so a thread
// that keeps the shared folders object sees one consistent set.
namespace nalo::kernel {

// Makes the folders and a store for them.
void openWorkSpace(Folders folders);
// Gives the store's queued writes their last try and drops the store (stop).
void closeWorkSpace();

const Folders& folders();
std::shared_ptr<const Folders> sharedFolders();
store::ProfileStore& profiles();

} // namespace nalo::kernel
