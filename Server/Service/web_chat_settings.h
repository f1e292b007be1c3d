#pragma once
#include <string>

// The settings of the public web-chat endpoint, section [WebChat] of SeverInfo.ini, read
// on the loop thread through the kernel's settings.
namespace nalo::service {

struct WebChatSettings {
    std::string address = "127.0.0.1";  // Address
    int port = 2280;                    // Port; 0 takes a free port
    int loginsPerMinute = 10;           // LoginsPerMinute: logins a client address may try per minute
};

WebChatSettings readWebChatSettings();

// Records the port the endpoint listens on as [Monitor] WebChatPort.
void recordWebChatPort(int port);

} // namespace nalo::service
