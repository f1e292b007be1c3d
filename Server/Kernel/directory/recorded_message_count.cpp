/*
 * Splits a stored RecMsgs value into records at its escaped line breaks, stepping over Shift_JIS
 * double-byte characters and other escapes. It then counts the records and those marked unread.
 */
#include "Kernel/directory/recorded_message_count.h"

#include "Kernel/directory/own_profile.h"
#include "Platform/shift_jis.h"

namespace nalo::kernel {

std::vector<std::string_view> storedRecords(std::string_view stored) {
    std::vector<std::string_view> records;
    std::size_t recordStart = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (platform::sjis::isLeadByte(static_cast<std::uint8_t>(stored[i]))) {
            ++i;  // a double-byte character is never an escape
        } else if (stored[i] == '\\' && i + 1 < stored.size()) {
            // Only a backslash followed by n ends a record: "1a\nb\n2c" gives "1a" and "b", and
            // the text after the last break is dropped.
            if (stored[i + 1] == 'n') {
                records.push_back(stored.substr(recordStart, i - recordStart));
                recordStart = i + 2;
            }
            ++i;
        }
    }
    return records;
}

RecordedMessageCount countStoredRecords(std::string_view stored) {
    RecordedMessageCount count;
    for (const std::string_view record : storedRecords(stored)) {
        ++count.total;
        // Example: the records "1a" and "b" count as total 2, unread 1.
        if (record.starts_with('1')) ++count.unread;
    }
    return count;
}

RecordedMessageCount countRecordedMessages(const TalkSession& session) {
    return countStoredRecords(ownProfileText(session, "RecMsgs"));
}

} // namespace nalo::kernel
