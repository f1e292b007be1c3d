/*
 * Builds one text line from the scenario name by appending " name=value" pieces; the numeric forms
 * format with a fixed number of decimals and turn negative values into "na", and `addQuotient`
 * passes -1 along that path when it cannot divide. `print` writes the line and flushes at once.
 */
#include "figure_line.h"

#include <cstdio>

namespace nalo::bench {

FigureLine& FigureLine::add(std::string_view name, std::string_view value) {
    text_.append(" ").append(name).append("=").append(value);
    return *this;
}

FigureLine& FigureLine::add(std::string_view name, double value, int decimals) {
    if (value < 0) return add(name, "na");
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.*f", decimals, value);
    return add(name, formatted);
}

FigureLine& FigureLine::addQuotient(std::string_view name, double numerator, double denominator, int decimals) {
    return add(name, numerator < 0 || denominator <= 0 ? -1 : numerator / denominator, decimals);
}

void FigureLine::print() const {
    std::printf("%s\n", text_.c_str());
    std::fflush(stdout);
}

} // namespace nalo::bench
