/*
 * Fills template text by plain string replacement and escapes text for HTML with Shift_JIS
 * double-byte characters kept whole. text() escapes its value before replacing, markup() does not,
 * and check() and select() build "$" plus key plus value and replace only whole occurrences. Each
 * call rewrites the whole text in place, so a value inserted earlier can be matched by a later
 * placeholder.
 */
#include "Cgi/cgi_page.h"

#include "Platform/files.h"
#include "Platform/shift_jis.h"

#include <cstdint>

namespace nalo::cgi {
namespace {

const char* characterReference(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would be found at every position without end, so it changes nothing.
    if (placeholder.empty()) return;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Only whole placeholders: "$LimitDD1" is not the start of "$LimitDD10".
void replaceWhole(std::string& text, const std::string& placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        const std::size_t end = at + placeholder.size();
        // A match followed by a name character belongs to a longer placeholder; the search moves
        // past it and leaves it alone.
        if (end < text.size() && isNameCharacter(text[end])) {
            at = end;
            continue;
        }
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

} // namespace

// A lead byte without its second byte is dropped: left in, a browser could take it and
// the next byte (the quote closing an attribute) for one character.
std::string htmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // A lead byte with a valid trail byte is copied as a pair, so the trail byte is never
        // escaped; a lead byte followed by anything else is dropped, and that next byte is handled
        // on its own.
        if (platform::sjis::isLeadByte(byte)) {
            if (i + 1 < text.size() && platform::sjis::isTrailByte(static_cast<std::uint8_t>(text[i + 1]))) {
                escaped.append(text.substr(i, 2));
                ++i;
            }
        } else if (const char* reference = characterReference(text[i])) {
            escaped += reference;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

std::optional<Page> Page::load(const std::string& folder, std::string_view file) {
    std::optional<std::string> text = platform::files::readWhole(folder + std::string(file));
    if (!text) return std::nullopt;
    return Page(std::move(*text));
}

Page& Page::text(std::string_view placeholder, std::string_view value) {
    replaceAll(text_, placeholder, htmlEscape(value));
    return *this;
}

Page& Page::markup(std::string_view placeholder, std::string_view html) {
    replaceAll(text_, placeholder, html);
    return *this;
}

Page& Page::check(std::string_view key, std::string_view value) {
    replaceWhole(text_, "$" + std::string(key) + std::string(value), "Checked");
    return *this;
}

Page& Page::select(std::string_view key, std::string_view value) {
    // With key month and value 1, "$month1" becomes selected while "$month10" to "$month12" stay
    // as they are.
    replaceWhole(text_, "$" + std::string(key) + std::string(value), "selected");
    return *this;
}

} // namespace nalo::cgi
