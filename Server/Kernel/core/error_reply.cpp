/*
 * Builds and sends the protocol's "-ERR code,text" lines. errorText picks a fixed English text for
 * each code. The service-stopped text is read from the server's settings and quoted, and the
 * unknown-command text embeds the received line. Codes without a case, Failed among them, get the
 * too-few-arguments text.
 */
#include "Kernel/core/error_reply.h"

#include "Kernel/core/fields.h"
#include "Kernel/core/line_session.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"

namespace nalo::kernel {
namespace {

std::string errorText(ErrorCode code, std::string_view line) {
    switch (code) {
    case ErrorCode::LogonIncorrect: return "Logon Incorrect.";
    case ErrorCode::AnonymousIncorrect: return "Anonymous Incorrect.";
    case ErrorCode::LogonDuplicate: return "Logon Duplicate.";
    case ErrorCode::PasswordError: return "Password Error.";
    case ErrorCode::PartyFull: return "Party Full.";
    case ErrorCode::PartyDuplicate: return "Party Duplicate.";
    case ErrorCode::ServiceStopped: return quote(settings::serverText("AdminServiceStoppedMsg"));
    case ErrorCode::UserSessionFull: return "User Session Full.";
    case ErrorCode::MessageFull: return "Message Full.";
    // Example: the line foo gives -ERR 9999,Unknown command.: "foo". The line is inserted as
    // received, without doubling quotes.
    case ErrorCode::UnknownCommand: return "Unknown command.: \"" + std::string(line) + "\".";
    default: return "Too few arguments for the command.";
    }
}

} // namespace

std::string errorLine(ErrorCode code, std::string_view line) {
    return format("-ERR %d,", static_cast<int>(code)) + errorText(code, line) + "\r\n";
}

int sendError(LineSession& session, ErrorCode code, std::string_view line) {
    // Code None sends nothing and reports 1, as a successful send would.
    if (code == ErrorCode::None) return 1;
    return session.send(errorLine(code, line));
}

} // namespace nalo::kernel
