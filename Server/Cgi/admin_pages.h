#pragma once
#include "Cgi/cgi_response.h"
#include "Cgi/cgi_work_space.h"

#include <optional>
#include <string>
#include <string_view>

// The pages of the sign-in program, made from the templates of its folder.
namespace nalo::admin {

// Who is signed in, as the start page shows it.
struct SignInState {
    std::optional<std::string> operatorId;
    std::optional<std::string> staffId;
};

// The start page: links to the administration pages and the sign-in state.
void writeStartPage(cgi::Response& response, const cgi::WebFolders& folders, const SignInState& state);
// A sign-in form (the operator's or the staff member's template).
void writeFormPage(cgi::Response& response, const cgi::WebFolders& folders, std::string_view templateFile);
// The failure page showing `message` (Shift_JIS).
void writeFailurePage(cgi::Response& response, const cgi::WebFolders& folders, std::string_view message);

} // namespace nalo::admin
