/*
 * Runs one request to the chat-log viewer. The command word is looked up first. The caller's
 * sign-in then decides whether the Viewer is limited to a staff member's id or is an unlimited
 * operator Viewer, and the command function renders from it. Also holds the request helpers the
 * commands share: month and id parsing, decimal checks, record links and template loading. Running
 * out of memory ends with a short plain message and a -1 exit.
 */
#include "Cgi/annals/annals_viewer.h"

#include "Cgi/sign_in.h"
#include "Platform/ini.h"
#include "Platform/shift_jis.h"

#include <iostream>
#include <new>

namespace nalo::cgi::annals {
namespace {

namespace sjis = platform::sjis;

constexpr std::string_view kTimeoutTemplate = "annals_timeout.html";

struct CommandRow {
    std::string_view word;  // compared ignoring case
    void (*run)(const Viewer&);
};

constexpr CommandRow kCommands[] = {
    {"show", showSearchForm}, {"search", showResultList}, {"log", showChatLog},
    {"info", showDetails},    {"prof", showProfile},      {"csv", exportCsv},
};

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The command to run: none for the frame page; nullopt for a word that names no command.
std::optional<void (*)(const Viewer&)> requestedCommand(const Request& request) {
    const std::optional<std::string> word = request.value("command");
    // No command word at all means the frame page, which still needs a sign-in like every command.
    if (!word) return showFramePage;
    for (const CommandRow& row : kCommands) {
        if (sjis::equalsIgnoreCase(*word, row.word)) return row.run;
    }
    return std::nullopt;
}

void showTimeout(const Viewer& viewer) {
    std::optional<Page> page = loadTemplate(viewer, kTimeoutTemplate);
    if (page) viewer.response.page(page->html());
}

void runRequest(const WebFolders& folders, const Request& request, Response& response) {
    const std::optional<void (*)(const Viewer&)> command = requestedCommand(request);
    if (!command) return;  // an unlisted command writes nothing at all
    const store::ProfileStore store(store::StoreFolders{folders.profile, folders.log});
    const SignInTokens tokens(folders.profile);
    const SignIn signIn(request, tokens);
    Viewer viewer{request, response, folders, store, std::nullopt};
    // An operator sign-in wins when both are present, leaving staffId empty so every record is
    // visible. The staff sign-in is consulted only when there is no operator sign-in.
    if (!signIn.operatorId(store)) {
        viewer.staffId = signIn.staffId(store);
        if (!viewer.staffId) return showTimeout(viewer);
    }
    (*command)(viewer);
}

} // namespace

bool Viewer::mayRead(store::month_index::RecordFields& record) const {
    return !staffId || record.holdsId(*staffId);
}

std::optional<std::int64_t> decimal(std::string_view text) {
    // Eighteen digits stay below 10^18, so the value fits in int64_t; 19 digits could exceed it.
    if (!isDigits(text) || text.size() > 18) return std::nullopt;
    return store::month_index::leadingNumber(text);
}

int integerParameter(const Request& request, std::string_view name, int fallback) {
    const std::optional<std::string> value = request.value(name);
    return value ? platform::ini::parseLeadingInt(*value) : fallback;
}

std::optional<Month> requestedMonth(const Viewer& viewer) {
    // month=3 becomes "03" in the folder, while Month keeps "3" as requested, so links echo the
    // request.
    Month month{viewer.request.value("year").value_or("2000"), viewer.request.value("month").value_or("1"), {}};
    if (!isDigits(month.year) || month.year.size() != 4) return std::nullopt;
    if (!isDigits(month.month) || month.month.size() > 2) return std::nullopt;
    const std::string twoDigits = month.month.size() == 1 ? "0" + month.month : month.month;
    month.folder = viewer.folders.log + month.year + "/" + twoDigits + "/";
    return month;
}

std::string recordLink(const char* command, const Month& month, std::int64_t logNumber) {
    return htmlEscape(std::string("annals.cgi?command=") + command + "&year=" + month.year + "&month=" + month.month +
                      "&id=" + std::to_string(logNumber));
}

std::optional<std::string> requestedUserId(const Viewer& viewer) {
    std::string id = viewer.request.text("userid");
    // An empty id stays allowed; only a non-empty id must pass isPathSafe.
    if (!id.empty() && !store::isPathSafe(id)) return std::nullopt;
    return id;
}

std::optional<Page> loadTemplate(const Viewer& viewer, std::string_view file) {
    std::optional<Page> page = Page::load(viewer.folders.program, file);
    // Only the header is written on failure, so the response is well-formed but blank.
    if (!page) viewer.response.header();
    return page;
}

int runAnnalsProgram(const char* argument0) {
    try {
        const WebFolders folders = webFolders(argument0);
        const Request request = Request::fromEnvironment();
        Response response(std::cout);
        runRequest(folders, request, response);
        std::cout.flush();
        return 0;
    } catch (const std::bad_alloc&) {
        std::cout << "cgi-liblary error.\n";
        std::cout.flush();
        return -1;
    }
}

} // namespace nalo::cgi::annals
