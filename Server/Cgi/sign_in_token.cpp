/*
 * Makes and checks sign-in tokens. issue hex-encodes the subject, then appends the expiry second
 * and an HMAC-SHA256 of both under the work space secret. subjectOf splits a token at its dots,
 * compares the seal in constant time, and checks the expiry before decoding the subject. The
 * secret is a 32-byte file in the profile folder: it is read, or made on first use, and then
 * cached in secret_.
 */
#include "Cgi/sign_in_token.h"

#include "Platform/constant_time.h"
#include "Platform/hex.h"
#include "Platform/random.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace nalo::cgi {
namespace {

constexpr const char* kSecretFile = "SignInSecret.key";
constexpr std::size_t kSecretBytes = 32;
constexpr char kSeparator = '.';

std::string seal(const std::string& secret, std::string_view sealed) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(), digest.data(), &length);
    // The seal is the hex of the digest, 64 characters for SHA-256.
    return platform::hex::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::optional<std::string> readSecret(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Reading one byte more than needed tells a 32-byte file from a longer one: a file of 33 bytes
    // reads 33 and is refused, as is a short or empty one.
    std::string bytes(kSecretBytes + 1, '\0');
    const ssize_t length = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (length != static_cast<ssize_t>(kSecretBytes)) return std::nullopt;
    bytes.resize(kSecretBytes);
    return bytes;
}

// Written whole under a temporary name, then linked into place: a program that races to
// make it too finds either no file or the whole secret, and the first one made wins.
bool makeSecret(const std::string& path) {
    std::array<unsigned char, kSecretBytes> bytes{};
    if (!platform::random::fill(bytes.data(), bytes.size())) return false;
    // The process id in the temporary name keeps two racing processes from writing the same
    // temporary file.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another process linked its secret first, and that file is the one read back;
    // the temporary file is removed in every case.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return linked;
}

} // namespace

SignInTokens::SignInTokens(std::string profileFolder) : profileFolder_(std::move(profileFolder)) {}

std::optional<std::string> SignInTokens::secret() const {
    // Only a found secret is cached; after a failure the next call tries again.
    if (secret_) return secret_;
    const std::string path = profileFolder_ + kSecretFile;
    secret_ = readSecret(path);
    // The file is read back after it is made, so the cached secret is whatever got linked, even
    // another process's.
    if (!secret_ && makeSecret(path)) secret_ = readSecret(path);
    return secret_;
}

// "<subject in hex>.<expiry>.<seal>": hex keeps any id out of the cookie syntax.
std::string SignInTokens::issue(std::string_view subject, std::chrono::seconds lifetime, std::time_t now) const {
    const std::optional<std::string> key = secret();
    if (!key) return {};
    // With now 1000 and a lifetime of 600 s, the token reads "<hex subject>.1600.<64 hex digits>".
    const std::string sealed = platform::hex::encode(subject) + kSeparator + std::to_string(now + lifetime.count());
    return sealed + kSeparator + seal(*key, sealed);
}

std::optional<std::string> SignInTokens::subjectOf(std::string_view token, std::time_t now) const {
    // Hex and decimal digits contain no dot, so the last dot ends the sealed part and the first
    // dot inside it ends the subject.
    const std::size_t last = token.rfind(kSeparator);
    if (last == std::string_view::npos) return std::nullopt;
    const std::string_view sealed = token.substr(0, last);
    const std::size_t first = sealed.find(kSeparator);
    if (first == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> key = secret();
    // The seal is checked before the expiry is parsed, so an unsealed token is refused without
    // being read further.
    if (!key || !platform::equalsInConstantTime(seal(*key, sealed), token.substr(last + 1))) return std::nullopt;
    long long expiry = 0;
    const std::string_view expiryText = sealed.substr(first + 1);
    const auto [end, error] = std::from_chars(expiryText.data(), expiryText.data() + expiryText.size(), expiry);
    // The whole expiry text must be a number, and the token lapses at that very second: with
    // expiry 1600, now 1599 passes and 1600 fails.
    if (error != std::errc() || end != expiryText.data() + expiryText.size() || expiry <= now) return std::nullopt;
    return platform::hex::decode(sealed.substr(0, first));
}

bool SignInTokens::names(std::string_view token, std::string_view subject, std::time_t now) const {
    const std::optional<std::string> named = subjectOf(token, now);
    return named && *named == subject;
}

} // namespace nalo::cgi
