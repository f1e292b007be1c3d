/*
 * Renders one call's details from the month index. The month and record number are parsed first,
 * and readableRecord must find a record the viewer may read. info.html is then filled with the
 * call's times, subject, caller, target and answerer, followed by one group of placeholders per
 * transfer block. Finally it gets a chat-log link when the record's keep flag is set. Every
 * failure before the template loads writes only the header.
 */
#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Cgi/annals/record_selection.h"
#include "Platform/shift_jis.h"

#include <string>

namespace nalo::cgi::annals {
namespace {

namespace month_index = store::month_index;

std::string timeOrBlank(month_index::RecordFields& record, std::size_t position) {
    // An empty field shows the full-width blank rather than time 0 converted.
    return record.empty(position) ? std::string(fullWidthBlank()) : timeText(record.number(position));
}

void fillTransfers(Page& page, month_index::RecordFields& record) {
    for (std::size_t block = 0; block < month_index::kTransferBlocks; ++block) {
        // Blocks are numbered from 1 in the placeholders: block 0 fills $ext1gmt, $ext1id and so
        // on.
        const std::string prefix = "$ext" + std::to_string(block + 1);
        const auto field = [&](month_index::TransferField which) {
            // Empty transfer fields show the full-width blank through shownOrBlank.
            return shownOrBlank(record.text(month_index::transferField(block, which)));
        };
        page.markup(prefix + "gmt", timeOrBlank(record, month_index::transferField(block, month_index::kTransferTime)))
            .markup(prefix + "id", field(month_index::kTransferLogNumber))
            .markup(prefix + "groupid", field(month_index::kTransferGroupName))
            .markup(prefix + "userid", field(month_index::kTransferUserId))
            .markup(prefix + "handle", field(month_index::kTransferUserName))
            .markup(prefix + "ip", field(month_index::kTransferAddress));
    }
}

} // namespace

// One call's details. A staff member sees only his own calls; any other number looks as
// if there were no such record.
void showDetails(const Viewer& viewer) {
    const std::optional<Month> month = requestedMonth(viewer);
    const std::optional<std::int64_t> logNumber = decimal(viewer.request.text("id"));
    if (!month || !logNumber) return viewer.response.header();
    const MonthIndex index = MonthIndex::read(*month);
    const std::optional<std::size_t> found = readableRecord(viewer, index, *logNumber);
    if (!found) return viewer.response.header();
    std::optional<Page> page = loadTemplate(viewer, "info.html");
    if (!page) return;
    month_index::RecordFields record(index.line(*found));
    const auto field = [&](std::size_t position) { return shownOrBlank(record.text(position)); };
    page->markup("$id", field(month_index::kLogNumber))
        .markup("$startgmt", timeOrBlank(record, month_index::kCreated))
        .markup("$endgmt", timeOrBlank(record, month_index::kEnded))
        .markup("$msg", field(month_index::kSubject))
        .markup("$callid", field(month_index::kCallerId))
        .markup("$callhandle", field(month_index::kCallerName))
        .markup("$callip", field(month_index::kCallerAddress))
        .markup("$groupid", field(month_index::kTargetName))
        .markup("$recvid", field(month_index::kAnswererId))
        .markup("$recvhandle", field(month_index::kAnswererName))
        .markup("$recvip", field(month_index::kAnswererAddress));
    fillTransfers(*page, record);
    // A zero keep flag replaces $loglink with nothing, so the page shows no chat-log link.
    const bool kept = record.number(month_index::kKeepFlag) != 0;
    // recordLink is already HTML-escaped, so it goes into the attribute as markup.
    page->markup("$loglink", kept ? "<a href=\"" + recordLink("log", *month, *logNumber) + "\">" +
                                        platform::sjis::literal("会話ログを読む") + "</a>"
                                  : std::string());
    viewer.response.page(page->html());
}

} // namespace nalo::cgi::annals
