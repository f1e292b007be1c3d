#pragma once
#include <string>
#include <string_view>

// Registration and deletion of users, asked for by the operator's web pages through the
// automation interface. Both keep [Monitor] User of SeverInfo.ini at the number of
// registered users and log an event on success.
namespace nalo::kernel {

enum class RegisterResult : int {
    Registered = 0,
    BadIdOrPassword = 1,
    PasswordsDiffer = 2,
    BadRequestKey = 3,
    AlreadyRegistered = 4,
    FilesNotCreated = 6,  // the user is registered, but its folder is incomplete
};

enum class DeleteResult : int {
    Deleted = 0,
    NotRegistered = 1,
    WrongPassword = 2,
};

// 3 to 26 characters: a lowercase ASCII letter, then lowercase letters, digits, '-',
// '_' or '.'; not ending in '.'.
bool isValidUserId(std::string_view id);
// Non-empty, ASCII letters and digits only.
bool isValidPassword(std::string_view password);

// The 16 uppercase hexadecimal digits that a registration must carry: the web
// application gets them from the server for a seed of its own and the id.
std::string requestKey(std::string_view seed, std::string_view id);

// Checks the request (rules, passwords alike, key, not yet registered), then adds the
// user's line to User/UserInfo.ini and creates its folder with its empty lists.
RegisterResult registerUser(std::string_view id, std::string_view password, std::string_view passwordAgain,
                            std::string_view keySeed, std::string_view requestKey);

// Removes a user whose password matches ignoring case: its line, its links in the lists
// of its contacts and followers, and its folder. Sessions of the user are left alone.
// When the line cannot be removed nothing else is, and the answer is NotRegistered.
DeleteResult deleteUser(std::string_view id, std::string_view password);

// Writes the number of registered users to [Monitor] User.
void writeUserCount();

} // namespace nalo::kernel
