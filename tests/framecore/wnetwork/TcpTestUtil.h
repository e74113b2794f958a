// Helpers of the TCP socket tests: a started TCP manager with its pools, a notification
// recorder, and a raw loopback listener the test thread accepts from itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "framecore/base/WMemoryAllocator.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "support/TestSupport.h"

namespace tcptest {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Records every notification delivered to its record (mode 5), from any thread.
class Recorder {
public:
    struct Note {
        uint64_t event;
        int64_t source;
    };

    WBASE_NOTIFY Notify() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &Recorder::Callback;
        n.nMsgID = 42;
        n.dwUserData = reinterpret_cast<uint64_t>(this);
        return n;
    }

    // Counts notifications of one kind (0: any) for one source (-1: any).
    size_t Count(uint64_t event = 0, int64_t source = -1) {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (const Note& x : m_notes)
            if ((event == 0 || x.event == event) && (source < 0 || x.source == source)) ++n;
        return n;
    }
    // The bound only ends a hang: a loaded machine may take seconds to deliver.
    bool WaitFor(uint64_t event, int64_t source, size_t atLeast = 1,
                 std::chrono::milliseconds bound = std::chrono::milliseconds(30000)) {
        return zmtest::WaitUntil([&] { return Count(event, source) >= atLeast; }, bound);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_notes.clear();
    }
    void SetDeliver(bool deliver) { m_deliver = deliver; }

private:
    static int Callback(uint32_t msgID, uint64_t event, int64_t source, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Recorder*>(user);
        if (msgID != 42) return 0;
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_notes.push_back(Note{event, source});
        return self->m_deliver ? 1 : 0;
    }

    std::mutex m_lock;
    std::vector<Note> m_notes;
    std::atomic<bool> m_deliver{true};
};

// A TCP manager started on pools of its own.
struct Layer {
    explicit Layer(uint32_t maxSockets = 100, WBASELIB::WTimerManager* timers = nullptr) {
        if (!memory.Init2(256, 131072, 10)) throw std::runtime_error("memory pool");
        tcp.SetEventAllocator(&events);
        tcp.SetTimerManager(timers);
        if (tcp.Start(&memory, maxSockets) != WNET_OK) throw std::runtime_error("tcp manager");
    }
    ~Layer() { tcp.Stop(); }

    // Pops every queued event of a socket, giving each back; returns their kinds and
    // appends received bytes to data.
    std::vector<uint32_t> Drain(uint32_t id, std::string* data = nullptr) {
        std::vector<uint32_t> kinds;
        while (WNET_EVENT* ev = tcp.PopupMsg(id, 0)) {
            kinds.push_back(ev->nEventType);
            if (data && ev->nEventType == WNET_EVENT_TCP_RECV_COMPLETE)
                data->append(reinterpret_cast<const char*>(ev->pData), ev->nDataLen);
            tcp.FreeMsg(ev);
        }
        return kinds;
    }
    // Drains until pred holds for what was collected, or the bound runs out.
    bool DrainUntil(uint32_t id, std::vector<uint32_t>& kinds, std::string& data,
                    const std::function<bool()>& pred,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(30000)) {
        return zmtest::WaitUntil(
            [&] {
                auto k = Drain(id, &data);
                kinds.insert(kinds.end(), k.begin(), k.end());
                return pred();
            },
            bound);
    }

    WBASELIB::WMemoryAllocator memory;
    WNET_NETWORK::WNetEventPool events{10};
    WNET_NETWORK::CEventTcpManager tcp;
};

// A loopback listener whose connections the test thread accepts itself.
class RawListener {
public:
    // rcvbuf: a fixed receive buffer for the accepted connections (no autotuning), so that
    // a peer that does not read holds back a known, small amount.
    explicit RawListener(int backlog = 16, int rcvbuf = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rcvbuf > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, backlog) != 0)
            throw std::runtime_error("RawListener");
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(m_fd); }
    uint16_t port() const { return m_port; }
    std::unique_ptr<zmtest::RawConn> Accept(std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(bound.count())) <= 0) return nullptr;
        int fd = ::accept(m_fd, nullptr, nullptr);
        return fd < 0 ? nullptr : std::make_unique<zmtest::RawConn>(fd);
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// The TCP_NODELAY setting of this process's end of the connection whose other end is `peer`
// (the descriptor whose addresses are the peer's, swapped); -1 when no such descriptor.
inline int NoDelayOfOtherEnd(const zmtest::RawConn& peer) {
    // Ports only: the layer's own end may be a dual-stack socket naming IPv4 addresses mapped.
    auto portOf = [](const sockaddr_storage& a) -> int {
        if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
        if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
        return -1;
    };
    auto ends = [&](int fd, int* local, int* remote) {
        sockaddr_storage a{}, b{};
        socklen_t la = sizeof a, lb = sizeof b;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0) return false;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) != 0) return false;
        *local = portOf(a);
        *remote = portOf(b);
        return *local > 0 && *remote > 0;
    };
    int mine = 0, theirs = 0;
    if (!ends(peer.fd(), &mine, &theirs)) return -1;
    for (int fd = 0; fd < 4096; ++fd) {
        int local = 0, remote = 0;
        if (fd == peer.fd() || !ends(fd, &local, &remote) || local != theirs || remote != mine) continue;
        int v = 0;
        socklen_t lv = sizeof v;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &lv) != 0) return -1;
        return v != 0 ? 1 : 0;
    }
    return -1;
}

// Bytes 0..255 repeating from an offset: a stream whose order and completeness can be checked.
inline std::string Pattern(size_t n, size_t offset = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((offset + i) * 7 % 251);
    return s;
}

}  // namespace tcptest
