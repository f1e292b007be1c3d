#pragma once
#include <string>

namespace nalo::systest {

// A fresh self-signed certificate for "localhost" and its private key, both PEM.
struct TestCertificate {
    std::string certificate;
    std::string privateKey;
};
TestCertificate makeSelfSignedCertificate();

} // namespace nalo::systest
