#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Platform/clock.h"

#include <string>

namespace nalo::cgi::annals {

// The search form beside the result list. Besides "$userid" the page gets the current
// "$year" and "$month", so that the list opens on this month's calls.
void showFramePage(const Viewer& viewer) {
    const std::optional<std::string> userId = requestedUserId(viewer);
    if (!userId) return viewer.response.header();
    std::optional<Page> page = loadTemplate(viewer, "annals.html");
    if (!page) return;
    const std::tm today = platform::clock::localTime(platform::clock::now());
    char month[16];
    std::snprintf(month, sizeof month, "%02d", today.tm_mon + 1);
    page->markup("$userid", shown(linkEscape(*userId)))
        .markup("$year", std::to_string(today.tm_year + 1900))
        .markup("$month", month);
    viewer.response.page(page->html());
}

} // namespace nalo::cgi::annals
