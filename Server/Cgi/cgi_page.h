#pragma once
#include <optional>
#include <string>
#include <string_view>

// Pages made from template files: placeholders replaced one after the other, each at
// every place it occurs, in the order the program applies them.
namespace nalo::cgi {

// The text with &, <, >, " and ' written as character references. Shift_JIS double-byte
// characters pass whole (a second byte is never taken for one of these).
std::string htmlEscape(std::string_view text);

class Page {
public:
    // The template `file` of `folder` (ending in '/'), read whole; nullopt when it cannot
    // be read.
    static std::optional<Page> load(const std::string& folder, std::string_view file);
    explicit Page(std::string text) : text_(std::move(text)) {}

    // Every occurrence of `placeholder` becomes `value`, HTML-escaped.
    Page& text(std::string_view placeholder, std::string_view value);
    // The same with markup the program built itself (its variable parts escaped by it).
    Page& markup(std::string_view placeholder, std::string_view html);
    // A check box: "$<key><value>" becomes "Checked" where it is not followed by a
    // letter, digit or '_' ("$LimitDD1" leaves "$LimitDD10" alone).
    Page& check(std::string_view key, std::string_view value);
    // A selection: "$<key><value>" becomes "selected", whole as for check().
    Page& select(std::string_view key, std::string_view value);

    const std::string& html() const { return text_; }

private:
    std::string text_;
};

} // namespace nalo::cgi
