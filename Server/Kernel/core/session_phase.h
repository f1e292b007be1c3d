#pragma once

namespace nalo::kernel {

// Where a session stands in its life.
enum class Phase : int {
    New = 0,               // new or closed
    Greeted = 1,
    PasswordExpected = 2,
    AwaitingKey = 3,       // multi-server login: waiting for the connection key
    JoinedByKey = 4,       // a call connection joined through a key
    LoggedIn = 5,
};

// 4 and 5 count as logged in for the command table and for logout.
inline bool isLoggedIn(Phase phase) { return phase >= Phase::JoinedByKey; }

enum class SessionKind : int {
    Network = 0,
    Relay = 1,   // a web client polling through the automation interface
    Agent = 2,   // a scripted bot, without a connection
};

} // namespace nalo::kernel
