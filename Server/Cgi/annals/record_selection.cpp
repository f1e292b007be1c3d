/*
 * Parses a month's index file into line spans sorted by log number, so records can be found by
 * binary search, and filters them by day, staff, user and the saved flag. MonthIndex owns the
 * text, and every line() view points into it, so views live only as long as the index.
 * selectRecords walks the index in log-number order, so its positions come out in that order too.
 * readableRecord looks up one number and then asks the viewer whether it may read that record.
 */
#include "Cgi/annals/record_selection.h"

#include "Cgi/annals/annals_text.h"
#include "Platform/files.h"

#include <algorithm>
#include <limits>

namespace nalo::cgi::annals {
namespace {

namespace month_index = store::month_index;

constexpr const char* kMonthIndexName = "Annals.log";

bool isBlankLine(std::string_view line) {
    // Spaces, tabs and carriage returns only; an empty line also counts as blank.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

MonthIndex MonthIndex::read(const Month& month) {
    std::optional<std::string> text =
        platform::files::readWhole(platform::files::resolveCaseless(month.folder, kMonthIndexName));
    return MonthIndex(text ? std::move(*text) : std::string());
}

MonthIndex::MonthIndex(std::string text) : text_(std::move(text)) {
    // A line is cut to this many bytes so that its length fits the uint32 field of Line.
    constexpr std::size_t kLongestLine = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t start = 0; start < text_.size();) {
        const std::size_t newline = text_.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the text.
        const std::size_t end = newline == std::string::npos ? text_.size() : newline;
        const std::string_view line(text_.data() + start, std::min(end - start, kLongestLine));
        if (!isBlankLine(line)) {
            month_index::RecordFields fields(line);
            // Only an offset and a length are kept, not a view, so the entries stay valid when
            // text_ moves with the object.
            lines_.push_back(Line{start, static_cast<std::uint32_t>(line.size()), fields.number(month_index::kLogNumber)});
        }
        // Skips the newline; after the last line start exceeds the size and the loop ends.
        start = end + 1;
    }
    // Stable, so records with equal log numbers keep their file order and find() reaches the first
    // of them in the file.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line& a, const Line& b) { return a.logNumber < b.logNumber; });
}

std::string_view MonthIndex::line(std::size_t record) const {
    return std::string_view(text_).substr(lines_[record].begin, lines_[record].length);
}

std::optional<std::size_t> MonthIndex::find(std::int64_t logNumber) const {
    const auto found = std::lower_bound(lines_.begin(), lines_.end(), logNumber,
                                        [](const Line& line, std::int64_t number) { return line.logNumber < number; });
    // lower_bound gives the first entry not below the number; an unequal number there means the
    // number is absent.
    if (found == lines_.end() || found->logNumber != logNumber) return std::nullopt;
    return static_cast<std::size_t>(found - lines_.begin());
}

RecordFilter requestedFilter(const Viewer& viewer) {
    RecordFilter filter;
    const int firstDay = integerParameter(viewer.request, "sday", 1);
    filter.lastDay = integerParameter(viewer.request, "eday", 1);
    // Only the first day moves, so an inverted range shrinks to the last day alone rather than
    // being swapped.
    filter.firstDay = std::min(firstDay, filter.lastDay);
    filter.staffId = viewer.staffId;
    filter.userId = viewer.request.text("userid");
    filter.savedOnly = integerParameter(viewer.request, "saved", 0) != 0;
    return filter;
}

// The cheap tests first: most records of a month fail on the day.
bool matches(month_index::RecordFields& record, const RecordFilter& filter) {
    // A record counts as saved when its keep flag is nonzero.
    if (filter.savedOnly && record.number(month_index::kKeepFlag) == 0) return false;
    const int day = localDay(record.number(month_index::kCreated));
    if (day < filter.firstDay || day > filter.lastDay) return false;
    // When both ids are set, a record must hold each of them.
    if (filter.staffId && !record.holdsId(*filter.staffId)) return false;
    return filter.userId.empty() || record.holdsId(filter.userId);
}

std::vector<std::uint32_t> selectRecords(const MonthIndex& index, const RecordFilter& filter) {
    std::vector<std::uint32_t> selected;
    for (std::size_t record = 0; record < index.size(); ++record) {
        month_index::RecordFields fields(index.line(record));
        if (matches(fields, filter)) selected.push_back(static_cast<std::uint32_t>(record));
    }
    return selected;
}

std::optional<std::size_t> readableRecord(const Viewer& viewer, const MonthIndex& index, std::int64_t logNumber) {
    const std::optional<std::size_t> record = index.find(logNumber);
    if (!record) return std::nullopt;
    month_index::RecordFields fields(index.line(*record));
    // A record the viewer may not read gives nullopt just as a missing one does, so callers cannot
    // tell the two apart.
    if (!viewer.mayRead(fields)) return std::nullopt;
    return record;
}

} // namespace nalo::cgi::annals
