// The exported entry points. No exception crosses the library boundary: each entry
// catches, reports on the standard error and returns 0.
#include "Kernel/core/vesk.h"

#include "Kernel/core/metrics.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/directory/automation.h"
#include "Platform/code_location.h"
#include "Platform/message_loop.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using nalo::kernel::server;
namespace automation = nalo::kernel::automation;
namespace metrics = nalo::kernel::metrics;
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

int VeskExtFunction(int code) {
    guarded("VeskExtFunction", [code] { return automation::extFunction(code); });
    return 1;
}

int VeskComFunction(int code, char* a1, char* a2, char* a3, char* a4, char* a5) {
    return guarded("VeskComFunction", [&] { return automation::comFunction(code, {a1, a2, a3, a4, a5}); });
}

void VeskComFunctionThen(int code, char* a1, char* a2, char* a3, char* a4, char* a5, VeskComDone done,
                         void* context) {
    // `done` runs exactly once: with the result, or with 0 when the request failed before
    // it could answer.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done, context](int result) {
        if (*answered) return;
        *answered = true;
        done(context, result);
    };
    const int started = guarded("VeskComFunctionThen", [&] {
        automation::comFunctionThen(code, {a1, a2, a3, a4, a5}, answer);
        return 1;
    });
    if (!started) answer(0);
}

int VeskMetrics(char* out, int size) {
    return guarded("VeskMetrics", [&] { return metrics::copyTruncated(metrics::exposition(), out, size); });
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
