/*
 * Writes server events to a monthly event log. Each EventCode has a printf pattern stored as UTF-8
 * in kEventTexts. eventPattern converts that pattern through platform::sjis::literal, and
 * writeEvent in the header formats the values into it through formatEvent. writeEventLine prefixes
 * the time and code via store::eventLogLine and appends the line to the file store::eventLogPath
 * names for the current time. Nothing is written when [LogFile] EventLog is 0.
 */
#include "Kernel/core/event_log.h"

#include "Kernel/core/work_space.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/files.h"
#include "Platform/shift_jis.h"
#include "Store/event_log_line.h"

#include <cstdarg>
#include <cstdio>

namespace nalo::kernel {
namespace {

struct EventText {
    EventCode code;
    const char* utf8;
};

// The placeholders in each pattern must match, in count and type, the values callers pass to
// writeEvent. The formatting is varargs, and eventArg only maps std::string, const char* and int.
constexpr EventText kEventTexts[] = {
    {EventCode::ServerStarted, "NALO Talk サーバは、運用を開始しました。Version %s"},
    {EventCode::ServerStopped, "NALO Talk サーバは、運用を停止しました。"},
    {EventCode::ListenFailed, "ソケットの Listenに失敗しました。FQDN:%s Port:%d"},
    {EventCode::TlsFilesUnusable, "TLSの証明書か秘密鍵を使用できません。Port:%d %s"},
    {EventCode::NoListenerConfigured, "待ち受けるポートがありません。AdminPortNumber:%d TlsPort:%d"},
    {EventCode::ChatLogsExpired, "会話ログの保存日数を確認し、%d件のログを削除しました。"},
    {EventCode::IdleDisconnect, "無通信切断を実行しました。ID:%s IP:%s"},
    {EventCode::GroupExpired, "グループ %s は、有効期限が切れました。"},
    {EventCode::PartyExpired, "パーティ %s は、有効期限が切れました。"},
    {EventCode::ChatLogRecordsRecovered, "異常終了した通話の記録を補いました。件数:%d"},
    {EventCode::BroadcastSent, "BCMが%d人に送信されました。ID:%s Title:%s"},
    {EventCode::SendStalled, "送信が滞ったので切断しました。ID:%s IP:%s"},
    {EventCode::AgentLimitReached, "エージェントの同時実行数が上限に達しました。ID:%s"},
    {EventCode::FileUnavailable, "ファイルを使用できません。%s (%s)"},
    {EventCode::UserRegistered, "ユーザが追加されました。ID:%s IP:%s HOST:%s"},
    {EventCode::UserUnregistered, "ユーザの登録が解除されました。ID:%s IP:%s HOST:%s"},
    {EventCode::LoginAttemptsExceeded, "ログイン試行回数を越えました。ID:%s IP:%s"},
    {EventCode::AnonymousRefused, "匿名ログインを拒否しました。ID:%s IP:%s"},
    {EventCode::DuplicateLogin, "同じIPで二重ログインしたので、前のユーザをログオフしました。ID:%s IP:%s"},
    {EventCode::CallTargetInvalid, "呼び出し先のIDが無効かログインしていません。ID:%s IP:%s CallID:%s"},
    {EventCode::TransferSessionInvalid, "転送元のセッションIDが無効です。ID:%s IP:%s SessionID:%d"},
    {EventCode::TransferRequesterMissing, "転送元のセッションに依頼者のIDが見つかりません。ID:%s IP:%s"},
    {EventCode::TransferTransferrerMissing, "転送元のセッションに転送者のIDが見つかりません。ID:%s IP:%s"},
    {EventCode::UserSessionLimit, "ユーザの同時セッション数が制限を越えました。ID:%s IP:%s"},
    {EventCode::PartyDuplicate, "既にそのパーティに参加しています。ID:%s IP:%s"},
    {EventCode::PartyFull, "パーティは参加人数の制限中です。ID:%s IP:%s"},
    {EventCode::OutOfServiceHours, "サービス時間外なので接続できません。ID:%s IP:%s"},
    {EventCode::UnauthenticatedCaller, "認証済ユーザ以外の接続はできません。ID:%s IP:%s"},
    {EventCode::NoStaff, "スタッフが１人も登録されていません。ID:%s IP:%s"},
    {EventCode::CallTimedOut, "呼び出しがタイムアウトしました。From:%s To:%s"},
};

} // namespace

// A linear search. A code with no row yields an empty pattern, so its message is empty.
const char* eventPattern(EventCode code) {
    for (const EventText& text : kEventTexts)
        if (text.code == code) return platform::sjis::literal(text.utf8).c_str();
    return "";
}

// The variable arguments are handed on as a va_list to formatArgs, and va_end runs once the text
// is built.
std::string detail::formatEvent(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = formatArgs(pattern, args);
    va_end(args);
    return text;
}

std::string eventLine(std::time_t when, EventCode code, std::string_view message) {
    return store::eventLogLine(when, static_cast<unsigned>(code), message);
}

void writeEventLine(EventCode code, const std::string& message) {
    if (settings::readInt("LogFile", "EventLog", 1) == 0) return;
    // The time is read once, so the file chosen and the timestamp in the line always agree, even
    // across a month boundary.
    const std::time_t now = platform::clock::now();
    const std::string path = store::eventLogPath(folders().log, now);
    // A failed append is only printed to standard output, and the event is not written.
    if (!profiles().appendRecord(path, eventLine(now, code, message) + "\r\n"))
        std::printf("Open Error %s\n", path.c_str());
}

} // namespace nalo::kernel
