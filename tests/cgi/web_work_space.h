#pragma once
#include "cgi_run.h"

#include <optional>
#include <string>
#include <string_view>

// A throw-away copy of the demo work space with its web tree, the party and group
// programs linked in where the web server runs them; removed with the object.
namespace nalo::cgitest {

class WebWorkSpace {
public:
    WebWorkSpace();
    ~WebWorkSpace();
    WebWorkSpace(const WebWorkSpace&) = delete;
    WebWorkSpace& operator=(const WebWorkSpace&) = delete;

    std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
    std::string profile() const { return path("Profile/"); }
    // A file below the root as UTF-8 (from Shift_JIS); nullopt when missing.
    std::optional<std::string> text(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Every file below Profile/ with its bytes, for proving that nothing changed.
    std::string profileSnapshot() const;

    // Runs admin/<program>/<program>.cgi.
    CgiAnswer run(std::string_view program, const CgiRequest& request) const;
    CgiAnswer get(std::string_view program, std::string parameters, std::string cookies = {}) const;
    CgiAnswer post(std::string_view program, std::string parameters, std::string cookies = {}) const;

    // Cookie headers of valid sign-ins.
    std::string operatorCookie() const;
    std::string entryCookie(std::string_view cookieName, std::string_view subject) const;

private:
    std::string root_;
};

} // namespace nalo::cgitest
