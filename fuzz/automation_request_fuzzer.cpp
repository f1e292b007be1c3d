// The automation API's request bodies, any bytes for any method: a body gives a call or a
// reason, never a crash; a text that converts to Shift_JIS reads back as UTF-8 that converts
// to the same Shift_JIS (a few characters have one-way forms, the yen sign as 0x5C);
// a broadcast message's escaped form fits the buffer set aside for it.
#include "Platform/shift_jis.h"
#include "Service/automation_call.h"
#include "Service/automation_methods.h"
#include "Service/bcm_escape.h"
#include "Service/json_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace nalo::service;
namespace sjis = nalo::platform::sjis;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkConversions(std::string_view text) {
    if (const auto shiftJis = sjis::fromUtf8Strict(text)) check(sjis::fromUtf8Strict(sjis::toUtf8(*shiftJis)) == *shiftJis);
    check(escapeBroadcastMessage(text).size() < escapedMessageCapacity(text.size()));
}

void checkCall(const Method& method, std::string_view body) {
    const auto object = json::parseObject(body);
    if (!object) return;
    std::string error;
    const auto call = AutomationCall::prepare(method, *object, error);
    check(call != nullptr || !error.empty());
    if (!call) return;
    for (int n = 1; n <= 5; ++n) {
        const WordKind kind = method.words[static_cast<std::size_t>(n - 1)].kind;
        const char* word = call->word(n);
        if (kind == WordKind::Integer || !word) continue;
        const std::size_t bytes = kind == WordKind::Output ? method.outputBytes : std::strlen(word) + 1;
        check(std::memchr(word, '\0', bytes) != nullptr);
    }
    call->answer(0).dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto methods = automationMethods();
    const Method& method = methods[data[0] % methods.size()];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    checkConversions(body);
    checkCall(method, body);
    return 0;
}
