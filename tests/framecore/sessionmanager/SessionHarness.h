// Test helpers of the session suites: a fake timer service whose expiries the test fires by
// hand, a fake server selector over "TCP:ip:port;UDP:...;KCP:..." texts, a recording fake of
// the socket layer, an application event queue, and builders of raw session packets.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/WSession.h"
#include "SessionTestSupport.h"

namespace sesstest {

class FakeTimer : public IZbTimer {
public:
    explicit FakeTimer(uint32_t id) : m_id(id) {}
    bool Start(uint32_t mode, uint32_t intervalMs, const ZbTimerNotify*) override {
        std::lock_guard<std::mutex> g(lock);
        running = true;
        this->mode = mode;
        interval = intervalMs;
        ++starts;
        return true;
    }
    bool Stop() override {
        std::lock_guard<std::mutex> g(lock);
        running = false;
        return true;
    }
    bool IsRunning() override {
        std::lock_guard<std::mutex> g(lock);
        return running;
    }
    bool IsTimer(uint32_t id) override { return id == m_id; }
    uint32_t id() const { return m_id; }

    std::mutex lock;
    bool running = false;
    uint32_t mode = 0;
    uint32_t interval = 0;
    int starts = 0;

private:
    uint32_t m_id;
};

// Timers in creation order: a session creates its check, heartbeat and heartbeat-ack timers.
class FakeTimerManager : public IZbTimerManager {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    std::shared_ptr<IZbTimer> CreateTimer() override {
        auto t = std::make_shared<FakeTimer>(static_cast<uint32_t>(0xFF000000u + timers.size()));
        timers.push_back(t);
        return t;
    }
    std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t, uint32_t) override { return nullptr; }
    void PrintFreeTimerCount() override {}
    void PrintTimerTable() override {}
    void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) override { timer.reset(); }

    // The session's timers of the last Init.
    FakeTimer& Check() { return *timers[timers.size() - 3]; }
    FakeTimer& Heartbeat() { return *timers[timers.size() - 2]; }
    FakeTimer& HeartbeatAck() { return *timers[timers.size() - 1]; }

    std::vector<std::shared_ptr<FakeTimer>> timers;
};

// Parses "TCP:127.0.0.1:port;UDP:...;KCP:...;HTTP:..." keeping the types of the mask, in
// order; ordering keeps the parsed order.
class FakeSelector : public zmsession::ISessionServerSelector {
public:
    bool ParseServerAddr(const char* text, uint32_t mask, std::vector<zmsession::SessionServerAddr>& out) override {
        out.clear();
        std::string s(text);
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find(';', pos);
            if (end == std::string::npos) end = s.size();
            std::string e = s.substr(pos, end - pos);
            pos = end + 1;
            size_t c1 = e.find(':'), c2 = e.rfind(':');
            if (c1 == std::string::npos || c1 == c2) continue;
            std::string proto = e.substr(0, c1), host = e.substr(c1 + 1, c2 - c1 - 1);
            uint16_t type = proto == "TCP" ? 1 : proto == "UDP" ? 2 : proto == "HTTP" ? 4 : proto == "KCP" ? 8 : 0;
            if (!(type & mask)) continue;
            zmsession::SessionServerAddr a;
            a.dwIP = inet_addr(host.c_str());
            a.wPort = static_cast<uint16_t>(std::stoi(e.substr(c2 + 1)));
            a.wAddrType = type;
            out.push_back(a);
        }
        return !out.empty();
    }
    bool SortServer(const std::vector<zmsession::SessionServerAddr>& parsed,
                    std::vector<zmsession::SessionServerAddr>& out) override {
        out = parsed;
        return true;
    }
    void UpdateAbleConnected(const zmsession::SessionServerAddr& s, bool able) override {
        std::lock_guard<std::mutex> g(lock);
        able_.push_back({s.wPort, able});
    }
    std::vector<std::pair<uint16_t, bool>> Able() {
        std::lock_guard<std::mutex> g(lock);
        return able_;
    }

private:
    std::mutex lock;
    std::vector<std::pair<uint16_t, bool>> able_;
};

struct Sent {
    std::string call;
    uint32_t socket = 0;
    std::string bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Records sends and socket calls; every send answers with sendResult.
class FakeSocketLayer : public zmsession::ISessionSocketLayer {
public:
    std::atomic<uint32_t> sendResult{WNET_OK};
    // Answers TCP_Send alone when sendResult is WNET_OK: a full send queue refuses a plain
    // send while a forced one (TCP_SendOOB) still queues.
    std::atomic<uint32_t> plainTcpSendResult{WNET_OK};
    std::mutex lock;
    std::vector<Sent> sent;
    std::vector<std::string> calls;
    int freedEvents = 0;

    std::vector<Sent> Sends() {
        std::lock_guard<std::mutex> g(lock);
        return sent;
    }
    // Packets of a type (high nibble of byte 4) sent so far.
    std::vector<Sent> OfType(uint8_t type) {
        std::vector<Sent> r;
        for (auto& s : Sends())
            if (s.bytes.size() >= 5 && (uint8_t(s.bytes[4]) >> 4) == type) r.push_back(s);
        return r;
    }
    bool Called(const std::string& c) {
        std::lock_guard<std::mutex> g(lock);
        for (auto& x : calls)
            if (x == c) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        sent.clear();
        calls.clear();
    }

    uint32_t TCP_Send(uint32_t id, const char* d, int32_t n) override {
        if (sendResult.load() == WNET_OK && plainTcpSendResult.load() != WNET_OK) return plainTcpSendResult.load();
        return Rec("TCP_Send", id, d, n, 0, 0);
    }
    uint32_t TCP_SendOOB(uint32_t id, const char* d, int32_t n) override { return Rec("TCP_SendOOB", id, d, n, 0, 0); }
    uint32_t UDP_Send(uint32_t id, const char* d, int32_t n, uint32_t ip, uint16_t port) override {
        return Rec("UDP_Send", id, d, n, ip, port);
    }
    uint32_t TCP_Connect(uint32_t, uint16_t, uint32_t, const WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t TCP_SetNotify(uint32_t, const WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_PauseRead(uint32_t id, bool pause) override {
        Call(std::string(pause ? "pause " : "resume ") + std::to_string(id));
        return 0;
    }
    uint32_t TCP_SetUserData(uint32_t id, uint64_t v) override {
        Call("userdata " + std::to_string(id) + " " + std::to_string(v));
        return 0;
    }
    WNET_EVENT* TCP_PopupMsg(uint32_t) override { return nullptr; }
    uint32_t TCP_FreeMsg(uint32_t, WNET_EVENT*) override { return Freed(); }
    uint32_t TCP_SetParam(uint32_t id, int32_t p, void* v, int32_t*) override { return ParamSet("tcpset", id, p, v); }
    uint32_t TCP_GetParam(uint32_t, int32_t, void* v, int32_t*) override { return ParamGet(v, 4321); }
    uint32_t TCP_Close(uint32_t id) override { return Closed("tcpclose", id); }
    uint32_t UDP_Create(uint32_t, uint16_t, const WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t UDP_SetNotify(uint32_t, const WBASE_NOTIFY*) override { return 0; }
    WNET_EVENT* UDP_PopupMsg(uint32_t) override { return nullptr; }
    uint32_t UDP_FreeMsg(uint32_t, WNET_EVENT*) override { return Freed(); }
    uint32_t UDP_SetParam(uint32_t id, int32_t p, void* v, int32_t*) override { return ParamSet("udpset", id, p, v); }
    uint32_t UDP_GetParam(uint32_t, int32_t, void* v, int32_t*) override { return ParamGet(v, 1024); }
    uint32_t UDP_Close(uint32_t id) override { return Closed("udpclose", id); }

private:
    void Call(const std::string& c) {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(c);
    }
    // The TCP and UDP socket calls record alike; kind names the transport's call.
    uint32_t Freed() {
        ++freedEvents;
        return 0;
    }
    uint32_t ParamSet(const char* kind, uint32_t id, int32_t p, void* v) {
        Call(std::string(kind) + " " + std::to_string(id) + " " + std::to_string(p) + " " +
             std::to_string(*(int32_t*)v));
        return 0;
    }
    static uint32_t ParamGet(void* v, int32_t answer) {
        *(int32_t*)v = answer;
        return 0;
    }
    uint32_t Closed(const char* kind, uint32_t id) {
        Call(std::string(kind) + " " + std::to_string(id));
        return 0;
    }
    uint32_t Rec(const char* call, uint32_t id, const char* d, int32_t n, uint32_t ip, uint16_t port) {
        uint32_t r = sendResult.load();
        std::lock_guard<std::mutex> g(lock);
        if (r == WNET_OK) sent.push_back({call, id, std::string(d, size_t(n)), ip, port});
        return r;
    }
};

// The application side: a queue and a notify that counts.
class App {
public:
    explicit App(uint32_t capacity = CSessionEventQueue::kCapacity) : queue(capacity) {
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = &App::Callback;
        notify.nMsgID = 7;
        notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    static int Callback(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
        reinterpret_cast<App*>(user)->notified.fetch_add(1);
        return 1;
    }
    // Takes every queued event; their codes in order, the data of data events in data.
    std::vector<uint32_t> Drain(zmsession::SessionConfig& cfg) {
        std::vector<uint32_t> codes;
        while (SESSION_EVENT2* e = queue.Pop()) {
            codes.push_back(e->nEvent);
            if (e->nEvent == SESSION_EVENT_DATA) data.emplace_back(reinterpret_cast<char*>(e->pData), e->dwDataLen);
            cfg.FreeEvent(e);
        }
        seen.insert(seen.end(), codes.begin(), codes.end());
        return codes;
    }
    // Waits (real time, bounded) until an event of code was seen.
    bool WaitFor(zmsession::SessionConfig& cfg, uint32_t code, int boundMs = 5000) {
        for (int i = 0; i < boundMs / 5; ++i) {
            Drain(cfg);
            for (uint32_t c : seen)
                if (c == code) return true;
            WBASELIB::Sleep(WBASELIB::RealWaitSlice(5));
        }
        return false;
    }
    int Count(uint32_t code) const {
        int n = 0;
        for (uint32_t c : seen) n += c == code;
        return n;
    }

    CSessionEventQueue queue;
    WBASE_NOTIFY notify{};
    std::atomic<int> notified{0};
    std::vector<uint32_t> seen;
    std::vector<std::string> data;
};

// What sessions use of the layer around them, over a given socket layer (a fake, or the
// real one through its adapter): buffers, the packet writer over it, timers fired by hand and
// a selector over address texts.
struct LayerConfig {
    explicit LayerConfig(zmsession::ISessionSocketLayer& net) {
        writer.Init(&net, pool.get());
        cfg.network = &net;
        cfg.allocator = pool.get();
        cfg.writer = &writer;
        cfg.timerManager = &timers;
        cfg.selector = &selector;
    }
    TestPool pool;
    CMsgWriter writer;
    FakeTimerManager timers;
    FakeSelector selector;
    zmsession::SessionConfig cfg;
};

// An accepted session of the suites: its id, its peer's, its socket and the peer's address.
constexpr uint16_t kLocal = 100;
constexpr uint16_t kPeer = 200;
constexpr uint32_t kSock = 300;
constexpr uint32_t kRemoteIP = 0x0100007F;
constexpr uint16_t kRemotePort = 4000;

// Raw packets as a peer writes them.
inline std::string Header(uint16_t size, uint16_t dst, uint8_t type, uint8_t version = 3) {
    std::string s(5, '\0');
    s[0] = char(size >> 8);
    s[1] = char(size);
    s[2] = char(dst >> 8);
    s[3] = char(dst);
    s[4] = char((type << 4) | (version & 15));
    return s;
}
inline std::string U16(uint16_t v) { return std::string{char(v >> 8), char(v)}; }
inline std::string Control(uint8_t type, uint16_t dst) { return Header(5, dst, type); }
inline std::string Data(uint16_t dst, const std::string& payload, int seq = -1) {
    std::string body = (seq >= 0 ? U16(uint16_t(seq)) : std::string()) + payload;
    return Header(uint16_t(5 + body.size()), dst, SESSION_PACKET_DATA) + body;
}
inline std::string DataAck(uint16_t dst, uint16_t seq, uint8_t count = 1) {
    return Header(8, dst, SESSION_PACKET_DATA_ACK) + char(count) + U16(seq);
}
inline std::string Ack(uint16_t dst, uint8_t result, uint8_t security, uint16_t responder, uint16_t lastSeq = 0) {
    return Header(10, dst, SESSION_PACKET_ACK) + char((security << 4) | (result & 15)) + U16(responder) + U16(lastSeq);
}
inline std::string Rereq(uint16_t dst, uint8_t type, uint8_t security, uint16_t app, uint16_t src, uint16_t lastSeq) {
    return Header(12, dst, SESSION_PACKET_REREQUEST) + char((security << 4) | type) + U16(app) + U16(src) +
           U16(lastSeq);
}
// A KCP acknowledgement (window 128) releasing everything sent before una, in a data packet
// to dst of a session of type (type 0 carries a sequence field). KCP is little-endian.
inline std::string KcpAck(uint16_t dst, uint8_t type, uint32_t una) {
    std::string seg;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) seg.push_back(char(v >> (8 * i)));
    };
    put32(0x11223344);
    seg += std::string("\x52\x00\x80\x00", 4);  // ACK, fragment 0, window 128
    put32(0);
    put32(una - 1);
    put32(una);
    put32(0);
    return Data(dst, seg, type == 0 ? 0 : -1);
}
inline uint8_t TypeOf(const std::string& p) { return p.size() >= 5 ? uint8_t(p[4]) >> 4 : 0xFF; }
inline uint16_t Be16(const std::string& p, size_t at) { return uint16_t((uint8_t(p[at]) << 8) | uint8_t(p[at + 1])); }

// A received-bytes event as the socket layer hands it over.
struct RecvEvent {
    explicit RecvEvent(const std::string& bytes, uint32_t sock, bool tcp, uint32_t ip = 0x0100007F,
                       uint16_t port = 4000)
        : data(bytes) {
        std::memset(&ev, 0, sizeof(ev));
        ev.nEventType = tcp ? WNET_EVENT_TCP_RECV_COMPLETE : WNET_EVENT_UDP_RECV_COMPLETE;
        ev.nSockID = sock;
        ev.pData = reinterpret_cast<uint8_t*>(data.data());
        ev.nDataLen = uint32_t(data.size());
        ev.nRemoteIP = ip;
        ev.nRemotePort = port;
        ev.nLocalIP = 0x0100007F;
        ev.nLocalPort = 5000;
    }
    std::string data;
    WNET_EVENT ev;
};

}  // namespace sesstest
