// The invitation's text: Shift_JIS facts in, the UTF-8 subject and body out.
#include "Kernel/directory/invitation_mail.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

using namespace nalo::kernel;
using nalo::platform::sjis::fromUtf8;

namespace {

// The expected subject is a UTF-8 literal, which is the form invitationSubject returns.
TEST(InvitationMail, SubjectIsFixed) { EXPECT_EQ(invitationSubject(), "NALOTalk Chatのお誘い"); }

TEST(InvitationMail, BodyNamesBothUsersAndLinksToTheCallsChatPage) {
    // Only the recipient is non-ASCII, so it goes in as Shift_JIS; the expected body spells it in
    // UTF-8, both in the greeting and in the ui= link.
    const std::string recipient = fromUtf8("花子"), sender = "bob", host = "chat.example.jp";
    struct Case {
        const char* name;
        // Its "100%s" must appear verbatim inside 『』, which shows that the subject is copied as
        // text.
        std::string subject;  // Shift_JIS
        std::string body;     // UTF-8
    } cases[] = {
        {"without a subject", "",
         "花子さんへ\r\n\r\n"
         "bobさんから NALOTalk チャットのお誘いです。\r\n"
         "以下のURLにアクセスしてチャットしましょう。\r\n\r\n"
         "http://chat.example.jp/QRB/parlo/parlo.asp?ui=花子&r=42\r\n\r\n"
         "NALO Talk Server.\r\n"},
        {"with a subject", fromUtf8("ご相談 100%s"),
         "花子さんへ\r\n\r\n"
         "bobさんから NALOTalk チャットのお誘いです。\r\n"
         "呼び出しメッセージは次の通りです。\r\n『ご相談 100%s』\r\n"
         "以下のURLにアクセスしてチャットしましょう。\r\n\r\n"
         "http://chat.example.jp/QRB/parlo/parlo.asp?ui=花子&r=42\r\n\r\n"
         "NALO Talk Server.\r\n"},
    };
    for (const Case& c : cases) {
        // The 42 passed here shows up as r=42 in the link, and an empty subject drops the line
        // about the calling message.
        EXPECT_EQ(invitationBody({recipient, sender, 42, c.subject, host}), c.body) << c.name;
    }
}

TEST(InvitationMail, EmptySiteHostLeavesTheLinkWithoutAHost) {
    const std::string body = invitationBody({"alice", "bob", 7, "", ""});
    EXPECT_NE(body.find("\r\nhttp:///QRB/parlo/parlo.asp?ui=alice&r=7\r\n"), std::string::npos) << body;
}

} // namespace
