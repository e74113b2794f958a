#include "tests/peers/ftp/FakeFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace zmtest {

namespace {

constexpr int kPollMs = 20;
constexpr int kIdleLimitMs = 10000;  // a client silent this long is dropped

int listenLoopback(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeFtpServer::FakeFtpServer(std::map<std::string, std::string> accounts) : m_accounts(std::move(accounts)) {
    m_listenFd = listenLoopback(&m_port);
    if (m_listenFd >= 0) m_acceptThread = std::thread([this] { acceptLoop(); });
}

FakeFtpServer::~FakeFtpServer() { stop(); }

std::string FakeFtpServer::url() const { return "ftp://127.0.0.1:" + std::to_string(m_port); }

void FakeFtpServer::setRefuseLogin(bool refuse) {
    std::lock_guard<std::mutex> g(m_lock);
    m_refuseLogin = refuse;
}

void FakeFtpServer::setBreakTransferAfter(std::optional<size_t> bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_breakAfter = bytes;
}

void FakeFtpServer::setGreeting(std::string line) {
    std::lock_guard<std::mutex> g(m_lock);
    m_greeting = std::move(line);
}

void FakeFtpServer::addFolder(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    m_folders.insert(resolve("/", path));
}

std::optional<std::string> FakeFtpServer::file(const std::string& path) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_files.find(path);
    if (it == m_files.end()) return std::nullopt;
    return it->second;
}

bool FakeFtpServer::hasFolder(const std::string& path) const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_folders.count(path) > 0;
}

std::vector<std::string> FakeFtpServer::fileNames() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> names;
    for (const auto& [name, content] : m_files) names.push_back(name);
    return names;
}

std::vector<std::string> FakeFtpServer::commands() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

int FakeFtpServer::logins() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_logins;
}

void FakeFtpServer::stop() {
    if (m_stop.exchange(true)) return;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> g(m_lock);
        sessions.swap(m_sessions);
    }
    for (auto& t : sessions) t.join();
}

void FakeFtpServer::acceptLoop() {
    while (!m_stop.load()) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(m_lock);
        m_sessions.emplace_back([this, fd] { serve(fd); });
    }
}

std::string FakeFtpServer::resolve(const std::string& cwd, const std::string& arg) const {
    std::string joined = arg.empty() || arg[0] != '/' ? cwd + "/" + arg : arg;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= joined.size()) {
        size_t next = joined.find('/', at);
        if (next == std::string::npos) next = joined.size();
        const std::string part = joined.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

void FakeFtpServer::serve(int fd) {
    std::string cwd = "/";
    std::string user;
    bool loggedIn = false;
    int passiveFd = -1;
    std::string pending;
    std::string greeting;
    {
        std::lock_guard<std::mutex> g(m_lock);
        greeting = m_greeting;
    }
    sendAll(fd, greeting + "\r\n");
    auto reply = [fd](const std::string& line) { return sendAll(fd, line + "\r\n"); };
    int idleMs = 0;
    while (!m_stop.load() && idleMs < kIdleLimitMs) {
        size_t eol = pending.find("\r\n");
        if (eol == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, kPollMs);
            if (r <= 0) {
                idleMs += kPollMs;
                continue;
            }
            idleMs = 0;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        const size_t sp = line.find(' ');
        std::string verb = line.substr(0, sp);
        std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::toupper(c); });
        const std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        bool refuse;
        std::optional<size_t> breakAfter;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_commands.push_back(line);
            refuse = m_refuseLogin;
            breakAfter = m_breakAfter;
        }
        if (verb == "USER") {
            user = arg;
            reply("331 password required");
        } else if (verb == "PASS") {
            bool ok = !refuse;
            if (ok && !m_accounts.empty()) {
                auto it = m_accounts.find(user);
                ok = it != m_accounts.end() && it->second == arg;
            }
            if (ok) {
                loggedIn = true;
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    ++m_logins;
                }
                reply("230 logged in");
            } else {
                reply("530 login incorrect");
            }
        } else if (verb == "QUIT") {
            reply("221 bye");
            break;
        } else if (!loggedIn) {
            reply("530 not logged in");
        } else if (verb == "PWD") {
            reply("257 \"" + cwd + "\" is the current folder");
        } else if (verb == "CWD") {
            const std::string target = resolve(cwd, arg);
            if (hasFolder(target)) {
                cwd = target;
                reply("250 folder changed");
            } else {
                reply("550 no such folder");
            }
        } else if (verb == "MKD") {
            const std::string target = resolve(cwd, arg);
            const size_t slash = target.find_last_of('/');
            const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
            std::lock_guard<std::mutex> g(m_lock);
            if (m_folders.count(target) || m_files.count(target) || !m_folders.count(parent)) {
                reply("550 cannot make folder");
            } else {
                m_folders.insert(target);
                reply("257 \"" + target + "\" made");
            }
        } else if (verb == "TYPE" || verb == "NOOP") {
            reply("200 ok");
        } else if (verb == "EPSV" || verb == "PASV") {
            if (passiveFd >= 0) ::close(passiveFd);
            uint16_t dataPort = 0;
            passiveFd = listenLoopback(&dataPort);
            if (passiveFd < 0) {
                reply("425 no data port");
            } else if (verb == "EPSV") {
                reply("229 entering extended passive mode (|||" + std::to_string(dataPort) + "|)");
            } else {
                reply("227 entering passive mode (127,0,0,1," + std::to_string(dataPort >> 8) + "," +
                      std::to_string(dataPort & 0xff) + ")");
            }
        } else if (verb == "SIZE") {
            const auto content = file(resolve(cwd, arg));
            reply(content ? "213 " + std::to_string(content->size()) : "550 no such file");
        } else if (verb == "STOR" || verb == "APPE") {
            const std::string target = resolve(cwd, arg);
            if (passiveFd < 0) {
                reply("425 use EPSV or PASV first");
                continue;
            }
            reply("150 opening data connection");
            int dataFd = -1;
            for (int waited = 0; dataFd < 0 && !m_stop.load() && waited < kIdleLimitMs; waited += kPollMs) {
                pollfd p{passiveFd, POLLIN, 0};
                if (::poll(&p, 1, kPollMs) > 0) dataFd = ::accept4(passiveFd, nullptr, nullptr, SOCK_CLOEXEC);
            }
            ::close(passiveFd);
            passiveFd = -1;
            if (dataFd < 0) {
                reply("425 no data connection");
                continue;
            }
            std::string data;
            bool broken = false;
            int quietMs = 0;
            while (!m_stop.load() && quietMs < kIdleLimitMs) {
                pollfd dp{dataFd, POLLIN, 0};
                if (::poll(&dp, 1, kPollMs) <= 0) {
                    quietMs += kPollMs;
                    continue;
                }
                quietMs = 0;
                char buf[8192];
                const ssize_t n = ::recv(dataFd, buf, sizeof buf, 0);
                if (n <= 0) break;
                data.append(buf, static_cast<size_t>(n));
                if (breakAfter && data.size() >= *breakAfter) {
                    data.resize(*breakAfter);
                    broken = true;
                    break;
                }
            }
            ::shutdown(dataFd, SHUT_RDWR);
            ::close(dataFd);
            {
                std::lock_guard<std::mutex> g(m_lock);
                std::string& stored = m_files[target];
                if (verb == "STOR") stored.clear();
                stored += data;
            }
            reply(broken ? "426 transfer aborted" : "226 transfer complete");
            if (broken) break;  // the control connection goes as well
        } else {
            reply("502 command not implemented");
        }
    }
    if (passiveFd >= 0) ::close(passiveFd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace zmtest
