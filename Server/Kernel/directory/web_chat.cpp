#include "Kernel/directory/automation_handlers.h"

#include "Kernel/core/login_commands.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/network_address.h"

#include <climits>
#include <string>

// Browser visitors: relay sessions driven one exchange at a time, their ids and their login.
namespace nalo::kernel::automation {
namespace {

constexpr int kSendCommand = 136;

std::string exchange(std::string_view key, std::string_view line, std::string_view clientAddress) {
    std::string answer;
    server().relayExchange(key, line, clientAddress, answer);
    return answer;
}

bool refused(const std::string& answer) { return answer.find("-ERR") != std::string::npos; }

// Logs the relay session in: its key, or the error text for the web page.
std::string logIn(const std::string& key, std::string_view id, std::string_view password, std::string_view address) {
    if (key.empty() || refused(exchange(key, "", address))) return "-Site was stopped.";
    std::string passAnswer;
    if (!password.empty()) {
        if (refused(exchange(key, "user " + std::string(id), address))) return "-Login error.";
        passAnswer = exchange(key, "pass " + std::string(password), address);
    } else {
        if (refused(exchange(key, "guest " + std::string(id), address))) return "-Guest login error.";
        passAnswer = exchange(key, "pass " + std::string(kGuestPassword), address);
    }
    if (refused(passAnswer)) return "-Password error.";
    exchange(key, "ci \"CON=WEB\"", address);
    return key;
}

} // namespace

int sendCommand(const Arguments& in, const Output& out) {
    // Without a buffer nothing is taken: the output waits for an exchange that can carry it.
    const std::size_t limit = in.word(4) ? outputCapacity(kSendCommand) - 1 : 0;
    std::string answer;
    server().relayExchange(in.text(1), in.text(2), in.text(3), answer, limit);
    out.set(answer);
    return 0;
}

int webChatUserId(const Arguments&, const Output& out) {
    const int number = settings::readInt("WebChat", "IdNumber", 0);
    settings::writeInt("WebChat", "IdNumber", number == INT_MAX ? 0 : number + 1);
    const platform::HardwareAddress address = platform::machineHardwareAddress();
    out.set(format("%02x%02x%02x%02x%02x%02x-%04x", address[0], address[1], address[2], address[3], address[4],
                   address[5], static_cast<unsigned>(number)));
    return 0;
}

int loginWebChat(const Arguments& in, const Output& out) {
    const std::string_view address = in.text(3);
    const std::string key = exchange({}, {}, address);
    out.set(logIn(key, in.text(1), in.text(2), address));
    return 0;
}

} // namespace nalo::kernel::automation
