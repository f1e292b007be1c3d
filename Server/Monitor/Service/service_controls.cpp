/*
 * Maps a control code to an action and each action to the one-line answer the control socket
 * sends. -1 from an unreadable line, and any code not listed, fall to refuse.
 */
#include "Monitor/Service/service_controls.h"

namespace nalo::monitor {

ControlAction controlAction(int code) {
    if (code == 1) return ControlAction::stop;
    if (code >= 2 && code <= 5) return ControlAction::ignore;
    if (code == 128) return ControlAction::checkNow;
    if (code == 129) return ControlAction::writeReport;
    return ControlAction::refuse;
}

std::string_view controlAnswer(ControlAction action) {
    switch (action) {
    case ControlAction::stop: return "stopping";
    case ControlAction::ignore: return "ignored";
    case ControlAction::checkNow:
    case ControlAction::writeReport: return "passed to the monitoring library";
    case ControlAction::refuse: return kBadServiceRequest;
    }
    // Reached only for a value outside the enum's listed cases.
    return kBadServiceRequest;
}

} // namespace nalo::monitor
