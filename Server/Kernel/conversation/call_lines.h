#pragma once
#include <string>
#include <string_view>

// The notification lines of calls.
namespace nalo::kernel {

struct Call;
struct Participant;

// The transport flag of "#con": 1 for users, the group's `Transport` for a group, 0 otherwise.
int transportOf(std::string_view id, int kind);

std::string conLine(int callId, int transport);
// "#login": call id, the participant's id, via-group, nickname flag and quoted name.
std::string loginLine(int callId, const Participant& participant);
// "#login" of a party joiner, direct or sent on by `callex`: no via-group, and its nickname
// or its user's display name without a group context.
std::string partyJoinerLoginLine(int callId, const Participant& participant);
std::string logoutLine(int callId, std::string_view userId);
std::string nocLine(int callId);
std::string discLine(int callId);

} // namespace nalo::kernel
