#include "tests/peers/vnc/VncXvnc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/peers/vnc/VncSocket.h"

namespace vncpeer {

const char* const Xtigervnc::portTaken = "another program took the port meant for Xtigervnc";
const char* const Xtigervnc::exitedEarly = "Xtigervnc stopped before it was ready";

std::string Xtigervnc::start(const char* program, const std::vector<std::string>& extra, int timeoutMs) {
    // A port that was free when picked may still be taken before the server binds it: then the
    // server is stopped and started again on another one, a few times.
    std::string why;
    for (int attempt = 0; attempt < 4; attempt++) {
        why = startOnce(program, extra, timeoutMs);
        if (why != portTaken && why != exitedEarly) return why;
        stop();
    }
    return why;
}

std::string Xtigervnc::startOnce(const char* program, const std::vector<std::string>& extra, int timeoutMs) {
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
    bool closed = false;
    while (number.find('\n') == std::string::npos && ::poll(&pf, 1, timeoutMs) > 0) {
        char buf[16];
        ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n <= 0) {
            closed = true;  // the server went away, as it does when it cannot listen on the port
            break;
        }
        number.append(buf, size_t(n));
    }
    ::close(p[0]);
    if (number.find('\n') == std::string::npos) return closed ? exitedEarly : "Xtigervnc did not start";
    display = ":" + number.substr(0, number.find('\n'));
    // The port was free a moment ago; another program may have taken it since.
    if (!network::holdsLocalPort(int(pid), port)) return portTaken;
    return "";
}

Xtigervnc::~Xtigervnc() { stop(); }

void Xtigervnc::stop() {
    if (pid <= 0) return;
    const pid_t child = pid;
    pid = -1;
    ::kill(child, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        ::poll(nullptr, 0, 25);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace vncpeer
