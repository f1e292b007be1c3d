/*
 * Handlers for user credentials and registration. They check passwords and request keys and pass
 * registration and deletion to the registration module. Checks answer 1 or 0; the registration
 * calls return their result as an int.
 */
#include "Kernel/directory/automation_handlers.h"

#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/automation_ids.h"
#include "Kernel/directory/registration.h"
#include "Store/profile_store.h"

#include <string>

namespace nalo::kernel::automation {

int authenticate(const Arguments& in, const Output&) {
    const std::string_view id = in.text(1);
    const std::string_view password = in.text(2);
    // An id that is not path-safe, or an empty password, gives 0 before the store is read.
    if (!store::isPathSafe(id) || password.empty()) return 0;
    const std::string line = profiles().registeredLine(id, false);
    // Compares passwords ignoring letter case.
    return !line.empty() && equalsIgnoreCase(store::userLinePassword(line), password) ? 1 : 0;
}

// Calls requestKey with argument 2 and then argument 1; the result must equal argument 3 exactly.
int isValidKey(const Arguments& in, const Output&) { return requestKey(in.text(2), in.text(1)) == in.text(3) ? 1 : 0; }

int registration(const Arguments& in, const Output&) {
    return static_cast<int>(registerUser(in.text(1), in.text(2), in.text(3), in.text(4), in.text(5)));
}

int unregistration(const Arguments& in, const Output&) {
    return static_cast<int>(deleteUser(in.text(1), in.text(2)));
}

int veskKey(const Arguments& in, const Output& out) {
    out.set(requestKey(in.text(2), in.text(1)));
    return 0;
}

int isRegistered(const Arguments& in, const Output&) {
    const std::string_view id = in.text(1);
    // Gives 1 only for a path-safe id whose registered line is found.
    return store::isPathSafe(id) && !profiles().registeredLine(id, true).empty() ? 1 : 0;
}

} // namespace nalo::kernel::automation
