#pragma once
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

// Plain-text mail handed to an SMTP relay. Every text here is UTF-8.
namespace nalo::platform::mail {

// The relay: "smtp://host[:port]" (upgraded by STARTTLS when the relay offers it) or
// "smtps://host[:port]" (TLS from the start); user and password only when it wants them.
struct Relay {
    std::string url;
    std::string user;
    std::string password;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds wholeTimeout{30'000};
};

enum class Importance { Low, Normal, High };

struct Message {
    std::string from;  // one bare address, as isSingleAddress() accepts
    std::string to;    // likewise
    std::string subject;
    std::string body;  // any line ends; sent with CR LF
    Importance importance = Importance::Normal;
};

// One plain address ("name@host"): printable ASCII without blanks, exactly one '@' with
// text on both sides, none of the characters that would list, quote or bracket
// addresses (, ; < > ( ) [ ] " \), no longer than 254 bytes. A text with CR, LF or NUL
// never passes, so it cannot add header lines or commands.
bool isSingleAddress(std::string_view address);

// Base64 of `bytes` on one line.
std::string base64(std::string_view bytes);

// A header text as RFC 2047 encoded words (=?UTF-8?B?...?=), each within 75 characters,
// split between characters and folded onto continuation lines; printable ASCII text
// (and the empty text) stays as it is.
std::string encodedHeaderText(std::string_view utf8);

// "Tue, 05 Mar 2024 09:04:05 +0900": `local` is the broken-down local time of the moment,
// its offset from UTC included.
std::string headerDate(const std::tm& local);

// The whole message as sent after DATA: the header lines (Date, From, To, Subject,
// Message-ID, Importance, MIME-Version, Content-Type, Content-Transfer-Encoding), a blank
// line and the body in base64 lines of 76 characters; CR LF throughout.
std::string composedMessage(const Message& message, const std::tm& localDate, std::string_view messageId);

// Hands the message to the relay and waits for its answer (up to the relay's time-outs):
// true when the relay took it. Fails at once when either address is not a single
// address. Set `abandon` to give up a transfer in progress (checked about once a
// second). Safe on several threads at once; call prepare() on the main thread first.
bool send(const Relay& relay, const Message& message, const std::atomic<bool>* abandon = nullptr);

// Readies the transfer library, before sends run on other threads.
void prepare();

} // namespace nalo::platform::mail
