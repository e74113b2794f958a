// The "AudioProcessor" component: IAudioProcessor over one audio_filter::CAudioProcesser.
//
// Locks: m_wrapLock guards the processer pointer and the held configuration centre; every
// operation holds it while it uses the processer, so Destroy or Create on one thread never frees
// a processer that Process is using on another. It is taken before the processer's own lock.
#pragma once

#include <memory>

#include "ZODudu/WAVDevice/IAudioProcessor.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CAudioProcessWrap : public FRAMEWORKSDK::CFrameUnknown, public IAudioProcessor {
public:
    // Asks `factory` for the configuration centre; without one the component goes on without it
    // (logged) and *result is 0.
    CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CAudioProcessWrap() override;

    // The template's maker: null for a null result pointer or a failed construction.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Create(audio_filter::AudioProcessParam* param, IConfigCenter* config) override;
    HRESULT Destroy() override;
    HRESULT SetParam(int32_t id, const uint32_t* value, uint32_t size) override;
    int GetEnergy() override;
    HRESULT Process(audio_filter::AudioStreamPacket* packet) override;
    uint32_t GetInputBlockSize() override;
    HRESULT GetParam(int32_t id, uint32_t* value, uint32_t size) override;

private:
    // Counted among the module's living components; first, so it goes last.
    ModuleComponent m_moduleComponent;
    WBASELIB::WLock m_wrapLock;
    std::unique_ptr<audio_filter::CAudioProcesser> m_processer;
    IConfigCenter* m_config = nullptr;
};

}  // namespace av_device
