// A port that cannot be listened on: the failure is logged and the service ends with an error.
#include "server_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nalo::systest {
namespace {

// A loopback port held by someone else for the life of the object.
class BusyPort {
public:
    BusyPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~BusyPort() { release(); }
    int port() const { return port_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

using ListenerTest = ServerTest;

// Nobody could connect: the service says so and ends with an error, for the service
// manager to restart it.
TEST_F(ListenerTest, PortInUseIsLoggedAndTheServiceEndsWithAnError) {
    BusyPort busy;
    ASSERT_GT(busy.port(), 0);
    workSpace.setSetting("SeverInfo", "AdminPortNumber", busy.port());

    const ExitStatus status = server.runToExit({"--workspace", workSpace.root()});
    EXPECT_EQ(status.kind, ExitStatus::Kind::Exited) << status.describe();
    EXPECT_NE(status.value, 0);
    EXPECT_NE(server.output().find("NalotalkService: cannot listen"), std::string::npos) << server.output();

    const std::vector<EventLine> failures = eventsWithCode("000004");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, sjis("ソケットの Listenに失敗しました。FQDN:127.0.0.1 Port:") + std::to_string(busy.port()));
    EXPECT_TRUE(eventsWithCode("000000").empty()) << "no start event without a listener";
    EXPECT_EQ(workSpace.setting("Monitor", "Port"), std::to_string(busy.port()));
    EXPECT_EQ(workSpace.setting("Monitor", "Ip"), "127.0.0.1");
}

} // namespace
} // namespace nalo::systest
