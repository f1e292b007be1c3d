#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Cgi/annals/record_selection.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace nalo::cgi::annals {
namespace {

namespace month_index = store::month_index;

constexpr std::size_t kFlushBytes = 1 << 16;

bool isTimeField(std::size_t position) {
    return position == month_index::kCreated || position == month_index::kEnded || position == month_index::kExpiry ||
           (position >= month_index::kFirstTransfer && (position - month_index::kFirstTransfer) % month_index::kTransferFields == 0);
}

// The fields the month index stores quoted: names and the subject.
bool isQuotedField(std::size_t position) {
    if (position == month_index::kCallerName || position == month_index::kSubject ||
        position == month_index::kTargetName || position == month_index::kAnswererName)
        return true;
    if (position < month_index::kFirstTransfer) return false;
    const std::size_t offset = (position - month_index::kFirstTransfer) % month_index::kTransferFields;
    return offset == month_index::kTransferGroupName || offset == month_index::kTransferUserName;
}

// A spreadsheet runs a cell that begins with one of these as a formula.
bool looksLikeFormula(std::string_view text) {
    return !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@');
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    if (looksLikeFormula(text)) out += '\'';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A field as read, quoted when a spreadsheet would otherwise take it apart or run it.
void appendField(std::string& out, std::string_view text) {
    if (looksLikeFormula(text) || text.find('"') != std::string_view::npos) return appendQuoted(out, text);
    out += text;
}

// A field read in quotes is stored with its inner quotes doubled already, as the CSV
// writes them.
void appendStoredQuoted(std::string& out, std::string_view stored) {
    out += '"';
    if (looksLikeFormula(stored)) out += '\'';
    out.append(stored);
    out += '"';
}

void appendRecord(std::string& out, month_index::RecordFields& record) {
    for (std::size_t position = 0; position < month_index::kFieldCount; ++position) {
        const std::string_view stored = record.stored(position);
        if (isTimeField(position) && !stored.empty()) {
            out += timeText(record.number(position));
        } else if (record.quoted(position)) {
            appendStoredQuoted(out, stored);
        } else if (isQuotedField(position)) {
            appendQuoted(out, stored);
        } else {
            appendField(out, stored);
        }
        out += ',';
    }
    out += '\n';
}

} // namespace

// The matching records of the month as comma-separated text, 80 fields a line, times in
// local time, written as they are made.
void exportCsv(const Viewer& viewer) {
    const std::optional<Month> month = requestedMonth(viewer);
    const std::optional<std::string> userId = requestedUserId(viewer);
    viewer.response.header("text/plain; charset=Shift_JIS");
    if (!month || !userId) return;
    const MonthIndex index = MonthIndex::read(*month);
    const std::vector<std::uint32_t> selected = selectRecords(index, requestedFilter(viewer));
    const auto total = static_cast<std::int64_t>(selected.size());
    if (std::min(decimal(viewer.request.text("count")).value_or(total), total) <= 0) return;
    std::string out;
    out.reserve(kFlushBytes * 2);
    for (const std::uint32_t record : selected) {
        month_index::RecordFields fields(index.line(record));
        appendRecord(out, fields);
        if (out.size() >= kFlushBytes) {
            viewer.response.write(out);
            out.clear();
        }
    }
    viewer.response.write(out);
}

} // namespace nalo::cgi::annals
