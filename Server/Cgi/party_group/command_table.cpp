/*
 * Dispatches a request to the entry administration commands. runEntryAdminProgram builds the
 * folders, store, sign-in tokens, request and response, then runCommand takes cmd (or command) and
 * runs the first row of kCommands whose word matches it ignoring case. The head command further
 * picks a page from kHeadPages by the first selector present in the request; each of those pages
 * goes through requestedEntry and checkSignIn before it is shown.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Cgi/sign_in_token.h"
#include "Platform/shift_jis.h"

#include <iostream>

namespace nalo::cgi::entries {
namespace {

namespace sjis = platform::sjis;

using Command = void (*)(const EntryAdmin&);

struct CommandRow {
    std::string_view word;  // compared ignoring case
    Command run;
};

// The pages behind the sign-in check, chosen by the first selector the request holds.
struct HeadPage {
    // Also passed to checkSignIn as the exec value, so the sign-in page continues with the same
    // page.
    std::string_view selector;
    void (*show)(const EntryAdmin&, std::string_view id);
};

void showEditFormOf(const EntryAdmin& admin, std::string_view id) { showEditForm(admin, id, admin.templateName("")); }
void showMembersOf(const EntryAdmin& admin, std::string_view id) { showMemberPage(admin, id, false); }
void showStaffOf(const EntryAdmin& admin, std::string_view id) { showMemberPage(admin, id, true); }

constexpr HeadPage kHeadPages[] = {
    {"edit_group", showEditFormOf},    {"remove_group", showRemovalQuestion}, {"edit_user", showMembersOf},
    {"edit_staff", showStaffOf},       {"bcm", showBroadcastForm},
};

void showSignedIn(const EntryAdmin& admin, const HeadPage& page) {
    const std::optional<std::string> id = requestedEntry(admin);
    // Both checks have already written their page (a failure or the sign-in page) when they fail,
    // so nothing more is written here.
    if (!id || !checkSignIn(admin, *id, page.selector)) return;
    page.show(admin, *id);
}

// Selectors in their order; creating comes after them all; none: the edit form.
void head(const EntryAdmin& admin) {
    // The table order decides when a request holds several selectors: edit_group wins over
    // remove_group, which wins over edit_user, and so on.
    for (const HeadPage& page : kHeadPages) {
        if (admin.request.has(page.selector)) return showSignedIn(admin, page);
    }
    // A new entry has no id to sign in to, so this skips the sign-in check; startCreating checks
    // for an operator itself.
    if (admin.request.has("create_group")) return startCreating(admin);
    // With no selector at all, the edit form is shown, still behind the sign-in check.
    showSignedIn(admin, kHeadPages[0]);
}

void invalidCommand(const EntryAdmin& admin) { showFailureText(admin, "無効なコマンドを指定しました。"); }
void editMembers(const EntryAdmin& admin) { editList(admin, false); }
void editStaff(const EntryAdmin& admin) { editList(admin, true); }

constexpr CommandRow kCommands[] = {
    {"head", head},
    {"Show", showEntryList},
    {"authentication", authenticate},
    {"Store", storeSettings},
    {"view", viewEntry},
    {"remove_group", removeEntry},
    {"edit_user", editMembers},
    {"edit_staff", editStaff},
};

} // namespace

void runCommand(const EntryAdmin& admin) {
    std::optional<std::string> word = admin.request.value("cmd");
    // cmd wins when both parameters are present; with neither, nothing is written, not even a
    // header.
    if (!word) word = admin.request.value("command");
    if (!word) return;
    for (const CommandRow& row : kCommands) {
        if (sjis::equalsIgnoreCase(*word, row.word)) return row.run(admin);
    }
    // Reached only when no row matched the word.
    invalidCommand(admin);
}

int runEntryAdminProgram(const EntryKind& kind, const char* argument0) {
    const WebFolders folders = webFolders(argument0);
    store::ProfileStore store(store::StoreFolders{folders.profile, folders.log});
    const SignInTokens tokens(folders.profile);
    const Request request = Request::fromEnvironment();
    Response response(std::cout);
    runCommand(EntryAdmin{kind, request, response, folders, store, tokens});
    std::cout.flush();
    // The exit status is 0 for every request, failure pages included.
    return 0;
}

} // namespace nalo::cgi::entries
