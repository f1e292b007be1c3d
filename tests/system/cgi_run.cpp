/*
 * Runs a CGI program as a child process and collects what it prints, for system tests. runCgi
 * builds an environment holding only the CGI variables of a CgiCall, writes the request body to
 * the child's standard input and closes it, then reads standard output to its end before waiting
 * for the exit code. parseAnswer splits that output at the first blank line into header lines and
 * a page. The CgiAnswer lookups all scan those stored header lines.
 */
#include "cgi_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <strings.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nalo::systest {
namespace {

// execve receives only this list, so the child inherits nothing from the test process; PATH is
// fixed so that scripts still find the usual tools.
std::vector<std::string> environmentOf(const CgiCall& call) {
    std::vector<std::string> environment{"REQUEST_METHOD=" + call.method, "QUERY_STRING=" + call.query,
                                         "CONTENT_LENGTH=" + std::to_string(call.body.size()),
                                         "REMOTE_ADDR=" + call.remoteAddress, "PATH=/usr/bin:/bin"};
    // Cookie and work-space variables are added only when set, so a program can tell "absent" from
    // "empty".
    if (!call.cookies.empty()) environment.push_back("HTTP_COOKIE=" + call.cookies);
    if (!call.workSpace.empty()) environment.push_back("NALO_WORKSPACE=" + call.workSpace);
    return environment;
}

// Writes until every byte is sent, retrying on EINTR. It stops quietly on any other error or zero
// write, such as EPIPE when the child exits without reading (SIGPIPE is ignored in runCgi).
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// Reads until end of file, which only arrives once every write end of the pipe is closed; the
// parent therefore closes output[1] before calling this.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Lines up to the first empty one are headers, and a trailing '\r' is dropped so CRLF and LF both
// work. For example, "A: 1\r\n\r\nbody" gives headers {"A: 1"}, stops at position 8 and gives page
// "body". Output with no blank line yields only headers and an empty page.
CgiAnswer parseAnswer(const std::string& output) {
    CgiAnswer answer;
    std::size_t position = 0;
    while (position < output.size()) {
        std::size_t end = output.find('\n', position);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        answer.headers.push_back(line);
    }
    if (position < output.size()) answer.page = output.substr(position);
    return answer;
}

} // namespace

// Matches the "Set-Cookie:" prefix (11 characters) ignoring case and keeps the text after any
// spaces.
std::vector<std::string> CgiAnswer::setCookies() const {
    std::vector<std::string> cookies;
    for (const std::string& line : headers)
        if (strncasecmp(line.c_str(), "Set-Cookie:", 11) == 0) cookies.push_back(line.substr(line.find_first_not_of(' ', 11)));
    return cookies;
}

// The colon must sit exactly at name.size(), so "Content" never matches a "Content-Type" line. The
// first matching line wins: for "location: /x", "Location" gives "/x".
std::string CgiAnswer::header(const std::string& name) const {
    for (const std::string& line : headers) {
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
            const std::size_t start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

// Takes the first Set-Cookie starting with "name=" (case-sensitive) and cuts at ';'. For example,
// "sid=abc; Path=/" gives "abc", and "sid=; Max-Age=0" gives "".
std::string CgiAnswer::cookieValue(const std::string& name) const {
    for (const std::string& cookie : setCookies()) {
        if (cookie.compare(0, name.size() + 1, name + "=") != 0) continue;
        const std::string rest = cookie.substr(name.size() + 1);
        return rest.substr(0, rest.find(';'));
    }
    return {};
}

CgiAnswer runCgi(const std::string& program, const CgiCall& call) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that leaves its input unread closes the pipe early
    int input[2], output[2];
    // O_CLOEXEC keeps the spare pipe ends out of the exec'd program. The dup2 copies on 0 and 1 do
    // not carry the flag, so they stay open.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> environment = environmentOf(call);
    std::vector<char*> environmentPointers;
    // The pointers point into `environment`, which must stay alive and unchanged until execve.
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string argument0 = program;
    char* arguments[] = {argument0.data(), nullptr};

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // In the child, exit code 127 marks a failed execve. _exit skips the parent's exit handlers
    // and buffered output.
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::execve(program.c_str(), arguments, environmentPointers.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // The input is closed right after the body is written, so the child reads EOF after
    // CONTENT_LENGTH bytes.
    writeAll(input[1], call.body);
    ::close(input[1]);
    CgiAnswer answer = parseAnswer(readAll(output[0]));
    ::close(output[0]);
    int status = 0;
    // Retries only on EINTR. A process ended by a signal reports exitCode -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return answer;
}

} // namespace nalo::systest
