/*
 * Builds a fixed 128-byte text record per connection and stores it in the Login.log file of the
 * month the connection began. A connection's first write takes the next free record slot. The
 * slot's offset is kept in the session, so later writes overwrite the same record in place as the
 * connection's figures change.
 */
#include "Kernel/core/login_log.h"

#include "Kernel/core/fields.h"
#include "Kernel/core/work_space.h"
#include "Kernel/core/line_session.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/files.h"

namespace nalo::kernel {
namespace {

// A zero time gives an empty field, just the comma. Any other time is written as zero-padded local
// year/month/day hour:minute:second.
std::string timeField(std::time_t when) {
    if (when == 0) return ",";
    const std::tm local = platform::clock::localTime(when);
    return format("%04d/%02d/%02d %02d:%02d:%02d,", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace

// Returns the first comma-separated field whose key matches, ignoring case, and is directly
// followed by '='. For key "CON", "CONX=1" does not match, because the byte after the key is 'X'.
// "CON=" matches and gives an empty value.
std::string clientInformationValue(std::string_view information, std::string_view key) {
    std::size_t position = 0;
    while (position < information.size()) {
        const std::string field = readField(information, position);
        if (field.size() > key.size() && field[key.size()] == '=' && startsWithIgnoreCase(field, key))
            return field.substr(key.size() + 1);
    }
    return {};
}

std::string loginRecord(const LineSession& session) {
    const auto& info = session.clientInformation;
    std::string text = timeField(session.connectTime) + timeField(session.disconnectTime);
    text += format("%s,%s,%d,%d,%lld,%lld,%s,%s,%s,%s,%s,,,", session.peerAddress.c_str(), session.userId.c_str(),
                   session.phase == Phase::LoggedIn ? 1 : 0, session.passwordAttempts,
                   static_cast<long long>(session.bytesReceived), static_cast<long long>(session.bytesSent),
                   clientInformationValue(info, "CON").c_str(), clientInformationValue(info, "VER").c_str(),
                   clientInformationValue(info, "OS").c_str(), clientInformationValue(info, "LANG").c_str(),
                   clientInformationValue(info, "TZ").c_str());
    // Pads with spaces or cuts to 126 bytes, so the CRLF brings every record to exactly
    // kLoginRecordSize.
    text.resize(kLoginRecordSize - 2, ' ');
    text += "\r\n";
    return text;
}

namespace {

// Where the next new record of a month's file goes. Only the kernel adds records, so the
// end is known without asking the file, and a record still waiting behind a lock keeps
// its place.
off_t newRecordOffset(const std::string& path) {
    // Caches the current month's path and its next free offset. On the first call for a path, the
    // file size is rounded down to whole records, so a partial record at the end is overwritten.
    // Each call reserves a slot even if the write that follows fails.
    static std::string knownPath;
    static off_t end = 0;
    if (path != knownPath) {
        knownPath = path;
        const platform::files::FileStamp stamp = platform::files::stamp(path);
        end = stamp.exists ? stamp.size - stamp.size % static_cast<off_t>(kLoginRecordSize) : 0;
    }
    const off_t offset = end;
    end += static_cast<off_t>(kLoginRecordSize);
    return offset;
}

} // namespace

void writeLoginRecord(LineSession& session) {
    // A connection with no connect time has no record.
    if (session.connectTime == 0) return;
    const std::string path = platform::files::monthlyFolder(folders().log, session.connectTime) + "Login.log";
    // Reusing the stored offset makes every later write replace the same record. It is stored only
    // once a write succeeds.
    const off_t offset = session.loginRecordPosition >= 0 ? session.loginRecordPosition : newRecordOffset(path);
    if (profiles().writeRecord(path, offset, loginRecord(session))) session.loginRecordPosition = offset;
}

} // namespace nalo::kernel
