#pragma once
#include <string_view>

namespace nalo::kernel {

struct RecordedMessageCount {
    int total = 0;
    int unread = 0;
};

// Counts the records of a user's recorded messages (`RecMsgs`): each record ends in the
// stored escape \n, and a record whose first character is 1 is unread.
RecordedMessageCount countRecordedMessages(std::string_view userId);
RecordedMessageCount countStoredRecords(std::string_view stored);

} // namespace nalo::kernel
