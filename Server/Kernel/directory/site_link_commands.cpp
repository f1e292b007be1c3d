// The addresses of the operator's web pages and the site links, read from SeverInfo.ini
// at each request.
#include "Kernel/directory/profile_commands.h"

#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/directory/own_profile.h"

namespace nalo::kernel {
namespace {

// Each page is a query on a CGI script of the operator's web site, appended by pageLine after the
// alias that serves as the host.
constexpr const char* kRegisterPage = "user/user.cgi?command=reguser";
constexpr const char* kUnregisterPage = "user/user.cgi?command=unreguser";
constexpr const char* kProfilePage = "user/user.cgi?command=startprofile";
constexpr const char* kLogViewerPage = "admin/admin.cgi?cmd=sg";

// UserType of a user who may open the chat log viewer.
constexpr int kLogViewerUserType = 1;

// Every reply starts with the "+OK" line, followed by the caller's lines, each already ending in
// CRLF.
void sendReply(TalkSession& session, const std::string& lines) { session.send("+OK\r\n" + lines); }

// "#<name> 0,"http://<alias>/<page>"": the alias is the host part, empty or not.
std::string pageLine(const char* name, const char* page) {
    const std::string alias = settings::serverText("AdminSiteAlias");
    return format("#%s %d,\"http://%s/%s\"\r\n", name, 0, alias.c_str(), page);
}

bool webRegistrationOn() {
    // A missing UserRegist reads as 2, which counts as off; only 0 or 1 together with a non-empty
    // alias turn web registration on.
    const int registration = settings::serverInt("UserRegist", 2);
    return (registration == 0 || registration == 1) && !settings::serverText("AdminSiteAlias").empty();
}

} // namespace

void getSiteUrlCommand(TalkSession& session, std::string_view) {
    std::string lines;
    // Reads AdminUrlSite0, AdminUrlSite1 and so on in turn, stopping at the first empty or missing
    // key, so a gap in the numbering ends the list.
    for (int number = 0;; ++number) {
        const std::string url = settings::serverText(format("AdminUrlSite%d", number));
        if (url.empty()) break;
        lines += format("#siteurl %d,%s\r\n", 0, quote(url).c_str());
    }
    // A closing line with an empty quoted URL goes out every time, even when no site is
    // configured.
    lines += format("#siteurl %d,%s\r\n", 0, quote("").c_str());
    sendReply(session, lines);
}

void getRegisterUrlCommand(TalkSession& session, std::string_view) {
    // With registration off the registurl line is still sent, with nothing after the comma.
    sendReply(session, webRegistrationOn() ? pageLine("registurl", kRegisterPage) : format("#registurl %d,\r\n", 0));
}

void getUnregisterUrlCommand(TalkSession& session, std::string_view) {
    // The unregister page goes out under the same "registurl" name as the register page, and
    // without the registration check.
    sendReply(session, pageLine("registurl", kUnregisterPage));
}

void getProfileUrlCommand(TalkSession& session, std::string_view) {
    sendReply(session, pageLine("profurl", kProfilePage));
}

void getLogUrlCommand(TalkSession& session, std::string_view) {
    // Only a UserType of exactly 1 gets the page; a missing UserType reads as 0 and gets the
    // Failed error instead.
    if (ownProfileInt(session, "UserType", 0) != kLogViewerUserType) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    sendReply(session, pageLine("logurl", kLogViewerPage));
}

} // namespace nalo::kernel
