/*
 * Registers and deletes users in the profile store. Registration checks the id and password rules
 * and a request key derived from a seed and the id, and checks that the id is new. It then appends
 * the user's line, refreshes the user count and creates the user folder with its lists. Deletion
 * checks the password against the stored line and removes the line first. Only after that does it
 * remove the user's links in other users' lists and its folder, so a failed removal leaves
 * everything in place.
 */
#include "Kernel/directory/registration.h"

#include "Kernel/core/event_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Store/user_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace nalo::kernel {
namespace {

constexpr std::size_t kMinIdLength = 3;
constexpr std::size_t kMaxIdLength = 26;
constexpr int kRequestKeyRounds = 8;
constexpr std::uint8_t kRequestKeyStep = 0x22;

// The lists every new user starts with, created in this order.
constexpr std::array<std::string_view, 4> kNewUserLists = {"Member.ini", "184.ini", "Group.ini", "Party.ini"};
// Everything registration and use put into a user's folder.
constexpr std::array<std::string_view, 6> kUserFiles = {"Property.ini", "Member.ini", "184.ini",
                                                        "registered.ini", "Group.ini", "Party.ini"};

constexpr bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Passwords may use uppercase letters; ids may not.
constexpr bool isLetterOrDigit(char c) { return isLowerLetter(c) || (c >= 'A' && c <= 'Z') || isDigit(c); }
constexpr bool isIdCharacter(char c) { return isLowerLetter(c) || isDigit(c) || c == '-' || c == '_' || c == '.'; }

std::string userFolder(std::string_view id) { return "User/" + std::string(id); }

bool createUserFolder(std::string_view id) {
    if (!profiles().createFolder(userFolder(id))) return false;
    for (const std::string_view list : kNewUserLists)
        if (!profiles().writeWholeFile(store::userFile(id, list), store::kListHeader)) return false;
    return true;
}

void removeUserFolder(std::string_view id) {
    // The known files are deleted first so that the folder is empty when its removal is attempted.
    for (const std::string_view file : kUserFiles) profiles().deleteFile(store::userFile(id, file));
    profiles().removeFolder(userFolder(id));
}

// Takes the user out of the lists of everybody it is linked with.
void unlinkUser(std::string_view id) {
    // Each contact in the user's Member.ini loses the user from its registered.ini, and each
    // follower in registered.ini loses it from its Member.ini. This reads the user's own lists, so
    // it must run before removeUserFolder.
    for (const std::string& contact : profiles().listLines(store::userFile(id, "Member.ini")))
        profiles().removeKey(store::userFile(store::lineKey(contact), "registered.ini"), id);
    for (const std::string& follower : profiles().listLines(store::userFile(id, "registered.ini")))
        profiles().removeKey(store::userFile(store::lineKey(follower), "Member.ini"), id);
}

} // namespace

void writeUserCount() {
    settings::writeInt("Monitor", "User", static_cast<int>(profiles().countLines(store::kUserList)));
}

bool isValidUserId(std::string_view id) {
    // Example: "ab.c" passes; "9ab", "Abc", "ab." and "ab" fail.
    return id.size() >= kMinIdLength && id.size() <= kMaxIdLength && isLowerLetter(id.front()) &&
           id.back() != '.' && std::all_of(id.begin(), id.end(), isIdCharacter);
}

bool isValidPassword(std::string_view password) {
    return !password.empty() && std::all_of(password.begin(), password.end(), isLetterOrDigit);
}

std::string requestKey(std::string_view seed, std::string_view id) {
    // A missing last byte (empty seed or id) counts as 0.
    const auto lastByte = [](std::string_view text) -> std::uint8_t {
        return text.empty() ? 0 : static_cast<std::uint8_t>(text.back());
    };
    std::uint8_t accumulator = 0;
    std::size_t seedAt = 0;
    std::size_t idAt = 0;
    std::string key;
    for (int round = 0; round < kRequestKeyRounds; ++round) {
        // Once both inputs are used up, each round restarts from their two last bytes plus twice
        // the round number. Seed "ab" with id "x" gives FB, 7F, 00, 02 for the first four rounds.
        if (seedAt == seed.size() && idAt == id.size()) {
            accumulator = static_cast<std::uint8_t>(lastByte(seed) + lastByte(id) + 2 * round);
        } else {
            if (seedAt < seed.size()) accumulator += static_cast<std::uint8_t>(seed[seedAt++]);
            if (idAt < id.size()) accumulator += static_cast<std::uint8_t>(id[idAt++]);
        }
        // Byte arithmetic wraps modulo 256, and each round adds two hex digits, so eight rounds
        // give 16 digits.
        accumulator += kRequestKeyStep;
        key += format("%02X", accumulator);
    }
    return key;
}

RegisterResult registerUser(std::string_view id, std::string_view password, std::string_view passwordAgain,
                            std::string_view keySeed, std::string_view givenKey) {
    if (!isValidUserId(id) || !isValidPassword(password) || !isValidPassword(passwordAgain))
        return RegisterResult::BadIdOrPassword;
    if (password != passwordAgain) return RegisterResult::PasswordsDiffer;
    if (requestKey(keySeed, id) != givenKey) return RegisterResult::BadRequestKey;
    // Only the user list is searched, after the cheaper checks on the input.
    if (!profiles().registeredLine(id, false).empty()) return RegisterResult::AlreadyRegistered;

    // A fresh work space may not have the user folder yet.
    profiles().createFolder("User");
    const std::string idText(id);
    // The stored line is the id, the password and a trailing 0, for example "abc,pw1,0".
    const std::string line = format("%s,%s,%d", idText.c_str(), std::string(password).c_str(), 0);
    if (!profiles().appendKey(store::kUserList, id, line)) return RegisterResult::FilesNotCreated;
    writeUserCount();
    if (!createUserFolder(id)) return RegisterResult::FilesNotCreated;

    writeEvent(EventCode::UserRegistered, idText, "asp", "");
    return RegisterResult::Registered;
}

DeleteResult deleteUser(std::string_view id, std::string_view password) {
    const std::string line = profiles().registeredLine(id, false);
    if (line.empty()) return DeleteResult::NotRegistered;
    // The stored password is compared ignoring case, so "Pass1" matches "pass1".
    if (!equalsIgnoreCase(store::userLinePassword(line), password)) return DeleteResult::WrongPassword;

    // The stored spelling names the folder and the keys in other users' lists, whatever case the
    // caller used.
    const std::string canonical(store::lineKey(line));
    // A user whose line stays keeps its folder and its links.
    if (!profiles().removeKey(store::kUserList, canonical)) return DeleteResult::NotRegistered;
    writeUserCount();
    unlinkUser(canonical);
    removeUserFolder(canonical);

    // The event carries the id as given, not its stored spelling.
    writeEvent(EventCode::UserUnregistered, std::string(id), "asp", "");
    return DeleteResult::Deleted;
}

} // namespace nalo::kernel
