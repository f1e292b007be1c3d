/*
 * Drives the client side of one OpenSSL connection over a socket it is given, using one SSL_CTX
 * shared by the whole process that skips certificate checks. handshake, write and read each pass a
 * non-positive OpenSSL result to wantOf, which turns it into a Want and, for End, records the
 * reason in error_. A caller repeats a step after Read or Write once the socket is ready and gives
 * up on End. shutdown sends close_notify only when a handshake finished, and the destructor frees
 * the SSL object.
 */
#include "tls_client_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>
#include <csignal>

namespace nalo::systest {
namespace {

SSL_CTX* clientContext() {
    // The function-local static is set up once, even with several threads, and SIGPIPE is ignored
    // at that point; the context is never freed.
    static SSL_CTX* const context = [] {
        // OpenSSL writes to its socket without MSG_NOSIGNAL: a write after the server has
        // closed must fail, not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
        return made;
    }();
    return context;
}

// SSL_read and SSL_write take int lengths, so a larger buffer is cut to INT_MAX per call and
// callers go by the byte count reported back.
int clamped(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

} // namespace

TlsClientSession::TlsClientSession(int fd, int maxVersion) : ssl_(SSL_new(clientContext())) {
    SSL_set_fd(ssl_, fd);
    // 0 leaves OpenSSL's default version range untouched.
    if (maxVersion != 0) SSL_set_max_proto_version(ssl_, maxVersion);
    if (maxVersion != 0 && maxVersion < TLS1_2_VERSION) {
        // OpenSSL offers the old versions only at security level 0.
        SSL_set_security_level(ssl_, 0);
        // Raising the maximum alone would not offer TLS 1.0 or 1.1, because the default minimum is
        // higher, so the floor is lowered as well.
        SSL_set_min_proto_version(ssl_, TLS1_VERSION);
        SSL_set_cipher_list(ssl_, "DEFAULT:@SECLEVEL=0");
    }
    // This sets the client role without connecting yet, so the first handshake() call sends the
    // ClientHello.
    SSL_set_connect_state(ssl_);
}

TlsClientSession::~TlsClientSession() { SSL_free(ssl_); }

TlsClientSession::Want TlsClientSession::handshake() {
    const int result = SSL_do_handshake(ssl_);
    // Only 1 means the handshake is complete; 0 and negative results both go through
    // SSL_get_error.
    return result == 1 ? Want::Nothing : wantOf(result);
}

TlsClientSession::Want TlsClientSession::write(std::string_view bytes, std::size_t& written) {
    // Zeroed first so that a Read, Write or End result always comes with nothing written.
    written = 0;
    const int result = SSL_write(ssl_, bytes.data(), clamped(bytes.size()));
    if (result <= 0) return wantOf(result);
    written = static_cast<std::size_t>(result);
    return Want::Nothing;
}

TlsClientSession::Want TlsClientSession::read(char* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    const int result = SSL_read(ssl_, buffer, clamped(size));
    if (result <= 0) return wantOf(result);
    received = static_cast<std::size_t>(result);
    return Want::Nothing;
}

void TlsClientSession::shutdown() {
    // close_notify only makes sense after a finished handshake; its result is ignored, and the
    // error queue is cleared so nothing is left for a later wantOf on this thread.
    if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    ERR_clear_error();
}

std::string TlsClientSession::version() const { return SSL_get_version(ssl_); }

TlsClientSession::Want TlsClientSession::wantOf(int result) {
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ: return Want::Read;
    case SSL_ERROR_WANT_WRITE: return Want::Write;
    // The server ended the TLS session cleanly with close_notify.
    case SSL_ERROR_ZERO_RETURN: error_ = "closed by the server"; return Want::End;
    default: {
        const unsigned long code = ERR_get_error();
        // An empty error queue here means the socket failed or reached EOF without OpenSSL
        // recording a reason.
        error_ = code ? ERR_error_string(code, nullptr) : "connection lost";
        // OpenSSL's error queue is per thread, so stale entries would otherwise show up in the
        // next failure's message.
        ERR_clear_error();
        return Want::End;
    }
    }
}

} // namespace nalo::systest
