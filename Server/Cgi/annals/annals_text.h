#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// How the viewer's pages show values.
namespace nalo::cgi::annals {

// A value from a file or the request, HTML-escaped, with '$' written as a character
// reference too, so that no value can pass for a placeholder filled after it.
std::string shown(std::string_view value);
// The same; an empty value shows one full-width blank.
std::string shownOrBlank(std::string_view value);
// The full-width blank (Shift_JIS 0x81 0x40).
std::string_view fullWidthBlank();

// Seconds since 1970 in the server's local time, "YYYY/MM/DD hh:mm"; the digits as they
// are when the time cannot be converted.
std::string timeText(std::int64_t seconds);
// The day of the month of a time in local time; 0 when it cannot be converted.
int localDay(std::int64_t seconds);

// A value made fit for a link's query: '#', '%', '&', '?', '+', '=' and the blank as
// %XX; Shift_JIS double-byte characters copied whole. HTML-escape the link afterwards.
std::string linkEscape(std::string_view value);

} // namespace nalo::cgi::annals
