#pragma once
#include "Store/profile_ids.h"

#include <string_view>

// The two programs built from this source, `party` and `group`, differ only in these
// words, folders, names and event codes.
namespace nalo::cgi::entries {

struct EntryKind {
    std::string_view program;         // "party": the name of the templates and of the build
    store::IdKind idKind;             // kParty
    char suffix;                      // '@': what ends the entry's id elsewhere in the system
    std::string_view folder;          // "Party/": the entries' folders below the profile folder
    std::string_view listFile;        // "Party/PartyInfo.ini"
    std::string_view cookiePrefix;    // "NALOPartyLogoned-": the entry's own sign-in cookie
    int createdEvent;
    int removedEvent;
    int updatedEvent;
    const char* wordUtf8;             // the word for an entry in messages
};

inline constexpr EntryKind kPartyKind{"party", store::kParty, '@', "Party/", "Party/PartyInfo.ini",
                                      "NALOPartyLogoned-", 0x10030, 0x10031, 0x10032, "パーティ"};
inline constexpr EntryKind kGroupKind{"group", store::kGroup, '/', "Group/", "Group/Groupinfo.ini",
                                      "NALOGroupLogoned-", 0x10020, 0x10021, 0x10022, "グループ"};

} // namespace nalo::cgi::entries
