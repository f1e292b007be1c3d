/*
 * Renders the global webChatFigures as Prometheus text: each figure gets a HELP line, a TYPE line
 * and its sample, all named with the nalotalk_ prefix.
 */
#include "Service/web_chat_figures.h"

namespace nalo::service {
namespace {

// E.g. logins = 3 appends the HELP line, "# TYPE nalotalk_web_chat_logins_total counter" and
// "nalotalk_web_chat_logins_total 3".
void add(std::string& text, const char* name, const char* type, const char* help, std::uint64_t value) {
    text += std::string("# HELP nalotalk_") + name + " " + help + "\n# TYPE nalotalk_" + name + " " + type +
            "\nnalotalk_" + name + " " + std::to_string(value) + "\n";
}

} // namespace

std::string webChatMetricsText() {
    std::string text;
    add(text, "web_chat_logins_total", "counter", "Successful web-chat logins.", webChatFigures.logins);
    add(text, "web_chat_logins_refused_total", "counter", "Web-chat logins refused by the per-address limit.",
        webChatFigures.loginsRefused);
    add(text, "web_chat_websockets", "gauge", "Web-chat WebSockets open now.", webChatFigures.openSockets);
    add(text, "web_chat_waiting_polls", "gauge", "Web-chat long polls waiting now.", webChatFigures.waitingPolls);
    return text;
}

} // namespace nalo::service
