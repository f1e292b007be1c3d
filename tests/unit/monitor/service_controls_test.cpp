/*
 * Checks which action each service control code leads to, and how a control line is parsed into a
 * code.
 */
#include "Monitor/Service/control_socket.h"
#include "Monitor/Service/service_controls.h"

#include <gtest/gtest.h>

namespace nalo::monitor {
namespace {

TEST(ServiceControls, EachCodeHasItsAction) {
    // Code 1 stops and 2 to 5 are ignored. 128 runs a check at once and 129 writes a report. Every
    // other code, including 0, 6, 127, 130, 255 and -1, is refused.
    const std::pair<int, ControlAction> cases[] = {
        {1, ControlAction::stop},          {2, ControlAction::ignore},        {3, ControlAction::ignore},
        {4, ControlAction::ignore},        {5, ControlAction::ignore},        {128, ControlAction::checkNow},
        {129, ControlAction::writeReport}, {0, ControlAction::refuse},        {6, ControlAction::refuse},
        {127, ControlAction::refuse},      {130, ControlAction::refuse},      {255, ControlAction::refuse},
        {-1, ControlAction::refuse},
    };
    for (const auto& [code, action] : cases) EXPECT_EQ(controlAction(code), action) << code;
    EXPECT_EQ(controlAnswer(ControlAction::refuse), "Bad service request");
}

TEST(ControlLines, OnlyADecimalCodeCounts) {
    // Only plain decimal digits in 0 to 255, with at most a trailing \r, give a code. A sign, a
    // leading space, a trailing letter, an empty or bare \r line, or 256 all give -1.
    const std::pair<const char*, int> cases[] = {
        {"129", 129}, {"1\r", 1}, {"0", 0},     {"255", 255}, {"256", -1}, {"", -1},
        {"-1", -1},   {"12x", -1}, {" 12", -1}, {"+5", -1},   {"\r", -1},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(parseControlLine(line), code) << line;
}

} // namespace
} // namespace nalo::monitor
