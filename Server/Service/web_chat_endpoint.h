#pragma once

// The public web-chat endpoint of the host: browsers drive relay sessions over HTTP (long
// polling) or a WebSocket, on the kernel's loop.
namespace nalo::service {

// Starts the endpoint with the settings of [WebChat] (after the kernel has started, on the
// loop thread) and records its port as [Monitor] WebChatPort. False, with the reason on
// standard error, when it cannot listen.
bool startWebChatEndpoint();
// Closes the listener, every connection and every WebSocket.
void stopWebChatEndpoint();

} // namespace nalo::service
