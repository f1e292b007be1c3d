/*
 * Lists the entries for the head page and opens an entry's view page by its password.
 * showEntryList builds one option per safe id in the kind's list file; viewEntry accepts the id
 * with or without the kind's suffix and shows the view template only when the given password
 * equals the stored one.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Platform/shift_jis.h"
#include "Store/list_text.h"

namespace nalo::cgi::entries {

namespace sjis = platform::sjis;

void showEntryList(const EntryAdmin& admin) {
    std::string options;
    for (const std::string& line : admin.store.listLines(admin.kind.listFile)) {
        const std::string id(store::lineKey(line));
        // Lines whose key cannot safely name files are left out rather than failing the page.
        if (!isSafeEntryId(admin, id)) continue;
        const std::string value = htmlEscape(id);
        // Only the first option is selected; each shows the id and the entry's UserName.
        options += "\t\t<option value=\"" + value + "\"" + (options.empty() ? " selected" : "") + ">" + value +
                   " : " + htmlEscape(admin.setting(id, "UserName")) + "</option>\n";
    }
    showTemplate(admin, admin.templateName("head"), [&](Page& page) {
        // With no entries, $Grouplist is left as the template has it.
        if (!options.empty()) page.markup("$Grouplist", options);
    });
}

void viewEntry(const EntryAdmin& admin) {
    std::string id = admin.request.text("GroupID");
    // For the party kind "abc@" becomes "abc"; a lone "@" is kept as it is.
    if (id.size() > 1 && id.back() == admin.kind.suffix) id.pop_back();
    if (!isSafeEntryId(admin, id) || !admin.isListed(id)) {
        showFailureText(admin, "無効なグループIDを指定しました。\n");
        return;
    }
    const std::optional<std::string> given = admin.request.value("GroupPassword");
    const std::string password = admin.setting(id, "GroupPassword");
    // An entry without a password of its own is not open to view.
    if (!given || password.empty() || *given != password) {
        showFailureText(admin, "無効なグループパスワードを指定しました。\n");
        return;
    }
    // The view always uses groupview.html, not a template named after the kind.
    showEditForm(admin, id, "groupview.html");
}

} // namespace nalo::cgi::entries
