// The "AudioGroup" component: IAudioGroup over one audio_filter::CAudioGroup.
//
// Locks: m_wrapLock (recursive) guards the group pointer; every operation holds it while it
// uses the group, so Destroy or Create on one thread never frees a group that ReadData or
// WriteSource is using on another. It is taken before the group's own lock.
#pragma once

#include <memory>

#include "ZODudu/WAVDevice/IAudioGroup.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "ZODudu/waudiofilter/AudioGroup.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CAudioGroupWrap : public FRAMEWORKSDK::CFrameUnknown, public IAudioGroup {
public:
    CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory);
    ~CAudioGroupWrap() override;

    // The template's maker: null for a null result pointer.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Mix16(short* inout, short* add, int count) override;
    HRESULT Mix16_2(short* a, short* b, short* out, int count) override;
    HRESULT Create(tWAVEFORMATEX* format) override;
    HRESULT Destroy() override;
    bool SourceIsExist(uint32_t id) override;
    uint32_t AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) override;
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t id) override;
    HRESULT WriteSource(uint32_t id, unsigned char* data, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t id, int32_t volume) override;
    int32_t GetSourceVolume(uint32_t id) override;
    HRESULT EnableSourceCalEnergy(uint32_t id, bool on) override;
    uint32_t GetSourceEnergy(uint32_t id) override;
    uint32_t ReadData(unsigned char* buffer, uint32_t length) override;
    uint32_t GetEnergy() override;
    HRESULT EnableCalEnergy(bool on) override;

private:
    // Counted among the module's living components; first, so it goes last.
    ModuleComponent m_moduleComponent;
    WBASELIB::WLock m_wrapLock;
    std::unique_ptr<audio_filter::CAudioGroup> m_group;
};

}  // namespace av_device
