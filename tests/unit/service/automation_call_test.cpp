/*
 * Tests how automation calls are prepared from JSON bodies. Each argument becomes a word: text is
 * converted to Shift_JIS, integers are carried as the pointer value itself, a missing or null
 * argument gives a null pointer, and an unused slot gives an empty text. The method table is
 * checked against the kernel's buffer sizes. The answer a call returns is turned back into a UTF-8
 * text or a JSON number.
 */
#include "Service/automation_call.h"

#include "Kernel/directory/automation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace nalo::service {
namespace {

// Fails the test on an unknown name but still dereferences the result, so callers pass only names
// that exist.
const Method& method(std::string_view name) {
    const Method* found = findAutomationMethod(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// A body that does not parse is reported and then replaced by an empty object, so the call is
// still prepared.
std::unique_ptr<AutomationCall> prepare(std::string_view name, std::string_view body, std::string& error) {
    const std::optional<json::Value> object = json::parseObject(body);
    EXPECT_TRUE(object) << body;
    return AutomationCall::prepare(method(name), object.value_or(json::Value::object()), error);
}

// For bodies that must be accepted; any refusal is reported with its error text.
std::unique_ptr<AutomationCall> prepare(std::string_view name, std::string_view body) {
    std::string error;
    auto call = prepare(name, body, error);
    EXPECT_TRUE(call) << error;
    return call;
}

// Integer arguments are stored in the word pointer itself, so this recovers the number; for
// example, state 1 reads back as 1.
std::intptr_t integerOf(const char* word) { return reinterpret_cast<std::intptr_t>(word); }

// Each method needs a distinct code and an output size equal to the kernel's capacity for that
// code. Lookup returns the table entry itself, and a wrong-case or empty name finds nothing.
TEST(AutomationMethods, EveryMethodHasItsOwnCodeAndTheKernelsBufferSize) {
    std::set<int> codes;
    for (const Method& m : automationMethods()) {
        EXPECT_TRUE(codes.insert(m.code).second) << m.name;
        EXPECT_EQ(m.outputBytes, kernel::automation::outputCapacity(m.code)) << m.name;
        EXPECT_EQ(findAutomationMethod(m.name), &m);
    }
    EXPECT_EQ(findAutomationMethod("getstatecode"), nullptr);
    EXPECT_EQ(findAutomationMethod(""), nullptr);
}

TEST(AutomationCall, WordsCarryTextsIntegersNullsAndTheOutputBuffer) {
    const auto call = prepare("SetGroupMember", R"({"GroupId": "g/\u6f22", "state": 1})");
    ASSERT_TRUE(call);
    EXPECT_STREQ(call->word(1), "g/\x8A\xBF");  // Shift_JIS inside
    EXPECT_EQ(call->word(2), nullptr);          // missing: the null word
    EXPECT_EQ(integerOf(call->word(3)), 1);
    EXPECT_STREQ(call->word(4), "");            // unused: the empty text
    EXPECT_STREQ(call->word(5), "");

    // An explicit null gives the null word, just as a missing argument does. Word 3 is a non-null,
    // writable empty text, and it matches outputText.
    const auto text = prepare("GetProfile", R"({"UserID": "alice", "Item": null})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->word(2), nullptr);
    ASSERT_NE(text->word(3), nullptr);
    EXPECT_STREQ(text->word(3), "");
    EXPECT_EQ(text->outputText(), "");
}

// A JSON number or a decimal text with an optional sign is accepted within the int range.
// Fractions, booleans, arrays, empty text, spaces, trailing letters, doubled signs and hex are all
// refused, as is 2147483648.
TEST(AutomationCall, IntegersAsNumbersOrDecimalTexts) {
    struct Case {
        std::string value;
        std::optional<int> number;
    } cases[] = {
        {"7", 7}, {"-3", -3}, {"\"42\"", 42}, {"\"-42\"", -42}, {"\"+5\"", 5}, {"2147483647", 2147483647},
        {"-2147483648", -2147483648}, {"2147483648", std::nullopt}, {"\"99999999999\"", std::nullopt},
        {"1.5", std::nullopt}, {"true", std::nullopt}, {"\"\"", std::nullopt}, {"\" 5\"", std::nullopt},
        {"\"5x\"", std::nullopt}, {"\"+-5\"", std::nullopt}, {"\"0x10\"", std::nullopt}, {"[1]", std::nullopt},
    };
    for (const auto& [value, number] : cases)
        EXPECT_EQ(integerArgument(json::Value::parse(value)), number) << value;
}

// A text argument refuses any non-string value, and an integer argument refuses strings and
// fractions. A character with no Shift_JIS form is refused, and so is an embedded NUL, which gets
// the same message.
TEST(AutomationCall, WrongTypesAndTextsWithoutShiftJisAreRefused) {
    struct Case {
        std::string_view method;
        std::string_view body;
        std::string_view error;
    } cases[] = {
        {"GetStateCode", R"({"UserID": 5})", "\"UserID\" must be a string"},
        {"GetStateCode", R"({"UserID": ["a"]})", "\"UserID\" must be a string"},
        {"SetGroupStaff", R"({"state": "on"})", "\"state\" must be an integer"},
        {"SendBCM", R"({"level": 1.5})", "\"level\" must be an integer"},
        {"GetStateCode", R"({"UserID": "caf\u00e9"})", "\"UserID\" cannot be written in Shift_JIS"},
        {"GetStateCode", R"({"UserID": "a\u0000b"})", "\"UserID\" cannot be written in Shift_JIS"},
    };
    for (const auto& [name, body, expected] : cases) {
        std::string error;
        EXPECT_FALSE(prepare(name, body, error)) << body;
        EXPECT_EQ(error, expected) << body;
    }
}

// The integer level reaches word 1 as the decimal text "2". In the message the CR is dropped, the
// LF becomes \n and the backslash is doubled. The return value 3 is answered as the text "3".
TEST(AutomationCall, BroadcastLevelIsDecimalTextAndTheMessageIsEscaped) {
    const auto call = prepare("SendBCM", R"({"level": 2, "UserID": "", "title": "t", "msg": "a\r\nb\\"})");
    ASSERT_TRUE(call);
    EXPECT_STREQ(call->word(1), "2");
    EXPECT_STREQ(call->word(2), "");
    EXPECT_STREQ(call->word(4), "a\\nb\\\\");
    EXPECT_EQ(call->answer(3), json::Value("3"));
}

TEST(AutomationCall, AnswersAreTextsInUtf8OrNumbers) {
    const auto text = prepare("GetStateMessage", R"({"UserID": "alice"})");
    ASSERT_TRUE(text);
    // Writes into the output word the way the kernel would. answer(0) then reads that Shift_JIS
    // buffer back as UTF-8.
    std::strcpy(text->word(2), "\x8A\xBF");
    EXPECT_EQ(text->answer(0), json::Value("\xE6\xBC\xA2"));

    // An empty body counts as no arguments, and here the integer return value is answered as a
    // JSON number.
    const auto number = prepare("IsRegistration", "");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->word(1), nullptr);
    EXPECT_EQ(number->answer(1), json::Value(1));
}

// An empty or whitespace-only body counts as an empty object. Any other JSON value, a cut-off
// object, trailing text after the object, or a key that is not valid UTF-8 is refused.
TEST(JsonBody, OnlyAnObjectOrNothing) {
    for (const std::string_view body : {"", "  \r\n", "{}", R"({"a": 1})"})
        EXPECT_TRUE(json::parseObject(body)) << body;
    for (const std::string_view body : {"[]", "1", "\"x\"", "null", "{", "{\"a\":}", "{} {}", "{\"\xFF\": 1}"})
        EXPECT_FALSE(json::parseObject(body)) << body;
}

} // namespace
} // namespace nalo::service
