#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nalo::systest {

// One message as an SMTP client handed it over.
struct ReceivedMail {
    std::string greeting;                 // the EHLO or HELO argument
    std::string authentication;           // what followed AUTH, the client's answer included
    std::string sender;                   // MAIL FROM:<...> as sent
    std::vector<std::string> recipients;  // RCPT TO:<...> as sent
    std::string data;                     // after DATA, up to the final dot, dots unstuffed

    std::string headerSection() const;  // up to and including the blank line
    // The value of the first header of that name (any case), continuation lines joined.
    std::string header(std::string_view name) const;
    // The subject with its RFC 2047 encoded words (B encoding) decoded.
    std::string decodedSubject() const;
    // The body, decoded from base64 when the headers say so.
    std::string body() const;
};

// A loopback SMTP server on a thread of its own that speaks just enough for a client to
// hand over messages (greeting, EHLO/HELO, AUTH PLAIN, MAIL, RCPT, DATA, RSET, NOOP,
// QUIT) and keeps what it received. A silent sink accepts connections and never says a
// word, as a relay that hangs.
class SmtpSink {
public:
    enum class Mode { Answering, Silent };

    explicit SmtpSink(Mode mode = Mode::Answering);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

    std::vector<ReceivedMail> messages() const;
    // Waits until at least `count` messages arrived; false when they did not within `limit`.
    bool waitForMessages(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Connections accepted so far, and a wait for them.
    std::size_t connectionsAccepted() const;
    bool waitForConnections(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Closes every open connection (the clients see the end of the stream).
    void dropConnections();

private:
    struct Connection;
    void run();
    void accept();
    bool serve(Connection& connection);  // false once the connection ends
    void answerLine(Connection& connection, const std::string& line);

    const Mode mode_;
    int listener_ = -1;
    int wake_ = -1;  // eventfd: stop, or drop the connections
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedMail> messages_;
    std::size_t accepted_ = 0;
    bool stopping_ = false;
    bool dropRequested_ = false;
    std::vector<Connection> connections_;  // the sink's thread only
    std::thread thread_;
};

} // namespace nalo::systest
