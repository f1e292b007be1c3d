#pragma once
#include "Kernel/core/line_session.h"

#include <string>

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
    // The current call; while waiting for a connection key, the key's tick.
    std::int64_t currentCall = 0;
    bool anonymous = false;

protected:
    void dispatch(const std::string& line) override;

private:
    const int number_;
};

} // namespace nalo::kernel
