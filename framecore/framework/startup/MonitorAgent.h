// MonitorAgent: the framework's IMonitorAgent service. It asks a load balancer for a node,
// connects to the node, authenticates, keeps the connection alive and, while online, sends
// reports. Frames in both directions: a 4-byte big-endian length of what follows, a 4-byte
// big-endian message id, and the JSON text.
//
// Lock: the agent's lock guards its state and is held while the agent calls the socket layer
// and the timer wheel, so it comes before their locks; socket events and timer expiries reach
// the agent as messages to its own thread, never as calls under their locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/startup/IMonitorAgent.h"

struct IWNetwork;
struct WNET_EVENT;
class ISessionManager2;

namespace ZbMeeting {
class LogJson;
}

class MonitorAgent : public FRAMEWORKSDK::CFrameUnknown, public IMonitorAgent, public WBASELIB::WThread {
public:
    enum State : int {
        STATE_IDLE = 0,
        STATE_CONNECTING_LB = 1,
        STATE_NODE_REQUESTED = 2,
        STATE_CONNECTING_NODE = 3,
        STATE_AUTH_SENT = 4,
        STATE_ONLINE = 5,
        STATE_WAIT_RECONNECT = 6,
    };
    enum : uint32_t {
        MSG_SOCKET = 201,
        MSG_TIMER = 202,
        BUFFER_SIZE = 2048,
        MAX_JSON_LENGTH = BUFFER_SIZE - 8,
        STEP_TIMEOUT_MS = 10000,       // each connection step, and the wait before reconnecting
        KEEPALIVE_INTERVAL_MS = 30000,
        KEEPALIVE_LOST_MS = 90000,     // no acknowledgement for longer: the connection is dead
    };
    // Message ids.
    enum : uint32_t { MSGID_GETNODE = 1, MSGID_AUTH = 2, MSGID_ACK = 4, MSGID_PUT = 5, MSGID_LOGOUT = 8, MSGID_KEEPALIVE = 9 };

    MonitorAgent(IUnknown* outer, IComponentFactory* factory);
    ~MonitorAgent() override;
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // The factory asked for the socket layer, the session manager and the timer wheel at Start.
    void SetConfig(IComponentFactory* factory);

    bool Start(const char* host, int port, const char* appId, const char* token, const char* userId) override;
    bool Stop() override;
    bool Put(const char* payload, const char* destination) override;

    int GetState();

protected:
    uint32_t ThreadProcEx() override;

private:
    void ConnectLB();
    void GetNode();
    void OnGetNode(uint32_t ip, uint16_t port);
    void Auth();
    void Keepalive();
    void Close();
    bool SendMsg(uint32_t msgId, ZbMeeting::LogJson& json);
    void ArmTimer(uint32_t ms);
    void DropSocket();
    void OnSocketMsg(uint32_t sockId);
    void OnSocketEvent(const WNET_EVENT& event);
    void OnReceived(const uint8_t* data, uint32_t length);
    void OnFrame(uint32_t msgId, const char* json, uint32_t length);
    void OnTimerMsg(uint64_t generation);
    void ReleaseServices();

    WBASELIB::WLock m_agentLock;
    IComponentFactory* m_pConfigFactory = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    IZbTimerManager* m_pTimerManager = nullptr;
    std::shared_ptr<IZbTimer> m_timer;
    uint32_t m_lastAckTime = 0;
    WBASE_NOTIFY m_sockNotify{};
    std::string m_addrLink;
    std::string m_appId;
    std::string m_token;
    std::string m_userId;
    uint32_t m_sockId = 0;
    int m_state = STATE_IDLE;
    // Arming the timer again makes expiries of earlier armings stale; each carries its arming.
    uint64_t m_timerGeneration = 0;
    // Changes whenever the socket does: bytes of an earlier connection are never parsed.
    uint64_t m_connGeneration = 0;
    std::unique_ptr<uint8_t[]> m_sendBuffer;
    std::unique_ptr<uint8_t[]> m_recvBuffer;
    uint32_t m_recvLength = 0;
};
