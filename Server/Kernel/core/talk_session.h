#pragma once
#include "Kernel/core/line_session.h"

#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {

// A session as the server knows it: its number (its slot in the session table for
// its whole life) and the state of a logged-in user.
class TalkSession : public LineSession {
public:
    explicit TalkSession(int number) : number_(number) {}

    int number() const { return number_; }

    void reset() override;

    int presenceCode = 0;
    std::string presenceText;
    // The ids of the user's contact list, as loaded at login and after each change.
    std::vector<std::string> contactList;
    // The current call; while waiting for a connection key, the key's tick.
    std::int64_t currentCall = 0;
    bool anonymous = false;

    bool isAgent() const { return kind == SessionKind::Agent; }
    // Takes over the identity of a session that waits for its connection key: the
    // login goes on over this connection.
    void adoptIdentity(TalkSession& waiting);
    bool listsContact(std::string_view id) const;

protected:
    bool dispatch(const std::string& line, bool lastTry) override;
    void leaveServer() override;

private:
    const int number_;
};

} // namespace nalo::kernel
