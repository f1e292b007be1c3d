#include "Kernel/core/talk_server.h"

namespace nalo::kernel {
namespace {

// The library's application object: made when first used, and with it the one server.
// Unloading the library destroys it, which stops the timer and closes the listener.
struct KernelApp {
    TalkServer server;
};

} // namespace

TalkServer& server() {
    static KernelApp app;
    return app.server;
}

} // namespace nalo::kernel
