/*
 * Renders one call's chat log. The record number chooses a zero-padded file in the month folder,
 * and each non-blank line becomes a div with clock time, coloured sender and escaped text. The
 * result fills log.html with a link to the call's details. Staff members must first pass
 * readableRecord against the month index, and any failure writes only the header.
 */
#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Cgi/annals/record_selection.h"
#include "Cgi/annals/sender_colours.h"
#include "Platform/files.h"

#include <cstdio>
#include <string>

namespace nalo::cgi::annals {
namespace {

namespace month_index = store::month_index;

// The fields of a chat-log line (a message as the call's participants received it).
constexpr std::size_t kMessageTime = 1;
constexpr std::size_t kSenderId = 2;
constexpr std::size_t kMessageText = 8;

std::string chatLogName(std::int64_t logNumber) {
    char name[40];
    // Ten digits with zero padding, e.g. 42 gives "0000000042.log"; the file is looked up ignoring
    // case.
    std::snprintf(name, sizeof name, "%010lld.log", static_cast<long long>(logNumber));
    return name;
}

// "hh:mm" of the message's time.
std::string clockText(std::int64_t seconds) {
    const std::string time = timeText(seconds);
    // timeText gives "YYYY/MM/DD hh:mm", so the text from position 11 is "hh:mm". Bare digits
    // longer than 11 from an unconvertible time are cut the same way.
    return time.size() > 11 ? time.substr(11) : time;
}

std::string messageLine(std::string_view line, SenderColours& colours) {
    month_index::RecordFields fields(line);
    const std::string sender = fields.text(kSenderId);
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(colours.of(sender)));
    return std::string("<div class=\"said\"><span class=\"clock\">") + clockText(fields.number(kMessageTime)) +
           "</span> <b class=\"sender\" style=\"color:" + colour + "\">" + shown(sender) +
           "</b> <span class=\"text\">" + shown(fields.text(kMessageText)) + "</span></div>\n";
}

std::string messageLines(std::string_view text) {
    // One SenderColours serves the whole log, so each sender keeps one colour on the page, printed
    // as six hex digits.
    SenderColours colours;
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(start, end - start);
        // Lines of only blanks, tabs or carriage returns are skipped, so a trailing newline or
        // CRLF endings add no empty entries.
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) lines += messageLine(line, colours);
        start = end + 1;
    }
    return lines;
}

} // namespace

// A staff member reads only the chat logs of his own calls; any other number looks as
// if the call had no chat log.
void showChatLog(const Viewer& viewer) {
    const std::optional<Month> month = requestedMonth(viewer);
    const std::optional<std::int64_t> logNumber = decimal(viewer.request.text("id"));
    if (!month || !logNumber) return viewer.response.header();
    if (viewer.staffId && !readableRecord(viewer, MonthIndex::read(*month), *logNumber))
        return viewer.response.header();
    const std::optional<std::string> text =
        platform::files::readWhole(platform::files::resolveCaseless(month->folder, chatLogName(*logNumber)));
    if (!text) return viewer.response.header();
    std::optional<Page> page = loadTemplate(viewer, "log.html");
    if (!page) return;
    page->markup("$log", messageLines(*text))
        .markup("$id", std::to_string(*logNumber))
        .markup("$infohref", recordLink("info", *month, *logNumber));
    viewer.response.page(page->html());
}

} // namespace nalo::cgi::annals
