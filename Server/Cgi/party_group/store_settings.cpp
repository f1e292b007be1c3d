/*
 * Saves an entry's settings posted from its admin form. storeSettings resolves the requested id
 * and lets only an operator create a new entry, while editing an existing one needs the entry's
 * sign-in; a new entry first gets its folder and its line in the list. PostedValues collects the
 * posted keys of the three fixed tables in table order, plus GroupCmServer as a checkbox flag,
 * each flattened to one line by storedValue, and all are written in one setStrings call. The reply
 * templates are written to Template.txt separately, and only when both writes succeed is the
 * success page shown and a created or updated event logged.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Platform/files.h"
#include "Platform/shift_jis.h"
#include "Store/stored_text.h"

#include <vector>

namespace nalo::cgi::entries {
namespace {

namespace sjis = platform::sjis;

// One settable key of the property file, with how its value is flattened before it is stored.
struct StoredKey {
    std::string_view key;
    bool escaped;  // a text of several lines, kept on one
};

// Pairs are collected in the order of these tables, with GroupCmServer between the second and the
// third; a key the request lacks adds no pair.
constexpr StoredKey kKeysBeforeTemplates[] = {
    {"GroupPassword", false},    {"UserName", false},         {"UserStateString", false},
    {"AdminMemo", true},         {"Open", false},             {"OpenAllUser", false},
    {"Transport", false},        {"UserValidation", false},   {"IsShowStaffHandle", false},
    {"GroupAdminID1", false},    {"GroupAdminName1", false},  {"GroupAdminEmail1", false},
    {"GroupAdminID2", false},    {"GroupAdminName2", false},  {"GroupAdminEmail2", false},
};
constexpr StoredKey kKeysAfterTemplates[] = {
    {"AdminServiceWeek", false}, {"AdminServiceStartTime", false}, {"AdminServiceEndTime", false},
    {"CallingTimeup", false},    {"UserWelcomeWait", true},        {"UserWelcomeMessage0", true},
    {"UserWelcomeMessage1", true}, {"UserWelcomeMessage2", true},  {"UserWelcomeMessage3", true},
};
constexpr StoredKey kKeysAfterCmServer[] = {
    {"GroupCmUrl1", false}, {"GroupCmUrl2", false}, {"GroupCmUrl4", false}, {"MaximLogon", false},
    {"LimitType", false},   {"LimitYY", false},     {"LimitMM", false},     {"LimitDD", false},
    {"UserUrl", true},      {"UserEmail", false},   {"ChatLogSaved", false}, {"ChatLogSaveDay", false},
};

// A value goes into the property file on one line: a plain value loses its line breaks
// and control bytes, a text of several lines is escaped.
std::string storedValue(const StoredKey& key, std::string_view value) {
    if (key.escaped) return store::encodeStoredText(value);
    std::string plain;
    // A plain value drops every byte below 32, so "a\r\nb" becomes "ab"; bytes from 128 up, such
    // as Shift_JIS characters, are kept because the comparison is unsigned.
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 32) plain += c;
    }
    return plain;
}

// The values of the posted keys, owned while they are written.
class PostedValues {
public:
    // Holds the request by reference, so a PostedValues must not outlive it.
    explicit PostedValues(const Request& request) : request_(request) {}

    void addPresent(std::span<const StoredKey> keys) {
        for (const StoredKey& key : keys) {
            if (const auto value = request_.value(key.key)) add(key.key, storedValue(key, *value));
        }
    }
    // Pairs are not merged: the same key added twice gives two pairs, in call order.
    void add(std::string_view key, std::string value) { values_.emplace_back(key, std::move(value)); }

    std::vector<platform::ini::KeyValue> keyValues() const {
        std::vector<platform::ini::KeyValue> pairs;
        for (const auto& [key, value] : values_) pairs.push_back({key, value});
        return pairs;
    }

private:
    const Request& request_;
    std::vector<std::pair<std::string_view, std::string>> values_;
};

// The reply templates go to the entry's Template.txt, replaced whole. A party keeps
// them in the group folder of its id, made when there are templates to keep.
bool storeTemplateMessages(const EntryAdmin& admin, std::string_view id) {
    const std::string text = admin.request.text("TemplateMessages");
    // The template path is built from the id with a trailing slash, e.g. "support/".
    const std::string groupId = std::string(id) + '/';
    const std::string folder = "Group/" + std::string(id);
    // With no folder yet, an empty template text succeeds without making anything; otherwise Group
    // is made before Group/<id>, and the file is replaced whole, so an empty text empties an
    // existing file.
    if (!platform::files::stamp(admin.store.profilePath(folder)).exists) {
        if (text.empty()) return true;
        admin.store.createFolder("Group");
        admin.store.createFolder(folder);
    }
    return admin.store.writeWholeFile(store::templateFilePath(groupId), text);
}

// A new entry: its folder and its line in the entry list. A fresh work space has no
// folder of the kind yet.
bool createEntry(const EntryAdmin& admin, std::string_view id) {
    const std::string folder = admin.entryFolder(id);
    // For a folder such as "Group/support" this makes "Group" first, and its result is ignored
    // because it may already exist; with no '/' the whole folder is attempted twice.
    admin.store.createFolder(folder.substr(0, folder.find('/')));
    // The list line, keyed by the id with the id as its value, is written only when the folder was
    // made.
    return admin.store.createFolder(folder) && admin.store.replaceKey(admin.kind.listFile, id, id);
}

// The entry kind's word, then the message, then "ID:<id> IP:<address> HOST:<host>".
std::string eventText(const EntryAdmin& admin, const char* whatUtf8, std::string_view id) {
    const Request& request = admin.request;
    return admin.word() + sjis::literal(whatUtf8) + "ID:" + std::string(id) + " IP:" + request.remoteAddress() +
           " HOST:" + request.remoteHost();
}

} // namespace

void storeSettings(const EntryAdmin& admin) {
    const std::optional<std::string> id = requestedEntry(admin);
    if (!id) return;
    // Whether the folder exists decides creating or editing for the rest of the function, down to
    // which event is logged.
    const bool exists = platform::files::stamp(admin.store.profilePath(admin.entryFolder(*id))).exists;
    if (!exists && !isOperator(admin)) {
        showFailureText(admin, "管理者以外の方は新規にグループを作成できません。");
        return;
    }
    // When checkSignIn fails, it has already shown the sign-in page, so returning here ends the
    // reply.
    if (exists && !checkSignIn(admin, *id, "edit_group")) return;
    if (!exists && !createEntry(admin, *id)) {
        showFailure(admin, admin.word() + sjis::literal("を作成できませんでした。"));
        return;
    }

    PostedValues values(admin.request);
    values.addPresent(kKeysBeforeTemplates);
    values.addPresent(kKeysAfterTemplates);
    // A checkbox sends its key only when ticked, so this key is always stored: "1" when present,
    // "0" otherwise.
    values.add("GroupCmServer", admin.request.has("GroupCmServer") ? "1" : "0");
    values.addPresent(kKeysAfterCmServer);
    const auto pairs = values.keyValues();
    const bool settingsStored = admin.store.setStrings(admin.fullId(*id), admin.kind.idKind, pairs);
    // The templates are stored even when the settings write failed; either failure gives the same
    // message.
    const bool templatesStored = storeTemplateMessages(admin, *id);
    if (!settingsStored || !templatesStored) {
        showFailureText(admin, "設定を保存できませんでした。");
        return;
    }

    showTemplate(admin, admin.templateName("success"),
                 [](Page& page) { page.text("$Message", sjis::literal("正常に保存されました。")); });
    if (exists) {
        writeEventLine(admin.folders, admin.kind.updatedEvent, eventText(admin, "の設定が更新されました。", *id));
    } else {
        writeEventLine(admin.folders, admin.kind.createdEvent, eventText(admin, "が作成されました。", *id));
    }
}

} // namespace nalo::cgi::entries
