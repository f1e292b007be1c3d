/*
 * Builds the sign-in program's pages from templates in the program folder. Start and form pages go
 * through loadOrFail, which writes the failure page when a template cannot be read, so each writer
 * emits one page. The failure page falls back to the escaped message alone when its own template
 * is missing, so it never calls itself.
 */
#include "Cgi/admin_pages.h"

#include "Cgi/cgi_page.h"
#include "Platform/shift_jis.h"

namespace nalo::admin {
namespace {

using platform::sjis::literal;

constexpr std::string_view kStartTemplate = "admin.html";
constexpr std::string_view kFailureTemplate = "adminfail.html";

// A template of the program folder; when it cannot be read, the failure page naming it
// has been written instead.
std::optional<cgi::Page> loadOrFail(cgi::Response& response, const cgi::WebFolders& folders,
                                    std::string_view file) {
    std::optional<cgi::Page> page = cgi::Page::load(folders.program, file);
    // The message names the file, e.g. "admin.html" followed by the file-error text.
    if (!page) writeFailurePage(response, folders, std::string(file) + " " + literal("ファイルエラー"));
    return page;
}

std::string stateText(const std::optional<std::string>& id) {
    return id ? *id + literal(" としてサインインしています。") : literal("サインインしていません。");
}

} // namespace

void writeStartPage(cgi::Response& response, const cgi::WebFolders& folders, const SignInState& state) {
    std::optional<cgi::Page> page = loadOrFail(response, folders, kStartTemplate);
    if (!page) return;
    page->text("$OperatorState", stateText(state.operatorId)).text("$StaffState", stateText(state.staffId));
    response.page(page->html());
}

void writeFormPage(cgi::Response& response, const cgi::WebFolders& folders, std::string_view templateFile) {
    std::optional<cgi::Page> page = loadOrFail(response, folders, templateFile);
    if (page) response.page(page->html());
}

void writeFailurePage(cgi::Response& response, const cgi::WebFolders& folders, std::string_view message) {
    std::optional<cgi::Page> page = cgi::Page::load(folders.program, kFailureTemplate);
    if (!page) {
        // Without the template only the escaped message is sent, so the response is never left
        // empty.
        response.page(cgi::htmlEscape(message));
        return;
    }
    response.page(page->text("$Message", message).html());
}

} // namespace nalo::admin
