/*
 * Shows and edits an entry's member list or staff list. editList checks the requested id and the
 * sign-in, then either removes the selected id or adds the ids typed in, and shows the list page
 * again when that succeeds. Both lists are line files in the store; listPath picks which by the
 * staff flag, and showMemberPage builds the options, the count and a status line drawn from the
 * same request parameters the edit used.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Platform/shift_jis.h"
#include "Store/list_text.h"

#include <vector>

namespace nalo::cgi::entries {
namespace {

namespace sjis = platform::sjis;

// The member list lies in the entry's folder; the staff list in the group folder of
// the id, for a party too.
std::string listPath(const EntryAdmin& admin, std::string_view id, bool staff) {
    // For the party kind and id "abc", members come from the path for "abc@" and staff from the
    // path for "abc/".
    return staff ? store::staffListPath(std::string(id) + '/') : store::memberListPath(admin.fullId(id));
}

// Splits on spaces and commas and drops empty pieces: "a, b,,c" gives a, b and c.
std::vector<std::string> idsIn(std::string_view text) {
    std::vector<std::string> ids;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == ',') {
            if (!current.empty()) ids.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) ids.push_back(std::move(current));
    return ids;
}

// A user registered on this site, or an agent; never an id of another kind.
bool isRegistered(const EntryAdmin& admin, std::string_view id) {
    // The kind is read from the id itself first, so ids of other kinds never reach registeredLine.
    const store::IdKind kind = store::kindOf(id);
    return (kind == store::kUser || kind == store::kAgent) && !admin.store.registeredLine(id, true).empty();
}

std::string statusText(const EntryAdmin& admin) {
    const std::string added = admin.request.text("new_user");
    // An added id wins over a removed one; a request with neither, such as the page opened from
    // head, shows "Ready".
    if (!added.empty()) return added + sjis::literal(" を追加しました。");
    const std::string removed = admin.request.text("select_user");
    if (!removed.empty()) return removed + sjis::literal(" を削除しました。");
    return "Ready";
}

void addIds(const EntryAdmin& admin, std::string_view id, bool staff) {
    const std::string given = admin.request.text("new_user");
    const std::vector<std::string> ids = idsIn(given);
    if (ids.empty()) {
        showFailureText(admin, "追加するユーザIDが入力されていません。");
        return;
    }
    const std::string list = listPath(admin, id, staff);
    // Ids are added one at a time, so when one fails, those before it stay in the list and the
    // failure page is shown instead of the list.
    for (const std::string& user : ids) {
        if (!isRegistered(admin, user)) {
            showFailure(admin, sjis::literal("追加するユーザID \"") + htmlEscape(user) +
                                   sjis::literal("\" は、このサイトに認証されていません。"));
            return;
        }
        if (!admin.store.replaceKey(list, user, user)) {
            showFailure(admin,
                        sjis::literal("ユーザID \"") + htmlEscape(user) + sjis::literal("\" を追加できませんでした。"));
            return;
        }
    }
    showMemberPage(admin, id, staff);
}

void removeId(const EntryAdmin& admin, std::string_view id, bool staff) {
    const std::string user = admin.request.text("select_user");
    if (user.empty()) {
        showFailureText(admin, "削除するユーザIDが選択されていません。");
        return;
    }
    // The selected id is only checked to be safe as a path, not to be registered, so any id in the
    // list can be removed.
    if (!store::isPathSafe(user)) {
        showFailureText(admin, "無効なユーザIDを指定しました。");
        return;
    }
    // The list page is shown again after the removal whatever removeKey gives back.
    admin.store.removeKey(listPath(admin, id, staff), user);
    showMemberPage(admin, id, staff);
}

} // namespace

void showMemberPage(const EntryAdmin& admin, std::string_view id, bool staff) {
    // The count in $member is the number of lines read here, e.g. 3 lines give "3 人".
    const std::vector<std::string> entries = admin.store.listLines(listPath(admin, id, staff));
    std::string options;
    for (const std::string& entry : entries) {
        const std::string value = htmlEscape(entry);
        options += "\t\t<option value=\"" + value + "\">" + value + "</option>\n";
    }
    showTemplate(admin, admin.templateName(staff ? "staff" : "user"), [&](Page& page) {
        page.text("$groupid", id);
        if (!options.empty()) page.markup("$Memberlist", options);
        page.text("$groupid", id)
            .text("$groupname", admin.setting(id, "UserName"))
            .text("$member", std::to_string(entries.size()) + sjis::literal(" 人"))
            .text("$status", statusText(admin));
    });
}

void editList(const EntryAdmin& admin, bool staff) {
    const std::optional<std::string> id = requestedEntry(admin);
    // The exec word equals the head page's selector, so signing in leads back to the same list.
    if (!id || !checkSignIn(admin, *id, staff ? "edit_staff" : "edit_user")) return;
    // remove_user chooses removal; any other request under this command adds ids.
    if (admin.request.has("remove_user")) {
        removeId(admin, *id, staff);
    } else {
        addIds(admin, *id, staff);
    }
}

} // namespace nalo::cgi::entries
