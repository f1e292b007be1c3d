// Lookups of registered ids in User/UserInfo.ini with 100 and with 100,000 users:
// the steady state (file unchanged), the first lookup after another process changed
// the file, and lookups while a change is so recent that every use reads the file again.
// Also the display name of ids in another case than their folders (a folder per user).
// Usage: profile_lookup_bench [lookups]   (default 100000)

#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace store = nalo::store;

double nsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

std::string userId(int i) {
    char id[32];
    std::snprintf(id, sizeof id, "user%06d", i);
    return id;
}

void writeUserList(const std::string& path, int users) {
    std::string text(store::kListHeader);
    for (int i = 0; i < users; ++i) text += userId(i) + ",password" + std::to_string(i) + ",0\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// As another process appending a registration would.
void appendUser(const std::string& path, int i) {
    std::ofstream(path, std::ios::binary | std::ios::app) << userId(i) << ",pw,0\r\n";
}

// Puts the modification time an hour back: a file nobody has touched for a while.
void ageFile(const std::string& path) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Ids of registered users in random case, so that lookups exercise the case folding.
std::vector<std::string> randomIds(int users, int count, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, users - 1);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        std::string id = userId(pick(random));
        for (char& c : id)
            if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        ids.push_back(id);
    }
    return ids;
}

struct Figures {
    double registeredLineNs = 0;
    double canonicalIdNs = 0;
    double missingIdNs = 0;
    double firstAfterChangeNs = 0;
    double whileRecentlyChangedNs = 0;
    double displayNameNs = 0;
};

template <typename Lookup>
double nsPerLookup(const std::vector<std::string>& ids, Lookup&& lookup) {
    std::size_t found = 0;
    const auto start = Clock::now();
    for (const std::string& id : ids) found += !lookup(id).empty();
    const double ns = nsSince(start) / static_cast<double>(ids.size());
    if (found == 0) std::fprintf(stderr, "warning: nothing found\n");
    return ns;
}

Figures measure(const std::string& profile, int users, int lookups) {
    store::ProfileStore profiles(store::StoreFolders{profile, profile + "../Log/"});
    std::filesystem::create_directories(profile + "User");
    for (int i = 0; i < users; ++i) std::filesystem::create_directory(profile + "User/" + userId(i));
    ageFile(profile + "User");
    const std::string list = profile + store::kUserList;
    writeUserList(list, users);
    ageFile(list);
    std::mt19937 random(42);
    const std::vector<std::string> ids = randomIds(users, lookups, random);
    Figures figures;

    profiles.registeredLine(ids.front(), false);  // the first read of the file
    figures.registeredLineNs = nsPerLookup(ids, [&](const std::string& id) { return profiles.registeredLine(id, false); });
    figures.canonicalIdNs = nsPerLookup(ids, [&](const std::string& id) { return profiles.canonicalId(id, false); });
    std::vector<std::string> missing(ids.begin(), ids.begin() + lookups / 10);
    for (std::string& id : missing) id += "x";
    const auto start = Clock::now();
    for (const std::string& id : missing) profiles.registeredLine(id, false);
    figures.missingIdNs = nsSince(start) / static_cast<double>(missing.size());

    // Another process registers a user; the next lookup reads and indexes the file anew.
    constexpr int kChanges = 20;
    std::vector<double> firsts;
    for (int i = 0; i < kChanges; ++i) {
        appendUser(list, users + i);
        const auto first = Clock::now();
        profiles.registeredLine(ids[i], false);
        firsts.push_back(nsSince(first));
    }
    std::sort(firsts.begin(), firsts.end());
    figures.firstAfterChangeNs = firsts[firsts.size() / 2];

    // Right after a change the stamp cannot be trusted yet: every lookup reads the file.
    const std::vector<std::string> few(ids.begin(), ids.begin() + std::min(lookups, 200));
    appendUser(list, users + kChanges);
    figures.whileRecentlyChangedNs =
        nsPerLookup(few, [&](const std::string& id) { return profiles.registeredLine(id, false); });

    // No property files: the name is empty, but each id's folder is found in another case.
    profiles.displayName(ids.front(), 0);  // the first scan of the user folder
    const auto names = Clock::now();
    for (const std::string& id : ids) profiles.displayName(id, 0);
    figures.displayNameNs = nsSince(names) / static_cast<double>(ids.size());
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int lookups = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    std::string base = (std::filesystem::temp_directory_path() / "nalo-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 1;

    std::printf("%d random lookups of registered ids (random case), ns per lookup\n\n", lookups);
    std::printf("%8s %15s %13s %12s %20s %24s %14s\n", "users", "registeredLine", "canonicalId", "unknown id",
                "first after change", "while recently changed", "displayName");
    for (const int users : {100, 100000}) {
        const std::string profile = base + "/" + std::to_string(users) + "/Profile/";
        const Figures f = measure(profile, users, lookups);
        std::printf("%8d %15.0f %13.0f %12.0f %20.0f %24.0f %14.0f\n", users, f.registeredLineNs, f.canonicalIdNs,
                    f.missingIdNs, f.firstAfterChangeNs, f.whileRecentlyChangedNs, f.displayNameNs);
    }
    std::filesystem::remove_all(base);
    return 0;
}
