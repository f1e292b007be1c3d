#pragma once
// One line of figures: the scenario's name, then name=value pairs, for scripts to parse.
#include <concepts>
#include <string>
#include <string_view>

namespace nalo::bench {

class FigureLine {
public:
    explicit FigureLine(std::string_view scenario) : text_(scenario) {}
    FigureLine& add(std::string_view name, std::string_view value);
    template <std::integral Number>
    FigureLine& add(std::string_view name, Number value) { return add(name, std::to_string(value)); }
    // A negative value stands for "unknown" and prints as "na".
    FigureLine& add(std::string_view name, double value, int decimals);
    // numerator / denominator; "na" when the numerator is unknown (negative) or the
    // denominator is not positive.
    FigureLine& addQuotient(std::string_view name, double numerator, double denominator, int decimals);
    void print() const;

private:
    std::string text_;
};

} // namespace nalo::bench
