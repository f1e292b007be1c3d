#pragma once
#include "Kernel/directory/automation.h"

#include <functional>

// One function per automation code; automation.cpp holds the table that numbers them.
namespace nalo::kernel::automation {

using Done = std::function<void(int result)>;

// Housekeeping (automation_housekeeping.cpp).
int writeMonitorFigures();                                // 130
int broadcastFromSettings();                              // 131 (housekeeping)
int probePresence();                                      // 132
int writeLoggedInIds();                                   // 133
int refresh();                                            // 200
int sendBroadcast(const Arguments& in, const Output& out);  // 131

// Presence and sessions (automation_presence.cpp).
int stateMessage(const Arguments& in, const Output& out);     // 134
int stateCode(const Arguments& in, const Output& out);        // 135
int clientInfo(const Arguments& in, const Output& out);       // 159
int connectionKey(const Arguments& in, const Output& out);    // 160

// Relay sessions and web chat (web_chat.cpp, on core/relay_exchange.cpp).
int sendCommand(const Arguments& in, const Output& out);      // 136
int webChatUserId(const Arguments& in, const Output& out);    // 155
int loginWebChat(const Arguments& in, const Output& out);     // 156

// Groups and parties (automation_groups.cpp).
int partyPeople(const Arguments& in, const Output& out);      // 137
int partyName(const Arguments& in, const Output& out);        // 138
int isGroupMember(const Arguments& in, const Output& out);    // 139
int isGroupStaff(const Arguments& in, const Output& out);     // 140
int groupMemberCount(const Arguments& in, const Output& out); // 141
int groupStaffCount(const Arguments& in, const Output& out);  // 142
int setGroupMember(const Arguments& in, const Output& out);   // 143
int setGroupStaff(const Arguments& in, const Output& out);    // 144
int groupName(const Arguments& in, const Output& out);        // 145

// Users (automation_users.cpp).
int authenticate(const Arguments& in, const Output& out);     // 146
int isValidKey(const Arguments& in, const Output& out);       // 147
int registration(const Arguments& in, const Output& out);     // 148
int unregistration(const Arguments& in, const Output& out);   // 149
int veskKey(const Arguments& in, const Output& out);          // 157
int isRegistered(const Arguments& in, const Output& out);     // 158

// Profiles (automation_profile.cpp).
int getProfile(const Arguments& in, const Output& out);       // 150
int setProfile(const Arguments& in, const Output& out);       // 151

// Searches among the logged-on users (automation_search.cpp).
int searchByAttributes(const Arguments& in, const Output& out);  // 152
int searchByItem(const Arguments& in, const Output& out);        // 153
int searchId(const Arguments& in, const Output& out);            // 154

// Contact lists of another user (automation_contacts.cpp).
int addToContacts(const Arguments& in, const Output& out);       // 161
int removeFromContacts(const Arguments& in, const Output& out);  // 162

// The web fetch (automation_fetch.cpp): completes later, on the loop thread.
void fetchWebText(const Arguments& in, const Output& out, Done done);  // 163

} // namespace nalo::kernel::automation
