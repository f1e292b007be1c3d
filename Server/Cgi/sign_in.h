#pragma once
#include "Cgi/cgi_request.h"
#include "Cgi/cgi_response.h"
#include "Cgi/sign_in_token.h"
#include "Store/profile_store.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The sign-in cookies of the web programs: each holds a sealed token (sign_in_token.h),
// never a bare flag.
namespace nalo::cgi {

inline constexpr std::string_view kOperatorCookie = "NALOAdminLogoned";
inline constexpr std::string_view kStaffCookie = "NALOStaffLogoned";
// The operators' ids, one a line, in the profile folder; staff members are users whose
// UserType is 1.
inline constexpr const char* kOperatorList = "Administrator.ini";
inline constexpr int kStaffUserType = 1;
// An entry's own sign-in ("NALOGroupLogoned-<id>", "NALOPartyLogoned-<id>") holds 600 s;
// an operator's or a staff member's a working day.
inline constexpr std::chrono::seconds kEntrySignInLifetime{600};
inline constexpr std::chrono::seconds kPersonSignInLifetime{8 * 3600};

class SignIn {
public:
    SignIn(const Request& request, const SignInTokens& tokens) : request_(request), tokens_(tokens) {}

    // The id of the operator (staff member) whose valid cookie the request carries, while
    // the id is still listed as an operator (still has the staff type): taking somebody
    // off the list ends his sign-in at once.
    std::optional<std::string> operatorId(const store::ProfileStore& store) const;
    std::optional<std::string> staffId(const store::ProfileStore& store) const;
    // The request carries the valid cookie `cookieName` naming `subject` (an entry's own
    // sign-in: the cookie "NALOGroupLogoned-support" naming "support").
    bool holds(std::string_view cookieName, std::string_view subject) const;

private:
    std::optional<std::string> subjectOf(std::string_view cookieName) const;

    const Request& request_;
    const SignInTokens& tokens_;
};

// The cookie that signs `subject` in under `cookieName`; its value is empty (and it
// signs nobody in) when no token could be made.
Cookie signInCookie(const SignInTokens& tokens, std::string_view cookieName, std::string_view subject,
                    std::chrono::seconds lifetime);
// The cookie that ends a sign-in.
Cookie signOutCookie(std::string_view cookieName);

} // namespace nalo::cgi
