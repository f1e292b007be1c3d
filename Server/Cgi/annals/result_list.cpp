/*
 * Builds the paged HTML list of a month's matching records for the search command. showResultList
 * reads the month index, selects the records the request's filter accepts, and picks the page and
 * its starting log number from the request. It renders up to ten rows with resultRow and fills the
 * list template with rows, counts, previous and next links and a CSV link. The links carry the
 * filter (queryOf) and the start log numbers of the pages seen so far (pageStarts), so each later
 * request resumes at the same records.
 */
#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Cgi/annals/record_selection.h"
#include "Platform/shift_jis.h"

#include <algorithm>
#include <string>

namespace nalo::cgi::annals {
namespace {

namespace month_index = store::month_index;
using platform::sjis::literal;

constexpr std::int64_t kRowsPerPage = 10;

// What the links of a result list carry over from the request.
struct ListQuery {
    const Month& month;
    std::string userId;
    int firstDay;
    int lastDay;
    int saved;
};

// The query of the list's links, HTML-escaped for an attribute.
std::string queryOf(const ListQuery& query) {
    // The days and saved flag are numbers and the user id is link-escaped; the whole text is then
    // HTML-escaped, so its separators appear as &amp; inside the href.
    return shown("year=" + query.month.year + "&month=" + query.month.month + "&sday=" +
                 std::to_string(query.firstDay) + "&eday=" + std::to_string(query.lastDay) +
                 "&userid=" + linkEscape(query.userId) + "&saved=" + std::to_string(query.saved));
}

std::string profileLink(std::string_view id) {
    // An empty id shows a full-width blank instead of a link that leads nowhere.
    if (id.empty()) return std::string(fullWidthBlank());
    return "<a href=\"annals.cgi?command=prof&amp;id=" + shown(linkEscape(id)) + "\" target=\"mainFrame\">" +
           shown(id) + "</a>";
}

enum class Receiver { user, group, party };

// The id's last character picks the kind: "sales/" is a group, "sales@" a party, and anything else
// or an empty id is a user.
Receiver receiverOf(std::string_view targetId) {
    if (targetId.empty()) return Receiver::user;
    if (targetId.back() == '/') return Receiver::group;
    if (targetId.back() == '@') return Receiver::party;
    return Receiver::user;
}

const char* imageOf(Receiver receiver) {
    switch (receiver) {
    case Receiver::group: return "group";
    case Receiver::party: return "party";
    default: return "user";
    }
}

// One row: icon, call time, caller, receiver, subject and the details link; the icon and
// the time lead to the chat log when it is kept.
std::string resultRow(const Month& month, month_index::RecordFields& record) {
    const std::int64_t logNumber = record.number(month_index::kLogNumber);
    const Receiver receiver = receiverOf(record.text(month_index::kTargetId));
    // For a group or party the receiver cell is the target's name as plain text; for a user it is
    // the answerer, linked to a profile.
    const bool toEntry = receiver != Receiver::user;
    // The same escaped name serves as both alt and title.
    const std::string alt = shown(record.text(toEntry ? month_index::kTargetName : month_index::kAnswererName));
    const std::string image = std::string("<img src=\"") + imageOf(receiver) + ".gif\" width=\"16\" height=\"16\" alt=\"" +
                              alt + "\" title=\"" + alt + "\">";
    const std::string time = timeText(record.number(month_index::kCreated));
    // Without the keep flag there is no chat log, so the icon and the time are shown without a
    // link.
    const bool kept = record.number(month_index::kKeepFlag) != 0;
    const std::string logOpen = "<a href=\"" + recordLink("log", month, logNumber) + "\" target=\"mainFrame\">";
    const std::string receiverCell = toEntry ? shown(record.text(month_index::kTargetName))
                                             : profileLink(record.text(month_index::kAnswererId));
    std::string row = "<tr><td class=\"icon\">";
    row += kept ? logOpen + image + "</a>" : image;
    row += "</td><td class=\"time\">";
    row += kept ? logOpen + time + "</a>" : time;
    row += "</td><td>" + profileLink(record.text(month_index::kCallerId)) + "</td><td>" + receiverCell +
           "</td><td class=\"subject\">" + shownOrBlank(record.text(month_index::kSubject)) + "</td><td><a href=\"" +
           recordLink("info", month, logNumber) + "\" target=\"mainFrame\">" + literal("詳細") + "</a></td></tr>\n";
    return row;
}

std::string pageLink(const ListQuery& query, std::int64_t page, std::int64_t count, const std::string& tail,
                     const char* label) {
    // The count travels with the link; the next request takes the smaller of it and the fresh
    // total.
    return "<a href=\"annals.cgi?command=search&amp;" + queryOf(query) + "&amp;page=" + std::to_string(page) +
           "&amp;count=" + std::to_string(count) + tail + "\">" + literal(label) + "</a>";
}

std::string numberOrEmpty(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

// The page starts of the pages before `page` as the request gave them, then this page's
// first log number and the next page's.
std::string pageStarts(const Request& request, std::int64_t page, const std::optional<std::int64_t>& first,
                       const std::optional<std::int64_t>& next) {
    std::string tail;
    for (std::int64_t earlier = 0; earlier < page; ++earlier) {
        const std::string name = "p" + std::to_string(earlier);
        // Earlier starts are copied from the request as numbers; one that does not parse becomes
        // 0, and a missing one is left out.
        if (request.has(name)) tail += "&amp;" + name + "=" + std::to_string(decimal(request.text(name)).value_or(0));
    }
    // With page 2, first 140 and next 171, the tail ends in p2=140 and p3=171; an absent first or
    // next leaves that value empty.
    tail += "&amp;p" + std::to_string(page) + "=" + numberOrEmpty(first);
    tail += "&amp;p" + std::to_string(page + 1) + "=" + numberOrEmpty(next);
    return tail;
}

void showNotFound(const Viewer& viewer) {
    std::optional<Page> page = loadTemplate(viewer, "notfound.html");
    // Without the template, nothing is written at all.
    if (page) viewer.response.page(page->html());
}

} // namespace

// Ten records a page. A page starts at the log number its link carries ("p<page>"), so
// records that end meanwhile do not shift the pages already seen. Paging values are
// bounded by the records that exist: a page beyond the last is the last.
void showResultList(const Viewer& viewer) {
    const std::optional<Month> month = requestedMonth(viewer);
    const std::optional<std::string> userId = requestedUserId(viewer);
    if (!month || !userId) return viewer.response.header();
    const MonthIndex index = MonthIndex::read(*month);
    const RecordFilter filter = requestedFilter(viewer);
    const std::vector<std::uint32_t> selected = selectRecords(index, filter);

    const auto total = static_cast<std::int64_t>(selected.size());
    // A count from the request can only lower the total, never raise it; when it is absent or does
    // not parse, the total is used.
    const std::int64_t count = std::min(decimal(viewer.request.text("count")).value_or(total), total);
    // No matches, or a requested count of zero or less, show the not-found page.
    if (count <= 0) return showNotFound(viewer);
    // The page is capped at the last one: with count 25 the last page is (25-1)/10 = 2, so a
    // request for page 7 shows page 2.
    const std::int64_t page = std::min(decimal(viewer.request.text("page")).value_or(0), (count - 1) / kRowsPerPage);
    // A page whose start is missing from the request begins at log number 0, that is, at the first
    // selected record numbered 0 or more.
    const std::int64_t start = decimal(viewer.request.text("p" + std::to_string(page))).value_or(0);

    // selected is ascending by log number, so lower_bound finds the first record at or after
    // start.
    auto row = std::lower_bound(selected.begin(), selected.end(), start,
                                [&](std::uint32_t record, std::int64_t number) { return index.logNumber(record) < number; });
    std::string rows;
    std::int64_t shownRows = 0;
    std::optional<std::int64_t> first, next;
    for (; row != selected.end() && shownRows < kRowsPerPage; ++row, ++shownRows) {
        month_index::RecordFields record(index.line(*row));
        if (!first) first = index.logNumber(*row);
        // Only the tenth row sets next, one past its log number, so the next page begins right
        // after it; a short page leaves next empty.
        if (shownRows + 1 == kRowsPerPage) next = index.logNumber(*row) + 1;
        rows += resultRow(*month, record);
    }

    // The links repeat sday and eday as the request gave them, not the clamped values of the
    // filter.
    const ListQuery query{*month, *userId, integerParameter(viewer.request, "sday", 1),
                          integerParameter(viewer.request, "eday", 1), integerParameter(viewer.request, "saved", 0)};
    const std::string tail = pageStarts(viewer.request, page, first, next);
    std::optional<Page> list = loadTemplate(viewer, "list.html");
    if (!list) return;
    list->markup("$list", rows)
        .markup("$count", std::to_string(count))
        .markup("$start", std::to_string(page * kRowsPerPage + 1))
        .markup("$end", std::to_string(page * kRowsPerPage + shownRows))
        .markup("$prevpage", page > 0 ? pageLink(query, page - 1, count, tail, "前のページ") : std::string())
        .markup("$nextpage", page * kRowsPerPage + shownRows < count
                                 ? pageLink(query, page + 1, count, tail, "次のページ") : std::string())
        .markup("$csv", "<a href=\"annals.cgi?command=csv&amp;" + queryOf(query) + "\" target=\"_blank\">" +
                            literal("CSV出力") + "</a>");
    viewer.response.page(list->html());
}

} // namespace nalo::cgi::annals
