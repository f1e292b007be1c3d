#pragma once
#include <string>
#include <string_view>

// Where a web program finds its templates and the work space it administers, and its
// event-log line.
namespace nalo::cgi {

struct WebFolders {
    std::string program;  // the folder of the running program (templates), ending in '/'
    std::string profile;  // the work space's Profile/, ending in '/'
    std::string log;      // the work space's Log/, ending in '/'
};

// The program folder from argument 0 (made absolute); the work space three folders up
// from it (the program lives in <work space>/Web/admin/<name>/), unless the environment
// variable NALO_WORKSPACE names it. `levelsUp` is 3 for the programs of admin/<name>/ and
// 2 for admin/admin.cgi itself.
WebFolders webFolders(const char* argument0, int levelsUp = 3);

// Appends one line to the month's Event.log of the work space, in the server's format
// (local date and time, the event code, the message), unless [LogFile] EventLog of
// SeverInfo.ini is 0. Never fails the request: a line that cannot be written is lost.
void writeEventLine(const WebFolders& folders, int code, std::string_view message);

} // namespace nalo::cgi
