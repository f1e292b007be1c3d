// Pages made from templates: the order of replacements, escaping, check boxes and
// selections.
#include "Cgi/cgi_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace nalo::cgi {
namespace {

TEST(HtmlEscape, EscapesMarkupAndKeepsDoubleByteCharactersWhole) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & \"b\"", "a &amp; &quot;b&quot;"},
        {"&amp;", "&amp;amp;"},
        {"plain", "plain"},
        {"", ""},
        {"\x83\x5c\x95\x5c", "\x83\x5c\x95\x5c"},               // second bytes 0x5C stay with their lead
        {"\x82\xa0<", "\x82\xa0&lt;"},
        {"\xb1\xb2", "\xb1\xb2"},                               // half-width kana
        {"x\x83", "x"},                                         // a lead byte at the end
        {"\x83\"><b>", "&quot;&gt;&lt;b&gt;"},                  // a lead byte cannot swallow the quote
        {"\x83<", "&lt;"},
        {"\x83\x7f", "\x7f"},                                   // 0x7F is no second byte
    };
    for (const auto& c : cases) EXPECT_EQ(htmlEscape(c.text), c.escaped) << c.text;
}

TEST(Page, ReplacesEveryOccurrenceInTheOrderApplied) {
    Page page("<a>$groupid</a><b>$groupid</b><c>$groupname</c>");
    page.text("$groupid", "support").text("$groupname", "$groupid");
    // The later placeholder's value is not searched again for the earlier one.
    EXPECT_EQ(page.html(), "<a>support</a><b>support</b><c>$groupid</c>");

    Page ordered("$groupid $groupname");
    ordered.text("$groupname", "$groupid").text("$groupid", "x");
    EXPECT_EQ(ordered.html(), "x x");  // applied to the result of the one before

    Page plain("$UserName $UserNameX");
    plain.text("$UserName", "n");
    EXPECT_EQ(plain.html(), "n nX");  // plain substring search

    Page repeated("$a$a");
    repeated.text("$a", "$a$a");
    EXPECT_EQ(repeated.html(), "$a$a$a$a");  // a value holding the placeholder ends the search
}

TEST(Page, TextIsEscapedAndMarkupIsNot) {
    Page page("<p>$UserName</p><select>$Grouplist</select>");
    page.text("$UserName", "<script>\x83\x5c").markup("$Grouplist", "<option value=\"a\">a</option>");
    EXPECT_EQ(page.html(), "<p>&lt;script&gt;\x83\x5c</p><select><option value=\"a\">a</option></select>");
}

TEST(Page, ChecksAndSelectionsMarkTheirWholePlaceholderOnly) {
    const struct {
        const char* key;
        const char* value;
        bool select;
        const char* expected;
    } cases[] = {
        {"Open", "1", false, "<input $Open0> <input Checked>"},
        {"Open", "0", false, "<input Checked> <input $Open1>"},
        {"Open", "2", false, "<input $Open0> <input $Open1>"},
        {"LimitDD", "1", true, "<option selected> <option $LimitDD10> <option $LimitDD11>"},
        {"LimitDD", "10", true, "<option $LimitDD1> <option selected> <option $LimitDD11>"},
        {"AdminServiceWeek", "0", true, "<option selected>selected"},
    };
    for (const auto& c : cases) {
        const std::string key = c.key;
        std::string text = key == "Open"      ? "<input $Open0> <input $Open1>"
                           : key == "LimitDD" ? "<option $LimitDD1> <option $LimitDD10> <option $LimitDD11>"
                                              : "<option $AdminServiceWeek0>$AdminServiceWeek0";
        Page page(text);
        if (c.select)
            page.select(c.key, c.value);
        else
            page.check(c.key, c.value);
        EXPECT_EQ(page.html(), c.expected) << c.key << c.value;
    }
}

TEST(Page, LoadsATemplateOfTheFolder) {
    char pattern[] = "/tmp/nalo-page-XXXXXX";
    const std::string folder = std::string(::mkdtemp(pattern)) + "/";
    std::ofstream(folder + "grouphead.html", std::ios::binary) << "<p>$Message</p>\r\n\x83\x5c";
    const std::optional<Page> page = Page::load(folder, "grouphead.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->html(), "<p>$Message</p>\r\n\x83\x5c");
    EXPECT_FALSE(Page::load(folder, "missing.html"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace nalo::cgi
