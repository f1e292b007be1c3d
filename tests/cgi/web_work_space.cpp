/*
 * Builds a private temporary copy of the source tree's WorkSpace folder for CGI tests and deletes
 * it when the object is destroyed. The constructor makes a unique folder under /tmp, copies
 * Profile and Web into it, adds an empty Log folder and links the built party and group programs
 * into the web tree. Every other member resolves paths below that root with path(). run, get and
 * post execute an admin program from that tree, while text, exists and profileSnapshot read back
 * what the program left. The cookie helpers mint sign-in cookies from this copy's Profile folder.
 */
#include "web_work_space.h"

#include "Cgi/sign_in.h"
#include "Platform/shift_jis.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace nalo::cgitest {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps Shift_JIS bytes and line ends exactly as stored.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

WebWorkSpace::WebWorkSpace() {
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable array; on
    // success it holds the new folder's name.
    char pattern[] = "/tmp/nalo-web-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    const fs::path source(NALO_SOURCE_DIR "/WorkSpace");
    fs::copy(source / "Profile", path("Profile"), fs::copy_options::recursive);
    fs::copy(source / "Web", path("Web"), fs::copy_options::recursive);
    fs::create_directories(path("Log"));
    // Links rather than copies, so each test runs the freshly built programs from the place run()
    // looks for them.
    fs::create_symlink(NALO_PARTY_PATH, path("Web/admin/party/party.cgi"));
    fs::create_symlink(NALO_GROUP_PATH, path("Web/admin/group/group.cgi"));
}

WebWorkSpace::~WebWorkSpace() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, ignored);
}

std::optional<std::string> WebWorkSpace::text(std::string_view relative) const {
    if (!exists(relative)) return std::nullopt;
    return platform::sjis::toUtf8(readBytes(path(relative)));
}

bool WebWorkSpace::exists(std::string_view relative) const { return fs::exists(path(relative)); }

std::string WebWorkSpace::profileSnapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(path("Profile"))) {
        // The sign-in secret is made by the first sign-in check: not a change of data.
        if (entry.path().filename() == "SignInSecret.key") continue;
        // Keys are full paths, so the std::map orders the snapshot by path whatever the directory
        // order is; folders are recorded too, so an added empty folder also changes the snapshot.
        files[entry.path().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "(folder)";
    }
    std::string snapshot;
    for (const auto& [name, bytes] : files) snapshot += name + "\n" + bytes + "\n";
    return snapshot;
}

CgiAnswer WebWorkSpace::run(std::string_view program, const CgiRequest& request) const {
    const std::string name(program);
    return runCgi(path("Web/admin/" + name + "/" + name + ".cgi"), request);
}

CgiAnswer WebWorkSpace::get(std::string_view program, std::string parameters, std::string cookies) const {
    return run(program, CgiRequest{"GET", std::move(parameters), std::move(cookies)});
}

CgiAnswer WebWorkSpace::post(std::string_view program, std::string parameters, std::string cookies) const {
    return run(program, CgiRequest{"POST", std::move(parameters), std::move(cookies)});
}

std::string WebWorkSpace::operatorCookie() const { return entryCookie(cgi::kOperatorCookie, "admin"); }

std::string WebWorkSpace::entryCookie(std::string_view cookieName, std::string_view subject) const {
    const cgi::SignInTokens tokens(profile());
    const cgi::Cookie cookie = cgi::signInCookie(tokens, cookieName, subject, cgi::kEntrySignInLifetime);
    return cookie.name + "=" + cookie.value;
}

} // namespace nalo::cgitest
