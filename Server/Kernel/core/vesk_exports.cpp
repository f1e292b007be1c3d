// The exported entry points. No exception crosses the library boundary: each entry
// catches, reports on the standard error and returns 0.
#include "Kernel/core/vesk.h"

#include "Kernel/core/talk_server.h"
#include "Platform/code_location.h"
#include "Platform/message_loop.h"

#include <cstdio>
#include <exception>

namespace {

using nalo::kernel::server;
using nalo::platform::CodeLocation;

// While the loop runs, the kernel is entered on its thread only (checked in debug builds).
void assertOnLoopThread(CodeLocation where = CodeLocation::current()) {
    nalo::platform::MessageLoop::instance().assertOnLoopThread(where);
}

template <class Body>
int guarded(const char* entry, Body body, CodeLocation where = CodeLocation::current()) {
    assertOnLoopThread(where);
    try {
        return body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", entry, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected exception\n", entry);
    }
    return 0;
}

} // namespace

extern "C" {

int VeskStart(void) { return guarded("VeskStart", [] { return server().start(); }); }
int VeskStop(void) { return guarded("VeskStop", [] { return server().stop(); }); }
int VeskPause(void) { return guarded("VeskPause", [] { return server().pause(); }); }
int VeskContinue(void) { return guarded("VeskContinue", [] { return server().start(); }); }
int VeskShutDown(void) { return guarded("VeskShutDown", [] { return server().shutdown(); }); }

// The numeric queries and automation requests are not served yet: every code gets the
// result of a code outside the served range.
int VeskExtFunction(int) {
    assertOnLoopThread();
    return 1;
}
int VeskComFunction(int, char*, char*, char*, char*, char*) {
    assertOnLoopThread();
    return 0;
}

int VeskListening(void) {
    return guarded("VeskListening", [] { return server().listening() ? 1 : 0; });
}

int VeskSetFolders(const char* iniFile, const char* baseFolder) {
    return guarded("VeskSetFolders", [&] {
        server().folderOverrides = {iniFile ? iniFile : "", baseFolder ? baseFolder : ""};
        return 1;
    });
}

} // extern "C"
