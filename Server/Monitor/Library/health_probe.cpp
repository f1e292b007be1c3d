/*
 * Runs the watchdog's network steps on the one io_context that HealthProbe owns. Each public step
 * first turns its endpoint into a literal address, then readies the context through beginStep,
 * builds a GreetingRead or HttpExchange on the stack, starts it and runs the context until that
 * object's work ends. GreetingRead connects and reads up to the first newline under its own
 * re-armed timer, while HttpExchange sends one GET or POST and reads the answer under a single
 * stream deadline. abort() stops the context from another thread and makes beginStep refuse every
 * later step. Each step returns a StepResult: ok with the text read, or not ok with the reason.
 */
#include "Monitor/Library/health_probe.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace nalo::monitor {
namespace {

namespace asio = platform::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Used as the streambuf's maximum size: a chat port that sends this many bytes without a newline
// ends the read with an error instead of growing the buffer.
constexpr std::size_t kGreetingLimitBytes = 1024;
// Caps the body the parser accepts; a larger answer fails the exchange as "no complete answer".
constexpr std::size_t kAnswerLimitBytes = 1024 * 1024;

// For example, a refused connection gives "cannot connect: " followed by the error's message text.
StepResult failure(std::string what, const boost::system::error_code& error) {
    return {false, std::move(what) + ": " + error.message()};
}

// The endpoint's address; a name that is no address fails rather than waiting for a
// name service without a bound.
std::optional<tcp::endpoint> endpointOf(const Endpoint& target, StepResult& result) {
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(target.address, error);
    // make_address takes only numeric IPv4 or IPv6 text, so a host name such as "localhost" fails
    // here; a port of 0 or 70000 is also rejected before any connection is tried.
    if (error || target.port <= 0 || target.port > 65535) {
        result = {false, "no address and port to connect to (" + target.text() + ")"};
        return std::nullopt;
    }
    return tcp::endpoint(address, static_cast<unsigned short>(target.port));
}

// The first line from the chat port, read within the limits.
class GreetingRead {
public:
    GreetingRead(asio::io_context& io, const tcp::endpoint& endpoint)
        : endpoint_(endpoint), socket_(io), timer_(io), buffer_(kGreetingLimitBytes) {}

    // The connect limit is armed first, and a successful connect re-arms the same timer with the
    // greeting limit, so the two limits run one after the other.
    void start() {
        arm(kConnectLimit, "no connection within the limit");
        socket_.async_connect(endpoint_, [this](const boost::system::error_code& error) {
            if (error) return finish(failure("cannot connect", error));
            arm(kGreetingLimit, "no greeting within the limit");
            asio::async_read_until(socket_, buffer_, '\n',
                                   [this](const boost::system::error_code& error, std::size_t) { greeted(error); });
        });
    }

    const StepResult& result() const { return result_; }

private:
    // The step fails with `what` unless it ends within `limit`. An expiry of an earlier
    // arming that was already queued when the timer was re-armed counts for nothing.
    void arm(std::chrono::seconds limit, const char* what) {
        // expires_after cancels the pending wait, and that handler then sees operation_aborted;
        // the counter also covers the case where that wait had already completed without error
        // before the re-arm.
        const unsigned arming = ++armings_;
        timer_.expires_after(limit);
        timer_.async_wait([this, what, arming](const boost::system::error_code& error) {
            // On expiry, finish closes the socket, so the pending connect or read completes with
            // an error; that later finish call is then ignored because done_ is already set.
            if (!error && arming == armings_) finish({false, what});
        });
    }

    void greeted(const boost::system::error_code& error) {
        if (error) return finish(failure("no greeting", error));
        // The streambuf may hold bytes past the newline; the whole buffer is copied, and the erase
        // cuts everything from the first newline, which async_read_until guarantees is present.
        std::string line(asio::buffers_begin(buffer_.data()), asio::buffers_end(buffer_.data()));
        line.erase(line.find('\n'));
        // "+OK Welcome\r\n" becomes "+OK Welcome".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        finish({true, std::move(line)});
    }

    void finish(StepResult result) {
        // The first outcome wins: a timer expiry and a socket error can both arrive for the same
        // step, and only the first of them sets result_.
        if (done_) return;
        done_ = true;
        result_ = std::move(result);
        boost::system::error_code ignored;
        // Cancelling the timer and closing the socket leave the context with no work, so io_.run()
        // in readGreeting returns.
        timer_.cancel();
        socket_.close(ignored);
    }

    tcp::endpoint endpoint_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    asio::streambuf buffer_;
    unsigned armings_ = 0;
    bool done_ = false;
    // This stays "aborted" when the context is stopped before any handler reaches finish.
    StepResult result_{false, "aborted"};
};

// One HTTP request and its answer over a fresh connection, bounded as a whole.
class HttpExchange {
public:
    HttpExchange(asio::io_context& io, const tcp::endpoint& endpoint, http::verb verb, const std::string& target,
                 const std::string& token, const std::string& host)
        : endpoint_(endpoint), stream_(io), request_(verb, target, 11) {
        request_.set(http::field::host, host);
        if (!token.empty()) request_.set(http::field::authorization, "Bearer " + token);
        // Connection: close lets the server end the connection after its answer.
        request_.set(http::field::connection, "close");
        if (verb == http::verb::post) {
            request_.set(http::field::content_type, "application/json");
            request_.body() = "{}";
        }
        // Sets the length headers from the body; a POST carries the two-byte "{}".
        request_.prepare_payload();
        parser_.body_limit(kAnswerLimitBytes);
    }

    void start() {
        // One deadline covers connect, write and read together, because the expiry is set once and
        // never renewed, so a slow connect leaves less time for the answer.
        stream_.expires_after(kRequestLimit);
        stream_.async_connect(endpoint_, [this](const beast::error_code& error) {
            if (error) return finish(failure("cannot connect", error));
            http::async_write(stream_, request_, [this](const beast::error_code& error, std::size_t) {
                if (error) return finish(failure("cannot send the request", error));
                http::async_read(stream_, buffer_, parser_, [this](const beast::error_code& error, std::size_t) {
                    if (error) return finish(failure("no complete answer", error));
                    const auto& answer = parser_.get();
                    // Any status other than 200 fails, showing the status and at most 120
                    // printable bytes of the body, for example "answered 401 ...".
                    if (answer.result_int() != 200)
                        return finish({false, "answered " + std::to_string(answer.result_int()) + " " +
                                                  printable(answer.body(), 120)});
                    finish({true, answer.body()});
                });
            });
        });
    }

    const StepResult& result() const { return result_; }

private:
    // Each path through the handler chain calls finish exactly once; the shutdown error is ignored
    // because the peer may already have closed.
    void finish(StepResult result) {
        result_ = std::move(result);
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    tcp::endpoint endpoint_;
    beast::tcp_stream stream_;
    http::request<http::string_body> request_;
    http::response_parser<http::string_body> parser_;
    beast::flat_buffer buffer_;
    StepResult result_{false, "aborted"};
};

} // namespace

bool HealthProbe::beginStep() {
    std::lock_guard lock(mutex_);
    // The flag is checked under the mutex that abort takes. An abort then either comes before the
    // restart and refuses the step, or comes after it and stops the run that follows.
    if (aborted_) return false;
    // restart clears the stopped state that the previous run() left behind when it ran out of
    // work; without it, the next run() would return at once.
    io_.restart();
    return true;
}

void HealthProbe::abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // stop makes the run() in progress return without running the step's remaining handlers; the
    // step then returns its result_ as it stands.
    io_.stop();
}

StepResult HealthProbe::readGreeting(const Endpoint& chat) {
    StepResult result;
    const auto endpoint = endpointOf(chat, result);
    if (!endpoint) return result;
    if (!beginStep()) return {false, "aborted"};
    GreetingRead read(io_, *endpoint);
    read.start();
    io_.run();
    return read.result();
}

StepResult HealthProbe::get(const Endpoint& automation, const std::string& target) {
    return request(automation, false, target, "");
}

StepResult HealthProbe::post(const Endpoint& automation, const std::string& target, const std::string& token) {
    return request(automation, true, target, token);
}

StepResult HealthProbe::request(const Endpoint& automation, bool post, const std::string& target,
                                const std::string& token) {
    StepResult result;
    const auto endpoint = endpointOf(automation, result);
    if (!endpoint) return result;
    if (!beginStep()) return {false, "aborted"};
    HttpExchange exchange(io_, *endpoint, post ? http::verb::post : http::verb::get, target, token, automation.text());
    exchange.start();
    io_.run();
    return exchange.result();
}

} // namespace nalo::monitor
