/*
 * Parses the arguments of the call commands and passes them to call setup and call control. Fields
 * are read left to right with readField; a call id is the leading integer of the first field, as
 * parsed by parseLeadingInt. `ci` only stores its text and answers +OK.
 */
#include "Kernel/conversation/call_commands.h"

#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_setup.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Platform/ini.h"

namespace nalo::kernel {
namespace {

int callIdArgument(std::string_view arguments) { return platform::ini::parseLeadingInt(fieldAt(arguments, 0)); }

} // namespace

void callCommand(TalkSession& session, std::string_view arguments) {
    // The position advances past each field, so the order of the readField calls fixes the field
    // order.
    std::size_t position = 0;
    CallRequest request;
    request.target = readField(arguments, position);
    request.subject = readField(arguments, position);
    request.nickname = readField(arguments, position);
    placeCall(session, request);
}

void callexCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    CallRequest request;
    // For a transfer the source call id comes first, and the ring group takes the place the
    // nickname has in `call`.
    request.sourceCallId = platform::ini::parseLeadingInt(readField(arguments, position));
    request.target = readField(arguments, position);
    request.ringGroup = readField(arguments, position);
    request.subject = readField(arguments, position);
    placeCall(session, request);
}

void ataCommand(TalkSession& session, std::string_view arguments) { answerCall(session, callIdArgument(arguments)); }

void ataexCommand(TalkSession& session, std::string_view arguments) {
    answerTransfer(session, callIdArgument(arguments));
}

void athCommand(TalkSession& session, std::string_view arguments) {
    // Only the false case, no such call or no part in it, is answered here; hangUp sends +OK
    // itself.
    if (!hangUp(session, callIdArgument(arguments))) sendError(session, ErrorCode::Failed);
}

void ustCommand(TalkSession& session, std::string_view arguments) {
    listParticipants(session, callIdArgument(arguments));
}

void ciCommand(TalkSession& session, std::string_view arguments) {
    // Stored as given, unchecked, replacing any earlier text.
    session.clientInformation = std::string(arguments);
    session.send("+OK\r\n");
}

} // namespace nalo::kernel
