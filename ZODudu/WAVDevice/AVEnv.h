// CAVEnv ("AVEnv"): the process's one AV environment, shared by every device component. It
// embeds the screen capture service, the audio engine adapter and the global device manager
// (answered as IScreenCapService, IAudioEngine and IAVDevManager besides IAVEnv and IMonitor),
// caches the device's hardware description, and bridges to the monitor service of the signalling
// port: monitor sinks added before the service is attached wait in a list and reach it when it
// attaches.
//
// The embedded components take the environment as their outer object, so a reference to any of
// their interfaces keeps the whole environment alive.
//
// Creation: CreateInstance returns the living environment when there is one, else makes it.
// Finding, making and clearing the singleton (at the last release) run under s_createLock, so
// two threads creating at once get one environment and a creator never gets one that is being
// destroyed: an environment handed out (living or new) is counted up under the lock, and that
// reference is given back by the next release the same thread makes of it (the factory counts the object up,
// asks it for the interface and releases it once, right after CreateInstance).
//
// Threads and locks, in this order: s_createLock (creation and the last release; the destructor
// runs under it), then m_lock (SetZbpMds and the IMonitor calls; the attached monitor is called
// with it held, so the monitor service must not call the environment from those calls). s_lockHw
// serialises filling and copying the hardware description and is taken alone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/IMonitor.h"
#include "ZODudu/WAVDevice/NormalSpeexEngine.h"
#include "ZODudu/WAVDevice/ScreenCapServiceImpl.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CAVEnv : public IAVEnv, public FRAMEWORKSDK::CFrameUnknown, public IMonitor {
public:
    // The create function of the "AVEnv" component. Null result -> null. Without a factory, or
    // when the device manager refuses the engine, *result is 0x80004005 and nothing is made.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    uint32_t NonDelegatingRelease() override;

    void SetZbpMds(void* mds) override;
    int GetHardWareParam(DeviceHwParam* param) override;
    void SetForbidRender(bool forbid) override;

    // To the attached monitor, or (sink add and remove) the pending list while none is attached.
    // A null sink is 0x80004003.
    HRESULT AddMonitorDataSink(IMonitorDataSink* sink, uint64_t user) override;
    HRESULT RemoveMonitorDataSink(IMonitorDataSink* sink) override;
    int32_t GetNetCardtype() override;

    // For tests.
    CGlobalDeviceManager& DeviceManager() { return m_devManager; }
    CNormalSpeexEngine& Engine() { return m_engine; }
    screen_capture_lib::ScreenCapServiceImpl& ScreenService() { return m_screen; }
    size_t PendingMonitorSinks();

private:
    CAVEnv(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CAVEnv() override;

    screen_capture_lib::ScreenCapServiceImpl m_screen;
    CNormalSpeexEngine m_engine;
    CGlobalDeviceManager m_devManager;
    WBASELIB::WLock m_lock;
    std::vector<std::pair<IMonitorDataSink*, uint64_t>> m_pending;
    IMonitor* m_monitor = nullptr;   // the service's, not counted

    static CAVEnv* m_pAVEnv;
    static DeviceHwParam m_DeviceHwParam;
    static bool m_bHwParamIsSet;
    static WBASELIB::WLock m_lockHw;
    static WBASELIB::WLock s_createLock;
};

}  // namespace av_device
