#include "Cgi/party_group/entry_admin.h"

#include "Cgi/sign_in.h"
#include "Platform/shift_jis.h"
#include "Store/list_text.h"
#include "Store/user_line.h"

namespace nalo::cgi::entries {
namespace {

namespace sjis = platform::sjis;

// A cookie name holds only the token characters of HTTP; an id with others cannot be
// signed in on its own (an operator still can).
bool fitsCookieName(std::string_view id) {
    for (const unsigned char c : id) {
        if (c <= 32 || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The entry's administrators (when it names any) with the password of their registration.
bool isEntryAdministrator(const EntryAdmin& admin, std::string_view id) {
    const store::Properties settings = admin.settings(id);
    const std::string first = settings.text("GroupAdminID1");
    if (first.empty()) return true;
    const std::string user = admin.request.text("UserID");
    if (!sjis::equalsIgnoreCase(user, first) && !sjis::equalsIgnoreCase(user, settings.text("GroupAdminID2"))) {
        return false;
    }
    if (user.empty() || !store::isPathSafe(user)) return false;
    const std::string line = admin.store.findKey(store::kUserList, user);
    return !line.empty() && sjis::equalsIgnoreCase(store::userLinePassword(line), admin.request.text("Password1"));
}

} // namespace

bool isOperator(const EntryAdmin& admin) { return SignIn(admin.request, admin.tokens).operatorId(admin.store).has_value(); }

bool isSignedInFor(const EntryAdmin& admin, std::string_view id) {
    const SignIn signIn(admin.request, admin.tokens);
    return signIn.operatorId(admin.store).has_value() || signIn.holds(admin.entryCookie(id), id);
}

bool checkSignIn(const EntryAdmin& admin, std::string_view id, std::string_view exec) {
    if (isSignedInFor(admin, id)) return true;
    showTemplate(admin, "authentication.html", [&](Page& page) { page.text("$groupid", id).text("$exec", exec); });
    return false;
}

void authenticate(const EntryAdmin& admin) {
    const std::optional<std::string> id = requestedEntry(admin);
    if (!id) return;
    // Only a listed entry has an own sign-in; one without administrators is open to all.
    if (!admin.isListed(*id) || !fitsCookieName(*id) || !isEntryAdministrator(admin, *id)) {
        showFailureText(admin, "認証エラー！\n");
        return;
    }
    admin.response.setCookie(signInCookie(admin.tokens, admin.entryCookie(*id), *id, kEntrySignInLifetime));
    const std::string exec = admin.request.text("exec");
    const auto is = [&](std::string_view name) { return sjis::equalsIgnoreCase(exec, name); };
    if (is("edit_group")) return showEditForm(admin, *id, admin.templateName(""));
    if (is("remove_group")) return showRemovalQuestion(admin, *id);
    if (is("edit_user")) return showMemberPage(admin, *id, false);
    if (is("edit_staff")) return showMemberPage(admin, *id, true);
    if (is("bcm")) return showBroadcastForm(admin, *id);
    showFailure(admin, htmlEscape(exec));
}

} // namespace nalo::cgi::entries
