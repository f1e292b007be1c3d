#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// Profile queries. Each answers "+OK" and its lines in one send, or the failure reply.

// `pf <n>,<id>`: the public profile items of a registered user or agent.
void profileCommand(TalkSession& session, std::string_view arguments);
// `getname <id>`: the shown name of a user, agent, group or party; the id when it has none.
void getNameCommand(TalkSession& session, std::string_view arguments);
// `getmail <id>`: the mail address to write to and whether mail contact is welcome.
void getMailCommand(TalkSession& session, std::string_view arguments);
// `geturl <id>`: the public URLs of an id; one's own private URLs as well.
void getUrlCommand(TalkSession& session, std::string_view arguments);
// `getpwshint`: the password hint of the session's own id.
void getPasswordHintCommand(TalkSession& session, std::string_view arguments);

// Site links: addresses of the operator's web pages, from SeverInfo.ini.

// `getsiteurl`: the site links AdminUrlSite0, AdminUrlSite1, ... up to the first empty one.
void getSiteUrlCommand(TalkSession& session, std::string_view arguments);
// `getregurl`: the registration page, when registration through the web is on.
void getRegisterUrlCommand(TalkSession& session, std::string_view arguments);
// `getunregurl`: the unregistration page.
void getUnregisterUrlCommand(TalkSession& session, std::string_view arguments);
// `getprofurl`: the profile editing page.
void getProfileUrlCommand(TalkSession& session, std::string_view arguments);
// `getlogurl`: the chat log viewer, for users of type 1 only.
void getLogUrlCommand(TalkSession& session, std::string_view arguments);

} // namespace nalo::kernel
