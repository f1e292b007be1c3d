/*
 * Finds a six-byte hardware address for the machine. It first tries the address file of the first
 * interface folder, sorted by name with "lo" skipped, whose first line is a colon-separated
 * address that is not all zeros. Failing that, it takes the first twelve hex digits of the
 * machine-id file's first line, and failing both it uses all zeros. machineHardwareAddress works
 * this out once and caches it under a mutex; useHardwareAddressSources swaps the folder and file
 * used and clears the cache, so the next call searches again.
 */
#include "Platform/network_address.h"

#include <algorithm>
#include <filesystem>
#include "Platform/hex.h"

#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

namespace nalo::platform {
namespace {

// Two hexadecimal digits at `at` as one byte; nullopt when they are not both digits.
std::optional<std::uint8_t> hexByte(std::string_view text, std::size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const int high = hex::digitValue(text[at]);
    const int low = hex::digitValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // High digit times sixteen plus the low one: "a3" gives 10*16+3 = 163.
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    // A file that cannot be opened gives an empty line, which both parsers reject.
    std::getline(in, line);
    return line;
}

// "aa:bb:cc:dd:ee:ff" exactly; longer addresses (InfiniBand and the like) do not count.
std::optional<HardwareAddress> parseColonAddress(std::string_view text) {
    // Six pairs of digits and five colons: 6*3-1 = 17 characters.
    constexpr std::size_t kLength = 6 * 3 - 1;
    if (text.size() != kLength) return std::nullopt;
    HardwareAddress address{};
    for (std::size_t index = 0; index < address.size(); ++index) {
        // The fourth byte starts at 9, and the colon before it sits at 8.
        const std::size_t at = index * 3;
        if (index > 0 && text[at - 1] != ':') return std::nullopt;
        const auto byte = hexByte(text, at);
        if (!byte) return std::nullopt;
        address[index] = *byte;
    }
    return address;
}

std::mutex cacheMutex;
HardwareAddressSources cachedSources;
std::optional<HardwareAddress> cachedAddress;

} // namespace

std::optional<HardwareAddress> firstAdapterAddress(const std::string& interfacesFolder) {
    std::error_code error;
    std::vector<std::string> names;
    // The error form: a missing or unreadable folder gives no names instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(interfacesFolder, error))
        names.push_back(entry.path().filename().string());
    // Sorted so the chosen adapter does not depend on directory order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "lo") continue;
        const auto address = parseColonAddress(firstLine(std::filesystem::path(interfacesFolder) / name / "address"));
        if (address && std::any_of(address->begin(), address->end(), [](std::uint8_t byte) { return byte != 0; }))
            return address;
    }
    return std::nullopt;
}

std::optional<HardwareAddress> addressFromMachineId(const std::string& machineIdFile) {
    const std::string id = firstLine(machineIdFile);
    HardwareAddress address{};
    for (std::size_t index = 0; index < address.size(); ++index) {
        // Reads digits 0 to 11; a shorter line or a non-hex digit among them gives nullopt, and
        // anything after them is ignored.
        const auto byte = hexByte(id, index * 2);
        if (!byte) return std::nullopt;
        address[index] = *byte;
    }
    return address;
}

HardwareAddress machineHardwareAddress() {
    std::lock_guard lock(cacheMutex);
    if (!cachedAddress) {
        cachedAddress = firstAdapterAddress(cachedSources.interfaces);
        if (!cachedAddress) cachedAddress = addressFromMachineId(cachedSources.machineId);
        // The zero address is cached too, so later calls do not search again until the sources
        // change.
        if (!cachedAddress) cachedAddress = HardwareAddress{};
    }
    return *cachedAddress;
}

void useHardwareAddressSources(HardwareAddressSources sources) {
    std::lock_guard lock(cacheMutex);
    cachedSources = std::move(sources);
    cachedAddress.reset();
}

} // namespace nalo::platform
