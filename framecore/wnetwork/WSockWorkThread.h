// A socket work thread: serves up to 63 sockets, waiting on their descriptors with poll()
// in passes of at most 10 ms and calling their handlers when a descriptor is ready. Each pass
// asks every socket for its interest bits again, so a newly queued send is looked at within
// one pass. poll() has no descriptor-number limit, so sockets above 1023 are served too.
//
// Locking: each thread's list lock is held while a pass calls its sockets' handlers (which
// take the sockets' own locks and notify their owners), so that RemoveSock and RmvSock wait
// for a pass under way. Order: a manager's table lock, then a thread's list lock, then a
// socket's locks; nothing here calls back into a manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/wnetwork/WTcpInterfaces.h"

namespace WNET_NETWORK {

// Sockets one work thread serves, and the length of one wait.
constexpr uint32_t kSocksPerWorkThread = 63;
constexpr int kWorkThreadPollMs = 10;

class CSockWorkThread : public WBASELIB::WThread {
public:
    CSockWorkThread() = default;
    ~CSockWorkThread() override;

    // slot above 62 or a null socket: 5. Otherwise the descriptor is made non-blocking and,
    // when that worked, the socket is served. Result 1.
    uint32_t AddSock(uint32_t slot, IWSock* sock, int32_t mask);
    // AddSock, after starting the thread when it is not running yet: the thread starts with
    // its first socket. A failed start is logged; the socket is added all the same.
    uint32_t StartAndAddSock(uint32_t slot, IWSock* sock, int32_t mask);
    // Stops serving the socket; once this returns the thread no longer touches it. Result 1
    // (5 for a bad slot or null socket).
    uint32_t RemoveSock(uint32_t slot, IWSock* sock);
    // 0 when the thread started, 1 otherwise.
    uint32_t Start();
    uint32_t Stop();
    uint32_t GetSockCount();

    uint32_t ThreadProcEx() override;

protected:
    // Called after each wait that found descriptors ready, before their handlers run; the
    // served sockets may change meanwhile. For tests.
    virtual void AfterWait() {}

private:
    bool Serves(IWSock* sock) const;

    std::vector<IWSock*> m_socks;
    WBASELIB::WLock m_lock;
    uint32_t m_count = 0;
};

// What the paced send thread needs of a UDP socket.
class IPacedSendSock {
public:
    virtual ~IPacedSendSock() = default;
    virtual uint32_t GetSockID() = 0;
    // The send-mode flag the socket was created with: set, the thread sends without pausing
    // while there is something to send.
    virtual bool GetSendMode() = 0;
    // Sends what the socket's pacing lets go now; never blocks on the network. True when at
    // least one packet went out.
    virtual bool RealSend() = 0;
};

// Pause between passes of the paced send thread, µs. In send mode the thread pauses this
// long only after a pass in which no socket sent anything, so it does not hold a core busy.
constexpr uint32_t kPacedSendPeriodUs = 200;

// The sending side of paced UDP sockets: one thread that, pass after pass, lets every
// registered socket send. It runs while it has sockets.
class CEpolSendThread : public WBASELIB::WThread {
public:
    CEpolSendThread() = default;
    ~CEpolSendThread() override;

    // Registers the socket (once per id) and starts the thread when it is not running. A
    // socket whose send mode differs from the last one seen switches the pause: while the
    // mode is set none after a pass that sent something and 200 µs after one that sent
    // nothing, 200 µs after every pass otherwise.
    void AddSock(IPacedSendSock* sock);
    // Unregisters the socket; the thread stops with its last one. Waits for a pass in
    // progress, so the socket is no longer used once this returns.
    void RmvSock(IPacedSendSock* sock);
    void Stop();

    uint32_t GetPeriodUs() const { return m_dwPeriodUs.load(std::memory_order_acquire); }
    size_t GetSockCount();

    uint32_t ThreadProcEx() override;

private:
    WBASELIB::WLock m_lock;
    std::unordered_map<uint32_t, IPacedSendSock*> m_socks;
    bool m_bSendMode = false;
    std::atomic<uint32_t> m_dwPeriodUs{kPacedSendPeriodUs};
};

}  // namespace WNET_NETWORK
