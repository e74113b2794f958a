#include "ZODudu/WAVDevice/AudioProcessWrap.h"

#include <new>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace av_device {

namespace {
constexpr const char* kLogSource = "ZODudu/WAVDevice/AudioProcessWrap";
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);
}  // namespace

CAudioProcessWrap::CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("AudioProcessWrap", outer, factory) {
    if (result) *result = 0;
    void* config = nullptr;
    if (factory == nullptr || FAILED(factory->QueryInterface(IID_IConfigCenter, &config)) || config == nullptr) {
        AVDEV_LOG(kLogSource, "ERR:CAudioProcessWrap QueryInterface ConfigCenter Component failed.\n");
        return;
    }
    m_config = static_cast<IConfigCenter*>(config);
}

CAudioProcessWrap::~CAudioProcessWrap() {
    Destroy();
    if (m_config) m_config->Release();
}

FRAMEWORKSDK::INonDelegatingUnknown* CAudioProcessWrap::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                       int32_t* result) {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::CreateInstance\n");
    return FRAMEWORKSDK::CreateComponent<CAudioProcessWrap>(outer, factory, result);
}

HRESULT CAudioProcessWrap::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kPointer;
    if (iid == IID_IAudioProcessor) return GetComponentInterface(static_cast<IAudioProcessor*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CAudioProcessWrap::Create(audio_filter::AudioProcessParam* param, IConfigCenter* config) {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::Create\n");
    if (param == nullptr) return kPointer;
    WBASELIB::WAutoLock guard(&m_wrapLock);
    Destroy();
    if (config != nullptr && config != m_config) {
        config->AddRef();
        if (m_config) m_config->Release();
        m_config = config;
    }
    std::unique_ptr<audio_filter::CAudioProcesser> processer(new (std::nothrow)
                                                                 audio_filter::CAudioProcesser(m_config, 0));
    if (!processer || !processer->Start(false, param)) return kFail;
    m_processer = std::move(processer);
    return 0;
}

HRESULT CAudioProcessWrap::Destroy() {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::Destroy\n");
    WBASELIB::WAutoLock guard(&m_wrapLock);
    if (m_processer) m_processer->Close();
    m_processer.reset();
    return 0;
}

HRESULT CAudioProcessWrap::SetParam(int32_t id, const uint32_t* value, uint32_t size) {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::SetParam nParamType[%d]\n", id);
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_processer && m_processer->SetParam(static_cast<uint32_t>(id), value, size) ? 0 : kFail;
}

int CAudioProcessWrap::GetEnergy() {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::GetEnergy\n");
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_processer ? m_processer->GetEnergy() : 0;
}

HRESULT CAudioProcessWrap::Process(audio_filter::AudioStreamPacket* packet) {
    if (packet == nullptr) return kPointer;
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_processer && m_processer->Process(packet) ? 0 : kFail;
}

uint32_t CAudioProcessWrap::GetInputBlockSize() {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_processer ? m_processer->GetInputBlockSize() : 0;
}

HRESULT CAudioProcessWrap::GetParam(int32_t id, uint32_t* value, uint32_t size) {
    AVDEV_LOG(kLogSource, "Call Interface CAudioProcessWrap::GetParam nParamType[%d]\n", id);
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_processer && m_processer->GetParam(static_cast<uint32_t>(id), value, size) ? 0 : kFail;
}

}  // namespace av_device
