/*
 * Starts Chromium as a child process joined to two pipes and speaks the DevTools protocol over
 * them as NUL-terminated JSON messages. start creates one page target and attaches to it. From
 * then on, call sends a numbered command, to the page's session by default, and reads messages
 * through receive until the answer with that number arrives, counting page-load events on the way.
 * open, navigateBy and submitForm clear that count, act, and wait for a new load; evaluate, text
 * and location read the page by script. start has to run before any method that talks to the
 * browser.
 */
#include "headless_browser.h"

#include "web_server.h"

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nalo::systest {
namespace {

using nlohmann::json;

// The bound on each single receive: a call or a load wait that gets no message for this long
// throws, naming the file that holds the browser's output.
constexpr auto kPatience = std::chrono::seconds(60);

// The path of the first of the two program names that findProgram resolves; empty when neither
// resolves, and available reports exactly that.
std::string browserProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const std::string path = findProgram(name);
        if (!path.empty()) return path;
    }
    return {};
}

// EVP_DecodeBlock writes whole groups of three bytes and counts '=' padding as decoded zero bytes,
// so the trailing '=' characters are counted and cut off. Example: "aGk=" gives a length of 3 and
// one pad, leaving the two bytes of "hi".
std::string decodeBase64(const std::string& text) {
    // Room for three bytes per four characters, plus slack.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) throw std::runtime_error("screenshot: bad base64");
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

} // namespace

bool HeadlessBrowser::available() { return !browserProgram().empty(); }

HeadlessBrowser::~HeadlessBrowser() {
    if (toBrowser_ >= 0) ::close(toBrowser_);  // the browser ends when its pipe closes
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    // Also sends SIGTERM in case the browser is still running, then waits for it so that no zombie
    // process is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

void HeadlessBrowser::start() {
    int commands[2], answers[2];
    // O_CLOEXEC keeps all four original pipe ends out of the browser; only the copies on
    // descriptors 3 and 4 survive execv, because dup2 makes them without that flag.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string program = browserProgram();
    const std::string output = scratchFolder_ + "/chromium-output.txt";
    // With --remote-debugging-pipe the browser uses descriptors 3 and 4; its profile and first-run
    // state live in the scratch folder.
    std::vector<std::string> arguments{program, "--headless=new", "--no-sandbox", "--disable-gpu",
                                       "--remote-debugging-pipe", "--user-data-dir=" + scratchFolder_ + "/chromium-profile",
                                       "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                                       "--disable-component-update", "--disable-sync", "--disable-extensions",
                                       "--disable-dev-shm-usage", "--window-size=1000,720", "about:blank"};
    // execv needs a null-terminated array of mutable C strings; these point into `arguments`,
    // which lives until execv is called in the child.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // In the child, both pipe ends are first copied to descriptors of 10 or above, so that dup2
    // onto 3 cannot overwrite the other end before it is copied, for example when answers[1] is
    // itself 3.
    if (pid_ == 0) {
        // The browser reads commands from descriptor 3 and answers on 4.
        const int in = ::fcntl(commands[0], F_DUPFD, 10), out = ::fcntl(answers[1], F_DUPFD, 10);
        ::dup2(in, 3);
        ::dup2(out, 4);
        // The browser's output goes to the file that receive names in its error messages.
        const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // The parent closes the child's ends before this, so that once the browser ends, a read on
    // fromBrowser_ sees end of file instead of waiting out the bound.
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];

    // These two go to the browser itself, hence toPage false; with flatten, later page commands
    // reach the page by carrying sessionId_ instead of being wrapped.
    const json target = call("Target.createTarget", {{"url", "about:blank"}}, false);
    const json attached =
        call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
    sessionId_ = attached.at("sessionId").get<std::string>();
    // Page events, among them the Page.loadEventFired that receive counts, are sent only once the
    // Page domain is enabled.
    call("Page.enable");
}

json HeadlessBrowser::call(const std::string& method, const json& params, bool toPage) {
    // Each command takes a fresh id, and its answer is matched by that id.
    const int id = nextId_++;
    json message{{"id", id}, {"method", method}, {"params", params}};
    if (toPage) message["sessionId"] = sessionId_;
    std::string text = message.dump();
    // The pipe protocol ends every message with a NUL byte.
    text.push_back('\0');
    // Loops over short writes and retries a write interrupted by a signal; a write of zero or any
    // other error means the browser has gone.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(toBrowser_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("the browser's pipe is closed (" + method + ")");
        done += static_cast<std::size_t>(written);
    }
    for (;;) {
        const json answer = receive();
        // Events and answers to other ids are skipped here, but receive has already counted any
        // load event among them.
        if (!answer.contains("id") || answer.at("id") != id) continue;
        if (answer.contains("error")) throw std::runtime_error(method + ": " + answer.at("error").dump());
        return answer.at("result");
    }
}

json HeadlessBrowser::receive() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const std::size_t end = received_.find('\0');
        // A message already buffered is returned first; bytes after its NUL stay in received_ for
        // the next call, since one read may carry several messages or only part of one.
        if (end != std::string::npos) {
            json message = json::parse(received_.substr(0, end));
            received_.erase(0, end + 1);
            if (message.value("method", "") == "Page.loadEventFired") ++loads_;
            return message;
        }
        // The time left is recomputed after every read, so a trickle of partial data cannot
        // stretch the wait past the bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fromBrowser_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0)
            throw std::runtime_error("the browser did not answer; see " + scratchFolder_ + "/chromium-output.txt");
        char buffer[65536];
        const ssize_t got = ::read(fromBrowser_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the browser ended; see " + scratchFolder_ + "/chromium-output.txt");
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Returns at once if a load was already counted, for example one that arrived while call waited
// for the navigate answer.
void HeadlessBrowser::waitForLoad() {
    while (loads_ == 0) receive();
}

void HeadlessBrowser::open(const std::string& address) {
    // Reset before navigating so that only a load that follows this navigation ends the wait.
    loads_ = 0;
    const json result = call("Page.navigate", {{"url", address}});
    // errorText is set when the navigation itself fails; no load would come then, so the wait is
    // skipped.
    if (result.contains("errorText")) throw std::runtime_error("cannot open " + address + ": " + result.dump());
    waitForLoad();
}

void HeadlessBrowser::navigateBy(const std::string& script) {
    loads_ = 0;
    evaluate(script);
    waitForLoad();
}

// returnByValue returns the result as JSON; an expression whose value is undefined has no value
// field and yields null.
json HeadlessBrowser::evaluate(const std::string& expression) {
    const json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (result.contains("exceptionDetails"))
        throw std::runtime_error("script failed: " + expression + ": " + result.at("exceptionDetails").dump());
    return result.at("result").value("value", json());
}

std::string HeadlessBrowser::text(const std::string& selector) {
    // The selector is dumped as a JSON string so that it becomes a correctly quoted JavaScript
    // string literal.
    const json value = evaluate("(() => { const e = document.querySelector(" + json(selector).dump() +
                                "); return e ? e.textContent : ''; })()");
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::string HeadlessBrowser::location() { return evaluate("location.href").get<std::string>(); }

// Builds one script. Each field is found by its name attribute and set from the JSON literal of
// its value, with !! turning any value into a check box's ticked state, and form ends as the form
// of the last field set. requestSubmit runs the form's checks and submit handlers; given a button,
// it passes it as the submitter so that the button's name and value are sent too.
void HeadlessBrowser::submitForm(const json& fields, const std::string& button) {
    std::string script = "(() => { let form = null;";
    for (const auto& [name, value] : fields.items()) {
        script += " { const field = document.querySelector('[name=\"' + " + json(name).dump() +
                  " + '\"]'); if (!field) throw new Error('no field ' + " + json(name).dump() +
                  "); if (field.type === 'checkbox') field.checked = !!" + value.dump() + "; else field.value = " +
                  value.dump() + "; form = field.form; }";
    }
    if (button.empty()) {
        // With no fields given, form falls back to the page's first form.
        script += " form = form || document.forms[0]; form.requestSubmit(); })()";
    } else {
        script += " const button = document.querySelector('[name=\"' + " + json(button).dump() +
                  " + '\"]'); if (!button) throw new Error('no button ' + " + json(button).dump() +
                  "); button.form.requestSubmit(button); })()";
    }
    navigateBy(script);
}

void HeadlessBrowser::screenshot(const std::string& path) {
    // The protocol returns the PNG as base64 in the data field.
    const json result = call("Page.captureScreenshot", {{"format", "png"}});
    std::ofstream(path, std::ios::binary) << decodeBase64(result.at("data").get<std::string>());
}

} // namespace nalo::systest
