// One session: a logical connection to a peer named by two 16-bit session ids that outlives
// the TCP socket, UDP socket or KCP-over-UDP link under it. It connects (as a client through
// a connector thread) or is accepted, proves the peer alive with heartbeats, carries data
// with acknowledgements and flow control, reconnects when its transport is lost, closes, and
// queues its events for the application.
//
// The session manager owns the objects and routes socket events, timer expiries and
// application calls to them: set the local session id, KcpSetNotify, Init, then Create or
// Accept; PreClose when the application closes it; Close before reuse.
//
// Threads and locks. A session is called from the socket layer's working threads, the
// manager's thread (timers), the KCP update thread, application threads and its own
// connector or reconnector thread. Its locks, outermost first:
//   1. the session lock (recursive): every public operation takes it for its whole run, so
//      the session's state, transport, flags, counters and workers change under it alone;
//   2. the ack-buffer lock: the ack buffer, its byte count and limit, the send-failed count,
//      the sequence numbers and the data acks held from a read until the application has
//      been told of it (written after the notifications, with the session lock taken anew);
//   3. the KCP lock: the KCP control block and its update times (KCP's output runs under it
//      and writes packets without the ack-buffer lock);
//   4. the user-word lock (innermost): the two user words, also read by GetEvent through
//      the manager's queue table without the session lock.
// The session lock sits below the manager's session table and above a queue's pause lock
// (see WSessionManager.h). The transport's socket, its TCP flag, the state and the
// application-closed mark are atomic as well, for readers outside the session lock.
// Nothing calls the application while a session lock is held: application notifications
// wait until the thread has left the layer's locks (zmsession::NotifyHold).
// Workers are never waited for under the session lock: a worker that has reported is asked
// to stop and set aside; Close, which runs without the session lock, waits for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/SessionConfig.h"
#include "framecore/sessionmanager/SessionConnector.h"
#include "framecore/sessionmanager/SessionEvent.h"
#include "framecore/sessionmanager/SessionGlobalConfig.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/TcpPacketReader.h"

struct IKCPCB;
class ISessionSecurity;

using SessionEventQueue = CSessionEventQueue;

// KCP output callback of every session's control block: each segment becomes one session
// data packet. Returns 0.
int SessionUdpOutput(const char* data, int32_t length, IKCPCB* kcp, void* session);

class CWSession : public IConnectorNotify, public IReconnectorNotify, public ITcpPacketCallback {
public:
    CWSession();
    ~CWSession() override;
    CWSession(const CWSession&) = delete;
    CWSession& operator=(const CWSession&) = delete;

    void SetSessionID(uint16_t id);
    uint16_t GetSessionID() const { return m_localSessionId.load(); }

    bool Init(zmsession::SessionConfig* config, SessionEventQueue* queue, const WBASE_NOTIFY& udpSockNotify,
              const WBASE_NOTIFY& tcpSockNotify, const WBASE_NOTIFY& timerNotify);
    bool Create(const char* addrlink, SESSIONTYPE type, uint16_t dstAppId, const WBASE_NOTIFY* notify,
                uint32_t udpListenSock, bool share);
    bool Accept(uint16_t peerSessionId, uint8_t version, uint8_t sessionType, uint8_t securityType,
                const WBASE_NOTIFY* notify, bool tcp, uint32_t socket, uint32_t localIP, uint16_t localPort,
                uint32_t remoteIP, uint16_t remotePort, uint16_t appId);

    // IConnectorNotify / IReconnectorNotify: called on the worker threads.
    void OnSessionConnectSucceed(const zmsession::SessionServerAddr& server, ISessionSecurity* security,
                                 uint8_t version, uint8_t securityType, uint16_t peerSessionId, uint32_t socket,
                                 uint32_t localIP, uint16_t localPort) override;
    void OnSessionConnectFailed() override;
    void OnSessionReconnectSucceed(const zmsession::SessionServerAddr& server, ISessionSecurity* security,
                                   uint8_t securityType, uint16_t peerLastRecvSeq, uint32_t socket,
                                   uint32_t localIP, uint16_t localPort) override;
    void OnSessionReconnectFailed() override;
    void OnSessionTransportBytes(const uint8_t* data, uint32_t length) override;
    void OnSessionReconnectTransportBytes(const uint8_t* data, uint32_t length) override;

    // ITcpPacketCallback: one whole packet from the TCP packet reader.
    bool OnTcpPacket(uint16_t dstSessionId, WNET_EVENT* event, IWBuffer* packet, uint64_t sessionId) override;

    // Socket events routed by the session manager. *freeEvent is set true on entry and false
    // when the session kept the event.
    void OnTcpRecvComplete(uint32_t socket, WNET_EVENT* event, bool* freeEvent);
    void OnTcpClosed(uint32_t socket);
    void OnTcpSendComplete();
    void OnUdpRecvComplete(uint32_t socket, WNET_EVENT* event, bool* freeEvent);
    void OnUdpSockClosed(uint32_t socket);

    // Timer expiry (check, heartbeat or heartbeat-ack timer). False when the check found the
    // session closed or closed it: the manager then releases it.
    bool OnTimer(uint32_t timerId);

    // The application's close: true when closed at once, false while a graceful close of
    // unsent reliable data is pending.
    bool PreClose();
    void ForceClose();
    // Full reset for reuse. Waits for the session's workers: never call it with a lock of the
    // layer held.
    void Close();

    // E_PENDING when the session cannot take more now; SESSION_EVENT_SENDREADY follows once
    // it can (reliable TCP: the ack buffer's limit; KCP: queued segments and unacknowledged
    // bytes; TCP and UDP otherwise: the socket's send queue).
    HRESULT Send(const uint8_t* data, uint32_t length);
    HRESULT InternalSend(const uint8_t* data, uint32_t length);

    uint32_t SetSessionTimeout(uint32_t ms);
    HRESULT SetSessionParam(int32_t id, const char* value, int32_t length);
    HRESULT GetSessionParam(int32_t id, char* value, int32_t* length);
    HRESULT GetSessionInfo(SESSIONINFO* info);
    HRESULT SetSessionNotify(const WBASE_NOTIFY* notify);
    HRESULT SetUserData(uint64_t data1, uint64_t data2);
    HRESULT GetUserData(uint64_t* data1, uint64_t* data2);
    bool NotifyExternal(int32_t eventCode);

    // The KCP update thread's pass (every session about every 10 ms, and at once after a
    // 4104 notification): drives the KCP control block, and tells a plain-UDP sender that
    // was refused for a full socket queue to try again.
    void KcpUpdate();
    void KcpSetNotify(const WBASE_NOTIFY& notify);

    // State for the manager and tests.
    SessionState GetState() const { return m_state.load(); }
    bool IsAppClosed() const { return m_appClosed.load(); }
    // True once a session closed and needs to be released by the manager, including a
    // graceful close finished by its last acknowledgement (no check timer runs afterwards).
    bool NeedsRelease() const { return m_needsRelease.load(); }
    uint32_t GetSocket() const { return m_socket.load(); }
    bool IsTcp() const { return m_tcp.load() != 0; }
    // Whether the transport is KCP (address type 8).
    bool RunsKcp();
    uint16_t GetPeerSessionID();
    uint32_t GetSessionTimeout();
    uint32_t GetReconnectTimeout();
    bool IsFastHeartbeat();
    uint32_t GetAckBufferPackets();
    int32_t GetAckBufferBytes();
    int32_t GetSendFailedCount();
    uint16_t GetSendSeq();
    uint16_t GetLastRecvSeq();
    // Ids of the three timers, for routing expiries (0 when not created).
    bool IsCheckTimer(uint32_t id) const;
    bool IsHeartbeatTimer(uint32_t id) const;
    bool IsHeartbeatAckTimer(uint32_t id) const;
    // Shortens the connector's per-attempt time and the reconnector's pause (tests).
    void SetConnectTimings(uint32_t attemptMs, uint32_t retryPauseMs);

private:
    // The session lock with its hold on application notifications.
    class Guard {
    public:
        explicit Guard(CWSession* s) : m_lock(&s->m_lock) {}

    private:
        zmsession::NotifyHold m_hold;  // released after the lock
        WBASELIB::WAutoLock m_lock;
    };

    bool PostEvent(uint32_t code);
    void SetStatus(SessionState state);
    void OnSessionCreated();
    void OnSessionClosed();
    void OnDisconnect();
    void OnSessionReconnected();
    void OnPeerReconnected(WNET_EVENT* event, bool tcp);
    void OnReconnnectReq(uint32_t socket, WNET_EVENT* event, bool tcp);
    // Bye, heartbeat and heartbeat ack, read alike on either transport.
    void OnControlPacket(uint8_t type, bool tcp);
    void CloseSessionSocket();
    // Asks the workers to stop (no waiting).
    void StopWorkers();
    // Asks a worker to stop and sets it aside; deleted once it has ended (ReapWorkers) or by Close.
    void RetireWorker(WBASELIB::WThread* worker);
    void RetireWorkers();
    void ReapWorkers();
    void RecomputeReconnectTimeout();
    bool CheckSessionTimeout();
    void OnHeartbeatTimer();
    void OnHeartbeatAckTimer();
    void InnerHeartbeatAckProc();
    void OnHeartbeat();
    bool IsKcp() const;
    // The flow-control rule: true while a payload of length bytes must be refused.
    bool IsBlocked(uint32_t length);
    void CheckUnAckPacket();
    void ResendFailedPacket();
    void OnDataAck(uint16_t ack);
    void CheckBufferBlock();
    void ClearAckBuffer();
    void ProcessUdpDataPacket(uint32_t socket, WNET_EVENT* event, bool* freeEvent);
    void CheckTraffic();
    void KcpCheck();
    void ReleaseKcp();
    void CreateKcp();
    HRESULT WritePacket(IWBuffer* packet);
    // Writes the held data acks (ack-buffer lock taken inside); a failed write leaves the
    // packets they acknowledged unacknowledged again, so the next check acks them.
    void FlushHeldAcks();
    // The same under the session lock, for the end of a read's notifications (the object as
    // its argument; see zmsession::AfterNotifications).
    static void FlushHeldAcksOfRead(void* session);
    void ReadPendingBytes();
    void HandOverSocket();
    void TakeKcpMessages(uint32_t socket);
    // beyondLimit: the event may not be refused for a full queue (see CSessionEventQueue).
    bool PostEvent(SESSION_EVENT2* event, uint32_t code, bool* pushed, uint32_t* queued, bool beyondLimit);
    HRESULT KcpSend(const uint8_t* data, uint32_t length);
    bool ProcessTcpData(IWBuffer* packet);
    // The application took events and remaining are still queued: reading a paused TCP
    // socket resumes once the queue is below a fifth of its capacity.
    void OnEventTaken(uint32_t remaining);
    // The security object for type with the layer's keys.
    ISessionSecurity* MakeSecurity(uint8_t type) const;
    void SwitchTransport(const zmsession::SessionServerAddr& server, uint32_t socket);

    WBASELIB::WLock m_lock;

    // Application and socket notifies.
    WBASE_NOTIFY m_appNotify{};
    // Where the application's notifications go (open from Create or Accept to PreClose).
    zmsession::NotifyTarget m_notifyTarget;
    WBASE_NOTIFY m_udpSockNotify{};
    WBASE_NOTIFY m_tcpSockNotify{};
    WBASE_NOTIFY m_kcpNotify{};
    ZbTimerNotify m_timerNotify;
    bool m_share = false;
    CSessionConnector* m_connector = nullptr;
    CSessionReconnector* m_reconnector = nullptr;
    // Workers asked to stop and not yet deleted.
    std::vector<WBASELIB::WThread*> m_retired;
    CTcpPacketReader m_reader;
    ISessionSecurity* m_security = nullptr;
    zmsession::SessionConfig* m_config = nullptr;
    std::atomic<SessionEventQueue*> m_queue{nullptr};
    // The generation of the queue as it was given: a recycled queue refuses this session's pushes.
    uint32_t m_queueGeneration = SessionEventQueue::kAnyGeneration;
    std::vector<zmsession::SessionServerAddr> m_serverList;
    zmsession::SessionServerAddr m_currentServer;
    uint8_t m_version = kSessionProtocolVersion;
    std::atomic<uint16_t> m_localSessionId{0};
    uint16_t m_peerSessionId = 0;
    bool m_accepted = false;
    std::atomic<SessionState> m_state{SESSION_STATE_CLOSED};
    bool m_closeNotified = false;
    uint8_t m_sessionType = 0;
    std::atomic<uint32_t> m_tcp{0};
    uint16_t m_dstAppId = 0;
    uint8_t m_securityType = 0;
    uint32_t m_udpListenSock = 0;
    std::atomic<uint32_t> m_socket{0};
    uint32_t m_remoteIP = 0;
    uint16_t m_remotePort = 0;
    uint32_t m_localIP = 0;
    uint16_t m_localPort = 0;
    WBASELIB::WLock m_userLock;
    uint64_t m_userData1 = 0;
    uint64_t m_userData2 = 0;
    std::atomic<bool> m_appClosed{false};
    uint32_t m_appCloseTime = 0;
    uint32_t m_createdTime = 0;
    uint32_t m_disconnectTime = 0;
    uint32_t m_sessionTimeout = 60000;
    uint32_t m_reconnectTimeout = 180000;
    uint32_t m_heartbeatTimeout = 15000;
    std::shared_ptr<IZbTimer> m_checkTimer;
    std::shared_ptr<IZbTimer> m_heartbeatTimer;
    std::shared_ptr<IZbTimer> m_heartbeatAckTimer;
    bool m_waitingHeartbeatAck = false;
    bool m_fastHeartbeat = false;
    uint32_t m_lastHeartbeatAck = 0;
    std::atomic<bool> m_needsRelease{false};
    uint32_t m_connectAttemptMs = 15000;
    uint32_t m_retryPauseMs = 5000;
    // A received packet could not be stored: the rest of the stream is not taken either, and
    // the transport is dropped so the peer sends again after the reconnection.
    bool m_recvFailed = false;
    // The peer's accepted reconnect request: the only transport an accepted session moves to.
    bool m_rereqAccepted = false;
    bool m_rereqTcp = false;
    uint32_t m_rereqSock = 0;
    uint32_t m_rereqIP = 0;
    uint16_t m_rereqPort = 0;
    // Bytes that followed the ack on a new TCP transport, read before its later events.
    std::string m_pendingBytes;

    // Data transfer.
    WBASELIB::WLock m_ackLock;
    bool m_lastTcpWouldBlock = false;
    bool m_sendBlocked = false;
    // Length of the payload flow control last refused: send-ready once one like it would go.
    uint32_t m_blockedLength = 0;
    // A plain UDP send was refused for a full socket queue: the next update pass says send-ready.
    std::atomic<bool> m_udpWouldBlock{false};
    uint32_t m_lastBlockLogTime = 0;
    uint32_t m_blockedCount = 0;
    std::vector<IWBuffer*> m_ackBuffer;
    int32_t m_ackBufferBytes = 0;
    int32_t m_ackBufferLimit = 524288;
    uint16_t m_sendSeq = 0;
    int32_t m_sendFailed = 0;
    WBASELIB::WLock m_kcpLock;
    IKCPCB* m_kcp = nullptr;
    // Set while there is a control block: the update pass looks at no other session.
    std::atomic<bool> m_kcpActive{false};
    std::unique_ptr<uint8_t[]> m_kcpRecvBuffer;
    uint32_t m_kcpNextUpdate = 0;
    uint32_t m_kcpLastUpdate = 0;
    uint32_t m_lastSendTime = 0;
    bool m_firstDataReceived = false;
    int32_t m_unAckedRecv = 0;
    uint32_t m_lastDataAckTime = 0;
    // Data acks falling due while one socket event is read are kept here (ack-buffer lock)
    // and written together once the application has been told of what the event brought, or
    // with (just before) anything else the session writes first, such as the application's
    // reply: the same packets in the same order, in one socket write. An ack falling due
    // while some are held joins them.
    static constexpr uint32_t kHeldAckBytes = 32 * kSessionDataAckSize;
    // Held acks and a packet up to this size together go out in one write.
    static constexpr uint32_t kJoinedWriteBytes = 2048;
    bool m_holdAcks = false;
    uint32_t m_heldAckSocket = 0;
    uint32_t m_heldAckLength = 0;
    int32_t m_heldAckPackets = 0;  // received packets the held acks acknowledge
    uint8_t m_heldAcks[kHeldAckBytes];
    uint16_t m_lastRecvSeq = 0xFFFF;
    uint16_t m_peerLastRecvSeq = 0;
    uint32_t m_trafficStart = 0;
    uint32_t m_recvBytes = 0;
    uint32_t m_recvPackets = 0;
    uint32_t m_sentBytes = 0;
    uint32_t m_sentPackets = 0;
};
