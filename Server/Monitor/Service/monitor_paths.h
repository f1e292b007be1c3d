#pragma once
#include "Kernel/core/folders.h"
#include "Service/service_options.h"

#include <optional>
#include <string>

// Where the monitor host finds its work space (as the chat server finds its own) and its
// control socket.
namespace nalo::monitor {

// The work space's folders for these options; nullopt with `error` when the folder
// configuration names none.
std::optional<kernel::Folders> monitorFolders(const service::ServiceOptions& options, std::string& error);

// run/NALOMonitorServ.sock in the work space's base folder.
std::string controlSocketPath(const kernel::Folders& folders);

} // namespace nalo::monitor
