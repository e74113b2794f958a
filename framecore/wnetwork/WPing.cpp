#include "framecore/wnetwork/WPing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/WNetworkDef.h"

namespace WNET_NETWORK {

namespace {

bool SameNotify(const WBASE_NOTIFY& a, const WBASE_NOTIFY& b) {
    // Field by field: the padding of two copies need not match.
    return a.nNotifyMode == b.nNotifyMode && a.nMsgID == b.nMsgID && a.dwUserData == b.dwUserData &&
           std::memcmp(&a.pCallback, &b.pCallback, sizeof(a.msgQueue)) == 0;
}

// Bytes of an echo reply this service reads: type, code, checksum, identifier, sequence and
// the send time it put there.
constexpr int32_t kReplyNeeded = 12;

}  // namespace

CPing::~CPing() { Stop(); }

uint16_t CPing::Checksum(const uint8_t* data, uint32_t length) {
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t w;
        std::memcpy(&w, data + i, 2);
        sum += w;
    }
    if (i < length) {
        uint16_t w = 0;
        std::memcpy(&w, data + i, 1);
        sum += w;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

bool CPing::Start(uint32_t kinds) {
    int fd = -1;
    bool raw = false;
    if (kinds & WPING_SOCK_RAW) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = fd >= 0;
    }
    if (fd < 0 && (kinds & WPING_SOCK_DGRAM)) fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        WNET_LOG("create ping socket failed, error = %d.\n", errno);
        WNET_LOG("start ping manager failed,error = %d.\n", errno);
        Stop();
        return false;
    }
    if (!raw) {
        // Bind to let the kernel choose the identifier now, so that replies can be checked.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    return StartWithSocket(fd, raw);
}

bool CPing::StartWithSocket(int fd, bool raw) {
    if (fd < 0) return false;
    m_nSock = fd;
    m_bRaw = raw;
    int rcv = 131072;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (raw) {
        m_wIdent = uint16_t(getpid() & 0xFFFF);
    } else {
        sockaddr_in a{};
        socklen_t al = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) == 0 && a.sin_family == AF_INET)
            std::memcpy(&m_wIdent, &a.sin_port, 2);  // the field carries the port's bytes as they are
        else
            m_wIdent = uint16_t(getpid() & 0xFFFF);
    }
    if (!StartThread()) {
        WNET_LOG("start ping thread failed.\n");
        WNET_LOG("start ping manager failed,error = %d.\n", errno);
        Stop();
        return false;
    }
    return true;
}

void CPing::Stop() {
    WNET_LOG("Stoping ping.\n");
    if (m_nSock >= 0) ::shutdown(m_nSock, SHUT_RDWR);
    StopThread();
    if (m_nSock >= 0) ::close(m_nSock);
    m_nSock = -1;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_records.clear();
    }
    WNET_LOG("Ping Stoped.\n");
}

uint32_t CPing::Ping(uint32_t ip, const WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_PARAM;
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_records.find(ip);
    if (it != m_records.end()) {
        PingRecord& r = it->second;
        if (r.answered && WBASELIB::timeGetTime() - r.lastReply < kPingFreshFor) {
            WNET_Notify(ip, WNET_EVENT_PING_RESULT, notify);
            return WNET_OK;
        }
        r.total = 0;
        r.replies = 0;
        r.waiting.push_back(*notify);
    } else {
        if (m_records.empty()) m_records.max_load_factor(1.0f);
        PingRecord r;
        r.address = ip;
        r.waiting.push_back(*notify);
        m_records.emplace(ip, std::move(r));
    }
    SendRequests(ip);
    return WNET_OK;
}

void CPing::SendRequests(uint32_t ip) {
    char text[INET_ADDRSTRLEN];
    IPText(ip, text);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (ip == 0 || getaddrinfo(text, nullptr, &hints, &res) != 0) {
        WNET_LOG("Ping getaddrinfo failed, remoteip = %s, error = %d.\n", text, errno);
        return;
    }
    freeaddrinfo(res);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    const uint16_t ident = m_wIdent;
    for (uint16_t seq = 0; seq < kPingRequests; ++seq) {
        uint8_t pkt[kPingRequestSize] = {0};
        pkt[0] = 8;
        pkt[1] = 0;
        std::memcpy(pkt + 4, &ident, 2);
        std::memcpy(pkt + 6, &seq, 2);
        uint32_t now = WBASELIB::timeGetTime();
        std::memcpy(pkt + 8, &now, 4);
        std::memset(pkt + 12, 0x45, 32);
        uint16_t sum = Checksum(pkt, sizeof pkt);
        std::memcpy(pkt + 2, &sum, 2);
        if (::sendto(m_nSock, pkt, sizeof pkt, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            WNET_LOG("Ping sendto failed,DestIP = %u.\n", ip);
    }
}

uint32_t CPing::GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) {
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_records.find(ip);
    if (it == m_records.end()) return WNET_ERR_FAILED;
    if (minimum) *minimum = it->second.minimum;
    if (maximum) *maximum = it->second.maximum;
    if (average) *average = it->second.average;
    return WNET_OK;
}

uint32_t CPing::RemovePing(uint32_t ip, const WBASE_NOTIFY* notify) {
    if (!notify) return WNET_ERR_INVALID_PARAM;
    if (m_nSock < 0) return WNET_ERR_NOT_INITIALIZED;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_records.find(ip);
    if (it != m_records.end()) {
        auto& w = it->second.waiting;
        for (auto i = w.begin(); i != w.end(); ++i) {
            if (SameNotify(*i, *notify)) {
                w.erase(i);
                break;
            }
        }
    }
    return WNET_OK;
}

bool CPing::ProcessPacket(const uint8_t* data, int32_t length, uint32_t source) {
    if (!data || length <= 0) return false;
    int32_t ihl = 0;
    if (m_bRaw) {
        ihl = int32_t(data[0] & 0x0F) * 4;
        if (ihl < 20) return false;
    }
    if (length < ihl + kReplyNeeded) return false;
    const uint8_t* icmp = data + ihl;
    if (icmp[0] != 0) return false;
    uint16_t ident;
    std::memcpy(&ident, icmp + 4, 2);
    if (ident != m_wIdent) return false;
    uint32_t sent;
    std::memcpy(&sent, icmp + 8, 4);
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t rtt = now - sent;

    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_records.find(source);
    if (it == m_records.end()) return true;
    PingRecord& r = it->second;
    r.total += rtt;
    r.replies += 1;
    if (r.replies == 1) {
        r.minimum = r.maximum = r.average = rtt;
    } else {
        if (rtt < r.minimum) r.minimum = rtt;
        if (rtt > r.maximum) r.maximum = rtt;
        r.average = r.total / r.replies;
    }
    r.lastReply = now;
    r.answered = true;
    for (const WBASE_NOTIFY& n : r.waiting) {
        WNET_LOG("ProcessPacket WNET_EVENT_PING_RESULT");
        WNET_Notify(source, WNET_EVENT_PING_RESULT, &n);
    }
    r.waiting.clear();
    return true;
}

bool CPing::ReadPacket() {
    uint8_t buf[1024];
    while (!IsStopRequested()) {
        pollfd p{m_nSock, POLLIN, 0};
        int n = ::poll(&p, 1, 10);
        if (n <= 0) {
            if (n < 0 && errno != EINTR) return false;
            continue;
        }
        std::memset(buf, 0, sizeof buf);
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t r = ::recvfrom(m_nSock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (r >= 0) {
            if (r == 0 && (p.revents & (POLLHUP | POLLERR))) return false;  // shut down
            ProcessPacket(buf, int32_t(r), from.sin_family == AF_INET ? from.sin_addr.s_addr : 0);
            continue;
        }
        // Errors of earlier requests (unreachable, refused) are reported on the socket too; only
        // a descriptor that no longer works ends the thread.
        int err = errno;
        return !(err == EBADF || err == ENOTSOCK || err == EINVAL || err == EFAULT || err == ESHUTDOWN);
    }
    return false;
}

uint32_t CPing::ThreadProcEx() {
    WNET_LOG("Ping thread running.\n");
    while (!IsStopRequested() && ReadPacket()) {
    }
    WNET_LOG("Ping thread quit.\n");
    return 0;
}

}  // namespace WNET_NETWORK
