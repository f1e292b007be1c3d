#include "Kernel/directory/automation_handlers.h"

#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/automation_ids.h"
#include "Kernel/directory/registration.h"
#include "Store/profile_store.h"
#include "Store/stored_text.h"
#include "Platform/ini.h"

#include <algorithm>
#include <string>

namespace nalo::kernel::automation {
namespace {

// The password is not a property: it lives in the registered-user line.
bool isPasswordKey(std::string_view key) { return equalsIgnoreCase(key, "UserPassword"); }

constexpr bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// A key that stays one key of the property file: no '=', no line break, no section
// bracket or comment mark.
bool isPropertyKey(std::string_view key) { return !key.empty() && std::all_of(key.begin(), key.end(), isKeyCharacter); }

// A password that keeps the registered-user line one line of three fields.
bool isStorablePassword(std::string_view password) {
    return !password.empty() && std::none_of(password.begin(), password.end(), [](char c) {
        return c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::string storedPassword(std::string_view id) {
    if (!store::isPathSafe(id)) return {};
    return std::string(store::userLinePassword(profiles().registeredLine(id, false)));
}

// Registers the id with the password when it has no line yet (a user without a folder);
// otherwise changes the line's password, keeping its type.
void setPassword(std::string_view id, std::string_view password) {
    if (store::kindOf(id) != store::kUser || !isListableId(id) || !isStorablePassword(password)) return;
    const std::string line = profiles().registeredLine(id, false);
    const std::string passwordText(password);
    if (line.empty()) {
        profiles().createFolder("User");
        const std::string text = format("%s,%s,%d", std::string(id).c_str(), passwordText.c_str(), 0);
        if (profiles().appendKey(store::kUserList, id, text)) writeUserCount();
        return;
    }
    if (store::userLinePassword(line) == password) return;
    const std::string key(store::lineKey(line));
    const int type = platform::ini::parseLeadingInt(store::userLineField(line, 2));
    profiles().replaceKey(store::kUserList, key, format("%s,%s,%d", key.c_str(), passwordText.c_str(), type));
}

} // namespace

int getProfile(const Arguments& in, const Output& out) {
    const std::string_view id = in.text(1);
    const std::string_view key = in.text(2);
    if (isPasswordKey(key)) {
        out.set(storedPassword(id));
        return 0;
    }
    const std::string value = profiles().getString(id, store::kindOf(id), key);
    out.set(value.empty() ? std::string() : store::decodeStoredText(value));
    return 0;
}

int setProfile(const Arguments& in, const Output&) {
    const std::string_view id = in.text(1);
    const std::string_view key = in.text(2);
    const std::string_view value = in.text(3);
    if (isPasswordKey(key)) {
        setPassword(id, value);
    } else if (isPropertyKey(key)) {
        profiles().setString(id, store::kindOf(id), key, value.empty() ? std::string() : store::encodeStoredText(value));
    }
    return 0;
}

} // namespace nalo::kernel::automation
