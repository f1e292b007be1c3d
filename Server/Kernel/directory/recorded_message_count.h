#pragma once
#include <string_view>
#include <vector>

namespace nalo::kernel {

struct RecordedMessageCount {
    int total = 0;
    int unread = 0;
};

// The records of a stored `RecMsgs` value, each without the stored escape \n that ends
// it. Escapes (\\ among them) and Shift_JIS double-byte characters are stepped over
// whole, so only a real escaped line break ends a record; text after the last one is
// not a record.
std::vector<std::string_view> storedRecords(std::string_view stored);

class TalkSession;

// Counts the records of the session's own recorded messages (`RecMsgs`; a guest has
// none): a record whose first character is 1 is unread.
RecordedMessageCount countRecordedMessages(const TalkSession& session);
RecordedMessageCount countStoredRecords(std::string_view stored);

} // namespace nalo::kernel
