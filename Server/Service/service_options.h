#pragma once
#include <optional>
#include <string>
#include <vector>

namespace nalo::service {

struct ServiceOptions {
    std::string workSpace;  // empty: the base folder that vesk.Ini names
    std::string iniFile;    // empty: vesk.Ini beside the kernel library
    bool help = false;
};

// Parses the command line. On a bad option, `error` says what is wrong.
std::optional<ServiceOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error);

// Checks that the folders and files the options name can be used.
bool checkOptions(const ServiceOptions& options, std::string& error);

extern const char* const kUsage;

} // namespace nalo::service
