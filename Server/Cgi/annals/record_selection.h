#pragma once
#include "Cgi/annals/annals_viewer.h"
#include "Store/month_index_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The month index of one month, and the records of it that a request lists.
namespace nalo::cgi::annals {

class MonthIndex {
public:
    // The month's Annals.log, read whole; a missing or unreadable file has no records.
    static MonthIndex read(const Month& month);
    explicit MonthIndex(std::string text);

    // Records in the order of their log numbers (records of equal numbers in file order).
    std::size_t size() const { return lines_.size(); }
    std::string_view line(std::size_t record) const;
    std::int64_t logNumber(std::size_t record) const { return lines_[record].logNumber; }
    // The first record of the file with the log number; nullopt when there is none.
    std::optional<std::size_t> find(std::int64_t logNumber) const;

private:
    struct Line {
        std::size_t begin;
        std::uint32_t length;
        std::int64_t logNumber;
    };
    std::string text_;
    std::vector<Line> lines_;
};

struct RecordFilter {
    int firstDay = 1;  // the day of the month of the creation time, from firstDay to lastDay
    int lastDay = 1;
    std::optional<std::string> staffId;  // only records holding this id
    std::string userId;                  // empty: every record
    bool savedOnly = false;              // only records whose chat log exists
};
// From `sday`, `eday`, `userid` and `saved` and the viewer: `sday` 20 and `eday` 5 list
// day 5 alone.
RecordFilter requestedFilter(const Viewer& viewer);
bool matches(store::month_index::RecordFields& record, const RecordFilter& filter);

// The matching records (positions in the index), in the order of their log numbers.
std::vector<std::uint32_t> selectRecords(const MonthIndex& index, const RecordFilter& filter);

// The record with the log number if the viewer may read it: the first of the file with
// that number.
std::optional<std::size_t> readableRecord(const Viewer& viewer, const MonthIndex& index, std::int64_t logNumber);

} // namespace nalo::cgi::annals
