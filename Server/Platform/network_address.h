#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The hardware (MAC) address that names this machine.
namespace nalo::platform {

using HardwareAddress = std::array<std::uint8_t, 6>;

// Where the address is read from: the kernel's interface folder and the machine id file.
struct HardwareAddressSources {
    std::string interfaces = "/sys/class/net";
    std::string machineId = "/etc/machine-id";
};

// The address of the first interface of the folder, by name, that is not `lo` and whose
// `address` file holds six bytes that are not all zero; nullopt when there is none.
std::optional<HardwareAddress> firstAdapterAddress(const std::string& interfacesFolder);

// Six bytes from the machine id file: its first twelve hexadecimal digits; nullopt when
// the file is missing or does not start with twelve of them.
std::optional<HardwareAddress> addressFromMachineId(const std::string& machineIdFile);

// The machine's address: the first adapter's, else the one derived from the machine id,
// else six zero bytes. Read once and kept; safe from any thread.
HardwareAddress machineHardwareAddress();

// Reads the address from other places at the next machineHardwareAddress() (tests).
void useHardwareAddressSources(HardwareAddressSources sources);

} // namespace nalo::platform
