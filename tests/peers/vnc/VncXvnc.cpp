#include "tests/peers/vnc/VncXvnc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/peers/vnc/VncSocket.h"

namespace vncpeer {

std::string Xtigervnc::start(const char* program, const std::vector<std::string>& extra, int timeoutMs) {
    port = network::freeLocalPort();
    int p[2];
    if (::pipe(p) != 0) return "pipe failed";
    std::vector<std::string> args = {program, "-displayfd", std::to_string(p[1]), "-localhost", "-nolisten", "tcp",
                                     "-rfbport", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::close(p[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    if (pid < 0) {
        ::close(p[0]);
        return "fork failed";
    }
    // The display number arrives once the server is ready.
    std::string number;
    pollfd pf{p[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&pf, 1, timeoutMs) > 0) {
        char buf[16];
        ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    ::close(p[0]);
    if (number.find('\n') == std::string::npos) return "Xtigervnc did not start";
    display = ":" + number.substr(0, number.find('\n'));
    // The port was free a moment ago; another program may have taken it since.
    if (!network::holdsLocalPort(int(pid), port)) return "another program took the port meant for Xtigervnc";
    return "";
}

Xtigervnc::~Xtigervnc() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::poll(nullptr, 0, 25);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace vncpeer
