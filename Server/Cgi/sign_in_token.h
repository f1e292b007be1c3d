#pragma once
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The values of the sign-in cookies: a token that names who signed in (an operator's or
// staff member's id, or the entry whose own password was given) and until when, sealed
// with an HMAC-SHA256 under a secret of the work space. Nobody without the secret can
// make one, so writing a value into a cookie signs nobody in.
namespace nalo::cgi {

class SignInTokens {
public:
    // The tokens of the work space whose profile folder is `profileFolder` (ending in
    // '/'). The secret is the file "SignInSecret.key" there, made on first use (32 random
    // bytes, mode 0600).
    explicit SignInTokens(std::string profileFolder);

    // A token naming `subject` that holds for `lifetime` from `now`; empty when the
    // secret can be neither read nor made.
    std::string issue(std::string_view subject, std::chrono::seconds lifetime,
                      std::time_t now = std::time(nullptr)) const;
    // The subject of a token that is well-formed, sealed by this work space and not
    // expired at `now`; nullopt otherwise.
    std::optional<std::string> subjectOf(std::string_view token, std::time_t now = std::time(nullptr)) const;
    // The token is valid and names exactly `subject`.
    bool names(std::string_view token, std::string_view subject, std::time_t now = std::time(nullptr)) const;

private:
    std::optional<std::string> secret() const;

    std::string profileFolder_;
    mutable std::optional<std::string> secret_;
};

} // namespace nalo::cgi
