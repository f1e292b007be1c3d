/*
 * Shows the search form with today's month and day preselected and a year list built from the year
 * subfolders of the log folder. A request without a user id gets only the response header.
 */
#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Platform/clock.h"
#include "Platform/shift_jis.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace nalo::cgi::annals {
namespace {

constexpr int kFirstYear = 2000;

// The year folders of the log folder (four digits, 2000 or later), oldest first.
std::vector<std::string> yearFolders(const std::string& logFolder) {
    std::vector<std::string> years;
    std::error_code error;
    // An error opening or advancing the listing ends the loop, keeping the years found so far.
    for (std::filesystem::directory_iterator it(logFolder, error), end; !error && it != end; it.increment(error)) {
        // An entry that is not a directory is skipped, as is one whose kind cannot be read.
        if (!it->is_directory(error)) continue;
        const std::string name = it->path().filename().string();
        // Only four-character names that parse as numbers count; "1999" and "logs" are skipped.
        const std::optional<std::int64_t> year = name.size() == 4 ? decimal(name) : std::nullopt;
        if (year && *year >= kFirstYear) years.push_back(name);
    }
    // Every name has four digits, so text order is year order.
    std::sort(years.begin(), years.end());
    return years;
}

std::string yearOptions(const Viewer& viewer, const std::string& currentYear) {
    std::string options;
    for (const std::string& year : yearFolders(viewer.folders.log)) {
        const std::string value = shown(year);
        // The current year is preselected only when its folder exists.
        options += "<option value=\"" + value + "\"" + (year == currentYear ? " selected" : "") + ">" + value +
                   platform::sjis::literal("年") + "</option>\n";
    }
    return options;
}

} // namespace

void showSearchForm(const Viewer& viewer) {
    const std::optional<std::string> userId = requestedUserId(viewer);
    if (!userId) return viewer.response.header();
    std::optional<Page> page = loadTemplate(viewer, "search.html");
    if (!page) return;
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below.
    const std::tm today = platform::clock::localTime(platform::clock::now());
    const std::string day = std::to_string(today.tm_mday);
    page->markup("$year", yearOptions(viewer, std::to_string(today.tm_year + 1900)))
        .select("month", std::to_string(today.tm_mon + 1))
        .select("sday", day)
        .select("eday", day)
        .markup("$userid", shown(*userId))
        .markup("$saved", integerParameter(viewer.request, "saved", 1) != 0 ? "checked" : "");
    viewer.response.page(page->html());
}

} // namespace nalo::cgi::annals
