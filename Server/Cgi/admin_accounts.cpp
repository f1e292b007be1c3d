/*
 * Checks sign-in credentials for the administration pages. Both public checks share one helper. It
 * rejects a bad id, looks up the user's registered line and compares its password ignoring case.
 * Each check then adds its own test: a listing in the operator list, or a UserType equal to the
 * staff type. Each returns the key of the registered line, so callers carry that spelling rather
 * than the one typed.
 */
#include "Cgi/admin_accounts.h"
#include "Cgi/sign_in.h"

#include "Platform/shift_jis.h"
#include "Store/list_text.h"
#include "Store/user_line.h"

namespace nalo::admin {
namespace {

// The registered spelling of a user whose stored password is `password`.
std::optional<std::string> checkedUser(const store::ProfileStore& store, std::string_view id,
                                       std::string_view password) {
    // An empty password is refused before any lookup, so a registered line with an empty password
    // field can never match.
    if (password.empty() || !store::isPathSafe(id) || store::kindOf(id) != store::kUser) return std::nullopt;
    const std::string line = store.registeredLine(id, false);
    if (line.empty() || !platform::sjis::equalsIgnoreCase(store::userLinePassword(line), password)) return std::nullopt;
    return std::string(store::lineKey(line));
}

} // namespace

std::optional<std::string> checkedOperator(const store::ProfileStore& store, std::string_view id,
                                           std::string_view password) {
    std::optional<std::string> user = checkedUser(store, id, password);
    if (!user || !store.containsKey(cgi::kOperatorList, *user)) return std::nullopt;
    return user;
}

std::optional<std::string> checkedStaffMember(const store::ProfileStore& store, std::string_view id,
                                              std::string_view password) {
    std::optional<std::string> user = checkedUser(store, id, password);
    if (!user || store.getInt(*user, store::kUser, "UserType", 0) != cgi::kStaffUserType) return std::nullopt;
    return user;
}

} // namespace nalo::admin
