/*
 * Formats values for the viewer's Shift_JIS pages: escaping for HTML and for link queries, a
 * full-width blank for empty cells, and local-time texts. Times pass through toLocalTime, which
 * refuses values that do not fit time_t. Callers then fall back to the raw digits or day 0.
 */
#include "Cgi/annals/annals_text.h"

#include "Cgi/cgi_page.h"
#include "Platform/shift_jis.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace nalo::cgi::annals {
namespace {

constexpr std::string_view kFullWidthBlank = "\x81\x40";
constexpr std::string_view kLinkEscaped = "#%&?+= ";

bool toLocalTime(std::int64_t seconds, std::tm& local) {
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
        return false;
    const std::time_t when = static_cast<std::time_t>(seconds);
    return ::localtime_r(&when, &local) != nullptr;
}

} // namespace

std::string shown(std::string_view value) {
    const std::string escaped = htmlEscape(value);
    if (escaped.find('$') == std::string::npos) return escaped;
    std::string safe;
    safe.reserve(escaped.size() + 8);
    for (const char c : escaped) {
        // Replacing '$' after escaping keeps a value such as "$Message" from being taken for a
        // placeholder when later substitutions scan the page.
        if (c == '$') {
            safe += "&#36;";
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string shownOrBlank(std::string_view value) {
    return value.empty() ? std::string(kFullWidthBlank) : shown(value);
}

std::string_view fullWidthBlank() { return kFullWidthBlank; }

std::string timeText(std::int64_t seconds) {
    std::tm local{};
    if (!toLocalTime(seconds, local)) return std::to_string(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

int localDay(std::int64_t seconds) {
    std::tm local{};
    return toLocalTime(seconds, local) ? local.tm_mday : 0;
}

std::string linkEscape(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(value[i]);
        // A lead byte takes its trail byte along unchecked, so a trail byte equal to an escaped
        // character such as '=' is not turned into %3D. A lead byte at the very end falls through
        // to the tests below.
        if (platform::sjis::isLeadByte(byte) && i + 1 < value.size()) {
            escaped.append(value.substr(i, 2));
            ++i;
        } else if (kLinkEscaped.find(value[i]) != std::string_view::npos) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        } else {
            escaped += value[i];
        }
    }
    return escaped;
}

} // namespace nalo::cgi::annals
