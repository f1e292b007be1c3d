#pragma once
// The command line of nalo-load: a scenario name and "--name value" pairs.
#include <map>
#include <string>

namespace nalo::bench {

class LoadOptions {
public:
    // Throws on an unknown option or one without a value.
    LoadOptions(int argc, char** argv);

    const std::string& scenario() const { return scenario_; }
    const std::string& program() const { return program_; }
    bool has(const std::string& name) const { return values_.contains(name); }
    std::string text(const std::string& name, const std::string& fallback) const;
    long integer(const std::string& name, long fallback) const;
    double number(const std::string& name, double fallback) const;

    static const char* usage();

private:
    std::string program_;
    std::string scenario_;
    std::map<std::string, std::string> values_;
};

} // namespace nalo::bench
