#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// `fs [number]`: "+OK", then "#fs number,FSEnable,FSMaxSize,FSMaxRate" from section
// [FileSend] of the server settings, read anew each time. Never fails.
void fsCommand(TalkSession& session, std::string_view arguments);

} // namespace nalo::kernel
