/*
 * Routes the numbered requests from the service host. A table gives each automation code its
 * handler and which argument word, if any, is the caller's output buffer with its size.
 * comFunction finds the row and hands the handler an Output bound to that buffer. Codes outside
 * the table fall to the housekeeping switch. The web fetch is kept apart, since its answer arrives
 * later and only comFunctionThen waits for it. Output::set writes a bounded, NUL-terminated text
 * that never ends in half a double-byte character.
 */
#include "Kernel/directory/automation.h"

#include "Kernel/directory/automation_handlers.h"
#include "Platform/shift_jis.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nalo::kernel::automation {
namespace {

using Handler = int (*)(const Arguments&, const Output&);

struct Row {
    int code;
    Handler handler;
    int outputWord;            // 0: the code writes no text
    std::size_t outputBytes;   // the caller's buffer, NUL included
};

// The automation functions, by code. The output sizes are those of the host's buffers.
constexpr Row kRows[] = {
    {131, sendBroadcast, 0, 0},
    {134, stateMessage, 2, 128},
    {135, stateCode, 2, 256},
    {136, sendCommand, 4, 51200},
    {137, partyPeople, 0, 0},
    {138, partyName, 2, 1024},
    {139, isGroupMember, 0, 0},
    {140, isGroupStaff, 0, 0},
    {141, groupMemberCount, 0, 0},
    {142, groupStaffCount, 0, 0},
    {143, setGroupMember, 0, 0},
    {144, setGroupStaff, 0, 0},
    {145, groupName, 2, 1024},
    {146, authenticate, 0, 0},
    {147, isValidKey, 0, 0},
    {148, registration, 0, 0},
    {149, unregistration, 0, 0},
    {150, getProfile, 3, 2048},
    {151, setProfile, 0, 0},
    {152, searchByAttributes, 0, 0},
    {153, searchByItem, 0, 0},
    {154, searchId, 2, 1024},
    {155, webChatUserId, 1, 1024},
    {156, loginWebChat, 4, 1024},
    {157, veskKey, 3, 128},
    {158, isRegistered, 0, 0},
    {159, clientInfo, 3, 128},
    {160, connectionKey, 2, 128},
    {161, addToContacts, 0, 0},
    {162, removeFromContacts, 0, 0},
};

// Not in the table: its answer comes from another machine, so only comFunctionThen can deliver it.
constexpr int kWebFetch = 163;
constexpr std::size_t kWebFetchBytes = 10240;

const Row* findRow(int code) {
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [code](const Row& r) { return r.code == code; });
    return row == std::end(kRows) ? nullptr : row;
}

Output outputOf(const Row& row, const Arguments& arguments) {
    // Output word 0 gives an Output with no buffer, whose set then writes nothing.
    return row.outputWord == 0 ? Output(nullptr, 0) : Output(arguments.word(row.outputWord), row.outputBytes);
}

// Codes that run the housekeeping job of the same number; 0 when the code is none.
int housekeeping(int code) {
    // Both callers ignore the returned value.
    switch (code) {
    case 130: return writeMonitorFigures();
    case 132: return probePresence();
    case 133: return writeLoggedInIds();
    case 200: return refresh();
    default: return -1;
    }
}

} // namespace

std::string_view Arguments::text(int n) const {
    const char* value = word(n);
    return value ? std::string_view(value) : std::string_view();
}

// The integer travels in the pointer value itself, so it is read back by converting the address,
// not by parsing text.
int Arguments::number(int n) const { return static_cast<int>(reinterpret_cast<std::intptr_t>(word(n))); }

void Output::set(std::string_view value) const {
    if (!buffer_ || capacity_ == 0) return;
    std::size_t length = std::min(value.size(), capacity_ - 1);
    // Capacity 4 with "ab" plus one pair gives length 3. The walk stops at 2, because the lead
    // byte's partner would fall at 3, so "ab" and NUL are written.
    if (length < value.size()) {
        // Do not keep the lead byte of a character whose second byte is cut away.
        std::size_t position = 0;
        while (position < length) {
            const bool pair = platform::sjis::isLeadByte(static_cast<std::uint8_t>(value[position]));
            if (pair && position + 1 >= length) break;
            position += pair ? 2 : 1;
        }
        length = position;
    }
    if (length > 0) std::memcpy(buffer_, value.data(), length);  // an empty view may hold no address
    buffer_[length] = '\0';
}

int extFunction(int code) {
    // Through this entry, 131 broadcasts from the settings; through comFunction the same code runs
    // sendBroadcast with the request's arguments.
    if (code == 131) {
        broadcastFromSettings();
    } else {
        housekeeping(code);
    }
    return 1;
}

int comFunction(int code, const Arguments& arguments) {
    if (code == kWebFetch) {
        // The loop thread must not wait, so the buffer in word 2 gets empty text and the result is
        // 0.
        Output(arguments.word(2), kWebFetchBytes).set({});
        return 0;
    }
    if (const Row* row = findRow(code)) return row->handler(arguments, outputOf(*row, arguments));
    // A code that matches no row runs housekeeping when it names a job and answers 0 either way.
    housekeeping(code);
    return 0;
}

void comFunctionThen(int code, const Arguments& arguments, std::function<void(int result)> done) {
    if (code == kWebFetch) {
        fetchWebText(arguments, Output(arguments.word(2), kWebFetchBytes), std::move(done));
        return;
    }
    // Every other code answers synchronously, so `done` runs before this returns.
    done(comFunction(code, arguments));
}

std::size_t outputCapacity(int code) {
    if (code == kWebFetch) return kWebFetchBytes;
    const Row* row = findRow(code);
    return row ? row->outputBytes : 0;
}

} // namespace nalo::kernel::automation
