/*
 * Implements EntryAdmin's naming helpers and the pages the commands share. The helpers build ids,
 * folders, template names and cookie names from the kind, so the same code serves party and group.
 * showTemplate loads a template from the program folder and hands it to a filler before writing
 * it; showFailure uses the kind's fail template with $Message, or the bare message when that
 * template is missing. requestedEntry and isSafeEntryId check the groupid parameter before any
 * file is named from it.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Platform/shift_jis.h"
#include "Store/list_text.h"

namespace nalo::cgi::entries {

namespace sjis = platform::sjis;

// For the party kind, id "abc" becomes "abc@"; for the group kind, "abc/".
std::string EntryAdmin::fullId(std::string_view id) const { return std::string(id) + kind.suffix; }

// The bare id, without the suffix: "abc" gives "Party/abc".
std::string EntryAdmin::entryFolder(std::string_view id) const { return std::string(kind.folder).append(id); }

// For the party kind, templateName("fail") gives "partyfail.html" and templateName("") gives
// "party.html".
std::string EntryAdmin::templateName(std::string_view page) const {
    return std::string(kind.program).append(page).append(".html");
}

const std::string& EntryAdmin::word() const { return sjis::literal(kind.wordUtf8); }

store::Properties EntryAdmin::settings(std::string_view id) const { return store.properties(fullId(id), kind.idKind); }

std::string EntryAdmin::setting(std::string_view id, std::string_view key, std::string_view fallback) const {
    return store.getString(fullId(id), kind.idKind, key, fallback);
}

bool EntryAdmin::isListed(std::string_view id) const { return store.containsKey(kind.listFile, id); }

std::string EntryAdmin::entryCookie(std::string_view id) const { return std::string(kind.cookiePrefix).append(id); }

void showFailure(const EntryAdmin& admin, std::string_view html) {
    const std::string file = admin.templateName("fail");
    std::optional<Page> page = Page::load(admin.folders.program, file);
    // A missing fail template is not sent through showTemplate, whose own failure calls this
    // function again; the message is written as the bare page.
    if (!page) {
        admin.response.page(html);
        return;
    }
    // The message goes in as markup, so its variable parts must already be escaped by the caller.
    admin.response.page(page->markup("$Message", html).html());
}

void showFailureText(const EntryAdmin& admin, const char* utf8) { showFailure(admin, sjis::literal(utf8)); }

void showTemplate(const EntryAdmin& admin, std::string_view file, const std::function<void(Page&)>& fill) {
    std::optional<Page> page = Page::load(admin.folders.program, file);
    if (!page) {
        showFailure(admin, htmlEscape(file) + sjis::literal(" ファイルエラー\n"));
        return;
    }
    fill(*page);
    admin.response.page(page->html());
}

bool isSafeEntryId(const EntryAdmin& admin, std::string_view id) {
    // With the suffix appended, a separator anywhere in the id is caught, a trailing one too.
    return !id.empty() && store::isPathSafe(admin.fullId(id));
}

std::optional<std::string> requestedEntry(const EntryAdmin& admin) {
    const std::string id = admin.request.text("groupid");
    // An empty value gets its own message; only a non-empty id is checked for safety.
    if (id.empty()) {
        showFailure(admin, admin.word() + sjis::literal("IDが指定されていません。"));
        return std::nullopt;
    }
    if (!isSafeEntryId(admin, id)) {
        showFailureText(admin, "無効なグループIDを指定しました。\n");
        return std::nullopt;
    }
    return id;
}

} // namespace nalo::cgi::entries
