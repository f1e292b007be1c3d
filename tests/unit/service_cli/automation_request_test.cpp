/*
 * Tests the command-line side of automation calls. Named values become a JSON request body, method
 * names are checked before use, and the server's status and body are read into an outcome that
 * holds either the result text or an error.
 */
#include "Service/automation_request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <nlohmann/json.hpp>

using namespace nalo::service;
using nlohmann::json;

namespace {

// One requestBody case: the arguments and the JSON they must produce. PrintTo makes gtest show the
// case by its name.
struct BodyCase {
    const char* name;
    NamedValues arguments;
    const char* expectedJson;    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class RequestBodies : public ::testing::TestWithParam<BodyCase> {};

// Only the listed integer names, matched exactly and given whole decimal values that fit, become
// JSON numbers. Every other value stays a string, even digits under a text name or a number too
// large. When a name repeats, its last value wins.
TEST_P(RequestBodies, IntegerArgumentsGoAsNumbersTheRestAsStrings) {
    std::string error;
    const auto body = requestBody(GetParam().arguments, error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(json::parse(*body), json::parse(GetParam().expectedJson)) << *body;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RequestBodies,
    ::testing::Values(
        BodyCase{"NoArguments", {}, "{}"},
        BodyCase{"Text", {{"UserID", "alice"}}, R"({"UserID": "alice"})"},
        BodyCase{"DigitsOfATextArgumentStayText", {{"UserID", "123"}, {"PartyId", "7"}},
                 R"({"UserID": "123", "PartyId": "7"})"},
        BodyCase{"SearchIntegers",
                 {{"nPos", "0"}, {"nSex", "-1"}, {"nAge", "20"}, {"nArea", "13"}, {"nMust", "1"}},
                 R"({"nPos": 0, "nSex": -1, "nAge": 20, "nArea": 13, "nMust": 1})"},
        BodyCase{"ItemAndState", {{"nItem", "100"}, {"state", "1"}}, R"({"nItem": 100, "state": 1})"},
        BodyCase{"IntegerNameWithTextValue", {{"nPos", "abc"}, {"state", "1x"}, {"nItem", ""}, {"nAge", "-"}},
                 R"({"nPos": "abc", "state": "1x", "nItem": "", "nAge": "-"})"},
        BodyCase{"IntegerNamesAreExact", {{"NPOS", "1"}, {"State", "2"}}, R"({"NPOS": "1", "State": "2"})"},
        BodyCase{"TooLargeForANumber", {{"nPos", "99999999999999999999"}}, R"({"nPos": "99999999999999999999"})"},
        BodyCase{"Utf8AndQuotes", {{"msg", "こんにちは \"you\"\n"}}, R"({"msg": "こんにちは \"you\"\n"})"},
        BodyCase{"LastOfTwoWins", {{"key", "a"}, {"key", "b"}}, R"({"key": "b"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not UTF-8, such as Shift_JIS, are refused with an error that names UTF-8.
TEST(RequestBody, RefusesTextThatIsNotUtf8) {
    std::string error;
    EXPECT_FALSE(requestBody({{"UserID", "\x82\xa0"}}, error));  // Shift_JIS, not UTF-8
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

// A name must be non-empty and made of letters, digits and underscores. Slashes, spaces, question
// marks and line breaks are all refused.
TEST(MethodNames, TakeLettersDigitsAndUnderscoresOnly) {
    EXPECT_TRUE(isMethodName("GetStateCode"));
    EXPECT_TRUE(isMethodName("HTTP_GetRequest"));
    for (const char* bad : {"", "../control/1", "Get State", "a?b", "x\r\nHost: y"}) {
        EXPECT_FALSE(isMethodName(bad)) << bad;
    }
}

struct AnswerCase {
    const char* name;
    unsigned status;
    const char* body;
    bool succeeded;
    // On failure only a part of the error is matched, because the error text may carry more words
    // around it.
    const char* text;  // the printed text, or a part of it when it does not succeed    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Success needs status 200 and a "result" field; a number result is printed as decimal text. An
// "error" field fails even with 200, and a result under another status fails with the status
// named. A body that is not JSON is quoted in the error, and an empty body is named as such.
TEST_P(Answers, GiveTheResultOrTheError) {
    const AnswerCase& c = GetParam();
    const Outcome outcome = readAnswer(c.status, c.body);
    EXPECT_EQ(outcome.succeeded, c.succeeded);
    if (c.succeeded) {
        EXPECT_EQ(outcome.text, c.text);
    } else {
        EXPECT_NE(outcome.text.find(c.text), std::string::npos) << outcome.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Answers,
    ::testing::Values(AnswerCase{"StringResult", 200, R"({"result": "1,在席"})", true, "1,在席"},
                      AnswerCase{"EmptyString", 200, R"({"result": ""})", true, ""},
                      AnswerCase{"NumberResult", 200, R"({"result": -3})", true, "-3"},
                      AnswerCase{"ResultWithLineBreaks", 200, R"({"result": "#msg 1\r\n#ring 2\r\n"})", true,
                                 "#msg 1\r\n#ring 2\r\n"},
                      AnswerCase{"ErrorAnswer", 401, R"({"error": "wrong token"})", false, "wrong token"},
                      AnswerCase{"ErrorWithSuccessStatus", 200, R"({"error": "odd"})", false, "odd"},
                      AnswerCase{"ResultWithFailureStatus", 500, R"({"result": 1})", false, "HTTP 500"},
                      AnswerCase{"NotJson", 502, "Bad Gateway", false, "HTTP 502 with Bad Gateway"},
                      AnswerCase{"EmptyBody", 404, "", false, "an empty body"},
                      AnswerCase{"JsonButNoObject", 200, "[1]", false, "HTTP 200"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
