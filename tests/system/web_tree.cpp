/*
 * Lays out the Web/ folder of a work space by copying the template tree recursively, overwriting
 * files already there, then copies each program the build gave a path for to its place.
 * groupProgramBuilt tests the same macro that decides whether the group program is copied.
 */
#include "web_tree.h"

#include <filesystem>

namespace nalo::systest {
namespace fs = std::filesystem;
namespace {

// Creates the parent folders first, because copy_file does not create them.
void installProgram(const WorkSpace& workSpace, const char* built, const char* place) {
    const fs::path target = workSpace.path(place);
    fs::create_directories(target.parent_path());
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
}

} // namespace

void installWebTree(const WorkSpace& workSpace) {
    fs::copy(NALO_WEB_TEMPLATES, workSpace.path("Web"), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    installProgram(workSpace, NALO_ADMIN_PATH, kAdminProgram);
#ifdef NALO_PARTY_PATH
    installProgram(workSpace, NALO_PARTY_PATH, "Web/admin/party/party.cgi");
#endif
#ifdef NALO_GROUP_PATH
    installProgram(workSpace, NALO_GROUP_PATH, kGroupProgram);
#endif
#ifdef NALO_ANNALS_PATH
    installProgram(workSpace, NALO_ANNALS_PATH, kAnnalsProgram);
#endif
}

bool groupProgramBuilt() {
#ifdef NALO_GROUP_PATH
    return true;
#else
    return false;
#endif
}

} // namespace nalo::systest
