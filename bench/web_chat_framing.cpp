/*
 * Builds and parses WebSocket frames for the load generator's web-chat clients. Outgoing text goes
 * out as single final frames with the mask bit set and a four-byte key field. feed first waits for
 * the whole HTTP upgrade answer, then takes whole frames from the input, answering pings into the
 * reply buffer and joining fragments in message_ before handing each message to the callback;
 * bytes of an incomplete frame stay in the input for the next call.
 */
#include "web_chat_framing.h"

#include <cstdint>

namespace nalo::bench {

namespace {

enum Opcode : std::uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

void appendFrame(std::uint8_t opcode, std::string_view payload, std::string& out) {
    out += static_cast<char>(0x80 | opcode);
    const std::size_t size = payload.size();
    // Under 126 fits the second byte; up to 65535 uses 126 plus two big-endian bytes, e.g. 300
    // gives 0xFE 0x01 0x2C; larger sizes use 127 plus eight bytes.
    if (size < 126) {
        out += static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size & 0xFF);
    } else {
        out += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xFF);
    }
    out.append(4, '\0');  // the masking key
    out.append(payload);
}

} // namespace

std::string WebChatFraming::upgradeRequest(std::string_view target) {
    return "GET " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

void WebChatFraming::frameText(std::string_view payload, std::string& out) { appendFrame(kText, payload, out); }

void WebChatFraming::frameLines(std::string_view lines, std::string& out) {
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        frameText(line, out);
        // A trailing LF leaves nothing behind and ends the loop, so "a\r\nb\n" gives exactly two
        // frames.
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
}

WebChatFraming::State WebChatFraming::feed(std::string& input, const std::function<void(std::string_view)>& onMessage,
                                           std::string& reply) {
    std::size_t at = 0;
    if (state_ == State::Upgrading) {
        const std::size_t end = input.find("\r\n\r\n");
        if (end == std::string::npos) return state_;
        // Any status other than 101 closes the framing, and the frame loop below then does not
        // run.
        state_ = input.starts_with("HTTP/1.1 101") ? State::Open : State::Closed;
        at = end + 4;
    }
    while (state_ == State::Open && input.size() - at >= 2) {
        const auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(input[at + offset]); };
        const bool final = byte(0) & 0x80;
        const std::uint8_t opcode = byte(0) & 0x0F;
        std::size_t header = 2;
        std::uint64_t size = byte(1) & 0x7F;
        if (size == 126 || size == 127) {
            const std::size_t width = size == 126 ? 2 : 8;
            // Stops at a frame whose extended length has not fully arrived; the erase below keeps
            // its bytes for the next feed.
            if (input.size() - at < 2 + width) break;
            size = 0;
            for (std::size_t i = 0; i < width; ++i) size = (size << 8) | byte(2 + i);
            header += width;
        }
        if (input.size() - at < header + size) break;
        const std::string_view payload(input.data() + at + header, size);
        at += header + size;
        if (opcode == kClose) {
            state_ = State::Closed;
        } else if (opcode == kPing) {
            appendFrame(kPong, payload, reply);
        } else if (opcode == kText || opcode == kBinary || opcode == kContinuation) {
            // An unfragmented message is passed as a view into input, valid only during the
            // callback since input is erased afterwards.
            if (final && message_.empty()) {
                onMessage(payload);
            } else {
                message_.append(payload);
                if (final) {
                    onMessage(message_);
                    message_.clear();
                }
            }
        }
    }
    input.erase(0, at);
    return state_;
}

} // namespace nalo::bench
