/*
 * Answers the fs command with "+OK" and then one "#fs" line that echoes the leading number of the
 * arguments along with the three [FileSend] settings, which are read again on every call.
 */
#include "Kernel/conversation/file_send.h"

#include "Kernel/core/settings.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Platform/ini.h"

namespace nalo::kernel {

void fsCommand(TalkSession& session, std::string_view arguments) {
    session.send("+OK\r\n");
    session.send(format("#fs %d,%d,%d,%d\r\n", platform::ini::parseLeadingInt(arguments),
                        settings::readInt("FileSend", "FSEnable", 1), settings::readInt("FileSend", "FSMaxSize", 0),
                        settings::readInt("FileSend", "FSMaxRate", 0)));
}

} // namespace nalo::kernel
