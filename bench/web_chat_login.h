#pragma once
// What a load-generator client of the web-chat endpoint needs before its WebSocket: the
// endpoint's address and a login.
#include <netinet/in.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nalo::bench {

// The web-chat endpoint of the server on `workSpace` ([Monitor] WebChatPort on loopback),
// waited for up to `limit`; nullopt when it does not show.
std::optional<sockaddr_in> readWebChatAddress(const std::filesystem::path& workSpace, std::chrono::milliseconds limit);

// POST /chat/login as a user; the session key, or nullopt when the login failed.
std::optional<std::string> webChatLogin(const sockaddr_in& address, std::string_view user, std::string_view password);

} // namespace nalo::bench
