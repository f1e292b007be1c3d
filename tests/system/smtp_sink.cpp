/*
 * Runs a minimal SMTP server on loopback so that tests can inspect what a client handed over. The
 * constructor binds an ephemeral port and starts a thread in run(), which polls an eventfd, the
 * listener and every connection. serve() splits incoming bytes into CRLF lines, and answerLine()
 * replies and fills the connection's ReceivedMail, which moves into messages_ at the final dot.
 * Only that thread touches the connection list; other threads set stopping_ or dropRequested_
 * under mutex_ and write the eventfd, and they wait on changed_, which is notified for each
 * message and each accepted connection.
 */
#include "smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace nalo::systest {
namespace {

// Shifts six bits per alphabet character into `bits` and emits a byte whenever eight are pending,
// so "TWE=" gives "Ma". Bits pushed out of the 32-bit word are harmless, since only the lowest
// count+8 bits are read; fewer than eight bits left at the end are dropped.
std::string fromBase64(std::string_view text) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = kDigits.find(c);
        if (value == std::string_view::npos) continue;  // padding and line ends
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

void sendAll(int socket, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; on an error
        // or a zero return the rest of the text is not sent.
        const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// The text after "MAIL FROM:" or "RCPT TO:".
std::string argumentAfterColon(const std::string& line) {
    // Everything after the first colon is kept, blanks and brackets included: "MAIL FROM: <a@b>"
    // gives " <a@b>".
    const std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

} // namespace

// `input` holds the bytes after the last complete line. greeting and authentication outlive each
// message and are copied into every mail completed on the connection.
struct SmtpSink::Connection {
    int socket = -1;
    std::string input;
    bool inData = false;
    bool awaitingAuthAnswer = false;
    std::string greeting;
    std::string authentication;
    ReceivedMail mail;
};

std::string ReceivedMail::headerSection() const {
    const std::size_t end = data.find("\r\n\r\n");
    return end == std::string::npos ? data : data.substr(0, end + 4);
}

std::string ReceivedMail::header(std::string_view name) const {
    const std::string headers = headerSection();
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        const std::string_view line(headers.data() + start, end - start);
        // The name must be followed directly by a colon, so "Subject" matches "subject: x" but not
        // "Subject-Id: x" or "Subject : x".
        if (line.size() > name.size() && line[name.size()] == ':' && startsWithIgnoreCase(line, name)) {
            std::string value(line.substr(name.size() + 1));
            // Continuation lines start with a blank.
            while (end + 2 < headers.size() && (headers[end + 2] == ' ' || headers[end + 2] == '\t')) {
                const std::size_t next = headers.find("\r\n", end + 2);
                value.append(headers, end + 2, next - (end + 2));
                end = next;
            }
            const std::size_t first = value.find_first_not_of(" \t");
            return first == std::string::npos ? std::string() : value.substr(first);
        }
        start = end + 2;
    }
    return {};
}

std::string ReceivedMail::decodedSubject() const {
    const std::string value = header("Subject");
    std::string text;
    std::size_t position = 0;
    // Each pass copies the text up to the next complete encoded word, then the word itself,
    // decoded when it is UTF-8 with B encoding and raw otherwise. An unfinished "=?" ends the loop
    // with the rest copied literally.
    while (position < value.size()) {
        const std::size_t start = value.find("=?", position);
        if (start == std::string::npos) {
            text += value.substr(position);
            break;
        }
        const std::size_t encoding = value.find('?', start + 2);
        const std::size_t encoded = encoding == std::string::npos ? encoding : value.find('?', encoding + 1);
        const std::size_t end = encoded == std::string::npos ? encoded : value.find("?=", encoded + 1);
        if (end == std::string::npos) {
            text += value.substr(position);
            break;
        }
        const std::string between = value.substr(position, start - position);
        // Blanks between two encoded words belong to neither.
        if (position == 0 || between.find_first_not_of(" \t") != std::string::npos) text += between;
        const std::string word = value.substr(start, end + 2 - start);
        // 10 is the length of "=?UTF-8?B?" and 12 adds the closing "?="; so "=?UTF-8?B?TWE=?=
        // =?UTF-8?B?TWE=?=" gives "MaMa".
        if (startsWithIgnoreCase(word, "=?UTF-8?B?")) text += fromBase64(word.substr(10, word.size() - 12));
        else text += word;
        position = end + 2;
    }
    return text;
}

std::string ReceivedMail::body() const {
    const std::size_t end = data.find("\r\n\r\n");
    // Without a blank line there is no body; the base64 test is a case-insensitive prefix match on
    // the header value.
    const std::string raw = end == std::string::npos ? std::string() : data.substr(end + 4);
    return startsWithIgnoreCase(header("Content-Transfer-Encoding"), "base64") ? fromBase64(raw) : raw;
}

SmtpSink::SmtpSink(Mode mode) : mode_(mode) {
    // Only family and address are set, so bind gets port 0 and the kernel picks a free port, which
    // getsockname reads back. Any failing step throws.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the SMTP sink cannot listen");
    port_ = ntohs(address.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

SmtpSink::~SmtpSink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The eventfd write wakes the poll in run(), which sees stopping_ and returns. Joining before
    // the closes keeps the thread from using a closed descriptor.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    for (const Connection& connection : connections_) ::close(connection.socket);
    ::close(listener_);
    ::close(wake_);
}

std::vector<ReceivedMail> SmtpSink::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool SmtpSink::waitForMessages(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
}

std::size_t SmtpSink::connectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

bool SmtpSink::waitForConnections(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

void SmtpSink::dropConnections() {
    {
        std::lock_guard lock(mutex_);
        dropRequested_ = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void SmtpSink::run() {
    for (;;) {
        // Rebuilt on every pass because connections come and go. Entry 0 is the eventfd, entry 1
        // the listener and entry 2 + i connection i. A failing poll, such as one cut short by a
        // signal, is retried.
        std::vector<pollfd> watched{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Connection& connection : connections_) watched.push_back({connection.socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents) {
            std::uint64_t ignored;
            (void)!::read(wake_, &ignored, sizeof ignored);
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // A stop takes precedence over a drop. After a drop the loop starts over, because the
            // positions in `watched` no longer match connections_.
            if (std::exchange(dropRequested_, false)) {
                for (const Connection& connection : connections_) ::close(connection.socket);
                connections_.clear();
                continue;
            }
        }
        // Connections first: `watched` names them by position.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            if (watched[2 + i].revents == 0 || serve(connections_[i])) continue;
            ::close(connections_[i].socket);
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (watched[1].revents) accept();
    }
}

void SmtpSink::accept() {
    // Only Answering mode sends the 220 greeting. accepted_ counts every accepted connection,
    // including ones dropped later.
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    Connection& connection = connections_.emplace_back();
    connection.socket = socket;
    if (mode_ == Mode::Answering) sendAll(socket, "220 sink.test ESMTP ready\r\n");
    std::lock_guard lock(mutex_);
    ++accepted_;
    changed_.notify_all();
}

bool SmtpSink::serve(Connection& connection) {
    char buffer[4096];
    const ssize_t got = ::recv(connection.socket, buffer, sizeof buffer, 0);
    // Zero means the peer closed and a negative value means an error; either one ends the
    // connection. A silent sink reads and discards the bytes.
    if (got <= 0) return false;
    if (mode_ == Mode::Silent) return true;
    connection.input.append(buffer, static_cast<std::size_t>(got));
    // Only CRLF ends a line; bytes after the last CRLF wait in `input` for the next read.
    for (std::size_t end; (end = connection.input.find("\r\n")) != std::string::npos;) {
        const std::string line = connection.input.substr(0, end);
        connection.input.erase(0, end + 2);
        answerLine(connection, line);
    }
    return true;
}

void SmtpSink::answerLine(Connection& connection, const std::string& line) {
    const int socket = connection.socket;
    if (connection.inData) {
        if (line == ".") {
            connection.inData = false;
            connection.mail.greeting = connection.greeting;
            connection.mail.authentication = connection.authentication;
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(std::exchange(connection.mail, {}));
                changed_.notify_all();
            }
            sendAll(socket, "250 2.0.0 queued\r\n");
            return;
        }
        // Dot unstuffing: "..x" is stored as ".x", and each stored line gets its CRLF back.
        connection.mail.data.append(line, line.starts_with('.') ? 1 : 0).append("\r\n");
        return;
    }
    if (connection.awaitingAuthAnswer) {
        connection.awaitingAuthAnswer = false;
        // Any answer is accepted. "AUTH PLAIN" followed by the answer "abc" records "PLAIN abc",
        // the same as the one-line "AUTH PLAIN abc", which needs no 334 because a blank follows
        // the mechanism.
        connection.authentication += " " + line;
        sendAll(socket, "235 2.7.0 accepted\r\n");
        return;
    }
    if (startsWithIgnoreCase(line, "EHLO ")) {
        connection.greeting = line.substr(5);
        sendAll(socket, "250-sink.test\r\n250-8BITMIME\r\n250 AUTH PLAIN\r\n");
    } else if (startsWithIgnoreCase(line, "HELO ")) {
        connection.greeting = line.substr(5);
        sendAll(socket, "250 sink.test\r\n");
    } else if (startsWithIgnoreCase(line, "AUTH ")) {
        connection.authentication = line.substr(5);
        if (line.find(' ', 5) == std::string::npos) {
            connection.awaitingAuthAnswer = true;
            sendAll(socket, "334 \r\n");
        } else {
            sendAll(socket, "235 2.7.0 accepted\r\n");
        }
    } else if (startsWithIgnoreCase(line, "MAIL FROM:")) {
        connection.mail.sender = argumentAfterColon(line);
        sendAll(socket, "250 2.1.0 ok\r\n");
    } else if (startsWithIgnoreCase(line, "RCPT TO:")) {
        connection.mail.recipients.push_back(argumentAfterColon(line));
        sendAll(socket, "250 2.1.5 ok\r\n");
    } else if (startsWithIgnoreCase(line, "DATA")) {
        connection.inData = true;
        sendAll(socket, "354 end with a dot\r\n");
    } else if (startsWithIgnoreCase(line, "RSET")) {
        // Clears sender, recipients and data but keeps the connection's greeting and
        // authentication.
        connection.mail = {};
        sendAll(socket, "250 2.0.0 ok\r\n");
    } else if (startsWithIgnoreCase(line, "NOOP")) {
        sendAll(socket, "250 2.0.0 ok\r\n");
    } else if (startsWithIgnoreCase(line, "QUIT")) {
        // Only the write half is shut; the connection stays in the list until the client closes
        // its side and recv returns zero.
        sendAll(socket, "221 2.0.0 bye\r\n");
        ::shutdown(socket, SHUT_WR);
    } else {
        sendAll(socket, "502 5.5.2 not here\r\n");
    }
}

} // namespace nalo::systest
