#include "Kernel/conversation/recorded_messages.h"

#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Kernel/directory/own_profile.h"
#include "Kernel/directory/presence.h"
#include "Kernel/directory/recorded_message_count.h"
#include "Store/stored_text.h"
#include "Platform/ini.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nalo::kernel {
namespace {

constexpr const char* kStoreKey = "RecMsgs";
constexpr std::string_view kRecordEnd = "\\n";
// A property value longer than this would come back cut when read.
constexpr std::size_t kLongestStore = platform::ini::kDefaultBufferSize - 1;

// The kind under which a receiving id is known: a listed group or party, the UserType of
// a logged-in user, else 0 for a registered user or agent; nullopt for an unknown id. A
// guest has no store for messages: it is unknown.
std::optional<int> receiverKind(std::string_view id) {
    const int kind = store::kindOf(id);
    if (kind == store::kGroup || kind == store::kParty) {
        const char* list = kind == store::kGroup ? store::kGroupList : store::kPartyList;
        if (store::isPathSafe(id) && profiles().containsKey(list, store::bareId(id))) return kind;
    } else if (const TalkSession* session = findLoggedInSession(id); session && !session->anonymous) {
        return ownProfileInt(*session, "UserType", 0);
    }
    if (!profiles().registeredLine(id, true).empty()) return store::kUser;
    return std::nullopt;
}

// A new record as it is stored. Line breaks are dropped and backslashes escaped, so that
// nothing inside the record reads as the escape that ends it.
std::string storedRecord(const TalkSession& sender, std::string_view tag, std::string_view text) {
    std::string record = format("1,%lld,", static_cast<long long>(server_clock::now())) + sender.userId + ',' +
                         std::string(tag) + ',' + quote(text);
    std::erase(record, '\n');
    return store::encodeStoredText(record) + std::string(kRecordEnd);
}

// Changes the session's own records under its file's lock, so that a message left
// meanwhile by somebody else is kept. A guest has none to change.
void changeRecords(const TalkSession& session, std::function<void(std::vector<std::string>&)> change) {
    if (session.anonymous) return;
    profiles().updateString(session.userId, store::kUser, kStoreKey,
                            [change](const std::string& stored) -> std::optional<std::string> {
                                const std::vector<std::string_view> views = storedRecords(stored);
                                std::vector<std::string> records(views.begin(), views.end());
                                change(records);
                                std::string next;
                                for (const std::string& record : records) next += record + std::string(kRecordEnd);
                                return next;
                            });
}

std::vector<std::string> ownRecords(const TalkSession& session) {
    const std::string stored = ownProfileText(session, kStoreKey);
    const std::vector<std::string_view> records = storedRecords(stored);
    return {records.begin(), records.end()};
}

// What the locked update found: the count before the new record, and whether it fit.
struct Deposit {
    RecordedMessageCount count;
    bool full = false;
};

} // namespace

bool leaveRecordedMessage(TalkSession& sender, std::string_view arguments) {
    std::size_t position = 0;
    const std::string receiver = readField(arguments, position);
    const std::string tag = readField(arguments, position);
    const std::string text = readField(arguments, position);
    const std::optional<int> kind = receiverKind(receiver);
    if (!kind) {
        sendError(sender, ErrorCode::Failed);
        return false;
    }
    const std::string record = storedRecord(sender, tag, text);
    // Shared: in a deferred write the update runs later, on the store's worker.
    const auto deposit = std::make_shared<Deposit>();
    profiles().updateString(receiver, store::kindOf(receiver), kStoreKey,
                            [deposit, record](const std::string& stored) -> std::optional<std::string> {
                                deposit->count = countStoredRecords(stored);
                                // A store that could no longer be read whole is full as well.
                                deposit->full = deposit->count.total >= kMaxRecordedMessages ||
                                                stored.size() + record.size() > kLongestStore;
                                if (deposit->full) return std::nullopt;
                                return stored + record;
                            });
    if (deposit->full) {
        sendError(sender, ErrorCode::MessageFull);
        return false;
    }
    const RecordedMessageCount count = deposit->count;
    sender.send("+OK\r\n");
    if (*kind == store::kUser || *kind == store::kUserAlias)
        if (TalkSession* session = findLoggedInSession(receiver))
            session->send(format("#newrec 0,%d,%d\r\n", count.total + 1, count.unread + 1));
    return true;
}

void setrecCommand(TalkSession& session, std::string_view arguments) { leaveRecordedMessage(session, arguments); }

void getrecCommand(TalkSession& session, std::string_view) {
    std::string reply = "+OK\r\n";
    for (const std::string& record : ownRecords(session)) reply += "#rec 0," + record + "\r\n";
    reply += "#rec 0,,,,\"\"\r\n";
    session.send(reply);
}

void delrecCommand(TalkSession& session, std::string_view arguments) {
    const bool all = arguments.empty() || arguments.front() == '*';
    const int index = all ? 0 : platform::ini::parseLeadingInt(arguments);
    changeRecords(session, [all, index](std::vector<std::string>& records) {
        if (all)
            records.clear();
        else if (index >= 0 && static_cast<std::size_t>(index) < records.size())
            records.erase(records.begin() + index);
    });
    session.send("+OK\r\n");
}

void chgrecCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    const int index = platform::ini::parseLeadingInt(readField(arguments, position));
    const std::string state = readField(arguments, position);
    if (!state.empty())
        changeRecords(session, [index, mark = state[0]](std::vector<std::string>& records) {
            if (index >= 0 && static_cast<std::size_t>(index) < records.size() && !records[index].empty())
                records[index][0] = mark;
        });
    session.send("+OK\r\n");
}

} // namespace nalo::kernel
