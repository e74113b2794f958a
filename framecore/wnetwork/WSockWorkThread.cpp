#include "framecore/wnetwork/WSockWorkThread.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetLog.h"

namespace WNET_NETWORK {

CSockWorkThread::~CSockWorkThread() { Stop(); }

uint32_t CSockWorkThread::AddSock(uint32_t slot, IWSock* sock, int32_t) {
    if (slot >= kSocksPerWorkThread || !sock) return WNET_ERR_INVALID_PARAM;
    WBASELIB::WAutoLock g(&m_lock);
    int fd = sock->GetSocket();
    int flags = fd >= 0 ? fcntl(fd, F_GETFL, 0) : -1;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        m_socks.push_back(sock);
        ++m_count;
    }
    return 1;
}

uint32_t CSockWorkThread::StartAndAddSock(uint32_t slot, IWSock* sock, int32_t mask) {
    if (!IsStarted() && Start() != 0) WNET_LOG_LEVEL(4, "ERROR:Start workthread failed, errno = %d.\n", errno);
    return AddSock(slot, sock, mask);
}

uint32_t CSockWorkThread::RemoveSock(uint32_t slot, IWSock* sock) {
    if (slot >= kSocksPerWorkThread || !sock) return WNET_ERR_INVALID_PARAM;
    WBASELIB::WAutoLock g(&m_lock);
    auto it = std::remove(m_socks.begin(), m_socks.end(), sock);
    if (it != m_socks.end()) {
        m_socks.erase(it, m_socks.end());
        if (m_count > 0) --m_count;
    }
    return 1;
}

uint32_t CSockWorkThread::Start() {
    if (StartThread()) {
        WBASELIB::WAutoLock g(&m_lock);
        m_count = static_cast<uint32_t>(m_socks.size());
        return 0;
    }
    Stop();
    return 1;
}

uint32_t CSockWorkThread::Stop() {
    if (IsStarted()) StopThread();
    WBASELIB::WAutoLock g(&m_lock);
    m_socks.clear();
    m_count = 0;
    return 0;
}

uint32_t CSockWorkThread::GetSockCount() {
    WBASELIB::WAutoLock g(&m_lock);
    return m_count;
}

bool CSockWorkThread::Serves(IWSock* sock) const {
    return std::find(m_socks.begin(), m_socks.end(), sock) != m_socks.end();
}

uint32_t CSockWorkThread::ThreadProcEx() {
    WNET_LOG("Sock work thread %d running.\n", static_cast<int>(static_cast<uint32_t>(GetThreadID())));
    std::vector<pollfd> fds;
    std::vector<IWSock*> polled;
    std::vector<uint32_t> generations;
    fds.reserve(kSocksPerWorkThread);
    polled.reserve(kSocksPerWorkThread);
    generations.reserve(kSocksPerWorkThread);
    while (!IsStopRequested()) {
        fds.clear();
        polled.clear();
        generations.clear();
        {
            WBASELIB::WAutoLock g(&m_lock);
            for (IWSock* s : m_socks) {
                int fd = s->GetSocket();
                uint32_t mask = s->GetEvent();
                if (fd < 0 || mask == 0) continue;
                short ev = 0;
                if (mask & (WSOCK_EVENT_READ | WSOCK_EVENT_ACCEPT)) ev |= POLLIN;
                if (mask & (WSOCK_EVENT_WRITE | WSOCK_EVENT_CONNECT)) ev |= POLLOUT;
                fds.push_back(pollfd{fd, ev, 0});
                polled.push_back(s);
                generations.push_back(s->GetGeneration());
            }
        }
        int n = ::poll(fds.data(), fds.size(), kWorkThreadPollMs);
        if (IsStopRequested()) break;
        if (n <= 0) {
            // Nothing to wait on gives an immediate return: keep the 10 ms period, in real time
            // like the poll (a pause on a test clock that stands would never end).
            if (fds.empty()) WBASELIB::Sleep(kWorkThreadPollMs);
            continue;
        }
        AfterWait();
        WBASELIB::WAutoLock g(&m_lock);
        for (size_t i = 0; i < fds.size(); ++i) {
            const short re = fds[i].revents;
            if (re == 0) continue;
            IWSock* s = polled[i];
            // The socket may have left since the wait began, and even have come back from its
            // pool for a new connection on the same descriptor number: what was seen ready
            // belongs to the old one.
            if (!Serves(s) || s->GetGeneration() != generations[i] || s->GetSocket() != fds[i].fd) continue;
            const uint32_t mask = s->GetEvent();
            if (mask == 0) continue;
            const bool error = (re & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            bool failed = false;
            bool handled = false;
            if ((re & POLLIN) || (error && (mask & (WSOCK_EVENT_READ | WSOCK_EVENT_ACCEPT)))) {
                if (mask & WSOCK_EVENT_ACCEPT) {
                    failed = s->OnAccept() < 0;
                    handled = true;
                }
                if (mask & WSOCK_EVENT_READ) {
                    failed = s->OnRead() < 0;
                    handled = true;
                }
            }
            if (!failed && ((re & POLLOUT) || error)) {
                if (mask & WSOCK_EVENT_CONNECT) {
                    failed = s->OnConnect() < 0;
                    handled = true;
                } else if (mask & WSOCK_EVENT_WRITE) {
                    failed = s->OnWrite() < 0;
                    handled = true;
                }
            }
            // An error or hang-up that no handler looked at (reading paused, nothing to send)
            // would otherwise wake every pass: the connection is gone.
            if (error && !handled) failed = true;
            if (failed) {
                s->OnClose();
                auto it = std::remove(m_socks.begin(), m_socks.end(), s);
                if (it != m_socks.end()) {
                    m_socks.erase(it, m_socks.end());
                    if (m_count > 0) --m_count;
                }
            }
        }
    }
    WNET_LOG("Sock work thread %d exit.\n", static_cast<int>(static_cast<uint32_t>(GetThreadID())));
    return 0;
}

// ---------------------------------------------------------------------------------------
// CEpolSendThread
// ---------------------------------------------------------------------------------------

CEpolSendThread::~CEpolSendThread() { Stop(); }

void CEpolSendThread::AddSock(IPacedSendSock* sock) {
    if (!sock) return;
    const bool mode = sock->GetSendMode();
    {
        WBASELIB::WAutoLock g(&m_lock);
        m_socks.emplace(sock->GetSockID(), sock);
        if (mode != m_bSendMode) {
            m_bSendMode = mode;
            m_dwPeriodUs.store(mode ? 0 : kPacedSendPeriodUs, std::memory_order_release);
        }
    }
    if (!IsStarted()) StartThread();
}

void CEpolSendThread::RmvSock(IPacedSendSock* sock) {
    if (!sock) return;
    bool empty;
    {
        WBASELIB::WAutoLock g(&m_lock);
        m_socks.erase(sock->GetSockID());
        empty = m_socks.empty();
    }
    if (empty && IsStarted()) StopThread();
}

void CEpolSendThread::Stop() {
    if (IsStarted()) StopThread();
}

size_t CEpolSendThread::GetSockCount() {
    WBASELIB::WAutoLock g(&m_lock);
    return m_socks.size();
}

uint32_t CEpolSendThread::ThreadProcEx() {
    bool sentLastPass = false;
    while (!IsStopRequested()) {
        const uint32_t period = GetPeriodUs();
        if (period > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(period));
        else if (sentLastPass)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(kPacedSendPeriodUs));
        if (IsStopRequested()) break;
        sentLastPass = false;
        WBASELIB::WAutoLock g(&m_lock);
        for (auto& entry : m_socks)
            if (entry.second->RealSend()) sentLastPass = true;
    }
    WNET_LOG("epoll send thread quited.\n");
    return 0;
}

}  // namespace WNET_NETWORK
