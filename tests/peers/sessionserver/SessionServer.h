// Session endpoints for tests and tools, on the real session layer over 127.0.0.1.
//
//   zmpeer::SessionStack stack;                       // socket layer, buffers, timer wheel
//   zmpeer::SessionServer server(stack, onEvent);     // a session manager that accepts
//   server.Start(/*appId*/ 700, /*security*/ 0);      // TCP and UDP listens on free ports
//   zmpeer::SessionEndpoint client(stack, onEvent);   // a session manager that connects
//   client.Start();
//   uint16_t id = client.Connect(server.AddrLink("TCP"), SESSIONTYPE_0, 700);
//   client.Send(id, "hello");                          // server's onEvent gets a data event
//
// Each endpoint drains its sessions' events and hands each to the handler (codes
// SESSION_EVENT_*; data events carry a copy of the bytes): when notified, and every session it
// knows on each idle pass of a thread of its own. By default the handler runs on that thread;
// an endpoint made with Delivery::NotifyingThread runs it on whichever thread the session layer
// notifies from (one of its working threads, timer, KCP or connector threads, or the thread
// whose call queued the event), one thread hop fewer per event; the idle passes still run on
// the endpoint's thread and may hand out what is left. The handler then runs on
// several threads at once for different sessions and must be thread-safe and must not block
// for long (it holds up the layer's thread); it may call the endpoint and its manager (not
// Stop). Either way one session's events reach the handler one at a time and in queue order:
// a drain of a session that finds another drain of it running leaves its events to that one.
//
// Locks: the sessions lock (the known sessions and their drain marks) only; it is never held
// while the handler or the manager is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framecore/base/WThread.h"
#include "framecore/sessionmanager/WSessionManager.h"

class CFWNetwork;
class CMemoryAllocator;
class TimerManager;

namespace zmpeer {

// The services a session manager runs on, for one process: the socket layer (started here,
// released when the stack goes), a buffer pool and the framework timer wheel.
class SessionStack {
public:
    SessionStack();
    ~SessionStack();
    SessionStack(const SessionStack&) = delete;
    SessionStack& operator=(const SessionStack&) = delete;

    bool Ok() const { return m_ok; }
    IWNetwork* Net() const;
    IMemoryAllocator* Alloc() const { return m_alloc; }
    IZbTimerManager* Timers() const;

private:
    bool m_ok = false;
    CFWNetwork* m_net = nullptr;
    CMemoryAllocator* m_pool = nullptr;
    IMemoryAllocator* m_alloc = nullptr;
    TimerManager* m_timers = nullptr;
};

struct SessionEvent {
    uint32_t code = 0;
    uint16_t session = 0;
    std::string data;  // data events only
};

class SessionEndpoint : protected WBASELIB::WThread {
public:
    using Handler = std::function<void(const SessionEvent&)>;
    enum class Delivery { OwnThread, NotifyingThread };

    // The stack must outlive the endpoint.
    SessionEndpoint(SessionStack& stack, Handler handler, Delivery delivery = Delivery::OwnThread);
    ~SessionEndpoint() override;

    // Starts the manager (server: the manager's server mode).
    bool Start(bool server = false);
    // Stops the event thread, then the manager.
    void Stop();

    // A new client session; 0 on failure. Events come to the handler.
    uint16_t Connect(const std::string& addrlink, SESSIONTYPE type, uint16_t appId);
    HRESULT Send(uint16_t session, const std::string& bytes);
    void Close(uint16_t session);

    CWSessionManager& Manager() { return *m_manager; }
    // The notify that hands this endpoint's session events to its thread.
    WBASE_NOTIFY* EventNotify() { return &m_notify; }

protected:
    uint32_t ThreadProcEx() override;

    SessionStack& m_stack;

private:
    // Whether a session's events are being handed out, and whether more were announced meanwhile.
    struct DrainMark {
        bool running = false;
        bool again = false;
    };

    static int NotifiedOnLayerThread(uint32_t msgID, uint64_t event, int64_t source, uint32_t reserved,
                                     uint64_t userData);
    void Drain(uint16_t id);
    void DrainAll();

    Handler m_handler;
    const Delivery m_delivery;
    std::atomic<bool> m_stopping{false};
    std::mutex m_sessionsLock;
    std::map<uint16_t, DrainMark> m_sessions;  // every session this endpoint heard of
    std::unique_ptr<ISessionFactory> m_factory;
    std::unique_ptr<CWSessionManager> m_manager;
    WBASE_NOTIFY m_notify{};
    bool m_started = false;
};

// A session manager that accepts sessions for one application on 127.0.0.1.
class SessionServer : public SessionEndpoint {
public:
    using SessionEndpoint::SessionEndpoint;

    // Listens on free TCP and UDP ports of 127.0.0.1 and registers the application.
    bool Start(uint16_t appId, uint8_t securityType);
    uint16_t TcpPort() const { return m_tcpPort; }
    uint16_t UdpPort() const { return m_udpPort; }
    // "TCP:127.0.0.1:<tcp port>"; "UDP" and "KCP" name the UDP port.
    std::string AddrLink(const std::string& proto) const;

private:
    uint16_t m_tcpPort = 0;
    uint16_t m_udpPort = 0;
};

}  // namespace zmpeer
