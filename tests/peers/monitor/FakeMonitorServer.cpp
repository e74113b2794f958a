#include "tests/peers/monitor/FakeMonitorServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zmtest {

namespace {

std::string BE32(uint32_t v) {
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

uint32_t GetBE32(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

FakeMonitorServer::FakeMonitorServer() {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(m_listenFd, 16);
    socklen_t len = sizeof(addr);
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

FakeMonitorServer::~FakeMonitorServer() {
    m_stop = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    ::close(m_listenFd);
    std::map<int, std::unique_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        conns.swap(m_conns);
    }
    for (auto& [id, c] : conns) {
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->reader.joinable()) c->reader.join();
        ::close(c->fd);
    }
}

void FakeMonitorServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(m_lock);
        int id = m_nextConn++;
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        conn->reader = std::thread([this, id, fd] { ReadLoop(id, fd); });
        m_conns[id] = std::move(conn);
        m_cv.notify_all();
    }
}

void FakeMonitorServer::ReadLoop(int id, int fd) {
    std::string buffer;
    char chunk[4096];
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 20);
        if (r == 0) continue;
        ssize_t n = r > 0 ? ::recv(fd, chunk, sizeof(chunk), 0) : -1;
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        while (buffer.size() >= 8) {
            uint32_t length = GetBE32(buffer, 0);
            if (length < 4 || buffer.size() < size_t(length) + 4) break;
            Message m{id, GetBE32(buffer, 4), buffer.substr(8, length - 4)};
            buffer.erase(0, size_t(length) + 4);
            ReplyHook hook;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_messages.push_back(m);
                hook = m_hook;
                m_cv.notify_all();
            }
            std::vector<std::string> reply = hook ? hook(m) : DefaultReply(m);
            for (size_t i = 0; i < reply.size(); ++i) {
                if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                WriteAll(fd, reply[i]);
            }
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_conns.find(id);
    if (it != m_conns.end()) it->second->closed = true;
    m_cv.notify_all();
}

std::vector<std::string> FakeMonitorServer::DefaultReply(const Message& m) {
    switch (m.msgId) {
        case 1:
            return {NodeAck(0)};
        case 2:
            return {Ack("\"action\":2,\"result\":0")};
        case 9:
            if (m_answerKeepalive) return {Ack("\"action\":9,\"result\":0")};
            return {};
        default:
            return {};
    }
}

std::string FakeMonitorServer::NodeAck(int result) const {
    return Ack("\"action\":1,\"result\":" + std::to_string(result) + ",\"ip\":\"127.0.0.1\",\"port\":" +
               std::to_string(m_port));
}

void FakeMonitorServer::SetReplyHook(ReplyHook hook) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hook = std::move(hook);
}

bool FakeMonitorServer::SendRaw(int conn, const std::string& bytes) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_conns.empty()) return false;
        auto it = conn == 0 ? std::prev(m_conns.end()) : m_conns.find(conn);
        if (it == m_conns.end() || it->second->closed) return false;
        fd = it->second->fd;
    }
    return WriteAll(fd, bytes);
}

std::vector<FakeMonitorServer::Message> FakeMonitorServer::Messages() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_messages;
}

std::vector<uint32_t> FakeMonitorServer::MessageIds(int conn) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<uint32_t> ids;
    for (const auto& m : m_messages) {
        if (m.conn == conn) ids.push_back(m.msgId);
    }
    return ids;
}

int FakeMonitorServer::Connections() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nextConn - 1;
}

bool FakeMonitorServer::IsClosed(int conn) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_conns.find(conn);
    return it != m_conns.end() && it->second->closed;
}

bool FakeMonitorServer::WaitForMessage(const std::function<bool(const Message&)>& pred,
                                       std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, bound, [&] {
        for (const auto& m : m_messages) {
            if (pred(m)) return true;
        }
        return false;
    });
}

bool FakeMonitorServer::WaitClosed(int conn, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, bound, [&] {
        auto it = m_conns.find(conn);
        return it != m_conns.end() && it->second->closed;
    });
}

bool FakeMonitorServer::WaitConnections(int count, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, bound, [&] { return m_nextConn - 1 >= count; });
}

std::string FakeMonitorServer::Frame(uint32_t msgId, const std::string& json) {
    return BE32(uint32_t(json.size()) + 4) + BE32(msgId) + json;
}

std::string FakeMonitorServer::RawFrame(uint32_t lengthField, uint32_t msgId, const std::string& body) {
    return BE32(lengthField) + BE32(msgId) + body;
}

std::string FakeMonitorServer::Ack(const std::string& members) { return Frame(4, "{" + members + "}"); }

}  // namespace zmtest
