#include "Kernel/directory/automation_handlers.h"

// Not built yet: every function answers as for an unserved code.
namespace nalo::kernel::automation {

int partyPeople(const Arguments&, const Output&) { return 0; }
int partyName(const Arguments&, const Output&) { return 0; }
int isGroupMember(const Arguments&, const Output&) { return 0; }
int isGroupStaff(const Arguments&, const Output&) { return 0; }
int groupMemberCount(const Arguments&, const Output&) { return 0; }
int groupStaffCount(const Arguments&, const Output&) { return 0; }
int setGroupMember(const Arguments&, const Output&) { return 0; }
int setGroupStaff(const Arguments&, const Output&) { return 0; }
int groupName(const Arguments&, const Output&) { return 0; }

} // namespace nalo::kernel::automation
