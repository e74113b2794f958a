#include "platform/net/AsyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace zmplatform {

namespace {

// The process's epoll thread. It lives as long as the process; sockets register under an id
// so that an event for a socket closed meanwhile finds nothing.
class AsyncSocketLoop {
public:
    static AsyncSocketLoop& shared() {
        static AsyncSocketLoop* loop = new AsyncSocketLoop;  // never destroyed: sockets may outlive statics
        return *loop;
    }

    uint64_t add(int fd, uint32_t events, const std::shared_ptr<AsyncSocket>& socket) {
        uint64_t id;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            id = m_nextId++;
            m_sockets[id] = socket;
        }
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = id;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
        return id;
    }
    void modify(int fd, uint64_t id, uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = id;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
    }
    void remove(int fd, uint64_t id) {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.erase(id);
    }

private:
    AsyncSocketLoop() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {
        std::thread([this] { run(); }).detach();
    }
    void run() {
        epoll_event events[64];
        for (;;) {
            int n = epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                std::shared_ptr<AsyncSocket> socket;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    auto it = m_sockets.find(events[i].data.u64);
                    if (it != m_sockets.end()) socket = it->second.lock();
                }
                if (socket) socket->handleEvents(events[i].events);
            }
        }
    }

    int m_epoll;
    std::mutex m_mutex;
    uint64_t m_nextId = 1;
    std::unordered_map<uint64_t, std::weak_ptr<AsyncSocket>> m_sockets;
};

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

std::shared_ptr<AsyncSocket> AsyncSocket::create(std::weak_ptr<AsyncSocketDelegate> delegate, DispatchQueue queue) {
    return std::shared_ptr<AsyncSocket>(new AsyncSocket(std::move(delegate), std::move(queue)));
}

AsyncSocket::AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, DispatchQueue queue)
    : m_delegate(std::move(delegate)), m_queue(std::move(queue)) {}

AsyncSocket::~AsyncSocket() {
    if (m_fd >= 0) {
        AsyncSocketLoop::shared().remove(m_fd, m_id);
        close(m_fd);
    }
}

void AsyncSocket::setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

void AsyncSocket::setIPv6Enabled(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ipv6 = enabled;
}

template <class F>
void AsyncSocket::notify(F call) {
    std::shared_ptr<AsyncSocket> self = shared_from_this();
    m_queue.async([self, call = std::move(call)]() mutable {
        std::shared_ptr<AsyncSocketDelegate> delegate;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            delegate = self->m_delegate.lock();
        }
        if (delegate) call(*delegate, *self);
    });
}

namespace {

// Fills a socket address for host ("" any, "localhost", or numeric); false when it names none.
bool MakeAddress(const std::string& host, uint16_t port, bool ipv6, sockaddr_storage& out, socklen_t& len) {
    std::memset(&out, 0, sizeof out);
    std::string h = host == "localhost" ? "127.0.0.1" : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (h.empty() || inet_pton(AF_INET, h.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        if (h.empty()) v4->sin_addr.s_addr = htonl(INADDR_ANY);
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (ipv6 && inet_pton(AF_INET6, h.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

}  // namespace

bool AsyncSocket::acceptOnInterface(const std::string& interface, uint16_t port, std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (m_fd >= 0) return fail("socket already in use");
    sockaddr_storage address;
    socklen_t len = 0;
    if (!MakeAddress(interface, port, m_ipv6, address, len)) return fail("unknown interface: " + interface);
    int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(ErrorText(errno));
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), len) != 0 || listen(fd, 16) != 0) {
        int e = errno;
        close(fd);
        return fail(ErrorText(e));
    }
    m_fd = fd;
    m_listening = true;
    m_interest = EPOLLIN;
    m_id = AsyncSocketLoop::shared().add(fd, m_interest, shared_from_this());
    return true;
}

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (m_fd >= 0) return fail("socket already in use");
    sockaddr_storage address;
    socklen_t len = 0;
    if (host.empty() || !MakeAddress(host, port, m_ipv6, address, len)) return fail("unknown host: " + host);
    int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(ErrorText(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), len) != 0 && errno != EINPROGRESS) {
        int e = errno;
        close(fd);
        return fail(ErrorText(e));
    }
    m_fd = fd;
    m_connecting = true;
    m_connectHost = host;
    m_connectPort = port;
    m_eof = false;
    m_interest = EPOLLOUT;
    m_id = AsyncSocketLoop::shared().add(fd, m_interest, shared_from_this());
    return true;
}

void AsyncSocket::adoptLocked(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_connected = true;
    m_interest = EPOLLIN | EPOLLRDHUP;
    m_id = AsyncSocketLoop::shared().add(fd, m_interest, shared_from_this());
}

void AsyncSocket::readDataWithTimeout(double, long tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listening || m_closeAfterWriting) return;
    m_readTags.push_back(tag);
    deliverReadsLocked();
    if (m_closePending && m_inBuffer.empty()) {
        m_closePending = false;
        int error = m_eofError;
        notify([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidDisconnect(s, error); });
    }
}

void AsyncSocket::writeData(std::vector<uint8_t> data, double, long tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_listening || m_closeAfterWriting) return;
    m_writes.push_back(Write{std::move(data), 0, tag});
    updateInterestLocked();
}

void AsyncSocket::disconnect() {
    std::unique_lock<std::mutex> lock(m_mutex);
    closeLocked(0, lock, true);
}

void AsyncSocket::disconnectAfterWriting() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fd < 0 || m_listening) {
        closeLocked(0, lock, true);
        return;
    }
    if (m_closeAfterWriting) return;
    m_closeAfterWriting = true;
    m_readTags.clear();
    m_inBuffer.clear();
    // A socket still connecting sends its writes (and shuts) once connected.
    finishWritingLocked();
    updateInterestLocked();
}

void AsyncSocket::finishWritingLocked() {
    if (!m_closeAfterWriting || m_writeShut || m_fd < 0 || m_connecting || !m_writes.empty()) return;
    ::shutdown(m_fd, SHUT_WR);
    m_writeShut = true;
}

bool AsyncSocket::isConnected() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

bool AsyncSocket::isListening() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listening;
}

uint16_t AsyncSocket::localPort() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

std::string AsyncSocket::localHost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text;
}

void AsyncSocket::closeLocked(int error, std::unique_lock<std::mutex>&, bool report) {
    if (m_fd < 0) {
        // Closed by the peer with bytes still unread: a close from here drops them.
        if (m_closePending) {
            m_closePending = false;
            m_inBuffer.clear();
            if (report) notify([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidDisconnect(s, error); });
        }
        return;
    }
    AsyncSocketLoop::shared().remove(m_fd, m_id);
    close(m_fd);
    m_fd = -1;
    m_listening = m_connecting = m_connected = false;
    m_closeAfterWriting = m_writeShut = false;
    m_writes.clear();
    m_readTags.clear();
    m_inBuffer.clear();
    if (report) notify([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidDisconnect(s, error); });
}

void AsyncSocket::deliverReadsLocked() {
    while (!m_readTags.empty() && !m_inBuffer.empty()) {
        long tag = m_readTags.front();
        m_readTags.pop_front();
        auto data = std::make_shared<std::vector<uint8_t>>(std::move(m_inBuffer));
        m_inBuffer.clear();
        notify([data, tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidReadData(s, *data, tag); });
    }
}

void AsyncSocket::updateInterestLocked() {
    if (m_fd < 0 || m_listening || m_connecting) return;
    uint32_t want = (m_eof ? 0u : (EPOLLIN | EPOLLRDHUP)) | (m_writes.empty() ? 0u : EPOLLOUT);
    if (want != m_interest) {
        m_interest = want;
        AsyncSocketLoop::shared().modify(m_fd, m_id, want);
    }
}

void AsyncSocket::handleEvents(uint32_t events) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fd < 0) return;
    if (m_listening) {
        for (;;) {
            int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            auto accepted = std::shared_ptr<AsyncSocket>(new AsyncSocket(m_delegate, m_queue));
            {
                std::lock_guard<std::mutex> childLock(accepted->m_mutex);
                accepted->adoptLocked(fd);
            }
            notify([accepted](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidAcceptNewSocket(s, accepted); });
        }
        return;
    }
    if (m_connecting) {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0 || (events & (EPOLLERR | EPOLLHUP))) {
            closeLocked(error ? error : ECONNREFUSED, lock, true);
            return;
        }
        m_connecting = false;
        m_connected = true;
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_interest = EPOLLIN | EPOLLRDHUP;
        AsyncSocketLoop::shared().modify(m_fd, m_id, m_interest);
        updateInterestLocked();
        finishWritingLocked();
        std::string host = m_connectHost;
        uint16_t port = m_connectPort;
        notify([host, port](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidConnectToHost(s, host, port); });
        return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        uint8_t chunk[65536];
        for (;;) {
            ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_inBuffer.insert(m_inBuffer.end(), chunk, chunk + n);
                continue;
            }
            if (n == 0) {
                m_eof = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                m_eof = true;
                m_eofError = errno;
            }
            break;
        }
        // Closing after the writes: what the peer still sends is not read by anyone.
        if (m_closeAfterWriting) m_inBuffer.clear();
        deliverReadsLocked();
    }
    if (!m_eof && (events & EPOLLOUT)) {
        while (!m_writes.empty()) {
            Write& w = m_writes.front();
            ssize_t n = send(m_fd, w.data.data() + w.offset, w.data.size() - w.offset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) break;
                m_eof = true;
                m_eofError = errno;
                break;
            }
            w.offset += static_cast<size_t>(n);
            if (w.offset < w.data.size()) break;
            long tag = w.tag;
            m_writes.pop_front();
            notify([tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidWriteData(s, tag); });
        }
        finishWritingLocked();
    }
    if (m_eof) {
        if (!m_inBuffer.empty()) {
            // Bytes that arrived with the close wait for the next read; the disconnect is
            // reported once they are read.
            std::vector<uint8_t> unread = std::move(m_inBuffer);
            closeLocked(m_eofError, lock, false);
            m_inBuffer = std::move(unread);
            m_closePending = true;
            return;
        }
        closeLocked(m_eofError, lock, true);
        return;
    }
    updateInterestLocked();
}

}  // namespace zmplatform
