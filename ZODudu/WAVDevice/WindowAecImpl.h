// The system-sound echo canceller the screen-share host holds ("VncWindowAecImpl"). This
// platform cancels no system sound: Process leaves every buffer as the caller gave it.
#pragma once

#include "framecore/framework/FrameUnknown.h"

inline constexpr _GUID IID_ISystemSoundSourceAec = {0xB9EDDB57, 0xE5E3, 0x49B1, {0xA4, 0x39, 0x3B, 0x8D, 0x3A, 0xD7, 0x0A, 0xF1}};

struct ISystemSoundSourceAec : public IUnknown {
    virtual HRESULT Init(int sampleRate) = 0;
    virtual HRESULT UnInit() = 0;
    // input: captured audio, reference: the system sound played, output: the captured audio
    // without the system sound.
    virtual HRESULT Process(const short* input, const short* reference, short* output) = 0;
};

class WindowAecImpl : public ISystemSoundSourceAec, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Writes 0 to *result when given.
    WindowAecImpl(IUnknown* outer, IComponentFactory* factory, int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Init(int sampleRate) override;
    HRESULT UnInit() override;
    HRESULT Process(const short* input, const short* reference, short* output) override;

    bool IsInitialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};
