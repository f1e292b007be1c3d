#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// Presence: the code and text a logged-in session shows, as others see it.
struct Presence {
    int code = 0;
    std::string text;
};

inline constexpr int kOffLine = 0;
inline constexpr int kOnLine = 1;
inline constexpr int kRefused = 9;

// The presence of `targetId` as `viewer` sees it: refusals first (the viewer refused by
// the target sees it off line; a target the viewer refuses shows code 9), then the
// target's logged-in session (an agent's text is read fresh), else off line.
Presence presenceAsSeenBy(const TalkSession& viewer, std::string_view targetId);

// The logged-in session (phase 5) of an id, agents included; nullptr when none.
TalkSession* findLoggedInSession(std::string_view id);

// Sends the session's presence as a #state line to every logged-in session that lists
// it as a contact, unless either refuses the other. Returns the number of recipients.
int broadcastPresence(const TalkSession& session);

// Loads the session's contact list from its Member.ini (nothing for an anonymous session).
void loadContactList(TalkSession& session);

// A session becomes logged in: phase 5, figures, property file, contacts told.
void logIn(TalkSession& session);
// A session leaves: calls, figures, property file, contacts told.
void logOut(TalkSession& session);

// Tells who may see a party that its number of participants or state changed.
void broadcastPartyPresence(std::string_view partyId);

// The text shown with code 9: "受信拒否者" in Shift_JIS.
const std::string& refusedText();

} // namespace nalo::kernel
