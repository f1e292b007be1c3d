/*
 * Builds the month-index record that is written when a call ends, and expires records in an index
 * text. A record has fixed numeric fields first, then quoted names looked up in the profile store
 * at the time of writing, then exactly kMaxTransfers transfer blocks of ten fields each.
 * expireRecords scans a whole index text. In each line whose keep flag is '1' and whose expiry
 * lies before the clock, it changes the flag byte to '0' in place and collects the line's leading
 * log number. dailyChatLogCleanup then deletes the log files for those numbers.
 */
#include "Kernel/conversation/month_index.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/month_index_record.h"
#include "Store/profile_store.h"
#include "Platform/ini.h"

#include <charconv>
#include <climits>
#include <string_view>

namespace nalo::kernel {
namespace {

constexpr std::time_t kSecondsPerDay = 86400;
// This has ten commas, just like transferBlock's format, so an absent transfer takes up the same
// ten fields as a present one.
constexpr const char* kAbsentTransfer = ",,,,,,,,,,";

long long asNumber(std::time_t time) { return static_cast<long long>(time); }

std::string groupName(std::string_view groupId) { return profiles().getString(groupId, store::kGroup, "UserName"); }
std::string userName(std::string_view userId) { return profiles().displayName(userId, store::kUser); }

// The caller's name: the nickname it gave (none for a file transfer), else its display name.
std::string callerName(const Call& call) {
    // A nickname flag other than 1 means the caller's display name is looked up.
    if (call.nicknameFlag != 1) return userName(call.callerId);
    // When the nickname is kFileMarker, the name field is written empty.
    return call.callerNickname == kFileMarker ? std::string() : call.callerNickname;
}

std::time_t expiryTime(const Call& call, std::time_t endTime) {
    // keepDays 0 writes expiry 0. For example, keepDays 31 with end 1000000 gives 1000000 + 31 ×
    // 86400 = 3678400.
    return call.keepDays == 0 ? 0 : endTime + std::time_t{call.keepDays} * kSecondsPerDay;
}

std::string transferBlock(const TransferRecord& transfer) {
    return format("%lld,%d,%s,%s,%s,%s,%s,,,,", asNumber(transfer.time), transfer.logNumber,
                  transfer.viaGroup.c_str(), quote(groupName(transfer.viaGroup)).c_str(), transfer.userId.c_str(),
                  quote(userName(transfer.userId)).c_str(), transfer.address.c_str());
}

} // namespace

std::string monthIndexRecord(const Call& call, std::time_t endTime) {
    // Target kinds at or above store::kGroup get their id and looked-up name; any other kind
    // leaves both fields empty.
    const bool groupOrParty = call.targetKind >= store::kGroup;
    const std::string targetName =
        groupOrParty ? profiles().getString(call.targetId, call.targetKind, "UserName") : std::string();
    std::string record = format(
        "%d,%lld,%lld,%d,%lld,,,,,,%s,%d,%s,%s,%s,,,,,,%s,%s,%s,%s,%s,,,,,,", call.logNumber,
        asNumber(call.created), asNumber(endTime), call.keepFlag, asNumber(expiryTime(call, endTime)),
        call.callerId.c_str(), call.nicknameFlag, quote(callerName(call)).c_str(), quote(call.subject).c_str(),
        call.callerAddress.c_str(), groupOrParty ? call.targetId.c_str() : "", quote(targetName).c_str(),
        call.answererId.c_str(), quote(userName(call.answererId)).c_str(), call.answererAddress.c_str());
    // Missing transfers are filled with empty blocks; any transfers past kMaxTransfers are not
    // written.
    for (std::size_t i = 0; i < kMaxTransfers; ++i)
        record += i < call.transfers.size() ? transferBlock(call.transfers[i]) : kAbsentTransfer;
    record += "\r\n";
    return record;
}

namespace month_index {
namespace {

// The position just after the n-th comma of the line; npos when it has fewer.
std::size_t afterComma(std::string_view line, int n) {
    // For "5,10,20,1" and n = 3 this returns 8, the position of '1'; n = 0 returns 0.
    std::size_t position = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = line.find(',', position);
        if (comma == std::string_view::npos) return comma;
        position = comma + 1;
    }
    return position;
}

// An optional sign and the leading digits; no digits read as 0, which has expired.
long long leadingTime(std::string_view text) {
    // from_chars takes no '+' sign, so the sign is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An out-of-range value saturates by its sign; empty text gives invalid_argument and not this
    // branch, so front() is only read on non-empty text.
    if (error == std::errc::result_out_of_range) return text.front() == '-' ? LLONG_MIN : LLONG_MAX;
    return value;
}

// Expires one record (the line without its line break) in place; true when it did.
bool expireRecord(std::string& text, std::size_t lineStart, std::string_view line, std::time_t serverClock) {
    // The fields before these are numbers, never quoted: counting commas finds them.
    const std::size_t keepFlag = afterComma(line, store::month_index::kKeepFlag);
    const std::size_t expiry = afterComma(line, store::month_index::kExpiry);
    // Only a keep byte of exactly '1' can expire; a line too short to reach the expiry field is
    // left unchanged.
    if (expiry == std::string_view::npos || line[keepFlag] != '1') return false;
    // A record expires only when its expiry is strictly earlier than the clock: expiry 3678400 is
    // kept at clock 3678400 and expires at 3678401.
    if (leadingTime(line.substr(expiry)) >= asNumber(serverClock)) return false;
    // Only one byte is overwritten, so line lengths, later offsets and the view held in line all
    // stay valid.
    text[lineStart + keepFlag] = '0';
    return true;
}

} // namespace

std::vector<int> expireRecords(std::string& text, std::time_t serverClock) {
    std::vector<int> expired;
    // A last line without '\n' is still checked; start = end + 1 then moves past the text and ends
    // the loop.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::string_view line(text.data() + start, end - start);
        if (expireRecord(text, start, line, serverClock)) expired.push_back(platform::ini::parseLeadingInt(line));
        start = end + 1;
    }
    return expired;
}

} // namespace month_index
} // namespace nalo::kernel
