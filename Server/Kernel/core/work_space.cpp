#include "Kernel/core/work_space.h"

#include "Kernel/core/event_log.h"
#include "Platform/message_loop.h"

namespace nalo::kernel {
namespace {

std::shared_ptr<const Folders> currentFolders = std::make_shared<const Folders>();
std::unique_ptr<store::ProfileStore> currentStore;

// A file that cannot be used is logged, on the loop thread (the store's worker reports
// too); not the event log itself, which would loop.
void reportFileFailure(const std::string& path, const std::string& what) {
    if (path.ends_with("Event.log")) return;
    platform::MessageLoop::instance().post([path, what] { writeEvent(EventCode::FileUnavailable, path, what); });
}

} // namespace

void openWorkSpace(Folders folders) {
    currentStore.reset();
    currentFolders = std::make_shared<const Folders>(std::move(folders));
    currentStore = std::make_unique<store::ProfileStore>(
        store::StoreFolders{currentFolders->profile, currentFolders->log}, reportFileFailure);
}

void closeWorkSpace() { currentStore.reset(); }

const Folders& folders() { return *currentFolders; }

std::shared_ptr<const Folders> sharedFolders() { return currentFolders; }

store::ProfileStore& profiles() {
    if (!currentStore) openWorkSpace(*currentFolders);
    return *currentStore;
}

} // namespace nalo::kernel
