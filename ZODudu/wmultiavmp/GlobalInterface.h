// CGlobalInterface: what every media session of one media processor shares - the signalling
// connection and its stream business, the session manager, the audio device, the video and
// screen-share render managers, the timer allocator and the configuration centre - and the
// play clocks (one CAVPlaySyncTime per key, typically a remote user id), so that the audio and
// the video of one remote user play against one clock.
//
// Locks: CGlobalInterface has one (recursive) lock, guarding the clock map only; each
// CAVPlaySyncTime has its own (recursive) lock guarding its fields. The holder's lock is taken
// before a clock's lock, never the other way round; neither calls out while holding it.
// The component fields are written only in Initialize and Release, before the sessions start
// and after they end, and read without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ZODudu/wmultiavmp/IPlaySyncTime.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

struct IAudioDevice;
struct IVideoRenderManager;
struct IInnerVncViewRM;
class ISessionManager2;
struct ITimerAllocator;
struct IConfigCenter;
class IZbpAv;
namespace avcore {
class IZbpConnection;
}

namespace wmultiavmp {

// A play position that advances with the tick (WBASELIB::timeGetTime) at a settable rate.
class CAVPlaySyncTime : public IPlaySyncTime {
public:
    CAVPlaySyncTime();
    virtual ~CAVPlaySyncTime() = default;

    HRESULT SetTime(uint32_t playTimeMs) override;
    uint32_t GetTime() override;
    HRESULT SetRate(double rate) override;
    double GetRate() override;
    uint32_t GetBaseTick() override;
    HRESULT Reset() override;

private:
    uint32_t m_basePlayTime = 0;
    uint32_t m_baseTick = 0;
    double m_rate = 1.0;
    WBASELIB::WLock m_lock;
};

class CGlobalInterface {
public:
    CGlobalInterface() = default;
    // Releases nothing and deletes no clock: owners call Release first.
    virtual ~CGlobalInterface() = default;
    CGlobalInterface(const CGlobalInterface&) = delete;
    CGlobalInterface& operator=(const CGlobalInterface&) = delete;

    // Takes the components from the given objects (audio device, render managers optional,
    // session manager, timer allocator and configuration centre required) and the connection
    // with its stream business. 0 when done; 1 at the first failed query, the fields filled
    // before it kept for Release.
    int Initialize(IComponentFactory* factory, IUnknown* audioDevice, IUnknown* videoRenderManager,
                   IUnknown* vncRenderManager, IUnknown* sessionManager, avcore::IZbpConnection* connection);
    // Gives every component back (each field cleared), then deletes every clock.
    void Release();
    void ClearAllSyncTime();
    // The clock of key (exact, case-sensitive), made on first request. Owned by the holder and
    // valid until ClearAllSyncTime or Release.
    IPlaySyncTime* GetSyncTime(const std::string& key);

    avcore::IZbpConnection* m_pZbpConnection = nullptr;   // one reference
    IZbpAv* m_pZbpAv = nullptr;                            // borrowed from the connection
    ISessionManager2* m_pSessionManager = nullptr;         // one reference
    IAudioDevice* m_pAudioDevice = nullptr;                // one reference
    IVideoRenderManager* m_pVideoRenderManager = nullptr;  // one reference
    IVideoRenderManager* m_pVncRenderManager = nullptr;    // same slot layout; one reference
    IInnerVncViewRM* m_pInnerVncViewRM = nullptr;          // one reference
    ITimerAllocator* m_pTimerAllocator = nullptr;          // one reference
    IConfigCenter* m_pConfigCenter = nullptr;              // one reference

private:
    std::map<std::string, CAVPlaySyncTime*> m_mapSyncTime;
    WBASELIB::WLock m_lock;
};

}  // namespace wmultiavmp
