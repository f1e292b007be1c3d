/*
 * Checks the text forms of four logs and figures. These are the event-log line, the fixed-size
 * login record, the lookup of keys in a client's information string and the monitor's free-disk
 * text. The UtcTime fixture sets TZ to UTC so that local-time stamps match the literals. Its at()
 * builds a time_t from calendar fields with timegm.
 */
#include "Kernel/core/event_log.h"
#include "Kernel/core/login_log.h"
#include "Kernel/core/monitor_status.h"
#include "Kernel/core/talk_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace nalo::kernel;

namespace {

class UtcTime : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    static std::time_t at(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // timegm reads the fields as UTC whatever TZ says, so the inputs do not depend on the
        // machine's zone.
        return timegm(&tm);
    }
};

} // namespace

TEST_F(UtcTime, EventLineHasTimeStampAndSixDigitCode) {
    EXPECT_EQ(eventLine(at(2002, 1, 5, 9, 3, 7), EventCode::AnonymousRefused, "text"),
              "2002/01/05 09:03:07 020001 text");
    // The code is printed as six hex digits ("03000A"); empty text still leaves the separating
    // blank.
    EXPECT_EQ(eventLine(at(2002, 1, 5, 9, 3, 7), EventCode::NoStaff, ""), "2002/01/05 09:03:07 03000A ");
}

TEST_F(UtcTime, LoginRecordIs128BytesEndingInCrLf) {
    TalkSession session(0, 1);
    session.connectTime = at(2026, 3, 31, 23, 59, 58);
    session.peerAddress = "192.168.0.5";
    // A fresh session has an empty disconnect time and user id, and zeros for phase, attempts,
    // received and sent; space padding follows.
    EXPECT_EQ(loginRecord(session).substr(0, 52), "2026/03/31 23:59:58,,192.168.0.5,,0,0,0,0,,,,,,,,   ");

    session.disconnectTime = at(2026, 4, 1, 0, 0, 1);
    session.userId = "alice";
    session.phase = Phase::LoggedIn;
    session.passwordAttempts = 1;
    session.bytesReceived = 240;
    session.bytesSent = 5120;
    // The record takes CON and VER from this string, then two empty fields, then TZ. The quoted
    // "TZ=+9" is read as one field with its quotes removed.
    session.clientInformation = "VER=1.2, CON=WEB,\"TZ=+9\"";
    const std::string record = loginRecord(session);
    ASSERT_EQ(record.size(), kLoginRecordSize);
    EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
    // Cut at the first double blank, where the padding begins.
    EXPECT_EQ(record.substr(0, record.find("  ")),
              "2026/03/31 23:59:58,2026/04/01 00:00:01,192.168.0.5,alice,1,1,240,5120,WEB,1.2,,,+9,,,");
}

TEST_F(UtcTime, LoginRecordCutsLongTextAt126Bytes) {
    TalkSession session(0, 1);
    session.connectTime = at(2026, 1, 1, 0, 0, 0);
    session.userId = std::string(200, 'x');
    const std::string record = loginRecord(session);
    // 126 bytes of text plus CRLF make up the 128-byte record; the 200-byte user id is cut at 126.
    ASSERT_EQ(record.size(), kLoginRecordSize);
    EXPECT_EQ(record[125], 'x');
    EXPECT_EQ(record.substr(126), "\r\n");
}

TEST(ClientInformation, LooksUpKeysIgnoringCase) {
    EXPECT_EQ(clientInformationValue("con=WEB,VER=2", "CON"), "WEB");
    // "CONX" does not match "CON"; the whole key must be equal.
    EXPECT_EQ(clientInformationValue("CONX=1,CON=APP", "CON"), "APP");
    EXPECT_EQ(clientInformationValue("VER=2", "CON"), "");
    EXPECT_EQ(clientInformationValue("", "CON"), "");
}

TEST(FreeDiskText, GibibytesAboveThirtyTwoBitsElseMebibytes) {
    constexpr std::uint64_t GiB = 1ull << 30;
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {GiB * 3 / 2, "1536.11 M"},  // fits in 32 bits: hundredths of MiB
        {GiB * 6, "6.00 G"},
        {GiB * 4 + GiB / 2, "4.50 G"},
        {GiB * 4 + GiB / 20 + 1, "4.05 G"},
        {0, "0.00 M"},
        {1048576, "1.00 M"},
        {0xFFFFFFFFull, "4096.29 M"},
        {0x100000000ull, "4.00 G"},
    };
    for (const Case& c : cases) EXPECT_EQ(monitor::freeDiskText(c.bytes), c.text) << c.bytes;
}
