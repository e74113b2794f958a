// A socket work thread: serves up to 63 sockets, waiting on their descriptors with poll()
// in passes of at most 10 ms and calling their handlers when a descriptor is ready. Each pass
// asks every socket for its interest bits again, so a newly queued send is looked at within
// one pass. poll() has no descriptor-number limit, so sockets above 1023 are served too.
#pragma once

#include <cstdint>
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
    // Stops serving the socket; once this returns the thread no longer touches it. Result 1
    // (5 for a bad slot or null socket).
    uint32_t RemoveSock(uint32_t slot, IWSock* sock);
    // 0 when the thread started, 1 otherwise.
    uint32_t Start();
    uint32_t Stop();
    uint32_t GetSockCount();

    uint32_t ThreadProcEx() override;

private:
    bool Serves(IWSock* sock) const;

    std::vector<IWSock*> m_socks;
    WBASELIB::WLock m_lock;
    uint32_t m_count = 0;
};

}  // namespace WNET_NETWORK
