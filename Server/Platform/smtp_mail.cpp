/*
 * Builds a plain-text MIME message and hands it to an SMTP relay through libcurl. send checks both
 * addresses, readies curl once through prepare, composes the whole message text (headers with an
 * encoded subject, then a base64 body in CR LF lines) and lets curl pull it through readUpload
 * from an Upload view over that text. setTransfer fixes the relay, credentials and time-outs and,
 * when asked, installs a progress callback that aborts the transfer once the abandon flag is set.
 * Each send uses its own curl handle.
 */
#include "Platform/smtp_mail.h"

#include "Platform/clock.h"
#include "Platform/hex.h"
#include "Platform/random.h"
#include "Platform/utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace nalo::platform::mail {
namespace {

constexpr std::size_t kMaxAddressLength = 254;
// An encoded word is at most 75 characters: "=?UTF-8?B?" and "?=" leave 63 for base64,
// which carry 45 bytes.
constexpr std::size_t kBytesPerEncodedWord = 45;
// The MIME limit on a base64 line, CR LF not counted.
constexpr std::size_t kBase64LineLength = 76;

// Space through tilde; tab, CR, LF and every byte above 0x7E fail.
bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// The length of the longest prefix of `text`, at most `limit` bytes, that ends between
// two characters.
std::size_t wholeCharactersWithin(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    while (end > 0 && utf8::isContinuation(static_cast<std::uint8_t>(text[end]))) --end;
    return end > 0 ? end : limit;  // not UTF-8 at all: cut anywhere
}

// Every line end (CR LF, a lone CR or a lone LF) as CR LF.
std::string withCrLf(std::string_view text) {
    std::string out;
    // The extra sixteenth leaves room for lone LFs that grow to CR LF.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            // A CR directly followed by LF is one line end: "a\r\nb" gives one CR LF, while
            // "a\n\rb" gives two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string base64Lines(std::string_view bytes) {
    const std::string encoded = base64(bytes);
    std::string lines;
    for (std::size_t start = 0; start < encoded.size(); start += kBase64LineLength)
        lines.append(encoded, start, kBase64LineLength).append("\r\n");
    return lines;
}

const char* importanceText(Importance importance) {
    switch (importance) {
    case Importance::Low: return "low";
    case Importance::High: return "high";
    case Importance::Normal: break;
    }
    // Normal, and any value outside the enum, gives "normal".
    return "normal";
}

// A unique id for the Message-ID header: random digits at the sender's domain.
std::string newMessageId(std::string_view from) {
    unsigned char bytes[16];
    // Without random bytes the id is empty, and composedMessage then leaves out the Message-ID
    // header.
    if (!random::fill(bytes, sizeof bytes)) return {};
    const std::size_t at = from.rfind('@');
    // The domain is what follows the last '@'; a sender without one gets localhost.
    const std::string_view domain = at == std::string_view::npos ? "localhost" : from.substr(at + 1);
    return hex::encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)) + "@" + std::string(domain);
}

struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The message text that curl reads as the upload.
struct Upload {
    std::string_view remaining;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* source) {
    auto* upload = static_cast<Upload*>(source);
    // curl offers size * count bytes; returning 0 once the text is used up ends the upload.
    const std::size_t length = std::min(size * count, upload->remaining.size());
    std::copy_n(upload->remaining.data(), length, buffer);
    upload->remaining.remove_prefix(length);
    return length;
}

int abandonWhenAsked(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort the transfer, so perform fails once the flag is set.
    return static_cast<const std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

// MAIL FROM and RCPT TO take addresses in angle brackets.
std::string bracketed(std::string_view address) { return "<" + std::string(address) + ">"; }

void setTransfer(CURL* handle, const Relay& relay, const std::string& from, curl_slist* recipients, Upload& upload,
                 const std::atomic<bool>* abandon) {
    curl_easy_setopt(handle, CURLOPT_URL, relay.url.c_str());
    // Only SMTP and SMTPS are allowed, whatever scheme the relay URL names.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // An empty proxy turns proxies off, including any set in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    // STARTTLS when the relay offers it; otherwise the mail goes in plain text.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // Credentials are set only when a user name is given; a password alone is never sent.
    if (!relay.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, relay.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, relay.password.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    // curl keeps the list and the upload pointer rather than copies, so both must live until
    // perform returns; send holds them for the whole call.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(relay.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(relay.wholeTimeout.count()));
    // Time-outs must not rely on signals: sends run on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (abandon) {
        // The progress callback, which carries the abandon check, is called only with progress
        // turned on.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abandonWhenAsked);
        // curl takes a void pointer; the callback only reads the flag.
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
    }
}

} // namespace

bool isSingleAddress(std::string_view address) {
    // Example: "a@b" passes; "@b", "a@", "a@b@c" and "A <a@b>" fail.
    if (address.empty() || address.size() > kMaxAddressLength) return false;
    const std::size_t at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
    if (address.find('@', at + 1) != std::string_view::npos) return false;
    constexpr std::string_view kListing = ",;<>()[]\"\\";
    return std::all_of(address.begin(), address.end(), [&](char c) {
        return isPrintableAscii(c) && c != ' ' && kListing.find(c) == std::string_view::npos;
    });
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four digits for each started group of three bytes: 5 bytes reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold only one or two bytes; the missing ones are zero bits.
        const std::size_t taken = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < taken ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
        // taken + 1 digits carry data and '=' fills the rest: "Ma" (group 0x4D6100) gives TWE=.
        for (std::size_t k = 0; k < 4; ++k) text += k <= taken ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

std::string encodedHeaderText(std::string_view utf8) {
    // Text containing "=?" is encoded too, so it cannot be read as an encoded word; CR and LF are
    // not printable, so a subject never places them raw in the header.
    const bool plain = std::all_of(utf8.begin(), utf8.end(), isPrintableAscii) &&
                       utf8.find("=?") == std::string_view::npos;
    if (plain) return std::string(utf8);
    std::string words;
    while (!utf8.empty()) {
        // 45 bytes give 60 base64 characters, 72 with the markers, within the 75 limit; cuts fall
        // between characters of well-formed UTF-8.
        const std::size_t length = wholeCharactersWithin(utf8, kBytesPerEncodedWord);
        // Words after the first go on a continuation line: CR LF, then a space.
        if (!words.empty()) words += "\r\n ";
        words.append("=?UTF-8?B?").append(base64(utf8.substr(0, length))).append("?=");
        utf8.remove_prefix(length);
    }
    return words;
}

std::string headerDate(const std::tm& local) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_gmtoff is seconds east of UTC: 32400 gives 540 minutes and +0900, -16200 gives -270 and
    // -0430.
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    // Weekday and month are reduced modulo 7 and 12 so an out-of-range field cannot index past the
    // name arrays.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[(local.tm_wday % 7 + 7) % 7],
                  local.tm_mday, kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::string composedMessage(const Message& message, const std::tm& localDate, std::string_view messageId) {
    std::string text;
    text.append("Date: ").append(headerDate(localDate)).append("\r\n");
    // From and To go in as they are; in send both have already passed isSingleAddress.
    text.append("From: ").append(message.from).append("\r\n");
    text.append("To: ").append(message.to).append("\r\n");
    text.append("Subject: ").append(encodedHeaderText(message.subject)).append("\r\n");
    if (!messageId.empty()) text.append("Message-ID: <").append(messageId).append(">\r\n");
    text.append("Importance: ").append(importanceText(message.importance)).append("\r\n");
    text.append("MIME-Version: 1.0\r\n");
    text.append("Content-Type: text/plain; charset=UTF-8\r\n");
    text.append("Content-Transfer-Encoding: base64\r\n");
    // The blank line ends the header; the body follows as base64 of its CR LF text.
    text.append("\r\n");
    text.append(base64Lines(withCrLf(message.body)));
    return text;
}

void prepare() {
    // A local static runs curl_global_init once, even with concurrent callers.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

bool send(const Relay& relay, const Message& message, const std::atomic<bool>* abandon) {
    // Addresses are checked before anything else, so a malformed one never reaches curl or the
    // header.
    if (!isSingleAddress(message.from) || !isSingleAddress(message.to)) return false;
    prepare();
    std::unique_ptr<CURL, CurlEasyFree> handle(curl_easy_init());
    if (!handle) return false;
    // A one-entry recipient list; a null result means the append failed.
    std::unique_ptr<curl_slist, CurlListFree> recipients(curl_slist_append(nullptr, bracketed(message.to).c_str()));
    if (!recipients) return false;

    // text must outlive upload, which only views it; both stay in scope until perform returns.
    const std::string text = composedMessage(message, clock::localTime(clock::now()), newMessageId(message.from));
    Upload upload{text};
    const std::string from = bracketed(message.from);
    setTransfer(handle.get(), relay, from, recipients.get(), upload, abandon);
    // True only when curl reports the whole exchange succeeded; abandoning, a time-out or a
    // refusal by the relay gives false.
    return curl_easy_perform(handle.get()) == CURLE_OK;
}

} // namespace nalo::platform::mail
