#include "Cgi/party_group/entry_admin.h"

// Built twice: NALO_ENTRY_KIND names the build's variant (kPartyKind or kGroupKind).
int main(int, char** argv) {
    return nalo::cgi::entries::runEntryAdminProgram(nalo::cgi::entries::NALO_ENTRY_KIND, argv[0]);
}
