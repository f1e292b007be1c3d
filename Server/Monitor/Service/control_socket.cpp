/*
 * Serves the control socket on an asio io_context. open makes the private folder and clears a
 * socket file left by an ended instance, probing first whether it still answers. It binds under a
 * 0177 umask, so the file is 0600 from its creation, and starts the accept chain. Each accepted
 * connection becomes a Request that keeps itself alive through its pending handlers. A Request
 * reads one line within five seconds, hands the parsed code to the Handler, writes the answer and
 * then runs the reply's follow-up. close stops accepting and unlinks the file, which also ends the
 * accept chain.
 */
#include "Monitor/Service/control_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace nalo::monitor {
namespace {

namespace asio = platform::asio;
using Protocol = asio::local::stream_protocol;

// A request is a short line; a client that sends nothing useful in time is dropped.
constexpr std::size_t kLineLimit = 32;
// Covers the whole request, reading and writing: when it fires it closes the socket, which makes
// whichever operation is pending fail.
constexpr auto kRequestLimit = std::chrono::seconds(5);

// Everything before the last '/'; a path with no '/' gives the whole path, because rfind returns
// npos and substr then takes everything.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool makePrivateFolder(const std::string& folder, std::string& error) {
    // An existing entry of that name counts as success and is left as it is; a new folder's 0700
    // is further narrowed by the umask.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
}

// True when a process accepts connections on the socket at `path`.
bool answers(const std::string& path) {
    // A plain connect: it succeeds only if some process is listening on that socket file, while a
    // file with no listener makes it fail.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Removes what an ended instance left at `path`; false (with `error`) when something else
// is there.
bool clearOldSocket(const std::string& path, std::string& error) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at `path` is reported as no socket instead
    // of being judged by its target.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot use the control socket " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        error = path + " exists and is no socket; remove it or choose another work space";
        return false;
    }
    // Only a socket that nobody accepts on is unlinked; one that answers means a second host on
    // the same work space.
    if (answers(path)) {
        error = "another monitor host already runs on this work space (its control socket " + path + " answers)";
        return false;
    }
    ::unlink(path.c_str());
    return true;
}

// One request: a line read within the limit, its answer written, then the socket closed.
class Request : public std::enable_shared_from_this<Request> {
public:
    // The streambuf's maximum size is kLineLimit, so a request of 32 bytes without '\n' makes
    // async_read_until fail and the request is dropped unanswered.
    Request(Protocol::socket socket, ControlSocket::Handler handler)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), buffer_(kLineLimit), handler_(std::move(handler)) {}

    void start() {
        timer_.expires_after(kRequestLimit);
        // Both this handler and the read/write chain hold a shared pointer, so the Request lives
        // until both are done; a cancel arrives as an error and skips the close.
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            boost::system::error_code ignored;
            if (!error) self->socket_.close(ignored);
        });
        asio::async_read_until(socket_, buffer_, '\n',
                               [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                   // On a failed read (timer close, end of stream, overlong line)
                                   // the timer is cancelled and nothing is written; the Request
                                   // then dies with its last handler.
                                   if (!error) self->answer();
                                   else self->timer_.cancel();
                               });
    }

private:
    void answer() {
        // The buffer can hold bytes past the first '\n'; erasing from it drops them together with
        // the line end.
        std::string line(asio::buffers_begin(buffer_.data()), asio::buffers_end(buffer_.data()));
        line.erase(line.find('\n'));
        ControlSocket::Reply reply = handler_(parseControlLine(line));
        // Kept in a member because async_write needs the buffer to stay valid until the write
        // completes.
        answer_ = std::move(reply.answer) + "\n";
        then_ = std::move(reply.then);
        // The write's error is ignored: finish runs either way, so `then` runs whether or not the
        // answer got through, as Reply promises.
        asio::async_write(socket_, asio::buffer(answer_),
                          [self = shared_from_this()](const boost::system::error_code&, std::size_t) { self->finish(); });
    }

    void finish() {
        timer_.cancel();
        boost::system::error_code ignored;
        socket_.close(ignored);
        // Runs after this client's socket is closed, so a stop closes the listening socket only
        // after the client got its answer.
        if (then_) then_();
    }

    Protocol::socket socket_;
    asio::steady_timer timer_;
    asio::streambuf buffer_;
    ControlSocket::Handler handler_;
    std::string answer_;
    std::function<void()> then_;
};

} // namespace

// A trailing '\r' is dropped so CRLF lines parse. For example, "129" and "129\r" give 129, while
// "" gives -1. "12a" gives -1 because parsing ends early, "-3" and "300" give -1 as out of range,
// and "+5" gives -1 since from_chars rejects '+'.
int parseControlLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int code = 0;
    const auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), code);
    if (line.empty() || failure != std::errc() || end != line.data() + line.size() || code < 0 || code > 255) return -1;
    return code;
}

ControlSocket::ControlSocket(asio::io_context& context, Handler handler)
    : handler_(std::move(handler)), acceptor_(context) {}

ControlSocket::~ControlSocket() { close(); }

bool ControlSocket::open(const std::string& path, std::string& error) {
    // Checked before the folder is made or an old socket removed, so a path that is too long
    // changes nothing on disk.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the control socket path " + path + " is too long for a Unix socket; use a shorter work space path";
        return false;
    }
    if (!makePrivateFolder(folderOf(path), error) || !clearOldSocket(path, error)) return false;
    boost::system::error_code failure;
    acceptor_.open(Protocol(), failure);
    // Only the owner may send control codes: the socket is made 0600 from the start.
    const mode_t oldMask = ::umask(0177);
    if (!failure) acceptor_.bind(Protocol::endpoint(path), failure);
    ::umask(oldMask);
    if (!failure) acceptor_.listen(asio::socket_base::max_listen_connections, failure);
    if (failure) {
        error = "cannot listen on the control socket " + path + ": " + failure.message();
        acceptor_.close(failure);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    // path_ is set only after a successful listen; close() unlinks exactly this path.
    path_ = path;
    accept();
    return true;
}

void ControlSocket::close() {
    // Makes close repeatable: it is called by requestStop, by MonitorService::run and again by the
    // destructor, and only the first call unlinks the file.
    if (!acceptor_.is_open()) return;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    ::unlink(path_.c_str());
}

void ControlSocket::accept() {
    acceptor_.async_accept([this](const boost::system::error_code& error, Protocol::socket socket) {
        // After close, the pending accept ends with operation_aborted or finds the acceptor
        // closed, and the chain stops. Any other accept error skips that connection but keeps
        // accepting.
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        // The temporary shared_ptr can go at once: the handlers that start() arms hold the Request
        // from then on.
        if (!error) std::make_shared<Request>(std::move(socket), handler_)->start();
        accept();
    });
}

} // namespace nalo::monitor
