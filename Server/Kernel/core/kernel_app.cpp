#include "Kernel/core/talk_server.h"

namespace nalo::kernel {

// The library's one server, made on first use and unloaded with the library.
TalkServer& server() {
    static TalkServer instance;
    return instance;
}

} // namespace nalo::kernel
