#pragma once
#include "Cgi/cgi_page.h"
#include "Cgi/cgi_request.h"
#include "Cgi/cgi_response.h"
#include "Cgi/cgi_work_space.h"
#include "Store/month_index_record.h"
#include "Store/profile_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One request to the chat-log viewer: who views, which month, and the pages it answers
// with. Texts are Shift_JIS; literals are converted with sjis::literal.
namespace nalo::cgi::annals {

struct Viewer {
    const Request& request;
    Response& response;
    const WebFolders& folders;
    const store::ProfileStore& store;
    // The staff member whose calls alone are shown; nullopt for an operator, who sees all.
    std::optional<std::string> staffId;

    // Whether the viewer may see the record: an operator every one, a staff member those
    // that hold his id.
    bool mayRead(store::month_index::RecordFields& record) const;
};

// The month chosen by `year` and `month` (defaults 2000 and 1): nullopt when either is
// not decimal (four digits; one or two).
struct Month {
    std::string year;   // as requested
    std::string month;  // as requested
    std::string folder; // Log/YYYY/MM/, the month with two digits as the server writes it
};
std::optional<Month> requestedMonth(const Viewer& viewer);
// The address of a record's page ("log", "info"), HTML-escaped for an attribute.
std::string recordLink(const char* command, const Month& month, std::int64_t logNumber);

// The `userid` parameter: the empty text when absent; nullopt when it is not an id that
// may name files.
std::optional<std::string> requestedUserId(const Viewer& viewer);

// Request values.
// The whole text as a decimal number (digits only, at most 18); nullopt otherwise.
std::optional<std::int64_t> decimal(std::string_view text);
// The parameter read as an integer (optional sign, leading digits), `fallback` when absent.
int integerParameter(const Request& request, std::string_view name, int fallback);

// The template `file` of the program folder; nullopt (and only the header written) when
// it cannot be read.
std::optional<Page> loadTemplate(const Viewer& viewer, std::string_view file);

// Commands.
void showFramePage(const Viewer& viewer);
void showSearchForm(const Viewer& viewer);
void showResultList(const Viewer& viewer);
void showChatLog(const Viewer& viewer);
void showDetails(const Viewer& viewer);
void showProfile(const Viewer& viewer);
void exportCsv(const Viewer& viewer);

// The whole program: folders, store, sign-in, request, command.
int runAnnalsProgram(const char* argument0);

} // namespace nalo::cgi::annals
