#include "Platform/tls_context.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace nalo::platform {
namespace {

// The reason a PEM file cannot be used: the system's when it cannot be read at all
// (OpenSSL would only say "system lib"), else OpenSSL's.
std::string failure(const char* what, const std::string& file, const boost::system::error_code& error) {
    const std::string reason = ::access(file.c_str(), R_OK) != 0 ? std::strerror(errno) : error.message();
    return std::string(what) + " " + file + ": " + reason;
}

} // namespace

TlsContext::TlsContext() : context_(asio::ssl::context::tls_server) {
    SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION);
    // Renegotiation asked for by a client costs the server a handshake each time.
    context_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression |
                         asio::ssl::context::single_dh_use | SSL_OP_NO_RENEGOTIATION);
}

std::shared_ptr<TlsContext> TlsContext::load(const std::string& certificateFile, const std::string& privateKeyFile,
                                             std::string& error) {
    std::shared_ptr<TlsContext> tls(new TlsContext());
    boost::system::error_code result;
    tls->context_.use_certificate_chain_file(certificateFile, result);
    if (result) {
        error = failure("certificate", certificateFile, result);
        return nullptr;
    }
    // OpenSSL also refuses a key that does not belong to the certificate ("key values mismatch").
    tls->context_.use_private_key_file(privateKeyFile, asio::ssl::context::pem, result);
    if (result) {
        error = failure("private key", privateKeyFile, result);
        return nullptr;
    }
    return tls;
}

} // namespace nalo::platform
