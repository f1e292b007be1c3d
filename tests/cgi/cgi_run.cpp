/*
 * Starts a CGI program in a forked child, with the request in its environment and any POST body
 * fed through a pipe to its standard input, and captures everything it writes to standard output.
 * splitAnswer then cuts the captured text at the first blank line into header lines and a body,
 * and the body is converted from Shift_JIS to UTF-8. formText works in the other direction: it
 * turns UTF-8 values into Shift_JIS and percent-encodes them for use as request parameters.
 */
#include "cgi_run.h"

#include "Platform/shift_jis.h"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace nalo::cgitest {
namespace {

// execve receives this list as the child's whole environment, so these are the only variables the
// program sees. A POST request gets CONTENT_LENGTH, the byte size of `parameters` (for example
// "a=1&b=2" gives CONTENT_LENGTH=7). Any other method gets QUERY_STRING instead.
std::vector<std::string> environmentOf(const CgiRequest& request) {
    std::vector<std::string> environment = {
        "REQUEST_METHOD=" + request.method,
        "HTTP_COOKIE=" + request.cookies,
        "REMOTE_ADDR=" + request.remoteAddress,
        "REMOTE_HOST=" + request.remoteHost,
    };
    if (request.method == "POST") {
        environment.push_back("CONTENT_LENGTH=" + std::to_string(request.parameters.size()));
    } else {
        environment.push_back("QUERY_STRING=" + request.parameters);
    }
    return environment;
}

// write may accept fewer bytes than it was asked to write, so the loop resends the remainder. On
// an error or a zero-byte write it returns quietly, and the rest of the bytes are never written.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// read only reports end of file once every write end of the pipe is closed, which is why runCgi
// closes its own copy of output[1] before calling this.
std::string readAll(int fd) {
    std::string text;
    char buffer[8192];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// If there is no "\n\n", find returns npos and substr keeps the whole output as the head, while
// body stays empty. For example, "A: 1\nB: 2\n\n<p>" gives the header lines {"A: 1", "B: 2"} and
// the body "<p>".
void splitAnswer(CgiAnswer& answer) {
    const std::size_t end = answer.output.find("\n\n");
    const std::string head = answer.output.substr(0, end);
    for (std::size_t start = 0; start < head.size();) {
        // When the last header line has no trailing '\n', find returns npos, and clamping it to
        // head.size() still captures that line.
        const std::size_t stop = std::min(head.find('\n', start), head.size());
        answer.headerLines.push_back(head.substr(start, stop - start));
        start = stop + 1;
    }
    if (end != std::string::npos) answer.body = platform::sjis::toUtf8(answer.output.substr(end + 2));
}

} // namespace

// The first line that starts with the prefix wins. The value ends at the first ';', so
// "Set-Cookie: a=xyz; Path=/" gives "xyz". With no ';', npos minus the prefix length is still
// huge, so substr takes the rest of the line.
std::string CgiAnswer::cookieSet(std::string_view name) const {
    const std::string prefix = "Set-Cookie: " + std::string(name) + "=";
    for (const std::string& line : headerLines) {
        if (line.starts_with(prefix)) return line.substr(prefix.size(), line.find(';') - prefix.size());
    }
    return {};
}

CgiAnswer runCgi(const std::string& program, const CgiRequest& request) {
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe");
    // `environment` owns the strings, and `envp` only points into them. Both are built before fork
    // so the child inherits the filled pointer array and can pass it straight to execve.
    const std::vector<std::string> environment = environmentOf(request);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const pid_t child = ::fork();
    // In the child, the pipe ends are dup'd onto descriptors 0 and 1. _exit(127) runs only when
    // execve fails, so a failed exec never returns into the test code.
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::close(input[1]);
        ::close(output[0]);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // Closing input[1] right after the body is written gives the program end of file on standard
    // input. For a GET request, that close happens with nothing written at all.
    if (request.method == "POST") writeAll(input[1], request.parameters);
    ::close(input[1]);
    CgiAnswer answer;
    answer.output = readAll(output[0]);
    ::close(output[0]);
    // waitpid reaps the child, and its exit status is not looked at.
    int status = 0;
    ::waitpid(child, &status, 0);
    splitAnswer(answer);
    return answer;
}

// Names are copied exactly as given. Each value is converted to Shift_JIS, and every byte other
// than an ASCII letter, a digit, '_', '-' or '.' becomes %XX in uppercase hex. For example, {"a",
// "x y"} gives "a=x%20y": a space becomes %20, not '+'.
std::string formText(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const auto& [name, value] : pairs) {
        if (!text.empty()) text += '&';
        text += name + '=';
        for (const unsigned char c : platform::sjis::fromUtf8(value)) {
            if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
                text += static_cast<char>(c);
            } else {
                text += '%';
                // The high nibble is written first, then the low one, so byte 0x82 becomes "%82".
                text += kHex[c >> 4];
                text += kHex[c & 15];
            }
        }
    }
    return text;
}

} // namespace nalo::cgitest
