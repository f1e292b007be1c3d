#pragma once
// The client's side of a WebSocket to the web-chat endpoint, for the load generator: the
// upgrade request, masked text frames out, and the server's frames back as messages.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nalo::bench {

class WebChatFraming {
public:
    enum class State { Upgrading, Open, Closed };

    // The upgrade request for `target` (e.g. "/chat/ws?key=...").
    static std::string upgradeRequest(std::string_view target);
    // Appends one text message as a masked frame (the mask is zero, so the payload stays
    // as it is: the server checks only that frames are masked).
    static void frameText(std::string_view payload, std::string& out);
    // Appends a frame per line of `lines` (LF ends a line, a CR before it is dropped).
    static void frameLines(std::string_view lines, std::string& out);

    // Takes what arrived in `input` (consuming whole frames): each text message goes to
    // `onMessage`, a ping is answered into `reply`. Returns the state afterwards; Open is
    // reached once the 101 answer has been read.
    State feed(std::string& input, const std::function<void(std::string_view)>& onMessage, std::string& reply);
    State state() const { return state_; }

private:
    State state_ = State::Upgrading;
    std::string message_;  // a fragmented message being gathered
};

} // namespace nalo::bench
