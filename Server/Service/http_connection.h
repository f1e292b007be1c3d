#pragma once
#include "Platform/tcp_connection.h"
#include "Service/http_message.h"

#include <memory>
#include <string>
#include <string_view>

namespace nalo::service {

class HttpServer;

// One HTTP/1.1 connection of the server: parses requests as their bytes arrive, hands
// each complete one to the server's handler and writes its answer. While a request is
// being answered, reading pauses; requests sent behind it wait in the socket.
class HttpConnection : public platform::ConnectionOwner, public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(HttpServer& server, std::shared_ptr<platform::TcpConnection> connection);
    ~HttpConnection() override;

    void start();
    // Closes the connection without an answer; the server lets go of it.
    void close();

    // Hands the connection over (see HttpRequest::takeConnection); the server lets go of it.
    std::unique_ptr<struct TakenConnection> takeOver();

    void onReceived(std::string_view bytes) override;
    void onConnectionLost() override;

private:
    struct Parser;

    void newRequest();
    void parseInput();
    void dispatch();
    void answer(const HttpResponse& response);
    void closeWhenSent();
    // Answers a request that could not be read; the connection then ends.
    void refuse(unsigned status, std::string_view error);
    void continueIfAsked();
    void armDeadline();

    HttpServer& server_;
    std::shared_ptr<platform::TcpConnection> connection_;
    std::unique_ptr<Parser> parser_;
    std::unique_ptr<struct TakenConnection> upgrade_;  // the request of an upgrade, while with the handler
    std::string input_;          // received, not yet taken by the parser
    bool answering_ = false;     // a request is with the handler
    bool dispatching_ = false;   // inside the handler's call
    bool keepAlive_ = true;      // the request being answered allows another
    bool continueSent_ = false;
    bool refused_ = false;       // the connection ends once the client has its answer
    platform::asio::steady_timer deadline_;
};

} // namespace nalo::service
