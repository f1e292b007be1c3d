#pragma once
#include <string_view>

namespace nalo::kernel {

class LineSession;

// The codes of the protocol's error line "-ERR code,text".
enum class ErrorCode : int {
    None = 0,                 // sends nothing
    LogonIncorrect = 100,
    AnonymousIncorrect = 101,
    LogonDuplicate = 102,
    PasswordError = 103,
    PartyFull = 150,
    PartyDuplicate = 151,
    ServiceStopped = 201,
    UserSessionFull = 202,
    MessageFull = 250,
    Failed = 9000,            // every failure without a code of its own
    UnknownCommand = 9999,
};

// The error line for a code ("-ERR %d,%s\r\n"); `line` fills the unknown-command text.
std::string errorLine(ErrorCode code, std::string_view line = {});

// Sends the error line; returns the send result (1 for code 0).
int sendError(LineSession& session, ErrorCode code, std::string_view line = {});

} // namespace nalo::kernel
