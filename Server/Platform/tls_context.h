#pragma once
#include "Platform/asio.h"

#include <boost/asio/ssl.hpp>

#include <memory>
#include <string>

namespace nalo::platform {

// The server's side of TLS: its certificate chain and private key, TLS 1.2 or later.
class TlsContext {
public:
    // Loads the PEM files; nullptr with the reason in `error` when either cannot be read
    // or the key does not belong to the certificate.
    static std::shared_ptr<TlsContext> load(const std::string& certificateFile, const std::string& privateKeyFile,
                                            std::string& error);

    asio::ssl::context& context() { return context_; }

private:
    TlsContext();

    asio::ssl::context context_;
};

} // namespace nalo::platform
