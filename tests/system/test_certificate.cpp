/*
 * Generates an EC P-256 key and a version 3 X.509 certificate for CN=localhost signed by that same
 * key, valid from one hour ago to one day ahead, and returns both as PEM text. Each OpenSSL object
 * sits in a unique_ptr whose Deleter calls the matching free function, so a step that fails and
 * makes require throw still releases what was made. pemOf lets a caller's PEM writer fill a memory
 * BIO and copies out the bytes.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace nalo::systest {
namespace {

// The free function is a template argument, so the unique_ptr needs no stored function pointer and
// stays the size of a raw pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void require(bool done, const char* step) {
    if (!done) throw std::runtime_error(std::string("making a test certificate: ") + step + " failed");
}

std::string pemOf(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The && stops before write is called when BIO_new returned null, and PEM writers report
    // success as 1.
    require(bio && write(bio.get()) == 1, "PEM writing");
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the string is built from the returned
    // length.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

TestCertificate makeSelfSignedCertificate() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation");
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    // X.509 versions count from zero: 2 is version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting an hour back makes the certificate valid at once even if the server's clock is a
    // little behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    require(X509_set_pubkey(certificate.get(), key.get()) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equals subject, which together with signing by its own key makes the certificate
    // self-signed.
    require(X509_set_issuer_name(certificate.get(), name) == 1, "X509_set_issuer_name");
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");

    return {pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }),
            pemOf([&](BIO* bio) {
                // No cipher and no password: the key is written unencrypted, so the server can
                // load it without a passphrase.
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            })};
}

} // namespace nalo::systest
