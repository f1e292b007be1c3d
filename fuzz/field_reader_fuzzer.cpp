// The comma-and-quote field reader on any argument text: it always ends, the field by
// index agrees with reading field after field, and quoted fields read back as written.
#include "Kernel/core/fields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nalo::kernel::fieldAt;
using nalo::kernel::quote;
using nalo::kernel::readField;

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> readAllFields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t before = position;
        fields.push_back(readField(text, position));
        check(position > before && position <= text.size());
    }
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> fields = readAllFields(text);
    // By index (each reading from the start): the first fields and the last.
    for (std::size_t i = 0; i < fields.size() && i < 4; ++i) check(fieldAt(text, i) == fields[i]);
    if (!fields.empty()) check(fieldAt(text, fields.size() - 1) == fields.back());
    // Past the last field the reader stays at the end and gives empty fields.
    std::size_t end = text.size();
    check(readField(text, end).empty() && end == text.size());

    // The fields written back quoted and joined by commas read as the same fields.
    std::string written;
    for (std::size_t i = 0; i < fields.size(); ++i) written += (i > 0 ? "," : "") + quote(fields[i]);
    std::size_t position = 0;
    for (const std::string& field : fields) check(readField(written, position) == field);
    check(position == written.size());
    return 0;
}
