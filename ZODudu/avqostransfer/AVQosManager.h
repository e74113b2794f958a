// The QoS service of the process: started by the first Init and stopped by the matching last
// Release, it owns every sending and receiving QoS client, drives the receiving clients from one
// 10 ms timer, registers the QoS logger ("AVQuality") and loads and saves the QoS files. The C
// functions below are the whole outside surface of the QoS layer.
//
// Init and Release are serialised by m_initLock, and a Release without a matching Init changes
// nothing, so that one user's extra Release cannot stop the service under another.
//
// Locks, in order: m_initLock, then m_crlock (held while the timer walks the receiving clients
// and calls their OnTimer, so a client's own locks come after it), then a client's own locks;
// m_cslock guards the sending-client list only and is never held with m_crlock. A client is
// destroyed after it left its list and the list lock was released; the timer is removed with no
// list lock held (removing waits for a running tick, which takes m_crlock).
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "ZODudu/avqostransfer/AVQosClientR.h"
#include "ZODudu/avqostransfer/AVQosClientS.h"
#include "ZODudu/avqostransfer/IAVQosClient.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WTimerManager.h"
#include "framecore/framework/FrameUnknown.h"

struct IConfigCenter;
struct ILogCenter;

namespace avqos_transfer {

class CAVQosManager {
public:
    static constexpr uint32_t kCheckPeriodMs = 10;
    static constexpr uint32_t kTimerCapacity = 10000;
    static constexpr const char* kLoggerName = "AVQuality";
    static constexpr const char* kNackKey = "avcore.trans.qos.nack";

    // factory: the component factory, or any object that answers the framework services; may be
    // null. Always true.
    static bool Init(IUnknown* factory, void* reserved, bool useNack);
    static void Release();
    // Null for a media type other than audio (1) or video (2).
    static IAVQosClientS* CreateClientS(int mediaType, const std::string& cid, const std::string& sid,
                                        IConfigCenter* center);
    // A client the manager does not hold (null, or destroyed by Release already) is left alone.
    static void DestroyClientS(IAVQosClientS* client);
    static IAVQosClientR* CreateClientR(int mediaType, const std::string& cid, const std::string& sid,
                                        IAVQosMsgCallback* callback, IConfigCenter* center, bool svcDecode);
    static void DestroyClientR(IAVQosClientR* client);
    static int TimerCallback(uint32_t timerId, uint64_t user);
    static void AllocLogger(IUnknown* factory);
    // The client's own "avcore.trans.qos.nack" when it has one, else the process default.
    static bool IsUseNack(IConfigCenter* center);

    // Diagnostics: whether the service runs, the unmatched Init calls, the NACK default, the
    // clients owned, and the check-timer ticks handled so far.
    static bool IsRunning();
    static uint64_t Ticks() { return m_ticks.load(); }
    static int InitCount();
    static bool DefaultNack();
    static size_t ClientCount();

private:
    static WBASELIB::WLock m_initLock;
    static int m_nInitCount;
    static std::atomic<bool> m_bInitialized;
    static std::atomic<bool> m_bUseNack;
    static std::unique_ptr<WBASELIB::WTimerManager> m_pTimerManager;
    static std::atomic<uint32_t> m_nCheckTimerID;
    static WBASELIB::WLock m_cslock;
    static std::list<CAVQosClientS*> m_lsClientS;
    static WBASELIB::WLock m_crlock;
    static std::list<CAVQosClientR*> m_lsClientR;
    static ILogCenter* m_logCenter;
    static int64_t m_loggerId;
    static std::atomic<uint64_t> m_ticks;
};

}  // namespace avqos_transfer

// The C interface of the QoS layer.
extern "C" {
bool AVQosInit(IUnknown* factory, void* reserved, bool useNack);
void AVQosRelease();
avqos_transfer::IAVQosClientS* AVQosCreateClientS(int mediaType, const char* cid, const char* sid,
                                                  IConfigCenter* center);
void AVQosDestroyClientS(avqos_transfer::IAVQosClientS* client);
avqos_transfer::IAVQosClientR* AVQosCreateClientR(int mediaType, const char* cid, const char* sid,
                                                  avqos_transfer::IAVQosMsgCallback* callback, IConfigCenter* center,
                                                  bool svcDecode);
void AVQosDestroyClientR(avqos_transfer::IAVQosClientR* client);
}
