#include "Kernel/directory/expiry.h"

#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/job_period.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Platform/clock.h"

namespace nalo::kernel {
namespace {

JobPeriod hourly(3601);

// Local midnight at the start of the limit date.
std::time_t limitMoment(std::string_view id, int kind) {
    std::tm limit{};
    limit.tm_year = profiles().getInt(id, kind, "LimitYY", 2001) - 1900;
    limit.tm_mon = profiles().getInt(id, kind, "LimitMM", 1) - 1;
    limit.tm_mday = profiles().getInt(id, kind, "LimitDD", 1);
    limit.tm_isdst = -1;
    return std::mktime(&limit);
}

bool hasExpired(std::string_view id, int kind, std::time_t now) {
    return profiles().getInt(id, kind, "LimitType", 2) == 0 && profiles().getInt(id, kind, "UserStateCode", 1) != 0 &&
           limitMoment(id, kind) <= now;
}

// Walks one list; true when anything expired.
bool expireList(const char* list, const char* suffix, int kind, EventCode event, std::time_t now) {
    bool anyExpired = false;
    for (const std::string& bare : profiles().listLines(list)) {
        const std::string id = bare + suffix;
        if (!hasExpired(id, kind, now)) continue;
        profiles().setStrings(id, kind, {{"UserStateCode", "0"}, {"Open", "0"}});
        writeEvent(event, bare);
        anyExpired = true;
    }
    if (anyExpired)
        settings::writeInt(settings::kServerSection, "AdminRefreshCount",
                           settings::serverInt("AdminRefreshCount", 0) + 1);
    return anyExpired;
}

} // namespace

void runExpiryWalk(std::time_t now) {
    expireList(store::kGroupList, "/", store::kGroup, EventCode::GroupExpired, now);
    expireList(store::kPartyList, "@", store::kParty, EventCode::PartyExpired, now);
}

void resetExpiryClock(std::uint32_t tick) { hourly.reset(tick); }

void hourlyExpiryCheck(std::uint32_t tick) {
    if (!hourly.due(tick)) return;
    server_clock::refresh();
    runExpiryWalk(server_clock::now());
}

} // namespace nalo::kernel
