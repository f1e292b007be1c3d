/*
 * Runs on every tick but acts only once per 181-second period: it advances the server clock, works
 * out the service-hours status from the settings, and then resumes the server, pauses it or
 * broadcasts an end warning.
 */
#include "Kernel/conversation/service_hours_job.h"

#include "Kernel/conversation/messages.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/job_period.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"

namespace nalo::kernel {
namespace {

JobPeriod period(181);

void broadcastEndWarning(int minutes) {
    const std::string text = settings::serverText(format("AdminServiceEnd%dmMsg", minutes));
    if (text.empty()) return;
    broadcastSystemMessage("", settings::serverInt(format("AdminServiceEnd%dmLevel", minutes), 0), text,
                           settings::serverText("AdminServiceEndTitle"));
}

} // namespace

void resetServiceHoursClock(std::uint32_t tick) { period.reset(tick); }

void serviceHoursJob(std::uint32_t tick) {
    if (!period.due(tick)) return;
    // Advancing first makes the previous value the time of the last run, so each warning moment is
    // crossed in one run only.
    server_clock::advance();
    const int status = serviceHoursStatus(settings::serverInt("AdminServiceWeek", 0),
                                          settings::serverInt("AdminServiceStartTime", 25),
                                          settings::serverInt("AdminServiceEndTime", 25));
    TalkServer& talk = server();
    // Only status 0 pauses the server, so the server keeps running during the last open hour while
    // the warnings go out.
    if (status != 0 && talk.paused()) talk.start();
    if (status == 60 || status == 30 || status == 10) broadcastEndWarning(status);
    if (status == 0 && talk.running()) talk.pause();
}

} // namespace nalo::kernel
