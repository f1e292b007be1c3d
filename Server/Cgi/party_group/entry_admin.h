#pragma once
#include "Cgi/cgi_page.h"
#include "Cgi/cgi_request.h"
#include "Cgi/cgi_response.h"
#include "Cgi/cgi_work_space.h"
#include "Cgi/party_group/entry_kind.h"
#include "Cgi/sign_in_token.h"
#include "Store/profile_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One request to the party or group administration program: what every command works
// with, and the pages they share. Texts are Shift_JIS; literals are converted with
// sjis::literal.
namespace nalo::cgi::entries {

struct EntryAdmin {
    const EntryKind& kind;
    const Request& request;
    Response& response;
    const WebFolders& folders;
    store::ProfileStore& store;
    const SignInTokens& tokens;

    // The entry's id as the rest of the system writes it (with the kind's suffix).
    std::string fullId(std::string_view id) const;
    // The entry's folder below the profile folder ("Party/<id>").
    std::string entryFolder(std::string_view id) const;
    // "party" + page + ".html".
    std::string templateName(std::string_view page) const;
    // The kind's word for an entry (Shift_JIS).
    const std::string& word() const;
    // A setting of the entry's property file.
    std::string setting(std::string_view id, std::string_view key, std::string_view fallback = {}) const;
    store::Properties settings(std::string_view id) const;
    bool isListed(std::string_view id) const;
    // The sign-in cookie of the entry itself.
    std::string entryCookie(std::string_view id) const;
};

// The failure page with `html` (built by the program, its variable parts escaped).
void showFailure(const EntryAdmin& admin, std::string_view html);
// A failure page from a UTF-8 literal message.
void showFailureText(const EntryAdmin& admin, const char* utf8);
// The template `file` of the program folder, filled by `fill`; the failure page naming
// the file when it cannot be read.
void showTemplate(const EntryAdmin& admin, std::string_view file, const std::function<void(Page&)>& fill);

// The `groupid` parameter when present and safe; otherwise shows the failure page and
// gives nullopt.
std::optional<std::string> requestedEntry(const EntryAdmin& admin);
// The id may name the entry's files (no separators, no "..", no control bytes).
bool isSafeEntryId(const EntryAdmin& admin, std::string_view id);

// The sign-in check: the entry's own valid cookie or an operator's.
bool isSignedInFor(const EntryAdmin& admin, std::string_view id);
bool isOperator(const EntryAdmin& admin);
// Passes, or shows the sign-in page that continues with `exec` and gives false.
bool checkSignIn(const EntryAdmin& admin, std::string_view id, std::string_view exec);

// Pages reached from `head`, from `authentication` and after changes.
void showEditForm(const EntryAdmin& admin, std::string_view id, std::string_view page);
void showRemovalQuestion(const EntryAdmin& admin, std::string_view id);
void showMemberPage(const EntryAdmin& admin, std::string_view id, bool staff);
void showBroadcastForm(const EntryAdmin& admin, std::string_view id);

// Commands.
void showEntryList(const EntryAdmin& admin);
void viewEntry(const EntryAdmin& admin);
void authenticate(const EntryAdmin& admin);
void storeSettings(const EntryAdmin& admin);
void startCreating(const EntryAdmin& admin);
void removeEntry(const EntryAdmin& admin);
void editList(const EntryAdmin& admin, bool staff);

// Runs the request's command; writes nothing when it names none.
void runCommand(const EntryAdmin& admin);
// The whole program: folders, store, request, command.
int runEntryAdminProgram(const EntryKind& kind, const char* argument0);

} // namespace nalo::cgi::entries
