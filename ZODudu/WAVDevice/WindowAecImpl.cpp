#include "ZODudu/WAVDevice/WindowAecImpl.h"

WindowAecImpl::WindowAecImpl(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VncWindowAecImpl", outer, factory) {
    if (result) *result = 0;
}

HRESULT WindowAecImpl::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return static_cast<HRESULT>(0x80004003);
    if (iid == IID_ISystemSoundSourceAec) return GetComponentInterface(static_cast<ISystemSoundSourceAec*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT WindowAecImpl::Init(int) {
    m_initialised = true;
    return 0;
}

HRESULT WindowAecImpl::UnInit() {
    m_initialised = false;
    return 0;
}

HRESULT WindowAecImpl::Process(const short*, const short*, short*) { return 0; }
