#pragma once
#include <string_view>

// The commands with which a new connection becomes a call connection in multi-server
// mode: it presents a call key and from then on carries that call for the key's user.
namespace nalo::kernel {

class TalkSession;

void callkeyCommand(TalkSession& session, std::string_view arguments);    // callkey key
void callexkeyCommand(TalkSession& session, std::string_view arguments);  // callexkey key
void ringkeyCommand(TalkSession& session, std::string_view arguments);    // ringkey key, ringexkey key

} // namespace nalo::kernel
