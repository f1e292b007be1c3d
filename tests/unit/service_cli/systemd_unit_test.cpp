/*
 * Tests the writing of a systemd unit for the server. Each word of the start command is escaped or
 * quoted so systemd reads it back unchanged, and the words are placed in a fixed unit that
 * restarts on failure.
 */
#include "Service/systemd_unit.h"

#include <gtest/gtest.h>

using namespace nalo::service;

namespace {

// % and $ are doubled so that no specifier or variable is expanded. A word that is empty or holds
// a space, quote, backslash, apostrophe or semicolon is put in double quotes, with its quotes and
// backslashes escaped. Plain words stay as they are.
TEST(UnitWords, QuoteAndEscapeWhatSystemdWouldReadOtherwise) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/NalotalkService", "/usr/bin/NalotalkService"},
        {"--workspace", "--workspace"},
        {"/srv/my talk", "\"/srv/my talk\""},
        {"/srv/100%", "/srv/100%%"},
        {"/srv/$HOME", "/srv/$$HOME"},
        {"/srv/a\"b", "\"/srv/a\\\"b\""},
        {"/srv/a\\b", "\"/srv/a\\\\b\""},
        {"/srv/it's", "\"/srv/it's\""},
        {"/srv/a;b", "\"/srv/a;b\""},
        {"", "\"\""},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(unitWord(word), expected) << word;
}

// The command words are joined by spaces after escaping, so only the workspace with a space is
// quoted.
TEST(UnitText, RunsTheCommandAndRestartsOnFailure) {
    const std::string text = unitText({"/opt/nalo/bin/NalotalkService", "--workspace", "/srv/talk space"});
    EXPECT_EQ(text,
              "[Unit]\n"
              "Description=NALO Talk chat server\n"
              "After=network.target\n"
              "\n"
              "[Service]\n"
              "Type=simple\n"
              "ExecStart=/opt/nalo/bin/NalotalkService --workspace \"/srv/talk space\"\n"
              "Restart=on-failure\n"
              "KillSignal=SIGTERM\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
}

} // namespace
