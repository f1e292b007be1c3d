#pragma once
#include <string_view>

// What the monitor host does with a service control code.
namespace nalo::monitor {

enum class ControlAction {
    stop,        // 1: end the loop, then stop the library
    ignore,      // 2 to 5: pause, continue, interrogate, shut-down
    checkNow,    // 128: the library's first control entry
    writeReport, // 129: the library's second control entry
    refuse,      // any other code: "Bad service request"
};

ControlAction controlAction(int code);

// The one-line answer the control socket gives for an action.
std::string_view controlAnswer(ControlAction action);

// The service message of a refused code.
inline constexpr std::string_view kBadServiceRequest = "Bad service request";

} // namespace nalo::monitor
