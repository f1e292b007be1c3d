#include "Cgi/party_group/entry_admin.h"

namespace nalo::cgi::entries {

// The operator's broadcast form, addressed to the entry (its id with the suffix).
void showBroadcastForm(const EntryAdmin& admin, std::string_view id) {
    const std::string target = admin.fullId(id);
    showTemplate(admin, "../broadcast/broadcast2.html", [&](Page& page) {
        page.text("$AdminBroadcastUser", target)
            .select("AdminBroadcastLevel", "0")
            .text("$AdminBroadcastMsg", "")
            .text("$AdminBroadcastTitle", "")
            .text("$groupid", target);
    });
}

} // namespace nalo::cgi::entries
