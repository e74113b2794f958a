// Fakes around the media statistics reporter and the network monitor: a socket layer whose
// byte counters the test sets, a session manager that reports a chosen network card type, a
// timer manager whose one-second timer the test fires by hand, a component factory handing
// them out (and the fake AV environment), a media processor that records the calls the reporter
// and the monitor make and answers chosen quality figures, and a monitor data sink that records
// every text. Every fake may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WAVDevice/IMonitor.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "peers/fakecomponents/FakeAVEnv.h"

namespace mdstest {

constexpr HRESULT kNotImpl = HRESULT(0x80004001);

class FakeNetwork : public IWNetwork {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    // The counters the next GetNetworkStat reports.
    void Set(uint32_t tcpSent, uint32_t tcpRecv, uint32_t udpSent, uint32_t udpRecv) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tcp = {0, 0, tcpSent, tcpRecv};
        m_udp = {0, 0, udpSent, udpRecv};
    }
    uint32_t GetNetworkStat(NetworkStat* tcp, NetworkStat* udp) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (tcp) *tcp = m_tcp;
        if (udp) *udp = m_udp;
        return 0;
    }
    uint32_t SetProxy(WNET_PROXY*) override { return 0; }
    uint32_t TestProxy(WNET_PROXY*, char*, uint16_t) override { return 0; }
    uint32_t TCP_AddListen(uint32_t, uint16_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_RemoveListen(uint32_t) override { return 0; }
    uint32_t TCP_Connect(uint32_t, uint16_t, uint32_t, WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t TCP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_PauseRead(uint32_t, bool) override { return 0; }
    uint32_t TCP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t TCP_Send(uint32_t, char*, int32_t) override { return 0; }
    WNET_EVENT* TCP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t TCP_FreeMsg(uint32_t, WNET_EVENT*) override { return 0; }
    uint32_t TCP_SetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t TCP_GetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t TCP_Close(uint32_t) override { return 0; }
    uint32_t UDP_Create(uint32_t, uint16_t, bool, WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t UDP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t UDP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t UDP_JoinGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_LeaveGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_Send(uint32_t, char*, int32_t, uint32_t, uint16_t) override { return 0; }
    WNET_EVENT* UDP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t UDP_FreeMsg(uint32_t, WNET_EVENT*) override { return 0; }
    uint32_t UDP_SetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t UDP_GetParam(uint32_t, int32_t, void*, int32_t*) override { return 0; }
    uint32_t UDP_Close(uint32_t) override { return 0; }
    uint32_t UDP_SetPacedCtr(bool, uint32_t) override { return 0; }
    uint32_t Ping(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t GetPingResult(uint32_t, uint32_t*, uint32_t*, uint32_t*) override { return 0; }
    uint32_t RemovePing(uint32_t, WBASE_NOTIFY*) override { return 0; }
    WNET_EVENT* TCP_AllocMsg() override { return nullptr; }
    WNET_EVENT* UDP_AllocMsg() override { return nullptr; }
    uint32_t GetProxy(WNET_PROXY*) override { return 0; }
    uint32_t TCP_SendOOB(uint32_t, char*, int32_t) override { return 0; }
    uint32_t GetUdpLocalIpAndPort(uint32_t*, uint16_t*, uint32_t*, uint16_t*) override { return 0; }
    std::atomic<int> refs{1};

private:
    std::mutex m_lock;
    NetworkStat m_tcp{}, m_udp{};
};

class NetcardManager : public ISessionManager2 {
public:
    std::atomic<uint16_t> type{0};
    std::atomic<int> refs{1};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT Start(IComponentFactory*, bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    uint16_t GetNetcardType() override { return type; }
};

// A timer the test fires: each Fire() delivers the notification the timer was started with.
class ManualZbTimer : public IZbTimer {
public:
    bool Start(uint32_t mode, uint32_t intervalMs, const ZbTimerNotify* notify) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (notify == nullptr) return false;
        m_notify = *notify;
        m_mode = mode;
        m_interval = intervalMs;
        m_running = true;
        return true;
    }
    bool Stop() override {
        std::lock_guard<std::mutex> g(m_lock);
        m_running = false;
        return true;
    }
    bool IsRunning() override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_running;
    }
    bool IsTimer(uint32_t) override { return true; }
    // False when the timer does not run.
    bool Fire() {
        ZbTimerNotify n;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_running) return false;
            n = m_notify;
        }
        n.pCallback(n.nMsgID, 0, 0, 0, n.dwUserData);
        return true;
    }
    uint32_t Mode() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_mode;
    }
    uint32_t Interval() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_interval;
    }

private:
    std::mutex m_lock;
    ZbTimerNotify m_notify;
    uint32_t m_mode = 0, m_interval = 0;
    bool m_running = false;
};

class ManualTimerManager : public IZbTimerManager {
public:
    std::atomic<bool> giveTimer{true};
    std::atomic<int> released{0};
    std::atomic<int> refs{1};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    std::shared_ptr<IZbTimer> CreateTimer() override {
        if (!giveTimer) return {};
        auto t = std::make_shared<ManualZbTimer>();
        std::lock_guard<std::mutex> g(m_lock);
        m_last = t;
        return t;
    }
    std::shared_ptr<IZbGroupTimer> CreateGroupTimer(uint32_t, uint32_t) override { return {}; }
    void PrintFreeTimerCount() override {}
    void PrintTimerTable() override {}
    void ReleaseTimer(std::shared_ptr<IZbTimer>& timer) override {
        ++released;
        timer.reset();
    }
    // The timer handed out last.
    std::shared_ptr<ManualZbTimer> Last() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_last;
    }

private:
    std::mutex m_lock;
    std::shared_ptr<ManualZbTimer> m_last;
};

// Hands out the fakes above (each may be switched off) and makes the fake AV environment.
class MdsFactory : public IComponentFactory {
public:
    FakeNetwork network;
    NetcardManager sessions;
    ManualTimerManager timers;
    std::atomic<bool> hasNetwork{true}, hasSessions{true}, hasTimers{true}, hasAVEnv{true};
    std::atomic<int> refs{1};

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        IUnknown* out = nullptr;
        if (iid == IID_IWNetwork && hasNetwork) out = &network;
        if (iid == IID_ISessionManager2 && hasSessions) out = &sessions;
        if (iid == IID_IZbTimerManager && hasTimers) out = &timers;
        if (out == nullptr) return E_NOINTERFACE;
        out->AddRef();
        *ppv = out;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown*, void** ppv) override {
        if (clsid == CLSID_AVEnv && hasAVEnv) return fakeav::CreateAVEnv(iid, ppv);
        return E_FAIL;
    }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

// A media processor that records what the reporter and the monitor call ("GetFirstViewStats s1",
// "RerequestRecvMedia s1 addr", "RerequestAllRecv", "ReportSendQosInfo 2 m1",
// "ReportRecvQosInfo u 2 m1") and answers the chosen figures.
class RecordingProcessor : public IMultiAVMP {
public:
    uint32_t send[3] = {0, 0, 0};          // loss rate, rtt, jitter
    uint32_t recv[5] = {0, 0, 0, 0, 0};    // loss rate, rtt, jitter, frame rate, kbps
    // Run inside GetFirstViewStats (as a receiver hands its records to the reporter).
    std::function<void(const char*)> onFirstView;
    // Run inside ReportSendQosInfo and ReportRecvQosInfo (as the processor takes its locks).
    std::function<void()> onQosReport;

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_calls;
    }
    size_t Count(const std::string& prefix) {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (const auto& c : m_calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(avcore::IZbpConnection*, IAudioDevice*, IVideoRenderManager*, IVideoRenderManager*,
                       IConfigCenter*) override {
        return kNotImpl;
    }
    HRESULT AddSource(uint8_t, const char*, IUnknown*) override { return kNotImpl; }
    HRESULT AddSource2(uint8_t, const char*, IUnknown*, CHANNELTYPE) override { return kNotImpl; }
    HRESULT RemoveSource(uint8_t, const char*) override { return kNotImpl; }
    HRESULT RemoveAllSource() override { return kNotImpl; }
    HRESULT EnableWinSizeAdaptive(uint8_t, const char*, bool) override { return kNotImpl; }
    HRESULT SetVideoSourceMaxParam(const char*, const VideoMaxParam*) override { return kNotImpl; }
    HRESULT EnableSend(uint8_t, const char*, bool) override { return kNotImpl; }
    HRESULT StartRecvMedia(const char*, uint8_t, const char*, uint32_t) override { return kNotImpl; }
    HRESULT StartRecvMedia2(const char*, uint8_t, const char*, uint32_t, CHANNELTYPE) override { return kNotImpl; }
    HRESULT StopRecvMedia(const char*, uint8_t, const char*) override { return kNotImpl; }
    HRESULT PauseRecvMedia(const char*, uint8_t, const char*, bool) override { return kNotImpl; }
    HRESULT SetDataSink(const char*, uint64_t, uint8_t, const char*, IMediaDataSink*) override { return kNotImpl; }
    HRESULT GetQosState(MULTIAV_QOSSTATE*) override { return kNotImpl; }
    HRESULT EnableReuseUdpPort(bool) override { return kNotImpl; }
    HRESULT WriteMediaSample(const char*, uint8_t, const char*, unsigned char*, uint32_t) override {
        return kNotImpl;
    }
    HRESULT SimulationLogin(const char*, uint8_t, const char*) override { return kNotImpl; }
    HRESULT GetFirstViewStats(const char* streamId) override {
        Note("GetFirstViewStats " + S(streamId));
        if (onFirstView) onFirstView(streamId);
        return S_OK;
    }
    void ReportSendQosInfo(uint8_t mediaType, const char* mediaId, uint32_t* lossRate, uint32_t* rtt,
                           uint32_t* deviation) override {
        Note("ReportSendQosInfo " + std::to_string(mediaType) + " " + S(mediaId));
        if (onQosReport) onQosReport();
        *lossRate = send[0];
        *rtt = send[1];
        *deviation = send[2];
    }
    void ReportRecvQosInfo(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t* lossRate,
                           uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate, uint32_t* kbps) override {
        Note("ReportRecvQosInfo " + S(userId) + " " + std::to_string(mediaType) + " " + S(mediaId));
        if (onQosReport) onQosReport();
        *lossRate = recv[0];
        *rtt = recv[1];
        *deviation = recv[2];
        *frameRate = recv[3];
        *kbps = recv[4];
    }
    HRESULT RerequestRecvMedia(const char* streamId, const char* addrLink) override {
        Note("RerequestRecvMedia " + S(streamId) + " " + S(addrLink));
        return S_OK;
    }
    HRESULT RerequestAllRecv() override {
        Note("RerequestAllRecv");
        return S_OK;
    }

private:
    static std::string S(const char* s) { return s ? s : "(null)"; }
    void Note(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// Records every report as "<category> <user> <text>".
class SinkRecorder : public IMonitorDataSink {
public:
    void OnMonitorData(const char* data, const char* category, uint64_t user) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(std::string(category) + " " + std::to_string(user) + " " + data);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace mdstest
