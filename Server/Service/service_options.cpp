/*
 * Turns the command-line arguments into ServiceOptions for one service host, then checks the
 * folders and files they name. A Parser walks the arguments once, and each option pulls its value
 * from the same cursor. The walk stops at the first error. A mode may be set only once, though
 * repeating the same mode is allowed. checkOptions then tests the named paths on disk with the
 * access rights the chosen mode needs.
 */
#include "Service/service_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <unistd.h>

namespace nalo::service {

const char* const kUsage =
    "Usage: NalotalkService [--workspace DIR] [--ini FILE]\n"
    "       NalotalkService -Service [--unit-dir DIR] | -UnregServer [--unit-dir DIR] | -RegServer\n"
    "       NalotalkService [--workspace DIR] --call METHOD [Name=Value ...]\n"
    "       NalotalkService [--workspace DIR] --control CODE\n"
    "Runs the NALO Talk chat server in the foreground until SIGTERM or SIGINT, installs it\n"
    "as a systemd service, or calls the automation API of the running server.\n"
    "\n"
    "  --workspace DIR  the work space (Profile/, Log/, Plugin/); overrides BaseFolder of vesk.Ini\n"
    "  --ini FILE       the folder configuration to read instead of vesk.Ini beside the kernel library\n"
    "  -Service         write nalotalk.service to /etc/systemd/system and enable it\n"
    "  -UnregServer     stop, disable and remove nalotalk.service\n"
    "  -RegServer       nothing needs registering on this system\n"
    "  --unit-dir DIR   with -Service or -UnregServer: write (remove) the unit in DIR only,\n"
    "                   without systemctl\n"
    "  --call METHOD    call an automation method with Name=Value arguments and print its result\n"
    "  --control CODE   send a service control code (128-255 reach the kernel) and print the result\n"
    "  --help           this text\n"
    "The service tokens may start with '-' or '/', in any case. --call and --control read the\n"
    "address, port and token from [Automation] and [Monitor] of Profile/SeverInfo.ini.\n"
    "\n"
    "Signals: SIGTERM, SIGINT stop the server; SIGUSR1 pauses it (sessions closed, new\n"
    "connections told the service is stopped); SIGUSR2 continues it.\n";

namespace {

// Folds only ASCII A to Z, whatever the locale, so 'R' (82) becomes 'r' (114); all other bytes
// pass unchanged.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The service token of an argument ("-Service", "/regserver"), else nullopt.
std::optional<Mode> serviceToken(const std::string& argument) {
    // A lone "-" or "/" is too short to be a token. The first character is dropped before
    // comparing, so "/RegServer" and "-regserver" both give registerServer.
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return std::nullopt;
    const std::string token = lowerCase(argument.substr(1));
    if (token == "service") return Mode::installService;
    if (token == "unregserver") return Mode::removeService;
    if (token == "regserver") return Mode::registerServer;
    return std::nullopt;
}

std::optional<int> controlCode(const std::string& text) {
    int code = 0;
    // The whole text must be used, so "12x" fails and "+5" fails for its sign. "-1" and "256"
    // parse but fall outside 0 to 255.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (failure != std::errc() || end != text.data() + text.size() || code < 0 || code > 255) return std::nullopt;
    return code;
}

class Parser {
public:
    Parser(const std::vector<std::string>& arguments, const ServiceHost& host) : arguments_(arguments), host_(host) {}

    std::optional<ServiceOptions> parse(std::string& error) {
        // The loop ends at the first error. take and value both advance next_, so an option with a
        // value consumes two arguments.
        for (next_ = 0; next_ < arguments_.size() && error_.empty();) take(arguments_[next_++]);
        // Runs only after every argument, since --unit-dir may come before or after its mode.
        if (error_.empty()) checkCombination();
        if (error_.empty()) return options_;
        error = error_;
        return std::nullopt;
    }

private:
    void take(const std::string& argument) {
        // Help is a mode like the others, so "--help -Service" is refused as a combination.
        if (argument == "--help" || argument == "-h") {
            setMode(Mode::help, argument);
        } else if (argument == "--workspace") {
            value(argument, options_.workSpace);
        } else if (argument == "--ini") {
            value(argument, options_.iniFile);
        } else if (argument == "--unit-dir") {
            value(argument, options_.unitFolder);
        } else if (argument == "--call" && host_.automationCalls) {
            if (setMode(Mode::call, argument)) value(argument, options_.method);
        } else if (argument == "--control") {
            std::string code;
            // The code is parsed only once both the mode and a value are in hand; a missing value
            // has already set error_.
            if (!setMode(Mode::control, argument) || !value(argument, code)) return;
            if (auto parsed = controlCode(code)) options_.controlCode = *parsed;
            else error_ = "--control needs a code from 0 to 255, not '" + code + "'";
        } else if (const auto mode = serviceToken(argument)) {
            setMode(*mode, argument);
        } else if (options_.mode == Mode::call && argument.find('=') != std::string::npos && argument[0] != '-') {
            callArgument(argument);
        } else {
            error_ = "unknown option '" + argument + "'";
        }
    }

    bool value(const std::string& option, std::string& into) {
        // Fails when the option is the last argument, as in a lone "--ini".
        if (next_ >= arguments_.size()) {
            error_ = option + " needs a value";
            return false;
        }
        into = arguments_[next_++];
        return true;
    }

    bool setMode(Mode mode, const std::string& option) {
        // A mode clashes only with a different one. "--control 1 --control 2" passes and the later
        // code wins, while "-Service --control 1" names both options in the error.
        if (options_.mode != Mode::run && options_.mode != mode) {
            error_ = "'" + option + "' cannot be combined with '" + modeOption_ + "'";
            return false;
        }
        options_.mode = mode;
        modeOption_ = option;
        return true;
    }

    void callArgument(const std::string& argument) {
        const std::size_t equals = argument.find('=');
        // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c". "Name=" gives an
        // empty value, and "=v" is refused for having no name.
        if (equals == 0) {
            error_ = "the argument '" + argument + "' has no name";
            return;
        }
        options_.callArguments.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }

    void checkCombination() {
        // Both checks run; when both fail, the --unit-dir message is the one reported.
        if (options_.mode == Mode::call && options_.method.empty()) error_ = "--call needs a method name";
        const bool unitMode = options_.mode == Mode::installService || options_.mode == Mode::removeService;
        if (!options_.unitFolder.empty() && !unitMode) error_ = "--unit-dir goes with -Service or -UnregServer";
    }

    // Refers to the caller's vector, so a Parser must not outlive the call that made it.
    const std::vector<std::string>& arguments_;
    const ServiceHost& host_;
    std::size_t next_ = 0;
    ServiceOptions options_;
    std::string modeOption_;
    std::string error_;
};

bool isFolder(const std::string& path) {
    // A missing path or one that cannot be checked reads as not a folder instead of throwing.
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

} // namespace

std::optional<ServiceOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error,
                                           const ServiceHost& host) {
    // A fresh Parser per call, since parse does not reset the options or error it gathered.
    return Parser(arguments, host).parse(error);
}

bool checkOptions(const ServiceOptions& options, std::string& error) {
    // An empty work space is left to the kernel's own setting and is not checked.
    if (!options.workSpace.empty()) {
        if (!isFolder(options.workSpace)) {
            error = "the work space '" + options.workSpace + "' is not a folder";
            return false;
        }
        // The server writes into its work space; the other modes only read its settings.
        const int wanted = options.mode == Mode::run ? R_OK | W_OK | X_OK : R_OK | X_OK;
        // access tests the real user's rights. X_OK on a folder is the right to enter it, which
        // every mode needs to reach the files inside.
        if (access(options.workSpace.c_str(), wanted) != 0) {
            error = "the work space '" + options.workSpace + "' is not readable" +
                    (options.mode == Mode::run ? " and writable" : "");
            return false;
        }
    }
    // A missing file and an unreadable one fail alike.
    if (!options.iniFile.empty() && access(options.iniFile.c_str(), R_OK) != 0) {
        error = "cannot read the folder configuration '" + options.iniFile + "'";
        return false;
    }
    // The unit folder must exist already; nothing here creates it.
    if (!options.unitFolder.empty() && !isFolder(options.unitFolder)) {
        error = "the unit folder '" + options.unitFolder + "' is not a folder";
        return false;
    }
    return true;
}

} // namespace nalo::service
