#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct ssl_st;

namespace nalo::systest {

// The client's side of TLS over a connected non-blocking socket, for LineClient. The
// server's certificate is not checked: the tests make their own.
class TlsClientSession {
public:
    // `maxVersion`: the newest version offered (OpenSSL's constant), 0 any. Versions
    // before TLS 1.2 are offered when asked for, to see the server refuse them.
    TlsClientSession(int fd, int maxVersion);
    ~TlsClientSession();
    TlsClientSession(const TlsClientSession&) = delete;
    TlsClientSession& operator=(const TlsClientSession&) = delete;

    // What a step needs before it can go on: nothing (it moved bytes or finished), input,
    // room for output, or nothing ever (closed or failed; see error()).
    enum class Want { Nothing, Read, Write, End };

    Want handshake();
    Want write(std::string_view bytes, std::size_t& written);
    Want read(char* buffer, std::size_t size, std::size_t& received);
    // Tells the server that we end (close_notify), as far as the socket takes it at once.
    void shutdown();

    // The TLS version agreed on, e.g. "TLSv1.3".
    std::string version() const;
    const std::string& error() const { return error_; }

private:
    Want wantOf(int result);

    ssl_st* ssl_ = nullptr;
    std::string error_;
};

} // namespace nalo::systest
