#pragma once
#include "Service/service_host.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nalo::service {

// What the host does in this run: serve, or one of the short-lived command-line modes.
enum class Mode {
    run,             // the chat server in the foreground
    help,            // print the usage
    installService,  // write (and, without a unit folder, enable) the systemd unit
    removeService,   // stop, disable and remove the systemd unit
    registerServer,  // nothing to register on this system
    call,            // call one automation method of the running server
    control,         // send a service control code to the running server
};

struct ServiceOptions {
    Mode mode = Mode::run;
    std::string workSpace;  // empty: the base folder that vesk.Ini names
    std::string iniFile;    // empty: vesk.Ini beside the kernel library
    std::string unitFolder; // installService/removeService: this folder only, no systemctl
    std::string method;     // call
    std::vector<std::pair<std::string, std::string>> callArguments;  // call: Name=Value
    int controlCode = 0;    // control
};

// Parses the command line of `host`. On a bad option, `error` says what is wrong.
std::optional<ServiceOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error,
                                           const ServiceHost& host = chatServerHost());

// Checks that the folders and files the options name can be used.
bool checkOptions(const ServiceOptions& options, std::string& error);

// The chat server's usage.
extern const char* const kUsage;

} // namespace nalo::service
