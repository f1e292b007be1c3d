/*
 * Starts the creation of an entry and removes entries. startCreating lets only operators proceed,
 * rejects an id already in the kind's list file or not of the allowed form, and then shows the
 * edit form for the new id. Removal is a question page followed by removeEntry, which after the
 * sign-in check moves the entry's folder aside, rewrites the id's line in the list file, shows the
 * success page and writes the kind's removed event.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Platform/files.h"
#include "Platform/shift_jis.h"

namespace nalo::cgi::entries {
namespace {

namespace sjis = platform::sjis;

// For id x the names tried run from ;x through a hundred ';' before x.
constexpr int kMoveAttempts = 100;
constexpr std::size_t kShortestNewId = 3;
constexpr std::size_t kLongestNewId = 26;

bool isLowerAsciiLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 3 to 26 bytes: a lower-case letter first, then letters, digits, '-', '.' or '_', and
// no '.' at the end.
bool isValidNewId(std::string_view id) {
    if (id.size() < kShortestNewId || id.size() > kLongestNewId) return false;
    // For example "ab" fails on its length, "1abc" on its first byte and "abc." on its last;
    // "a.b-c_1" passes. Capital letters are refused everywhere, not only first.
    if (!isLowerAsciiLetter(id.front()) || id.back() == '.') return false;
    for (const char c : id) {
        if (!isLowerAsciiLetter(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

// A removed entry's folder is kept under its id with ';' before it; a name taken by an
// earlier removal gets one ';' more.
bool moveAside(const EntryAdmin& admin, std::string_view id) {
    const std::string folder = admin.entryFolder(id);
    std::string prefix = ";";
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt, prefix += ';') {
        // Each failed move tries the next name with one ';' more; the first move that succeeds
        // ends the loop.
        if (admin.store.moveFolder(folder, admin.entryFolder(prefix + std::string(id)))) return true;
    }
    return false;
}

} // namespace

void startCreating(const EntryAdmin& admin) {
    if (!isOperator(admin)) {
        showFailureText(admin, "管理者以外の方は新規にグループを作成できません。");
        return;
    }
    const std::string id = admin.request.text("newgroup");
    if (id.empty()) {
        showFailureText(admin, "新規グループIDが入力されていません。");
        return;
    }
    // The list is searched before the id's form is checked, and lines are compared whole, so only
    // a line equal to the id counts as taken.
    for (const std::string& line : admin.store.listLines(admin.kind.listFile)) {
        if (line == id) {
            showFailure(admin, sjis::literal("新規グループID \"") + htmlEscape(id) + sjis::literal("\" は既に登録済みです。"));
            return;
        }
    }
    if (!isValidNewId(id)) {
        const std::string& word = admin.word();
        showFailure(admin, word + sjis::literal("ID \"") + htmlEscape(id) + sjis::literal("\" には無効な文字が含まれています。<br>") +
                               word + sjis::literal("IDは、英数文字と _(アンダスコア) を使用し3文字以上26文字以内で指定してください。"));
        return;
    }
    // Nothing is written to the store here; only the edit form for the new id is shown.
    showEditForm(admin, id, admin.templateName(""));
}

void showRemovalQuestion(const EntryAdmin& admin, std::string_view id) {
    showTemplate(admin, admin.templateName("askremove"), [&](Page& page) {
        page.text("$groupid", id).text("$groupname", admin.setting(id, "UserName"));
    });
}

void removeEntry(const EntryAdmin& admin) {
    // Only a request carrying remove_group_execute removes anything; any other gets the
    // invalid-command page.
    if (!admin.request.has("remove_group_execute")) {
        showFailureText(admin, "無効なコマンドを指定しました。");
        return;
    }
    const std::optional<std::string> id = requestedEntry(admin);
    if (!id || !checkSignIn(admin, *id, "remove_group")) return;
    if (!admin.isListed(*id)) {
        showFailureText(admin, "無効なグループIDを指定しました。\n");
        return;
    }
    // The folder first: when it cannot move, the entry stays whole and listed.
    const bool hasFolder = platform::files::stamp(admin.store.profilePath(admin.entryFolder(*id))).exists;
    // An entry with no folder skips the move and only has its list line rewritten.
    if (hasFolder && !moveAside(admin, *id)) {
        showFailure(admin, admin.word() + sjis::literal("のフォルダを移動できませんでした。"));
        return;
    }
    // The id's key becomes ";;; " followed by the id, so the entry is marked in the list rather
    // than taken out of it.
    if (!admin.store.replaceKey(admin.kind.listFile, *id, ";;; " + *id)) {
        showFailure(admin, admin.word() + sjis::literal("の一覧を書き換えられませんでした。"));
        return;
    }
    showTemplate(admin, admin.templateName("success"),
                 [](Page& page) { page.text("$Message", sjis::literal("正常に削除されました。")); });
    const Request& request = admin.request;
    // The event line is written after the success page, so a line that cannot be written changes
    // nothing in the answer.
    writeEventLine(admin.folders, admin.kind.removedEvent,
                   admin.word() + sjis::literal("が削除されました。") + "ID:" + *id + " IP:" + request.remoteAddress() +
                       " HOST:" + request.remoteHost());
}

} // namespace nalo::cgi::entries
