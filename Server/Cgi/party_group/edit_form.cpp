/*
 * Fills the edit form of an entry from its property file. showEditForm reads the settings once,
 * sets $groupid, then fills the rows of kFieldsBeforeTemplates, the reply templates and the rows
 * of kFieldsAfterTemplates, each by the kind of its row: plain text, stored text decoded first, a
 * checkbox or a selection. The same function serves the form for a new id, the signed-in edit form
 * and the view page, differing only in the template file.
 */
#include "Cgi/party_group/entry_admin.h"

#include "Store/stored_text.h"

namespace nalo::cgi::entries {
namespace {

// text and storedText fill the "$" placeholder with the value; check and select give the bare key
// and the value to the page.
enum class Kind { text, storedText, check, select };

struct FormField {
    std::string_view key;
    // The value used when the setting has none, e.g. "1" for Open and "30" for CallingTimeup.
    std::string_view fallback;
    Kind kind;
};

// In the order the form is filled: a value may hold a later placeholder's text, and
// the order keeps what it becomes the same everywhere.
constexpr FormField kFieldsBeforeTemplates[] = {
    {"GroupPassword", "", Kind::text},       {"UserName", "", Kind::text},
    {"UserStateString", "", Kind::text},     {"AdminMemo", "", Kind::storedText},
    {"Open", "1", Kind::check},              {"OpenAllUser", "1", Kind::check},
    {"Transport", "1", Kind::check},         {"UserValidation", "1", Kind::check},
    {"IsShowStaffHandle", "0", Kind::check}, {"GroupAdminID1", "", Kind::text},
    {"GroupAdminName1", "", Kind::text},     {"GroupAdminEmail1", "", Kind::text},
    {"GroupAdminID2", "", Kind::text},       {"GroupAdminName2", "", Kind::text},
    {"GroupAdminEmail2", "", Kind::text},
};
constexpr FormField kFieldsAfterTemplates[] = {
    {"AdminServiceWeek", "0", Kind::select},
    {"AdminServiceStartTime", "25", Kind::select},
    {"AdminServiceEndTime", "25", Kind::select},
    {"CallingTimeup", "30", Kind::text},
    {"UserWelcomeWait", "", Kind::storedText},
    {"UserWelcomeMessage0", "", Kind::storedText},
    {"UserWelcomeMessage1", "", Kind::storedText},
    {"UserWelcomeMessage2", "", Kind::storedText},
    {"UserWelcomeMessage3", "", Kind::storedText},
    {"GroupCmServer", "1", Kind::check},
    {"GroupCmUrl1", "", Kind::text},
    {"GroupCmUrl2", "", Kind::text},
    {"GroupCmUrl4", "", Kind::text},
    {"MaximLogon", "10", Kind::text},
    {"LimitType", "2", Kind::check},
    {"LimitYY", "2001", Kind::select},
    {"LimitMM", "1", Kind::select},
    {"LimitDD", "1", Kind::select},
    {"UserUrl", "", Kind::storedText},
    {"UserEmail", "", Kind::text},
    {"ChatLogSaved", "0", Kind::check},
    {"ChatLogSaveDay", "31", Kind::text},
};

void fill(Page& page, const store::Properties& settings, const FormField& field) {
    const std::string value = settings.text(field.key, field.fallback);
    // For example the key UserName fills the placeholder $UserName.
    const std::string placeholder = "$" + std::string(field.key);
    switch (field.kind) {
    case Kind::text: page.text(placeholder, value); break;
    case Kind::storedText: page.text(placeholder, store::decodeStoredText(value)); break;
    case Kind::check: page.check(field.key, value); break;
    case Kind::select: page.select(field.key, value); break;
    }
}

// The reply templates: a text left in the property file by other tools is taken over
// once (and emptied there); otherwise the entry's Template.txt.
std::string templateMessages(const EntryAdmin& admin, std::string_view id, const store::Properties& settings) {
    // settings was read before this call, so emptying the stored text in the store does not change
    // what this form shows.
    const std::string stored = settings.text("TemplateMessages");
    if (!stored.empty()) {
        // The text is emptied under the full id with the kind's suffix, as the store names the
        // entry; later forms then read the entry's template file.
        admin.store.setString(admin.fullId(id), admin.kind.idKind, "TemplateMessages", "");
        return store::decodeStoredText(stored);
    }
    // The file path is built from the bare id with '/' appended; a file that cannot be read gives
    // an empty text.
    return admin.store.readWholeFile(store::templateFilePath(std::string(id) + '/')).value_or(std::string());
}

} // namespace

// file is the template to fill, e.g. "party.html" from templateName("") or "groupview.html" from
// viewEntry.
void showEditForm(const EntryAdmin& admin, std::string_view id, std::string_view file) {
    const store::Properties settings = admin.settings(id);
    showTemplate(admin, file, [&](Page& page) {
        page.text("$groupid", id);
        for (const FormField& field : kFieldsBeforeTemplates) fill(page, settings, field);
        page.text("$TemplateMessages", templateMessages(admin, id, settings));
        for (const FormField& field : kFieldsAfterTemplates) fill(page, settings, field);
    });
}

} // namespace nalo::cgi::entries
