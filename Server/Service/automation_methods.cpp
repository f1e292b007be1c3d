/*
 * A fixed table of the automation methods, searched by name. Each entry gives the kernel code, how
 * the result is read, the five argument words and the size of the output buffer. The routes count
 * requests by a method's position in this table.
 */
#include "Service/automation_methods.h"

#include <algorithm>

namespace nalo::service {
namespace {

// These helpers only shorten the table; unused() is the default word, Unused with no name.
constexpr Word text(std::string_view name) { return {WordKind::Text, name}; }
constexpr Word integer(std::string_view name) { return {WordKind::Integer, name}; }
constexpr Word output() { return {WordKind::Output, {}}; }
constexpr Word unused() { return {}; }

constexpr ResultKind kText = ResultKind::Text;
constexpr ResultKind kNumber = ResultKind::Number;

// Entries listing fewer than five words leave the rest default-initialized, which is Unused. The
// rows are in the API's order, not sorted by code, and since the metrics follow this order,
// reordering rows reorders the metrics. A nonzero outputBytes sits only on rows with an Output
// word. SendBCM passes its level as decimal text, escapes its message, and has no output buffer
// because its number result is returned as text.
constexpr Method kMethods[] = {
    {"SendBCM", 131, ResultKind::NumberAsText,
     {Word{WordKind::DecimalText, "level"}, text("UserID"), text("title"), Word{WordKind::EscapedMessage, "msg"},
      unused()},
     0},
    {"GetStateMessage", 134, kText, {text("UserID"), output()}, 128},
    {"GetStateCode", 135, kText, {text("UserID"), output()}, 256},
    {"SendCommand", 136, kText, {text("key"), text("cmd"), text("ip"), output(), unused()}, 51200},
    {"GetPartyPeoples", 137, kNumber, {text("PartyId")}, 0},
    {"GetPartyName", 138, kText, {text("PartyId"), output()}, 1024},
    {"IsGroupMember", 139, kNumber, {text("GroupId"), text("UserID")}, 0},
    {"IsGroupStaff", 140, kNumber, {text("GroupId"), text("UserID")}, 0},
    {"SetGroupMember", 143, kNumber, {text("GroupId"), text("UserID"), integer("state")}, 0},
    {"SetGroupStaff", 144, kNumber, {text("GroupId"), text("UserID"), integer("state")}, 0},
    {"GetGroupName", 145, kText, {text("GroupId"), output()}, 1024},
    {"Authentication", 146, kNumber, {text("UserID"), text("Passwd")}, 0},
    {"GetProfile", 150, kText, {text("UserID"), text("Item"), output()}, 2048},
    {"SetProfile", 151, kNumber, {text("UserID"), text("Item"), text("Value")}, 0},
    {"Registration", 148, kNumber, {text("UserID"), text("Passwd1"), text("Passwd2"), text("EMail"), text("key")}, 0},
    {"Unregistration", 149, kNumber, {text("UserID"), text("Passwd")}, 0},
    {"GetGroupMemberPeoples", 141, kNumber, {text("GroupId")}, 0},
    {"GetGroupStaffPeoples", 142, kNumber, {text("GroupId")}, 0},
    {"IsValidKey", 147, kNumber, {text("UserID"), text("EMail"), text("key")}, 0},
    {"GetLogonUserSearchPos", 152, kNumber,
     {integer("nPos"), integer("nSex"), integer("nAge"), integer("nArea"), integer("nMust")}, 0},
    {"GetLogonUserSearchID", 154, kText, {integer("nPos"), output()}, 1024},
    {"GetLogonUserSearchExPos", 153, kNumber, {integer("nPos"), integer("nItem"), text("strText")}, 0},
    {"GetWebChatUserID", 155, kText, {output()}, 1024},
    {"LoginWebChat", 156, kText, {text("UserID"), text("Passwd"), text("UserIP"), output()}, 1024},
    {"GetVeskKey", 157, kText, {text("UserID"), text("EMail"), output()}, 128},
    {"IsRegistration", 158, kNumber, {text("UserID")}, 0},
    {"GetClientInfo", 159, kText, {text("UserID"), text("key"), output()}, 128},
    {"GetConnectionKey", 160, kText, {text("UserID"), output()}, 128},
    {"AddFriendsList", 161, kNumber, {text("AddUserID"), text("UserID")}, 0},
    {"DelFriendsList", 162, kNumber, {text("DelUserID"), text("UserID")}, 0},
    {"HTTP_GetRequest", 163, kText, {text("strURL"), output()}, 10240},
};

} // namespace

// Callers may turn a pointer from findAutomationMethod into an index by subtracting data(), since
// both refer to this same array.
std::span<const Method> automationMethods() { return kMethods; }

// A linear search with exact, case-sensitive comparison, so "sendbcm" finds nothing.
const Method* findAutomationMethod(std::string_view name) {
    const auto method =
        std::find_if(std::begin(kMethods), std::end(kMethods), [name](const Method& m) { return m.name == name; });
    // The returned pointer points into kMethods itself.
    return method == std::end(kMethods) ? nullptr : method;
}

} // namespace nalo::service
