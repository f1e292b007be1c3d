#include "Store/stored_text.h"

#include "Platform/shift_jis.h"

#include <cstdint>
#include <utility>

namespace nalo::store {
namespace {

bool isControl(char c) { return static_cast<std::uint8_t>(c) < 0x20; }

// A lead byte followed by a valid second byte; such a pair is copied whole, so a
// second byte 0x5C is never read as the start of an escape.
bool pairStartsAt(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && platform::sjis::isLeadByte(static_cast<std::uint8_t>(text[i])) &&
           platform::sjis::isTrailByte(static_cast<std::uint8_t>(text[i + 1]));
}

// Walks stored text: pairs and plain bytes go to `plain`, an escaped line break to
// `lineBreak`; \t and \\ become their byte, a backslash before anything else stays,
// and control bytes are dropped.
template <typename Plain, typename LineBreak>
void decodeWith(std::string_view stored, Plain&& plain, LineBreak&& lineBreak) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (pairStartsAt(stored, i)) {
            plain(stored.substr(i, 2));
            ++i;
        } else if (isControl(c)) {
            continue;
        } else if (c == '\\' && i + 1 < stored.size() && stored[i + 1] == 'n') {
            lineBreak();
            ++i;
        } else if (c == '\\' && i + 1 < stored.size() && stored[i + 1] == 't') {
            plain("\t");
            ++i;
        } else if (c == '\\' && i + 1 < stored.size() && stored[i + 1] == '\\') {
            plain("\\");
            ++i;
        } else {
            plain(stored.substr(i, 1));
        }
    }
}

std::string decodeReplacingLineBreaks(std::string_view stored, std::string_view lineBreak) {
    std::string text;
    text.reserve(stored.size());
    decodeWith(stored, [&](std::string_view part) { text += part; }, [&] { text += lineBreak; });
    return text;
}

} // namespace

std::string encodeStoredText(std::string_view text) {
    std::string stored;
    stored.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (pairStartsAt(text, i)) {
            stored.append(text.substr(i, 2));
            ++i;
        } else if (c == '\n') {
            stored += "\\n";
        } else if (c == '\t') {
            stored += "\\t";
        } else if (c == '\\') {
            stored += "\\\\";
        } else if (!isControl(c)) {
            stored += c;  // other control bytes, CR among them, are dropped
        }
    }
    return stored;
}

std::string decodeStoredText(std::string_view stored) { return decodeReplacingLineBreaks(stored, "\r\n"); }

std::string decodeStoredHtml(std::string_view stored) { return decodeReplacingLineBreaks(stored, "<br>"); }

std::vector<std::string> decodeStoredList(std::string_view stored) {
    std::vector<std::string> items;
    std::string item;
    bool ended = false;  // an empty item ends the list
    decodeWith(
        stored, [&](std::string_view part) { if (!ended) item += part; },
        [&] {
            if (ended) return;
            if (item.empty()) ended = true;
            else items.push_back(std::exchange(item, {}));
        });
    if (!ended && !item.empty()) items.push_back(std::move(item));
    return items;
}

} // namespace nalo::store
