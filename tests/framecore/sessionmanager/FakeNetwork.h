// A scripted socket layer for the session-layer tests: sockets are numbers, queued events are
// pushed by the test, sends and closes are recorded, and ping results are answered by hand.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framecore/base/WBaseMsg.h"
#include "framecore/wnetwork/IWNetwork.h"

namespace sesstest {

inline uint32_t Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

class FakeNetwork : public IWNetwork {
public:
    struct Datagram {
        uint32_t sock;
        std::string bytes;
        uint32_t ip;
        uint16_t port;
    };
    struct UdpSocket {
        uint32_t ip;
        uint16_t port;
        bool flag;
        WBASE_NOTIFY notify;
        std::map<int32_t, int32_t> params;
    };

    ~FakeNetwork() {
        for (auto& q : m_queues)
            for (WNET_EVENT* e : q.second) Delete(e);
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // ---- scripting ----
    void QueueEvent(uint32_t sock, uint32_t kind, const std::string& data = {}, uint32_t remoteIp = 0,
                    uint16_t remotePort = 0) {
        auto* e = new WNET_EVENT{};
        e->nEventType = kind;
        e->nSockID = sock;
        if (!data.empty()) {
            e->pData = new uint8_t[data.size()];
            std::memcpy(e->pData, data.data(), data.size());
            e->nDataLen = uint32_t(data.size());
        }
        e->nRemoteIP = remoteIp;
        e->nRemotePort = remotePort;
        std::lock_guard<std::mutex> g(m_lock);
        m_queues[sock].push_back(e);
    }
    void FailUdpPort(uint16_t port) {
        std::lock_guard<std::mutex> g(m_lock);
        m_failUdpPorts.insert(port);
    }
    void FailAllCreates(bool fail) {
        std::lock_guard<std::mutex> g(m_lock);
        m_failAll = fail;
    }
    void SetProxyType(uint32_t type) { m_proxyType = type; }
    // Stores the figures of ip and notifies every caller waiting for it.
    void AnswerPing(uint32_t ip, uint32_t average) {
        std::vector<WBASE_NOTIFY> waiting;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pingResults[ip] = average;
            waiting.swap(m_pingWaiting[ip]);
        }
        for (auto& n : waiting) WBASELIB::DeliverNotify(&n, WNET_EVENT_PING_RESULT, int64_t(ip));
    }
    void DisablePing(bool off) { m_pingOff = off; }

    // ---- inspection ----
    size_t PingCount(uint32_t ip) {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (uint32_t p : m_pinged) n += p == ip;
        return n;
    }
    size_t PingCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pinged.size();
    }
    std::vector<Datagram> Sent() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_sent;
    }
    std::vector<uint32_t> UdpClosed() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_udpClosed;
    }
    std::vector<uint32_t> TcpRemoved() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_tcpRemoved;
    }
    UdpSocket Udp(uint32_t sock) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_udp[sock];
    }
    size_t Freed() const { return m_freed.load(); }
    size_t Queued(uint32_t sock) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_queues[sock].size();
    }

    // ---- IWNetwork ----
    uint32_t SetProxy(WNET_PROXY*) override { return 0; }
    uint32_t TestProxy(WNET_PROXY*, char*, uint16_t) override { return 0; }
    uint32_t TCP_AddListen(uint32_t, uint16_t, WBASE_NOTIFY*) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_failAll) return 0;
        return m_nextListener++;
    }
    uint32_t TCP_RemoveListen(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_tcpRemoved.push_back(id);
        return 0;
    }
    uint32_t TCP_Connect(uint32_t, uint16_t, uint32_t, WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t TCP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_PauseRead(uint32_t, bool) override { return 0; }
    uint32_t TCP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t TCP_Send(uint32_t, char*, int32_t) override { return 0; }
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t) override { return Pop(id); }
    uint32_t TCP_FreeMsg(uint32_t, WNET_EVENT* e) override { return Free(e); }
    uint32_t TCP_SetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t TCP_GetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t TCP_Close(uint32_t) override { return 0; }
    uint32_t UDP_Create(uint32_t ip, uint16_t port, bool flag, WBASE_NOTIFY* n, uint64_t) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_failAll || m_failUdpPorts.count(port)) return 0;
        const uint32_t id = m_nextUdp++;
        m_udp[id] = UdpSocket{ip, port, flag, n ? *n : WBASE_NOTIFY{}, {}};
        return id;
    }
    uint32_t UDP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t UDP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t UDP_JoinGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_LeaveGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_Send(uint32_t id, char* data, int32_t len, uint32_t ip, uint16_t port) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_sent.push_back(Datagram{id, std::string(data, size_t(len)), ip, port});
        return 0;
    }
    WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t) override { return Pop(id); }
    uint32_t UDP_FreeMsg(uint32_t, WNET_EVENT* e) override { return Free(e); }
    uint32_t UDP_SetParam(uint32_t id, int32_t p, void* v, int32_t*) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_udp[id].params[p] = *static_cast<int32_t*>(v);
        return 0;
    }
    uint32_t UDP_GetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t UDP_Close(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_udpClosed.push_back(id);
        return 0;
    }
    uint32_t UDP_SetPacedCtr(bool, uint32_t) override { return 0; }
    uint32_t Ping(uint32_t ip, WBASE_NOTIFY* n) override {
        if (m_pingOff) return WNET_ERR_NOT_INITIALIZED;
        std::lock_guard<std::mutex> g(m_lock);
        m_pinged.push_back(ip);
        if (n) m_pingWaiting[ip].push_back(*n);
        return 0;
    }
    uint32_t GetPingResult(uint32_t ip, uint32_t* mn, uint32_t* mx, uint32_t* avg) override {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_pingResults.find(ip);
        if (it == m_pingResults.end()) return WNET_ERR_FAILED;
        if (mn) *mn = it->second;
        if (mx) *mx = it->second;
        if (avg) *avg = it->second;
        return 0;
    }
    uint32_t RemovePing(uint32_t, WBASE_NOTIFY*) override { return 0; }
    WNET_EVENT* TCP_AllocMsg() override { return nullptr; }
    WNET_EVENT* UDP_AllocMsg() override { return nullptr; }
    uint32_t GetProxy(WNET_PROXY* out) override {
        if (!out) return WNET_ERR_INVALID_PARAM;
        std::memset(out, 0, sizeof(*out));
        out->nType = m_proxyType;
        return 0;
    }
    uint32_t TCP_SendOOB(uint32_t, char*, int32_t) override { return 0; }
    uint32_t GetUdpLocalIpAndPort(uint32_t*, uint16_t*, uint32_t*, uint16_t*) override { return 0; }
    uint32_t GetNetworkStat(NetworkStat*, NetworkStat*) override { return 1; }

private:
    WNET_EVENT* Pop(uint32_t id) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_queues.find(id);
        if (it == m_queues.end() || it->second.empty()) return nullptr;
        WNET_EVENT* e = it->second.front();
        it->second.pop_front();
        return e;
    }
    uint32_t Free(WNET_EVENT* e) {
        if (!e) return 0;
        Delete(e);
        m_freed.fetch_add(1);
        return 0;
    }
    static void Delete(WNET_EVENT* e) {
        delete[] e->pData;
        delete e;
    }

    std::mutex m_lock;
    std::map<uint32_t, std::deque<WNET_EVENT*>> m_queues;
    std::map<uint32_t, UdpSocket> m_udp;
    std::set<uint16_t> m_failUdpPorts;
    bool m_failAll = false;
    std::atomic<uint32_t> m_proxyType{WNET_PROXY_NONE};
    std::atomic<bool> m_pingOff{false};
    uint32_t m_nextUdp = 1;
    uint32_t m_nextListener = 1;
    std::vector<Datagram> m_sent;
    std::vector<uint32_t> m_udpClosed;
    std::vector<uint32_t> m_tcpRemoved;
    std::vector<uint32_t> m_pinged;
    std::map<uint32_t, std::vector<WBASE_NOTIFY>> m_pingWaiting;
    std::map<uint32_t, uint32_t> m_pingResults;
    std::atomic<size_t> m_freed{0};
};

}  // namespace sesstest
