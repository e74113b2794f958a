#include "ZODudu/WAVDevice/AudioGroupWrap.h"

#include <new>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/waudio/WAudioMix.h"

namespace av_device {

namespace {
constexpr const char* kGroupWrapLog = "ZODudu/WAVDevice/AudioGroupWrap";
constexpr HRESULT kGroupFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kGroupPointer = static_cast<HRESULT>(0x80004003);
}  // namespace

CAudioGroupWrap::CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("AudioGroupWrap", outer, factory) {}

CAudioGroupWrap::~CAudioGroupWrap() { Destroy(); }

FRAMEWORKSDK::INonDelegatingUnknown* CAudioGroupWrap::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                     int32_t* result) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::CreateInstance\n");
    if (result == nullptr) return nullptr;
    auto* wrap = new (std::nothrow) CAudioGroupWrap(outer, factory);
    *result = wrap != nullptr ? 0 : static_cast<int32_t>(0x8007000E);
    return wrap;
}

HRESULT CAudioGroupWrap::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kGroupPointer;
    if (iid == IID_IAudioGroup) return GetComponentInterface(static_cast<IAudioGroup*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CAudioGroupWrap::Mix16(short* inout, short* add, int count) {
    WAudio_Mix16(inout, add, count);
    return 0;
}

HRESULT CAudioGroupWrap::Mix16_2(short* a, short* b, short* out, int count) {
    WAudio_Mix16_2(a, b, out, count);
    return 0;
}

HRESULT CAudioGroupWrap::Create(tWAVEFORMATEX* format) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::Create\n");
    if (format == nullptr) return kGroupPointer;
    WBASELIB::WAutoLock guard(&m_wrapLock);
    m_group.reset();
    std::unique_ptr<audio_filter::CAudioGroup> group(new (std::nothrow) audio_filter::CAudioGroup(false));
    if (!group || !group->Start(format)) return kGroupFail;
    m_group = std::move(group);
    return 0;
}

HRESULT CAudioGroupWrap::Destroy() {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::Destroy\n");
    WBASELIB::WAutoLock guard(&m_wrapLock);
    m_group.reset();
    return 0;
}

bool CAudioGroupWrap::SourceIsExist(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group && m_group->SourceIsExist(id);
}

uint32_t CAudioGroupWrap::AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::AddSource\n");
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group ? m_group->AddSource(uint32_t(type), format, 0) : 0;
}

HRESULT CAudioGroupWrap::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::SetSyncTime\n");
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group && m_group->SetSyncTime(id, clock) ? 0 : kGroupFail;
}

HRESULT CAudioGroupWrap::RemoveSource(uint32_t id) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::RemoveSource dwSourceID[%d]\n", int(id));
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group && m_group->RemoveSource(id) ? 0 : kGroupFail;
}

HRESULT CAudioGroupWrap::WriteSource(uint32_t id, unsigned char* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group && m_group->WriteSource(id, data, length) ? 0 : kGroupFail;
}

HRESULT CAudioGroupWrap::SetSourceVolume(uint32_t id, int32_t volume) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[%d] nVolume[%d]\n", int(id),
              int(volume));
    WBASELIB::WAutoLock guard(&m_wrapLock);
    if (!m_group) return kGroupFail;
    m_group->SetSourceVolume(id, volume);
    return 0;
}

int32_t CAudioGroupWrap::GetSourceVolume(uint32_t id) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::GetSourceVolume dwSourceID[%d]\n", int(id));
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group ? m_group->GetSourceVolume(id) : 0;
}

HRESULT CAudioGroupWrap::EnableSourceCalEnergy(uint32_t id, bool on) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::EnableSourceCalEnergy dwSourceID[%d] bEnable[%d]\n",
              int(id), int(on));
    WBASELIB::WAutoLock guard(&m_wrapLock);
    if (!m_group) return kGroupFail;
    m_group->EnableCalSourceEnergy(id, on);
    return 0;
}

uint32_t CAudioGroupWrap::GetSourceEnergy(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group ? m_group->GetSourceEnergy(id) : 0;
}

uint32_t CAudioGroupWrap::ReadData(unsigned char* buffer, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group ? m_group->MixRead(false, buffer, length) : 0;
}

uint32_t CAudioGroupWrap::GetEnergy() {
    WBASELIB::WAutoLock guard(&m_wrapLock);
    return m_group ? m_group->GetEnergy() : 0;
}

HRESULT CAudioGroupWrap::EnableCalEnergy(bool on) {
    AVDEV_LOG(kGroupWrapLog, "Call Interface CAudioGroupWrap::EnableCalEnergy bEnable[%d]\n", int(on));
    WBASELIB::WAutoLock guard(&m_wrapLock);
    if (!m_group) return kGroupFail;
    m_group->EnableCalEnergy(on);
    return 0;
}

}  // namespace av_device
