#include "Kernel/directory/invitation_mail.h"

#include "Kernel/conversation/call.h"
#include "Kernel/core/metrics.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/directory/own_profile.h"
#include "Platform/message_loop.h"
#include "Platform/shift_jis.h"
#include "Platform/smtp_mail.h"
#include "Platform/worker_pool.h"

#include <atomic>
#include <utility>

// The mail is composed on the loop thread; a worker only carries the finished message to
// the relay, and its outcome comes back to the loop thread, which alone counts it.
namespace nalo::kernel {
namespace {

constexpr const char* kMailSection = "Mail";
constexpr const char* kDefaultSender = "nalotalk@localhost";
constexpr std::size_t kMailThreads = 2;
constexpr std::size_t kWaitingMails = 32;

// The mail threads. Made at the first mail, after the message loop, so at exit they go
// first: the transfers in progress are abandoned and the threads joined while the loop
// still exists.
struct MailWorkers {
    std::atomic<bool> abandon{false};
    platform::WorkerPool pool{kMailThreads, kWaitingMails};
    ~MailWorkers() { abandon = true; }  // before the pool waits for its threads
};

MailWorkers& mailWorkers() {
    static MailWorkers workers;
    return workers;
}

std::string utf8Of(std::string_view shiftJis) { return platform::sjis::toUtf8(shiftJis); }

platform::mail::Relay relayFromSettings() {
    platform::mail::Relay relay;
    relay.url = settings::readText(kMailSection, "Server");
    relay.user = settings::readText(kMailSection, "User");
    relay.password = settings::readText(kMailSection, "Password");
    return relay;
}

void countOutcome(bool sent) { ++(sent ? metrics::counters.mailsSent : metrics::counters.mailsFailed); }

void queueMail(platform::mail::Relay relay, platform::mail::Message message) {
    platform::mail::prepare();
    MailWorkers& workers = mailWorkers();
    platform::WorkerPool::Job job = [relay = std::move(relay), message = std::move(message), &workers] {
        const bool sent = platform::mail::send(relay, message, &workers.abandon);
        platform::MessageLoop::instance().post([sent] { countOutcome(sent); });
    };
    if (!workers.pool.submit(job)) ++metrics::counters.mailsDropped;
}

} // namespace

const std::string& invitationSubject() {
    static const std::string subject = "NALOTalk Chatのお誘い";
    return subject;
}

std::string invitationBody(const InvitationFacts& facts) {
    std::string body;
    body.append(utf8Of(facts.recipientId)).append("さんへ\r\n\r\n");
    body.append(utf8Of(facts.senderId)).append("さんから NALOTalk チャットのお誘いです。\r\n");
    if (!facts.subject.empty())
        body.append("呼び出しメッセージは次の通りです。\r\n『").append(utf8Of(facts.subject)).append("』\r\n");
    body.append("以下のURLにアクセスしてチャットしましょう。\r\n\r\n");
    body.append("http://").append(utf8Of(facts.siteHost)).append("/QRB/parlo/parlo.asp?ui=");
    body.append(utf8Of(facts.recipientId)).append("&r=").append(std::to_string(facts.callId)).append("\r\n\r\n");
    body.append("NALO Talk Server.\r\n");
    return body;
}

void mailInvitation(const TalkSession& target, const TalkSession& caller, const Call& call) {
    platform::mail::Relay relay = relayFromSettings();
    if (relay.url.empty()) return;
    platform::mail::Message message;
    message.from = settings::readText(kMailSection, "From");
    if (message.from.empty()) message.from = kDefaultSender;
    // A stored address is checked before use: a line break in it would add header lines.
    message.to = ownProfileText(target, "QRB_Mail");
    if (!platform::mail::isSingleAddress(message.from) || !platform::mail::isSingleAddress(message.to)) {
        countOutcome(false);
        return;
    }
    const std::string siteHost = settings::serverText("AdminSiteAlias");
    message.subject = invitationSubject();
    message.body = invitationBody({target.userId, caller.userId, call.id, call.subject, siteHost});
    message.importance = platform::mail::Importance::Normal;  // the invitation's importance "1"
    queueMail(std::move(relay), std::move(message));
}

} // namespace nalo::kernel
