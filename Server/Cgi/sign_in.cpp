/*
 * Issues and reads the sign-in cookies. Each token seals its cookie's name together with the
 * subject as "<cookie name>\t<subject>", so subjectOf accepts a token only under the cookie it was
 * issued for. On top of that, operatorId and staffId check the store again on every request.
 */
#include "Cgi/sign_in.h"

namespace nalo::cgi {
namespace {

// The token seals the cookie's name with the subject: a staff member's token copied into
// the operator's cookie (or an operator's into an entry's) names nobody there.
std::string sealedSubject(std::string_view cookieName, std::string_view subject) {
    std::string sealed(cookieName);
    sealed += '\t';
    sealed.append(subject);
    return sealed;
}

} // namespace

std::optional<std::string> SignIn::operatorId(const store::ProfileStore& store) const {
    std::optional<std::string> id = subjectOf(kOperatorCookie);
    if (id && !store.containsKey(kOperatorList, *id)) return std::nullopt;
    return id;
}

std::optional<std::string> SignIn::staffId(const store::ProfileStore& store) const {
    std::optional<std::string> id = subjectOf(kStaffCookie);
    if (id && store.getInt(*id, store::kUser, "UserType", 0) != kStaffUserType) return std::nullopt;
    return id;
}

bool SignIn::holds(std::string_view cookieName, std::string_view subject) const {
    const std::optional<std::string> named = subjectOf(cookieName);
    return named && *named == subject;
}

std::optional<std::string> SignIn::subjectOf(std::string_view cookieName) const {
    const std::optional<std::string> token = request_.cookie(cookieName);
    if (!token) return std::nullopt;
    const std::optional<std::string> sealed = tokens_.subjectOf(*token);
    // The prefix is the cookie name plus a tab, e.g. "NALOAdminLogoned\t"; whatever follows it is
    // the subject.
    const std::string prefix = sealedSubject(cookieName, {});
    if (!sealed || !sealed->starts_with(prefix)) return std::nullopt;
    return sealed->substr(prefix.size());
}

Cookie signInCookie(const SignInTokens& tokens, std::string_view cookieName, std::string_view subject,
                    std::chrono::seconds lifetime) {
    return Cookie{std::string(cookieName), tokens.issue(sealedSubject(cookieName, subject), lifetime), lifetime};
}

Cookie signOutCookie(std::string_view cookieName) {
    // An empty value never yields a subject, because subjectOf finds no separator in it.
    return Cookie{std::string(cookieName), std::string(), std::chrono::seconds(-1)};
}

} // namespace nalo::cgi
