// CZbpMds: the media statistics reporter, one per process (CreateZbpMds / DestroyZbpMds). It
// keeps the streams the media processor sends and receives, drives the stall statistics of the
// audio device and the video render manager, embeds the network monitor (Monitor.h) and, on a
// signalling-server connection (server type 2), reports to the platform's media statistics
// service (business "MDS", 22001 out, 22000 in): the terminal description once per start, the
// first-view timing of received streams, playback stalls and round-trip figures. It obeys the
// service's orders: re-request one received stream elsewhere (1133), all of them (1131), start a
// round-trip measurement (1121). On another connection it keeps its tables and the monitor but
// sends nothing and receives no order.
//
// Threads: the worker thread sends the terminal description, then handles the one-second timer
// messages (201): the tick advances by exactly 1000 per message, the tables are walked (stall
// and first-view timers, whose calls answer through OnCartonStats and OnFirstViewStats on this
// thread with the table's lock held) and the monitor is ticked. The stream operations come from
// the media processor's threads, OnP2pRttMsg from the media senders', ProcessBusinessCmd from the
// connection's executor thread (with the connection's lock held).
//
// Locks, in the order they may be taken:
// - s_createLock (process-wide) makes and destroys the singleton;
// - the five table locks, each taken alone except the received-audio lock, which 1121 holds
//   while it looks at the received-video table. The worker holds a table lock while it calls the
//   audio device, the render manager and the media processor's GetFirstViewStats (which takes
//   the receiver manager's lock): the media processor therefore calls the reporter only with its
//   managers' locks released;
// - m_stateLock guards the held interfaces and flags; nothing is called under it. Calls go to
//   a copy taken under it: the media processor, which owns the reporter, keeps all of them alive
//   until it has destroyed the reporter.
// Uninitialize first takes the reporter out of the connection's businesses: that waits for an
// order in progress, so the connection never reaches an uninitialised or destroyed reporter.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "ZODudu/wmultiavmp/zbp_port/Monitor.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"

struct IZbTimer;

namespace zbp_port {

// The worker thread's timer message, and the statistics service's message types.
constexpr uint32_t MDS_TIMER_MSG = 201;
constexpr uint32_t MDS_MSG_TYPE_SUBS_TERMINAL_RTT = 1121;
constexpr uint32_t MDS_MSG_TYPE_TERMINAL_RTT_REP = 1122;
constexpr uint32_t MDS_MSG_TYPE_GROUP_DISPATCH = 1131;
constexpr uint32_t MDS_MSG_TYPE_GROUP_DISPATCH_REP = 1132;
constexpr uint32_t MDS_MSG_TYPE_MEDIA_DISPATCH = 1133;
constexpr uint32_t MDS_MSG_TYPE_MEDIA_DISPATCH_REP = 1134;
constexpr uint32_t MDS_MSG_TYPE_TERMINAL_INFO = 1135;
constexpr uint32_t MDS_MSG_TYPE_CARTON = 1136;
constexpr uint32_t MDS_MSG_TYPE_FIRST_VIEW = 1137;
// Stall and first-view timers, in ms.
constexpr uint32_t MDS_TIMER_INTERVAL = 5000;

class CZbpMds : public IZbpMds, public ILogReportAgent, public avcore::IZbpBusinessBase, public WBASELIB::WThread {
public:
    CZbpMds();
    ~CZbpMds() override;

    // IZbpMds. Initialize: 0x80004003 for a null connection; the timer manager's query failure,
    // or 0x80004005 when no timer or thread can be had (the interfaces stay held until
    // Uninitialize). A second Initialize first uninitialises.
    HRESULT Initialize(avcore::IZbpConnection* connection, IMultiAVMP* processor, IAudioDevice* audio,
                       IVideoRenderManager* videoRenderer, IVideoRenderManager* secondRenderer,
                       IComponentFactory* factory) override;
    HRESULT Uninitialize() override;
    HRESULT SetLocalInfo(const char* userId, const char* groupId) override;
    HRESULT GetMonitor(void** out) override;
    HRESULT AddSendMedia(uint8_t mediaType, const char* streamId, IVideoDevice* device) override;
    HRESULT AddRecvMedia(uint8_t mediaType, const char* streamId, uint32_t numericId,
                         const char* senderUserId) override;
    HRESULT RemoveMedia(uint8_t mediaType, const char* streamId, bool send) override;
    HRESULT OnFirstViewStats(const char* streamId, uint8_t mediaType, uint32_t t1, uint32_t t2, uint32_t t3,
                             uint32_t t4, uint32_t t5) override;
    HRESULT OnCartonStats(const char* streamId, uint8_t mediaType, uint32_t start, uint32_t duration,
                          bool flag) override;
    HRESULT OnP2pRttMsg(const char* streamId, uint32_t totalRtt, uint32_t decBuf, uint8_t count, uint16_t* d2dRtts,
                        const char* userId, uint32_t seq) override;
    HRESULT AddMonitorStreamInfo(uint32_t numericId, const char* userId, uint8_t mediaType, const char* mediaId,
                                 uint8_t direction, uint32_t value, IVideoDevice* device) override;
    HRESULT RmvMonitorStreamInfo(uint32_t numericId) override;
    HRESULT ClearMonitorStreamInfo(uint32_t direction) override;

    // ILogReportAgent: nothing to do.
    HRESULT ProcessLogReportResult(const char*, bool, const char*) override { return S_OK; }

    // The service's orders ("MDS" 22000 with a "msg"); true when handled.
    bool ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) override;

    static CZbpMds* m_pZbpMds;

    // For tests.
    CMonitor& Monitor() { return m_monitor; }
    uint32_t TicksHandled() const { return m_ticksHandled.load(); }
    uint32_t Tick() const { return m_tick.load(); }
    bool HoldsConnection();
    size_t StreamCount(uint8_t mediaType, bool send);

protected:
    uint32_t ThreadProcEx() override;

private:
    // A timer of a table entry: due once the tick is interval ms or more past last. Compared
    // as a signed 32-bit distance, so that it holds across the wrap of the 32-bit clock and for
    // a timer made (from the clock) ahead of the tick.
    struct EntryTimer {
        uint32_t last = 0;
        uint32_t interval = MDS_TIMER_INTERVAL;
        bool Due(uint32_t tick) const { return static_cast<int32_t>(tick - last) >= static_cast<int32_t>(interval); }
    };
    struct SendEntry {
        IVideoDevice* device = nullptr;  // sent video only; a reference held
    };
    struct RecvEntry {
        uint32_t numericId = 0;
        std::optional<EntryTimer> stallTimer;  // audio and video
        std::optional<EntryTimer> firstViewTimer;
        std::string senderUserId;
    };
    struct Held {
        avcore::IZbpConnection* connection = nullptr;
        IMultiAVMP* processor = nullptr;
        IAudioDevice* audio = nullptr;
        IVideoRenderManager* videoRenderer = nullptr;
    };
    Held Services();
    void HandleTimerMessage();
    void WalkRecvTable(std::map<std::string, RecvEntry>& table, WBASELIB::WLock& lock, uint8_t mediaType,
                       const Held& held, uint32_t tick);
    void SendTerminalDescription();
    void ClearAllMedia();
    // Sends {"business":"MDS","id":22001,"msg":{msgType, msgSeq, msgData}}; the text sent, or
    // empty when there is no connection to send on.
    template <class Fill>
    std::string SendReport(uint32_t msgType, uint32_t msgSeq, Fill fill);
    std::string SenderOf(uint8_t mediaType, const std::string& streamId);

    CMonitor m_monitor;

    WBASELIB::WLock m_stateLock;
    avcore::IZbpConnection* m_connection = nullptr;
    IMultiAVMP* m_processor = nullptr;
    IAudioDevice* m_audio = nullptr;
    IVideoRenderManager* m_videoRenderer = nullptr;
    IVideoRenderManager* m_secondRenderer = nullptr;
    IComponentFactory* m_factory = nullptr;
    std::shared_ptr<IZbTimer> m_timer;
    bool m_initialized = false;
    bool m_firstView = false;
    int64_t m_timeBase = 0;

    std::atomic<uint32_t> m_tick{0};
    std::atomic<uint32_t> m_ticksHandled{0};

    WBASELIB::WLock m_sendVideoLock, m_sendAudioLock, m_recvVideoLock, m_recvAudioLock, m_recvScreenLock;
    std::map<std::string, SendEntry> m_sendVideo, m_sendAudio;
    std::map<std::string, RecvEntry> m_recvVideo, m_recvAudio, m_recvScreen;
};

}  // namespace zbp_port

// The process's reporter, made at the first call; safe against concurrent first calls.
IZbpMds* CreateZbpMds();
// Uninitialises and destroys the reporter when there is one.
void DestroyZbpMds();
