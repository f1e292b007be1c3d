/*
 * Reads the [WebChat] section over the struct's defaults, and writes the listening port to the
 * monitor values.
 */
#include "Service/web_chat_settings.h"

#include "Kernel/core/monitor_status.h"
#include "Kernel/core/settings.h"

namespace nalo::service {
namespace {
constexpr const char* kSection = "WebChat";
}

WebChatSettings readWebChatSettings() {
    namespace settings = kernel::settings;
    WebChatSettings read;
    read.address = settings::readText(kSection, "Address", read.address);
    // An empty Address falls back to the default one.
    if (read.address.empty()) read.address = WebChatSettings{}.address;
    read.port = settings::readInt(kSection, "Port", read.port);
    read.loginsPerMinute = settings::readInt(kSection, "LoginsPerMinute", read.loginsPerMinute);
    // A limit below 1 falls back to the default of 10, so every client can log in at least once
    // per window.
    if (read.loginsPerMinute < 1) read.loginsPerMinute = WebChatSettings{}.loginsPerMinute;
    return read;
}

void recordWebChatPort(int port) { kernel::monitor::writeValue("WebChatPort", std::to_string(port)); }

} // namespace nalo::service
