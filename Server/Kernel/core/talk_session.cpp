#include "Kernel/core/talk_session.h"

#include "Kernel/core/dispatcher.h"

namespace nalo::kernel {

void TalkSession::reset() {
    LineSession::reset();
    presenceCode = 0;
    presenceText.clear();
    anonymous = false;
}

void TalkSession::dispatch(const std::string& line) { dispatchLine(*this, line); }

} // namespace nalo::kernel
