#pragma once
#include <string>
#include <string_view>
#include <vector>

// The lists a logged-in session keeps for its user: contacts, refused ids, followers.
// A user's live in its profile folder (Member.ini, 184.ini, registered.ini). A guest's
// contacts and refusals live in its session for as long as it lasts and nobody follows
// a guest: no file is read or written for one.
namespace nalo::kernel {

class TalkSession;

// Adds a registered id (in its canonical spelling) to the session's contacts; a user
// also becomes one of the id's followers. True when the id is a contact afterwards.
bool addContact(TalkSession& session, const std::string& id);
// Removes an id from the session's contacts (and the user from the id's followers);
// false when it was no contact.
bool removeContact(TalkSession& session, const std::string& id);

// The session's refusal list, in the order the ids were added.
std::vector<std::string> refusalLines(const TalkSession& session);
// Whether the session refuses `id` (ignoring ASCII case).
bool sessionRefuses(const TalkSession& session, std::string_view id);
// Whether the user `refuserId`, who has no logged-in session, refuses `id`.
bool storedRefusal(std::string_view refuserId, std::string_view id);
// Adds an id to the refusal list; true when it is listed afterwards.
bool addRefusal(TalkSession& session, const std::string& id);
// Removes an id from the refusal list; false when it was not listed.
bool removeRefusal(TalkSession& session, const std::string& id);

// The users who list the session's user as a contact (none for a guest).
std::vector<std::string> followerLines(const TalkSession& session);

} // namespace nalo::kernel
