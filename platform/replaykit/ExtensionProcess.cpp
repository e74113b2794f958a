#include "platform/replaykit/ExtensionProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zmplatform {

namespace {

// The run whose reader thread this is (none on other threads).
thread_local const ExtensionProcess* t_readerOf = nullptr;

// How long a program whose connection ended is given to be reaped before its end is reported.
constexpr std::chrono::seconds kReapBound(5);

}  // namespace

ExtensionProcess::ExtensionProcess(std::string program, std::vector<std::string> arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

ExtensionProcess::~ExtensionProcess() {
    {
        // Whoever observes may be going away with the owner: the ending here is not reported.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observer = nullptr;
    }
    if (running()) {
        finish();
        if (!wait(std::chrono::seconds(10))) {
            pid_t pid;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                pid = m_pid;
            }
            if (pid > 0) ::kill(pid, SIGKILL);
            wait(std::chrono::seconds(10));
        }
    }
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fd = m_fd;
    }
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (m_reader.joinable()) m_reader.join();
    if (fd >= 0) ::close(fd);
}

void ExtensionProcess::setFinishObserver(FinishObserver observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

bool ExtensionProcess::start(std::chrono::milliseconds bound) {
    if (running()) return sendLine("start");
    if (m_reader.joinable()) {
        std::fprintf(stderr, "ExtensionProcess: %s has run already; make another for a new broadcast\n", m_program.c_str());
        return false;
    }
    // The control listener: loopback, any free port, one connection.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), len) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        std::fprintf(stderr, "ExtensionProcess: no control port: %s\n", std::strerror(errno));
        if (listener >= 0) ::close(listener);
        return false;
    }
    std::vector<std::string> args = {m_program};
    args.insert(args.end(), m_arguments.begin(), m_arguments.end());
    args.push_back("--control");
    args.push_back(std::to_string(ntohs(address.sin_port)));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, m_program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        std::fprintf(stderr, "ExtensionProcess: cannot start %s: %s\n", m_program.c_str(), std::strerror(spawned));
        ::close(listener);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pid = pid;
    }
    // Waits for the program's connection in slices, so one that ends at once (bad arguments)
    // is noticed without waiting for the whole bound.
    int fd = -1;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (fd < 0 && std::chrono::steady_clock::now() < end) {
        pollfd in{listener, POLLIN, 0};
        if (::poll(&in, 1, 50) > 0) fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && wait(std::chrono::milliseconds(0))) break;
    }
    ::close(listener);
    if (fd < 0) {
        if (auto status = wait(std::chrono::milliseconds(0))) {
            std::fprintf(stderr, "ExtensionProcess: %s ended with status %d before it connected\n", m_program.c_str(), *status);
            return false;
        }
        std::fprintf(stderr, "ExtensionProcess: %s did not connect\n", m_program.c_str());
        ::kill(pid, SIGKILL);
        wait(bound);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = fd;
    }
    m_reader = std::thread([this, fd] { readLines(fd); });
    return sendLine("start");
}

bool ExtensionProcess::pause() { return sendLine("pause"); }
bool ExtensionProcess::resume() { return sendLine("resume"); }
bool ExtensionProcess::finish() { return sendLine("finish"); }

bool ExtensionProcess::sendLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_finished) return false;
    const std::string text = line + "\n";
    return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

void ExtensionProcess::readLines(int fd) {
    t_readerOf = this;
    // However the reading ends, a wait for the program's end may report it now.
    struct Done {
        ExtensionProcess& self;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(self.m_mutex);
                self.m_readerDone = true;
            }
            self.m_changed.notify_all();
        }
    } done{*this};
    std::string buffer;
    char chunk[512];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
        buffer.append(chunk, size_t(n));
        size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            handleLine(buffer.substr(0, end));
            buffer.erase(0, end + 1);
        }
        if (buffer.size() > 4096) break;
    }
    // The connection ended without the "finished" line: the program was killed or crashed.
    // Its broadcast is over all the same, and whoever waits for its end is told so.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) return;
    }
    // A program that dies has its connection closed a moment before it can be reaped: its end
    // is awaited (bounded) first, so that whoever is told no longer finds it running and
    // starts the next broadcast afresh.
    wait(kReapBound);
    FinishObserver observer;
    Error error(kErrorDomain, 1, Value::Dict{{NSLocalizedFailureReasonErrorKey, Value(kEndedUnexpectedly)}});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) return;
        m_finished = true;
        m_error = error;
        observer = m_observer;
    }
    m_changed.notify_all();
    std::fprintf(stderr, "ExtensionProcess: %s ended without finishing the broadcast\n", m_program.c_str());
    if (observer) observer(error);
}

void ExtensionProcess::handleLine(const std::string& line) {
    if (line.rfind("finished", 0) != 0) return;
    std::optional<Error> error;
    if (line.size() > 8 && line[8] == '\t') {
        // finished<TAB>domain<TAB>code<TAB>reason
        const size_t a = 9, b = line.find('\t', a), c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos) return;
        Value::Dict info;
        info.emplace(NSLocalizedFailureReasonErrorKey, Value(line.substr(c + 1)));
        error = Error(line.substr(a, b - a), std::strtoll(line.substr(b + 1, c - b - 1).c_str(), nullptr, 10), std::move(info));
    } else if (line != "finished") {
        return;
    }
    FinishObserver observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished) return;
        m_finished = true;
        m_error = error;
        observer = m_observer;
    }
    m_changed.notify_all();
    if (error) std::fprintf(stderr, "ExtensionProcess: the broadcast ended: %s\n", error->info(NSLocalizedFailureReasonErrorKey).asText().c_str());
    if (observer) observer(error);
}

std::optional<int> ExtensionProcess::wait(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (reapLocked() || m_pid <= 0) {
                // The program's end closed its connection: what it wrote before it ended (its
                // "finished" line) is heard, and told the observer, before its end is reported.
                if (t_readerOf != this) m_changed.wait_until(lock, end, [this] { return m_fd < 0 || m_readerDone; });
                return m_status;
            }
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ExtensionProcess::reapLocked() const {
    if (m_status || m_pid <= 0) return m_status.has_value();
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ExtensionProcess::running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pid > 0 && !reapLocked();
}

pid_t ExtensionProcess::pid() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pid;
}

bool ExtensionProcess::finished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

std::optional<Error> ExtensionProcess::finishError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

BroadcastService::Launcher ExtensionProcess::launcher() {
    return [this](bool start) { return start ? this->start() : finish(); };
}

}  // namespace zmplatform
