#pragma once
#include "Store/profile_store.h"

#include <optional>
#include <string>
#include <string_view>

// Who may sign in to the administration pages. Operators are the ids listed in
// Profile/Administrator.ini; staff members are users whose UserType is 1. Both give the
// password of their User/UserInfo.ini line, compared ignoring ASCII case.
namespace nalo::admin {

// The registered spelling of `id` when it is an operator who gave the right password;
// nullopt for anything else (unknown or unsafe id, not listed, wrong or empty password).
std::optional<std::string> checkedOperator(const store::ProfileStore& store, std::string_view id,
                                           std::string_view password);
// The same for a staff member.
std::optional<std::string> checkedStaffMember(const store::ProfileStore& store, std::string_view id,
                                              std::string_view password);

} // namespace nalo::admin
