/*
 * Answers one request to the administration sign-in program. main builds the folders, request,
 * store, token source and response once and bundles them as a Context. dispatch then picks a
 * handler by the cmd value, compared ignoring case. Both sign-ins run through signIn with their
 * own form, checker, cookie and next page, while sign-out clears both cookies. All output goes to
 * standard output, flushed before exit.
 */
#include "Cgi/admin_accounts.h"
#include "Cgi/admin_pages.h"
#include "Cgi/cgi_request.h"
#include "Cgi/cgi_response.h"
#include "Cgi/cgi_work_space.h"
#include "Cgi/sign_in.h"
#include "Platform/shift_jis.h"
#include "Store/profile_store.h"

#include <iostream>

// The sign-in program of the administration pages (<work space>/Web/admin/admin.cgi):
// operators sign in with cmd=login, staff members with cmd=sg (and go on to the log
// viewer), cmd=logout ends both; without cmd the start page.
namespace nalo::admin {
namespace {

using platform::sjis::literal;

constexpr std::string_view kStartPage = "/admin/admin.cgi";
constexpr std::string_view kLogViewer = "/admin/annals/annals.cgi";
constexpr std::string_view kOperatorForm = "adminlogin.html";
constexpr std::string_view kStaffForm = "adminsg.html";

// Holds references only; everything referred to is a local of main and outlives dispatch.
struct Context {
    const cgi::WebFolders& folders;
    const cgi::Request& request;
    const store::ProfileStore& store;
    const cgi::SignInTokens& tokens;
    cgi::Response& response;
};

using Checker = std::optional<std::string> (*)(const store::ProfileStore&, std::string_view, std::string_view);

// The form without posted credentials; with them the check, the cookie and the next page.
void signIn(Context& context, std::string_view formTemplate, Checker check, std::string_view cookieName,
            std::string_view nextPage) {
    // The presence of UserID, not its value, decides between the form and the check: a posted
    // empty UserID is checked, not shown the form.
    if (!context.request.has("UserID")) {
        writeFormPage(context.response, context.folders, formTemplate);
        return;
    }
    const std::optional<std::string> id =
        check(context.store, context.request.text("UserID"), context.request.text("Password1"));
    if (!id) {
        writeFailurePage(context.response, context.folders, literal("IDまたはパスワードが正しくありません。"));
        return;
    }
    // An empty cookie value is treated as failure, so no cookie is set and no redirect happens.
    const cgi::Cookie cookie = cgi::signInCookie(context.tokens, cookieName, *id, cgi::kPersonSignInLifetime);
    if (cookie.value.empty()) {
        writeFailurePage(context.response, context.folders, literal("サインインを記録できませんでした。"));
        return;
    }
    context.response.setCookie(cookie);
    context.response.redirect(nextPage);
}

void operatorSignIn(Context& context) {
    signIn(context, kOperatorForm, checkedOperator, cgi::kOperatorCookie, kStartPage);
}

void staffSignIn(Context& context) {
    signIn(context, kStaffForm, checkedStaffMember, cgi::kStaffCookie, kLogViewer);
}

// Both cookies are cleared whatever the request held, so one sign-out ends an operator's and a
// staff member's sign-in alike.
void signOut(Context& context) {
    context.response.setCookie(cgi::signOutCookie(cgi::kOperatorCookie));
    context.response.setCookie(cgi::signOutCookie(cgi::kStaffCookie));
    context.response.redirect(kStartPage);
}

void startPage(Context& context) {
    // Both ids are resolved against the store, so the start page can show an operator and a staff
    // member signed in at the same time.
    const cgi::SignIn signIn(context.request, context.tokens);
    writeStartPage(context.response, context.folders, {signIn.operatorId(context.store), signIn.staffId(context.store)});
}

struct Command {
    std::string_view name;
    void (*run)(Context&);
};

constexpr Command kCommands[] = {
    {"login", operatorSignIn},
    {"sg", staffSignIn},
    {"logout", signOut},
};

// A present but empty cmd matches no entry and gets the invalid-command page, unlike an absent
// cmd, which gets the start page.
void dispatch(Context& context) {
    const std::optional<std::string> command = context.request.value("cmd");
    if (!command) {
        startPage(context);
        return;
    }
    for (const Command& entry : kCommands) {
        if (platform::sjis::equalsIgnoreCase(*command, entry.name)) {
            entry.run(context);
            return;
        }
    }
    writeFailurePage(context.response, context.folders, literal("無効なコマンドを指定しました。"));
}

} // namespace
} // namespace nalo::admin

int main(int, char** argv) {
    using namespace nalo;
    const cgi::WebFolders folders = cgi::webFolders(argv[0], 2);
    const cgi::Request request = cgi::Request::fromEnvironment();
    const store::ProfileStore store({folders.profile, folders.log});
    const cgi::SignInTokens tokens(folders.profile);
    cgi::Response response(std::cout);
    admin::Context context{folders, request, store, tokens, response};
    admin::dispatch(context);
    std::cout.flush();
    return 0;
}
