#pragma once
#include "line_client.h"
#include "work_space.h"

#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nalo::systest {

// Property values as key and value (Shift_JIS).
using Properties = std::vector<std::pair<std::string, std::string>>;

// Writes the profile store of a test's work space in the files' own formats: list files
// with the header line, property files with section [UserInfo], CR LF everywhere.
class Directory {
public:
    explicit Directory(WorkSpace& workSpace) : workSpace_(workSpace) {}

    static constexpr std::string_view kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

    // A registered user with the lists a registration creates.
    Directory& addUser(std::string_view id, std::string_view password, const Properties& properties = {});
    Directory& setProperties(std::string_view folder, const Properties& properties);  // e.g. "User/alice"
    // A list file below Profile/ holding the header and the given lines.
    Directory& writeList(std::string_view file, const std::vector<std::string>& lines);
    // Appends lines to a list file below Profile/ (creating it with the header).
    Directory& addToList(std::string_view file, const std::vector<std::string>& lines);

    Directory& addGroup(std::string_view bareId, const Properties& properties = {},
                        const std::vector<std::string>& staff = {});
    Directory& addParty(std::string_view bareId, const Properties& properties = {});
    Directory& addAgent(std::string_view agentId, const Properties& properties = {});

    std::string list(std::string_view file) const;  // the raw bytes of a list file below Profile/
    std::string property(std::string_view folder, std::string_view key) const;

private:
    WorkSpace& workSpace_;
    std::vector<std::string> groups_, parties_, agents_, users_;
};

// Logs in with `user` and `pass` and checks the replies; the session is then logged in.
void logIn(LineClient& client, std::string_view id, std::string_view password);

// Chat logs of calls, as paths relative to the work space: "Log/YYYY/MM/NNNNNNNNNN.log" of
// a call created at `created` (local time) with that log number.
std::string chatLogFile(std::time_t created, int logNumber);
// The records of the month index Log/YYYY/MM/Annals.log of the month of `when`, each with
// its line end; a final piece without CR LF is kept as it is.
std::vector<std::string> monthIndexRecords(const WorkSpace& workSpace, std::time_t when);
// The record whose first field is `logNumber`, or an empty text.
std::string monthIndexRecord(const WorkSpace& workSpace, std::time_t when, int logNumber);
// The log-number counter: [LogInfo] ID of Log/Annals.ini, 0 when missing.
int lastLogNumber(const WorkSpace& workSpace);
// Splits a line at the commas outside double quotes; quoted fields keep their quotes, so
// a record's fields compare with the text as written.
std::vector<std::string> rawFields(std::string_view text);

} // namespace nalo::systest
