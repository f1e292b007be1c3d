#pragma once
#include "Service/systemd_unit.h"

namespace nalo::service {

struct ServiceOptions;

// What tells one service host from another on the command line: its name and unit, its
// usage, whether it offers automation calls, and how --control reaches a running instance.
struct ServiceHost {
    UnitIdentity unit;
    const char* usage = "";
    const char* registerAnswer = "";  // what -RegServer prints
    bool automationCalls = false;     // --call METHOD is offered
    // Sends options.controlCode to the running instance; prints the outcome and gives the
    // exit code.
    int (*sendControl)(const ServiceOptions& options) = nullptr;
};

// NalotalkService, the chat server's host.
const ServiceHost& chatServerHost();

} // namespace nalo::service
