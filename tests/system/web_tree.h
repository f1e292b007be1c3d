#pragma once
#include "work_space.h"

#include <string>

namespace nalo::systest {

// The web tree of a test's work space, as `make run` lays it out: the templates of the
// source tree under Web/, the built programs at their places (Web/admin/admin.cgi,
// Web/admin/party/party.cgi, Web/admin/group/group.cgi, Web/admin/annals/annals.cgi, those
// that are built).
void installWebTree(const WorkSpace& workSpace);

inline constexpr const char* kAdminProgram = "Web/admin/admin.cgi";
inline constexpr const char* kGroupProgram = "Web/admin/group/group.cgi";
inline constexpr const char* kAnnalsProgram = "Web/admin/annals/annals.cgi";

// Whether the group program is built (and so installed by installWebTree).
bool groupProgramBuilt();

} // namespace nalo::systest
