/*
 * Searches for the web pages. A search walks the session slots from a 1-based start position and
 * returns the first match that passes isSearchable. Because the result is slot plus one, calling
 * again with that result plus one resumes at the next slot. Attribute searches read each user's
 * profile properties and respect the user's choice of shown fields unless the query sets must.
 * Item searches match by name, handle, id, profile text or the calls a user is in. searchId turns
 * a position back into an id.
 */
#include "Kernel/directory/automation_handlers.h"

#include "Kernel/conversation/call_table.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/presence.h"
#include "Platform/clock.h"
#include "Platform/ini.h"
#include "Store/profile_store.h"

#include <algorithm>
#include <functional>
#include <string>

// Searches among the logged-on users for the web pages. Positions are session slots plus
// one; 0 means none found.
namespace nalo::kernel::automation {
namespace {

// kAny turns off the sex and the age-decade condition; kAnyArea turns off the area condition.
constexpr int kAny = 100;        // sex, age and item: no condition
constexpr int kAnyArea = 0;
constexpr int kSixtiesAndOver = 50;  // the age decade that also takes every older one

constexpr int kAllUsers = 0;
constexpr int kNameItem = 1;
constexpr int kHandleItem = 2;
constexpr int kIdItem = 3;
constexpr int kProfileItem = 4;
constexpr int kInCallItem = 100;

// Turns a 1-based position into a slot. 0 and negative positions clamp to slot 0, so a start of 0
// searches from the beginning; position 5 gives slot 4.
std::size_t slotOf(int position) { return static_cast<std::size_t>(std::max(position, 1) - 1); }

// On line (code 1) and neither an agent nor a guest.
bool isSearchable(const TalkSession* session) {
    return session && session->phase == Phase::LoggedIn && session->presenceCode == kOnLine && !session->isAgent() &&
           !session->anonymous;
}

// The position of the first searchable session at or after `start` that `matches`; 0 when none.
int firstMatch(int start, const std::function<bool(const TalkSession&)>& matches) {
    TalkServer& talk = server();
    for (std::size_t slot = slotOf(start); slot < talk.sessionSlots(); ++slot) {
        const TalkSession* session = talk.session(slot);
        // Adds one so that 0 stays free to mean none found.
        if (isSearchable(session) && matches(*session)) return static_cast<int>(slot) + 1;
    }
    return 0;
}

// Whole years since the birth date, at the local date of today.
int ageOf(const store::Properties& user) {
    const std::tm today = platform::clock::localTime(platform::clock::now());
    const int month = today.tm_mon + 1;
    const int birthMonth = user.number("UserBirthMonth", 0);
    int age = today.tm_year + 1900 - user.number("UserBirthYear", 0);
    // Subtracts a year while this year's birthday is still to come. With today in month 3 and a
    // birth month of 5, the age is one less than the year difference.
    if (month < birthMonth || (month == birthMonth && today.tm_mday < user.number("UserBirthDay", 0))) --age;
    return age;
}

struct AttributeQuery {
    int sex;
    int ageDecade;
    int area;
    bool must;  // the user's choices of what to show do not count
};

bool matchesAttributes(const store::Properties& user, const AttributeQuery& query) {
    const bool sexOpen = user.number("UserSexOpen", 1) != 0;
    const bool birthOpen = user.number("UserBirthOpen", 1) != 0;
    const bool areaOpen = user.number("UserAreaOpen", 1) != 0;
    // Without must, a user who opted out of finder hits, or who shows none of sex, birth and area,
    // never matches.
    if (!query.must && (user.number("UserNotHitFinder", 0) != 0 || !(sexOpen || birthOpen || areaOpen))) return false;
    // The sex condition holds only if the user's sex is open or must is set, and UserSex equals
    // the query.
    if (query.sex != kAny && !((query.must || sexOpen) && user.number("UserSex", 0) == query.sex)) return false;
    if (query.ageDecade != kAny) {
        const int age = ageOf(user);
        // Rounds the age down to its decade: 37 gives 30. A query of 50 also takes every older
        // decade, so 72 (decade 70) matches it.
        const int decade = age - age % 10;
        const bool inDecade = decade == query.ageDecade || (query.ageDecade == kSixtiesAndOver && decade >= kSixtiesAndOver);
        if (!((query.must || birthOpen) && inDecade)) return false;
    }
    if (query.area != kAnyArea) {
        const std::string area = user.text("UserArea");
        // Compares the first two characters of UserArea read as a leading number, so "13..."
        // matches area 13.
        if (!((query.must || areaOpen) && platform::ini::parseLeadingInt(std::string_view(area).substr(0, 2)) == query.area))
            return false;
    }
    return true;
}

bool contains(const store::Properties& user, std::string_view key, std::string_view text) {
    return user.text(key).find(text) != std::string::npos;
}

// The call's target for a party, a participant's via-group for a group, a participant's
// user for any other id.
bool callMatches(const Call& call, std::string_view id) {
    const store::IdKind kind = store::kindOf(id);
    if (kind == store::kParty) return equalsIgnoreCase(call.targetId, id);
    return std::any_of(call.participants.begin(), call.participants.end(), [&](const Participant& participant) {
        if (kind == store::kGroup) return equalsIgnoreCase(participant.viaGroup, id);
        const TalkSession* session = participantSession(participant);
        // A participant with no session never matches a user id.
        return session && equalsIgnoreCase(session->userId, id);
    });
}

bool takesPartInCallMatching(const TalkSession& session, std::string_view id) {
    // True when any call the session is in still exists and matches. A call id that is no longer
    // found does not count.
    return std::any_of(session.callIds().begin(), session.callIds().end(), [&](int callId) {
        const Call* call = calls().find(callId);
        return call && callMatches(*call, id);
    });
}

bool matchesItem(const TalkSession& session, int item, std::string_view text) {
    switch (item) {
    case kAllUsers: return true;
    case kNameItem: return contains(profiles().properties(session.userId, store::kUser), "UserName", text);
    case kHandleItem: return contains(profiles().properties(session.userId, store::kUser), "UserHandleName", text);
    case kIdItem: return equalsIgnoreCase(session.userId, text);
    case kProfileItem: return contains(profiles().properties(session.userId, store::kUser), "UserProfile", text);
    case kInCallItem: return takesPartInCallMatching(session, text);
    // An unknown item code matches nobody, so the search returns 0.
    default: return false;
    }
}

} // namespace

int searchByAttributes(const Arguments& in, const Output&) {
    // Argument 1 is the start position, 2 the sex, 3 the age decade, 4 the area and 5 the must
    // flag; must counts as set when argument 5 is non-zero.
    const AttributeQuery query{in.number(2), in.number(3), in.number(4), in.number(5) != 0};
    return firstMatch(in.number(1), [&](const TalkSession& session) {
        return matchesAttributes(profiles().properties(session.userId, store::kUser), query);
    });
}

int searchByItem(const Arguments& in, const Output&) {
    const int item = in.number(2);
    const std::string_view text = in.text(3);
    return firstMatch(in.number(1), [&](const TalkSession& session) { return matchesItem(session, item, text); });
}

int searchId(const Arguments& in, const Output& out) {
    const std::size_t slot = slotOf(in.number(1));
    // A position past the last slot gives an empty id rather than reading the table.
    const TalkSession* session = slot < server().sessionSlots() ? server().session(slot) : nullptr;
    // Needs a logged-in, on-line session that is not an agent. Unlike isSearchable, it does not
    // leave out guests.
    const bool shown = session && session->phase == Phase::LoggedIn && session->presenceCode == kOnLine && !session->isAgent();
    out.set(shown ? session->userId : std::string());
    return 0;
}

} // namespace nalo::kernel::automation
