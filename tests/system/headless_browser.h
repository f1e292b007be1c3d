#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include <sys/types.h>

namespace nalo::systest {

// Headless Chromium driven through the DevTools protocol over its debugging pipe: one
// page, opened, filled in and read by scripts, photographed. Failures throw
// std::runtime_error; every wait has a generous bound.
class HeadlessBrowser {
public:
    // `scratchFolder` holds the browser's profile and its output.
    explicit HeadlessBrowser(std::string scratchFolder) : scratchFolder_(std::move(scratchFolder)) {}
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Whether Chromium is installed.
    static bool available();
    // Starts the browser with one blank page.
    void start();

    // Loads `address` and waits until the page has loaded.
    void open(const std::string& address);
    // Runs `script`, which leads to another page (a form sent, a link followed), and
    // waits until that page has loaded.
    void navigateBy(const std::string& script);
    // The value of a script expression.
    nlohmann::json evaluate(const std::string& expression);
    // The text of the first element matching `selector` (UTF-8); empty when none.
    std::string text(const std::string& selector);
    // The address of the page shown.
    std::string location();
    // Sets the fields of the page's form by name (a check box ticked by a true value) and
    // sends it (with the button `button` when given), then waits for the answer page.
    void submitForm(const nlohmann::json& fields, const std::string& button = {});
    // Saves a PNG of the page.
    void screenshot(const std::string& path);

private:
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool toPage = true);
    nlohmann::json receive();  // the next message, waiting at most the bound
    void waitForLoad();

    std::string scratchFolder_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string received_;
    int nextId_ = 1;
    std::string sessionId_;
    int loads_ = 0;
};

} // namespace nalo::systest
