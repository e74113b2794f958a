#include "ZODudu/WAVDevice/AudioDevice.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/LogJson.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace av_device {

namespace {

constexpr const char* kDeviceLog = "ZODudu/WAVDevice/AudioDevice";
constexpr HRESULT kDevFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kDevPointer = static_cast<HRESULT>(0x80004003);
constexpr HRESULT kDevNoEngine = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kDevInvalidArg = static_cast<HRESULT>(0x80070057);

constexpr int32_t kParamAec = 4097;
constexpr int32_t kParamAns = 4098;
constexpr int32_t kParamVad = 4099;
constexpr int32_t kParamAgc = 4100;
constexpr int32_t kParamCodec = 4102;
constexpr int32_t kParamAecOption = 4103;
constexpr int32_t kParamPitch = 4105;
constexpr int32_t kParamSampleRate = 4115;
constexpr int32_t kParamBitRate = 4117;
constexpr int32_t kParamAecInfo = 4128;

constexpr int kReportRaw = 0;
constexpr int kReportProcessed = 1;
constexpr int kReportPlay = 2;

// Byte totals of the periodic reports, shared by every audio device of the process.
std::atomic<uint64_t> g_reportTotals[3];

int32_t ReadInt(const void* value, int32_t size) {
    int32_t v = 0;
    if (size > 0) std::memcpy(&v, value, size_t(std::min<int32_t>(size, 4)));
    return v;
}

}  // namespace

// ---- sink lists ----

bool CAudioDevice::SinkList::Add(IAudioDataSink* sink, uint64_t user) {
    for (const auto& entry : sinks)
        if (entry.first == sink) return false;
    sinks.emplace_back(sink, user);
    count.store(uint32_t(sinks.size()));
    return true;
}

bool CAudioDevice::SinkList::Remove(IAudioDataSink* sink) {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->first == sink) {
            sinks.erase(it);
            count.store(uint32_t(sinks.size()));
            return true;
        }
    }
    return false;
}

void CAudioDevice::SinkList::Deliver(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&lock);
    // Over a copy: a sink that changes this list from its call (itself or another leaving
    // shifts the entries) costs the sinks behind it nothing. A sink taken out meanwhile is not
    // called; one added meanwhile gets the next block.
    const std::vector<std::pair<IAudioDataSink*, uint64_t>> walk = sinks;
    for (const auto& entry : walk) {
        const auto live = std::find_if(sinks.begin(), sinks.end(),
                                       [&](const auto& e) { return e.first == entry.first; });
        if (live == sinks.end()) continue;
        const uint64_t user = live->second;
        entry.first->OnAudioData(const_cast<unsigned char*>(data), length, user);
    }
}

// ---- construction ----

FRAMEWORKSDK::INonDelegatingUnknown* CAudioDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                   int32_t* result) {
    AVDEV_LOG(kDeviceLog, "CreateInstance");
    return FRAMEWORKSDK::CreateComponent<CAudioDevice>(
        outer, factory, result, [](CAudioDevice* device) { return device->StartWorker() ? S_OK : kDevFail; });
}

CAudioDevice::CAudioDevice(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("AudioDevice", outer, factory), WPoolTemplate<CAudioBuffer>(kPoolBuffers, 0) {
    int32_t ignored = 0;
    if (result == nullptr) result = &ignored;
    *result = kDevFail;
    const uint32_t now = WBASELIB::timeGetTime();
    for (auto& t : m_reportTime) t.store(now);

    if (factory != nullptr) {
        if (factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_config)) != 0 || m_config == nullptr) {
            m_config = nullptr;
            AVDEV_LOG(kDeviceLog, "ERR:CAudioDevice QueryInterface IConfigCenter Component failed.\n");
        }
        IAVEnv* env = nullptr;
        if (factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env)) != 0 ||
            env == nullptr) {
            AVDEV_LOG(kDeviceLog, "ERR:CAudioDevice CreateComponent IAVEnv failed.\n");
        } else {
            if (env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m_devManager)) != 0 ||
                m_devManager == nullptr) {
                m_devManager = nullptr;
                AVDEV_LOG(kDeviceLog, "QueryInterface IID_IAVDevManager Component failed.\n");
                env->Release();
                return;
            }
            if (env->QueryInterface(IID_IAudioEngine, reinterpret_cast<void**>(&m_engine)) != 0 || m_engine == nullptr) {
                m_engine = nullptr;
                AVDEV_LOG(kDeviceLog, "QueryInterface IID_IAudioEngine Component failed.\n");
                env->Release();
                return;
            }
            m_engine->UpdateAudioDevice();
            env->Release();
        }
    }

    m_stmId = CGlobalDeviceManager::MallocStmID();
    m_secondStmId = CGlobalDeviceManager::MallocStmID();
    AVDEV_LOG(kDeviceLog, "INF:CAudioDevice local stmid[%d].\n", int(m_stmId));

    uint32_t rate = 16000;
    uint16_t channels = 1;
    ReadFormatKeys(&rate, &channels);
    {
        WBASELIB::WAutoLock guard(&m_formatLock);
        BuildFormat(rate, channels);
        m_pPlayerMixGroup.reset(new (std::nothrow) audio_filter::CAudioGroup(false));
        if (!m_pPlayerMixGroup || !m_pPlayerMixGroup->Start(&m_format)) {
            AVDEV_LOG(kDeviceLog, "ERR:m_pPlayerMixGroup start stmid[%d].\n", int(m_stmId));
            m_pPlayerMixGroup.reset();
            return;
        }
        CreateProcesser();
        if (m_processer == nullptr) return;
    }

    *result = 0;
    m_sendStatsBytes.store(0);
    m_sendStatsStart.store(0);
}

bool CAudioDevice::StartWorker() { return StartThread(); }

CAudioDevice::~CAudioDevice() {
    AVDEV_LOG(kDeviceLog, "Destruction AudioDevice stmid[%d]", int(m_stmId));
    WPoolTemplate<CAudioBuffer>::Stop();
    StopThread();
    if (m_engine != nullptr) {
        WBASELIB::WAutoLock guard(&m_deviceLock);
        // Only an engine this device initialised calls this device back; another device's
        // running engine is left alone.
        if (m_engineInitialised) {
            m_engineInitialised = false;
            m_engine->UnInitialize();
        }
    }
    {
        WBASELIB::WAutoLock guard(&m_formatLock);
        if (m_processer != nullptr) WAudio_Processer_Destroy(m_processer);
        m_processer = nullptr;
    }
    m_pPlayerMixGroup.reset();
    {
        WBASELIB::WAutoLock guard(&m_mixLock);
        m_pInOutMixGroup.reset();
    }
    for (SinkList* list : {&m_rawCapSinks, &m_capProcSinks, &m_capSinks, &m_playSinks, &m_mixSinks}) {
        WBASELIB::WAutoLock guard(&list->lock);
        list->sinks.clear();
        list->count.store(0);
    }
    {
        WBASELIB::WAutoLock guard(&m_mapLock);
        m_remoteStmIds.clear();
    }
    if (m_config != nullptr) m_config->Release();
    if (m_devManager != nullptr) m_devManager->Release();
    if (m_engine != nullptr) m_engine->Release();
}

HRESULT CAudioDevice::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kDevPointer;
    if (iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), ppv);
    if (iid == IID_IAudioEncSource) return GetComponentInterface(static_cast<IAudioEncSource*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- format ----

void CAudioDevice::ReadFormatKeys(uint32_t* rate, uint16_t* channels) {
    bool header = false, stereo = false, k48 = false;
    if (m_config != nullptr) {
        if (!m_config->GetBool("avcore.trans.audioheader.v1", &header)) header = false;
        if (header) {
            if (!m_config->GetBool("avcore.audio.channel.stereo", &stereo)) stereo = false;
            if (!m_config->GetBool("avcore.audio.sample.48k", &k48)) k48 = false;
        }
    }
    *rate = k48 ? 48000 : 16000;
    *channels = stereo ? 2 : 1;
}

void CAudioDevice::BuildFormat(uint32_t rate, uint16_t channels) {
    audio_filter::AudioInitWaveFormat(&m_format, rate, channels);
    m_frameLength = m_format.nAvgBytesPerSec / 1000 * audio_filter::CAudioProcesser::kFrameMs;
    m_accumulation.assign(m_format.nAvgBytesPerSec, 0);
    m_fill = 0;
}

void CAudioDevice::CreateProcesser() {
    audio_filter::AudioProcessParam param{};
    param.inFormat = m_format;
    m_processer = WAudio_Processer_Create(true, &param, m_config, int(m_stmId));
    if (m_processer == nullptr) AVDEV_LOG(kDeviceLog, "WAudio_Processer_Create Failed stmid[%d].\n", int(m_stmId));
}

void CAudioDevice::CheckAvconfigParmChanges() {
    uint32_t rate = 16000;
    uint16_t channels = 1;
    ReadFormatKeys(&rate, &channels);
    WBASELIB::WAutoLock device(&m_deviceLock);
    tWAVEFORMATEX current = DeviceFormat();
    if (current.nSamplesPerSec == rate && current.nChannels == channels) return;
    AVDEV_LOG(kDeviceLog, "CheckAvconfigParmChanges audio avconfig changed! per[%d*%d] cur[%d*%d]",
              int(current.nSamplesPerSec), int(current.nChannels), int(rate), int(channels));
    if (m_capturing.load()) StopCapture();
    if (m_playing.load()) StopPlay();
    if (m_engineInitialised) {
        m_engineInitialised = false;
        if (m_engine != nullptr) m_engine->UnInitialize();
    }
    WBASELIB::WAutoLock guard(&m_formatLock);
    if (m_processer != nullptr) WAudio_Processer_Destroy(m_processer);
    m_processer = nullptr;
    if (m_pPlayerMixGroup) m_pPlayerMixGroup->Close();
    BuildFormat(rate, channels);
    if (!m_pPlayerMixGroup) m_pPlayerMixGroup.reset(new (std::nothrow) audio_filter::CAudioGroup(false));
    if (!m_pPlayerMixGroup || !m_pPlayerMixGroup->Start(&m_format)) {
        AVDEV_LOG(kDeviceLog, "ERR:m_pPlayerMixGroup start stmid[%d].\n", int(m_stmId));
        return;
    }
    m_localSourceId.store(0);
    m_playLocal.store(false);
    CreateProcesser();
}

tWAVEFORMATEX CAudioDevice::DeviceFormat() {
    WBASELIB::WAutoLock guard(&m_formatLock);
    return m_format;
}

uint32_t CAudioDevice::FrameLength() {
    WBASELIB::WAutoLock guard(&m_formatLock);
    return m_frameLength;
}

uint32_t CAudioDevice::AccumulatedBytes() {
    WBASELIB::WAutoLock guard(&m_formatLock);
    return m_fill;
}

bool CAudioDevice::EngineInitialised() {
    WBASELIB::WAutoLock guard(&m_deviceLock);
    return m_engineInitialised;
}

audio_filter::CAudioGroup* CAudioDevice::InOutMixer() {
    WBASELIB::WAutoLock guard(&m_mixLock);
    return m_pInOutMixGroup.get();
}

HRESULT CAudioDevice::CopyDeviceFormat(tWAVEFORMATEX* format) {
    if (format == nullptr) return kDevPointer;
    *format = DeviceFormat();
    return 0;
}

// ---- engine ----

HRESULT CAudioDevice::InitAudioEngine() {
    WBASELIB::WAutoLock guard(&m_deviceLock);
    AVDEV_LOG(kDeviceLog, "InitAudioEngine stmid[%d]", int(m_stmId));
    if (m_engineInitialised) return 0;
    if (m_engine == nullptr) {
        AVDEV_LOG(kDeviceLog, "InitAudioEngine stmid[%d] fail[0x%x]", int(m_stmId), unsigned(kDevFail));
        return kDevFail;
    }
    AudioParam param;
    param.playing = m_playing.load();
    param.playIndex = m_playIndex.load();
    param.capturing = m_capturing.load();
    param.capIndex = m_capIndex.load();
    param.agc = m_agc.load();
    param.ans = m_ans.load();
    param.aec = m_aec.load();
    param.vad = m_vad.load();
    param.aecOption = m_aecOption.load();
    param.capMute = m_capMute.load();
    param.playMute = m_playMute.load();
    const tWAVEFORMATEX format = DeviceFormat();
    HRESULT hr = m_engine->Init(this, &format, &param);
    if (hr != 0) {
        AVDEV_LOG(kDeviceLog, "InitAudioEngine stmid[%d] Init Fail[0x%x]", int(m_stmId), unsigned(hr));
        m_engine->UnInitialize();
        return hr;
    }
    if (m_capturing.load()) hr = m_engine->StartCapture(m_capIndex.load());
    if (m_playing.load()) hr = m_engine->StartPlay(m_playIndex.load());
    const std::pair<int32_t, int32_t> reapplied[] = {
        {kParamAec, m_aec.load()}, {kParamAns, m_ans.load()}, {kParamAgc, m_agc.load()},
        {kParamAecOption, m_aecOption.load()}};
    for (auto [id, value] : reapplied) SetParam(id, &value, 4);
    SetCapMute(m_capMute.load() != 0);
    SetPlayMute(m_playMute.load() != 0);
    m_engineInitialised = true;
    return hr;
}

void CAudioDevice::ReadCurrentName(bool capture) {
    wchar_t wide[256] = {};
    const int32_t index = capture ? m_capIndex.load() : m_playIndex.load();
    const HRESULT hr = capture ? GetCapDeviceInfo(index, wide, 256) : GetPlayDeviceInfo(index, wide, 256);
    if (hr != 0) return;
    char utf8[kNameBytes * 2] = {};
    const int written = WBASELIB::ConvertUnicodeToUtf8(wide, utf8, int(sizeof utf8));
    const size_t length = std::strlen(utf8);
    if (written <= 0 && wide[0] != 0) return;
    if (length + 1 > size_t(kNameBytes)) {
        if (capture)
            AVDEV_LOG(kDeviceLog, "GetCurCapDevName stmid[%d] capture device name is too long [%d > %d]", int(m_stmId),
                      int(length + 1), kNameBytes);
        else
            AVDEV_LOG(kDeviceLog,
                      "ERR:CAudioDevice::GetCurPlayDevName stmid[%d] play device name is too long [%d > %d]!\n",
                      int(m_stmId), int(length + 1), kNameBytes);
        return;
    }
    WBASELIB::WAutoLock guard(&m_nameLock);
    std::memcpy(capture ? m_capName : m_playName, utf8, length + 1);
}

HRESULT CAudioDevice::StartCapture(int32_t index) {
    AVDEV_LOG(kDeviceLog, "StartCapture stmid[%d] nDevIndex[%d]", int(m_stmId), index);
    {
        WBASELIB::WAutoLock guard(&m_deviceLock);
        m_capIndex.store(index);
        m_capturing.store(true);
    }
    ReadCurrentName(true);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engineInitialised) return m_engine->StartCapture(index);
    return InitAudioEngine();
}

HRESULT CAudioDevice::StartPlay(int32_t index) {
    AVDEV_LOG(kDeviceLog, "StartPlay stmid[%d] nDevIndex[%d]", int(m_stmId), index);
    {
        WBASELIB::WAutoLock guard(&m_deviceLock);
        m_playIndex.store(index);
        m_playing.store(true);
    }
    ReadCurrentName(false);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engineInitialised) return m_engine->StartPlay(index);
    return InitAudioEngine();
}

HRESULT CAudioDevice::StopCapture() {
    AVDEV_LOG(kDeviceLog, "StopCapture stmid[%d]", int(m_stmId));
    m_capturing.store(false);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    // The engine is one per process: one this device has not initialised may be running for
    // another device, and is left alone.
    if (!m_engineInitialised) return 0;
    m_engine->StopCapture();
    if (!m_playing.load()) {
        m_engineInitialised = false;
        return m_engine->UnInitialize();
    }
    return 0;
}

HRESULT CAudioDevice::StopPlay() {
    AVDEV_LOG(kDeviceLog, "StopPlay stmid[%d]", int(m_stmId));
    m_playing.store(false);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    // The engine is one per process: one this device has not initialised may be running for
    // another device, and is left alone.
    if (!m_engineInitialised) return 0;
    m_engine->StopPlay();
    if (!m_capturing.load()) {
        m_engineInitialised = false;
        return m_engine->UnInitialize();
    }
    return 0;
}

HRESULT CAudioDevice::StartAudioDevice(int32_t capIndex, int32_t playIndex) {
    AVDEV_LOG(kDeviceLog, "StartAudioDevice stmid[%d] nCapDev[%d] nPlayDev[%d]", int(m_stmId), capIndex, playIndex);
    HRESULT hr = StartCapture(capIndex);
    if (hr != 0) return hr;
    hr = StartPlay(playIndex);
    if (hr != 0) StopCapture();
    return hr;
}

HRESULT CAudioDevice::StopAudioDevice() {
    AVDEV_LOG(kDeviceLog, "StopAudioDevice stmid[%d]", int(m_stmId));
    StopCapture();
    StopPlay();
    return 0;
}

HRESULT CAudioDevice::SetAudioEngine(int32_t engine) {
    AVDEV_LOG(kDeviceLog, "SetAudioEngine stmid[%d] nEngineIndex[%d]", int(m_stmId), engine);
    m_engineIndex.store(engine);
    return 0;
}

// ---- enumeration ----

int32_t CAudioDevice::GetCapDevicesCount() {
    AVDEV_LOG(kDeviceLog, "GetCapDevicesCount stmid[%d]", int(m_stmId));
    CheckAvconfigParmChanges();
    return m_devManager != nullptr ? m_devManager->GetAudioCapDevCount() : 0;
}

HRESULT CAudioDevice::GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) {
    AVDEV_LOG(kDeviceLog, "GetCapDeviceInfo stmid[%d] nDevIndex[%d]", int(m_stmId), index);
    if (m_devManager == nullptr) return kDevNoEngine;
    return m_devManager->GetAudioCapDevInfo(index, name, capacity);
}

int32_t CAudioDevice::GetPlayDevicesCount() {
    AVDEV_LOG(kDeviceLog, "GetPlayDevicesCount stmid[%d]", int(m_stmId));
    CheckAvconfigParmChanges();
    return m_engine != nullptr ? m_engine->GetPlayDevCount() : 0;
}

HRESULT CAudioDevice::GetPlayDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) {
    AVDEV_LOG(kDeviceLog, "GetPlayDeviceInfo stmid[%d] nDevIndex[%d]", int(m_stmId), index);
    if (m_engine == nullptr) return 0;
    return m_engine->GetPlayDevInfo(index, name, int32_t(std::min<uint32_t>(capacity, INT32_MAX)));
}

int32_t CAudioDevice::GetEncoderCount() {
    AVDEV_LOG(kDeviceLog, "Call Interface CAudioDevice::GetEncoderCount stmid[%d]", int(m_stmId));
    return WAudio_GetEncoderCount();
}

HRESULT CAudioDevice::GetEncoderInfo(int32_t index, int32_t* id, int32_t* bitrate, wchar_t* name, uint32_t capacity) {
    AVDEV_LOG(kDeviceLog, "GetEncoderInfo stmid[%d] nEncoderIndex[%d]", int(m_stmId), index);
    if (id == nullptr || bitrate == nullptr) return kDevPointer;
    uint8_t codec = 0;
    uint32_t rate = 0;
    if (WAudio_GetEncoderInfo(uint8_t(index), &codec, &rate, name, int(std::min<uint32_t>(capacity, INT32_MAX))) == 0)
        return kDevFail;
    *id = codec;
    *bitrate = int32_t(rate);
    return 0;
}

// ---- parameters ----

HRESULT CAudioDevice::SetParam(int32_t id, void* value, int32_t size) {
    if (value == nullptr) return kDevPointer;
    if (size == 4) AVDEV_LOG(kDeviceLog, "SetParam stmid[%d] ParamType = %d,Value = %d", int(m_stmId), id, ReadInt(value, 4));
    const int32_t v = ReadInt(value, size);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    bool accepted = false;
    if (m_engine != nullptr && m_engine->SupportParam(id)) {
        m_engine->SetParam(id, value, size);
        accepted = true;
    }
    auto processerDecides = [&] {
        if (size < 0) return false;
        WBASELIB::WAutoLock format(&m_formatLock);
        return WAudio_Processer_SetParam(m_processer, uint32_t(id), static_cast<const uint32_t*>(value), uint32_t(size));
    };
    switch (id) {
        case kParamAec: m_aec.store(v); break;
        case kParamAns:
            if (!accepted) accepted = processerDecides();
            m_ans.store(v);
            break;
        case kParamVad:
            if (!accepted) accepted = processerDecides();
            m_vad.store(v);
            break;
        case kParamAgc:
            if (!accepted) accepted = processerDecides();
            m_agc.store(v);
            break;
        case kParamAecOption: m_aecOption.store(v); break;
        case kParamPitch: accepted = processerDecides() || accepted; break;
        // The encoder's rate is the processer's alone: its refusal (a rate the coder does not
        // run at, or out of range) reaches the caller.
        case kParamBitRate: accepted = processerDecides(); break;
        case AUDIO_PARAM_RANKED_MIX: m_rankedMix.store(v != 0); break;
        default: break;
    }
    return accepted ? 0 : kDevFail;
}

HRESULT CAudioDevice::GetParam(int32_t id, void* value, int32_t size) {
    if (value == nullptr) return kDevPointer;
    auto write = [&](int32_t v) {
        if (size <= 0) return kDevInvalidArg;
        std::memcpy(value, &v, size_t(std::min<int32_t>(size, 4)));
        return HRESULT(0);
    };
    switch (id) {
        case kParamAec: return write(m_aec.load());
        case kParamAns: return write(m_ans.load());
        case kParamAgc: return write(m_agc.load());
        case kParamAecOption: return write(m_aecOption.load());
        case kParamVad: {
            const HRESULT hr = write(m_vad.load());
            return hr != 0 ? hr : kDevFail;
        }
        case kParamCodec:
        case kParamSampleRate:
        case kParamBitRate: {
            uint32_t v = 0;
            bool ok = false;
            {
                WBASELIB::WAutoLock guard(&m_formatLock);
                ok = WAudio_Processer_GetParam(m_processer, uint32_t(id), &v, 4);
            }
            if (!ok) return kDevFail;
            return write(int32_t(v));
        }
        case AUDIO_PARAM_RANKED_MIX: return write(m_rankedMix.load() ? 1 : 0);
        case kParamAecInfo:
        case AUDIO_PARAM_HOWL_DETECT: {
            WBASELIB::WAutoLock guard(&m_deviceLock);
            if (m_engine == nullptr) return kDevFail;
            return m_engine->GetParam(id, value, size) == 0 ? 0 : kDevFail;
        }
        default: return kDevFail;
    }
}

// ---- volumes and mutes ----

HRESULT CAudioDevice::EngineVolume(HRESULT (IAudioEngine::*op)(int32_t*, int32_t*, int32_t*), int32_t* v,
                                   int32_t* max, int32_t* min) {
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return (m_engine->*op)(v, max, min);
}

HRESULT CAudioDevice::EngineMute(HRESULT (IAudioEngine::*op)(bool*), bool* mute) {
    if (mute == nullptr) return kDevPointer;
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return (m_engine->*op)(mute);
}

HRESULT CAudioDevice::SetCapVolume(int32_t volume) {
    AVDEV_LOG(kDeviceLog, "SetCapVolume stmid[%d] nVolume[%d]", int(m_stmId), volume);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->SetCapVolume(volume);
}
HRESULT CAudioDevice::GetCapVolume(int32_t* v, int32_t* max, int32_t* min) {
    return EngineVolume(&IAudioEngine::GetCapVolume, v, max, min);
}
HRESULT CAudioDevice::GetSysCapVolume(int32_t* v, int32_t* max, int32_t* min) {
    return EngineVolume(&IAudioEngine::GetSysCapVolume, v, max, min);
}
HRESULT CAudioDevice::SetPlayVolume(int32_t volume) {
    AVDEV_LOG(kDeviceLog, "SetPlayVolume stmid[%d] nVolume[%d", int(m_stmId), volume);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->SetPlayVolume(volume);
}
HRESULT CAudioDevice::GetPlayVolume(int32_t* v, int32_t* max, int32_t* min) {
    return EngineVolume(&IAudioEngine::GetPlayVolume, v, max, min);
}
HRESULT CAudioDevice::GetSysPlayVolume(int32_t* v, int32_t* max, int32_t* min) {
    return EngineVolume(&IAudioEngine::GetSysPlayVolume, v, max, min);
}
HRESULT CAudioDevice::SetCapMute(bool mute) {
    AVDEV_LOG(kDeviceLog, "SetCapMute stmid[%d] bMute[%d]", int(m_stmId), int(mute));
    m_capMute.store(mute ? 1 : 0);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->SetCapMute(mute);
}
HRESULT CAudioDevice::GetCapMute(bool* mute) { return EngineMute(&IAudioEngine::GetCapMute, mute); }
HRESULT CAudioDevice::SetPlayMute(bool mute) {
    AVDEV_LOG(kDeviceLog, "SetPlayMute stmid[%d] bMute[%d]", int(m_stmId), int(mute));
    m_playMute.store(mute ? 1 : 0);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->SetPlayMute(mute);
}
HRESULT CAudioDevice::GetPlayMute(bool* mute) { return EngineMute(&IAudioEngine::GetPlayMute, mute); }
HRESULT CAudioDevice::GetSysPlayMute(bool* mute) {
    AVDEV_LOG(kDeviceLog, "GetSysPlayMute stmid[%d]", int(m_stmId));
    return EngineMute(&IAudioEngine::GetSysPlayMute, mute);
}
HRESULT CAudioDevice::GetSysCapMute(bool* mute) {
    AVDEV_LOG(kDeviceLog, "GetSysCapMute stmid[%d]", int(m_stmId));
    return EngineMute(&IAudioEngine::GetSysCapMute, mute);
}
HRESULT CAudioDevice::SetCapInputType(uint32_t type) {
    AVDEV_LOG(kDeviceLog, "SetCapInputType stmid[%d] dwInputType[%d]", int(m_stmId), int(type));
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->SetCapInputType(int32_t(type));
}
HRESULT CAudioDevice::GetCapInputType(uint32_t* type) {
    AVDEV_LOG(kDeviceLog, "GetCapInputType stmid[%d]", int(m_stmId));
    if (type == nullptr) return kDevPointer;
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return kDevNoEngine;
    int32_t v = 0;
    const HRESULT hr = m_engine->GetCapInputType(&v);
    if (hr == 0) *type = uint32_t(v);
    return hr;
}

// ---- echo delay and device events ----

HRESULT CAudioDevice::StartDelayDetect(char* path, uint32_t length) {
    AVDEV_LOG(kDeviceLog, "StartDelayDetect pfilename:%s, nSize:%d", path != nullptr ? path : "", int(length));
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_capturing.load() && m_playing.load() && m_engine != nullptr)
        return m_engine->StartDelayDetect(path, int32_t(std::min<uint32_t>(length, INT32_MAX)));
    AVDEV_LOG(kDeviceLog, "StartDelayDetect failed,audio device not opened");
    return kDevFail;
}

HRESULT CAudioDevice::StopDelayDetect() {
    AVDEV_LOG(kDeviceLog, "StopDelayDetect");
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_capturing.load() && m_playing.load() && m_engine != nullptr) return m_engine->StopDelayDetect();
    AVDEV_LOG(kDeviceLog, "StopDelayDetect failed,audio device not opened");
    return kDevFail;
}

HRESULT CAudioDevice::SetEchoDelayTime(int32_t delayMs) {
    AVDEV_LOG(kDeviceLog, "CAudioDevice::SetEchoDelayTime delay:%d\n", delayMs);
    WBASELIB::WAutoLock guard(&m_deviceLock);
    if (m_engine == nullptr) return 1;
    return m_engine->SetEchoDelayTime(delayMs);
}

HRESULT CAudioDevice::NotifyAudioDeviceChange() {
    AVDEV_LOG(kDeviceLog, "NotifyAudioDeviceChange");
    if (m_engine == nullptr) return kDevNoEngine;
    return m_engine->UpdateAudioDevice() != 0 ? kDevFail : 0;
}

HRESULT CAudioDevice::SetAuidoDeviceCallback(IAudioDeviceCallback* callback) {
    AVDEV_LOG(kDeviceLog, "SetAuidoDeviceCallback pCallBack:%p", static_cast<void*>(callback));
    WBASELIB::WAutoLock guard(&m_deviceLock);
    m_callback.store(callback);
    return 0;
}

void CAudioDevice::HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delayMs) {
    AVDEV_LOG(kDeviceLog, "HandleDelayDetectCallback state:%d,nDelay:%d \n", int(state), delayMs);
    IAudioDeviceCallback* callback = m_callback.load();
    if (callback != nullptr) callback->OnDelayDetect(int32_t(state), delayMs);
}

void CAudioDevice::HandleDeviceChangeCallback(AudioDeviceChangeType type, int32_t index) {
    AVDEV_LOG(kDeviceLog, "CAudioDevice::HandleDeviceChangeCallback Change Type[%d],DevID[%d] \n", int(type), index);
    switch (type) {
        case AUDIO_DEVICE_CAP_REMOVED: {
            m_capIndex.store(-1);
            m_capturing.store(false);
            WBASELIB::WAutoLock guard(&m_nameLock);
            std::memset(m_capName, 0, sizeof m_capName);
            break;
        }
        case AUDIO_DEVICE_CAP_SELECTED: m_capIndex.store(index); break;
        case AUDIO_DEVICE_PLAY_REMOVED: {
            m_playIndex.store(-1);
            m_playing.store(false);
            WBASELIB::WAutoLock guard(&m_nameLock);
            std::memset(m_playName, 0, sizeof m_playName);
            break;
        }
        case AUDIO_DEVICE_PLAY_SELECTED: m_playIndex.store(index); break;
        default: break;
    }
}

void CAudioDevice::HandleCaptureHowlChanged(int32_t value) {
    AVDEV_LOG(kDeviceLog, "HandleCaptureHowlChanged stmid:%d, howl:%d", int(m_stmId), value);
    PostThreadMessage(kMsgHowlChanged, uint64_t(uint32_t(value)), 0);
}

// ---- sinks ----

HRESULT CAudioDevice::AddSink(SinkList& list, IAudioDataSink* sink, uint64_t user) {
    if (sink == nullptr) return kDevPointer;
    WBASELIB::WAutoLock guard(&list.lock);
    list.Add(sink, user);
    return 0;
}

HRESULT CAudioDevice::RemoveSink(SinkList& list, IAudioDataSink* sink) {
    WBASELIB::WAutoLock guard(&list.lock);
    list.Remove(sink);
    return 0;
}

HRESULT CAudioDevice::AddRawCapDataSink(IAudioDataSink* sink, uint64_t user) { return AddSink(m_rawCapSinks, sink, user); }
HRESULT CAudioDevice::RemoveRawCapDataSink(IAudioDataSink* sink) { return RemoveSink(m_rawCapSinks, sink); }
HRESULT CAudioDevice::AddCapProcessedDataSink(IAudioDataSink* sink, uint64_t user) {
    return AddSink(m_capProcSinks, sink, user);
}
HRESULT CAudioDevice::RemoveCapProcessedDataSink(IAudioDataSink* sink) { return RemoveSink(m_capProcSinks, sink); }

HRESULT CAudioDevice::AddCapDataSink(IAudioDataSink* sink, uint64_t user) {
    AVDEV_LOG(kDeviceLog, "AddCapDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    return AddSink(m_capSinks, sink, user);
}
HRESULT CAudioDevice::RemoveCapDataSink(IAudioDataSink* sink) {
    AVDEV_LOG(kDeviceLog, "RemoveCapDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    return RemoveSink(m_capSinks, sink);
}
HRESULT CAudioDevice::AddPlayDataSink(IAudioDataSink* sink, uint64_t user) {
    AVDEV_LOG(kDeviceLog, "AddPlayDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    return AddSink(m_playSinks, sink, user);
}
HRESULT CAudioDevice::RemovePlayDataSink(IAudioDataSink* sink) {
    AVDEV_LOG(kDeviceLog, "RemovePlayDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    return RemoveSink(m_playSinks, sink);
}

HRESULT CAudioDevice::AddMixDataSink(IAudioDataSink* sink, uint64_t user) {
    AVDEV_LOG(kDeviceLog, "AddMixDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    if (sink == nullptr) return kDevPointer;
    WBASELIB::WAutoLock guard(&m_mixLock);
    if (!m_pInOutMixGroup) {
        std::unique_ptr<audio_filter::CAudioGroup> group(new (std::nothrow) audio_filter::CAudioGroup(false));
        const tWAVEFORMATEX format = DeviceFormat();
        if (!group || !group->Start(&format)) {
            AVDEV_LOG(kDeviceLog, "ERR:m_pInOutMixGroup start stmid[%d]", int(m_stmId));
            return 1;
        }
        m_mixBuffer.assign(format.nAvgBytesPerSec / 100, 0);
        tWAVEFORMATEX normalised = format;
        audio_filter::AudioNormalizeWaveFormat(&normalised);
        m_playSrcId = group->AddSource(audio_filter::AUDIO_GROUP_SOURCE_RAW, &normalised, 0);
        m_mixCapProcSrcId = group->AddSource(audio_filter::AUDIO_GROUP_SOURCE_RAW, &normalised, 0);
        m_nextMixTime = WBASELIB::timeGetTime();
        m_pInOutMixGroup = std::move(group);
        AVDEV_LOG(kDeviceLog, "m_pInOutMixGroup[%p] PlaySrcID[%d] MixCapProcSrcID[%d] .\n",
                  static_cast<void*>(m_pInOutMixGroup.get()), int(m_playSrcId), int(m_mixCapProcSrcId));
    }
    m_mixSinks.Add(sink, user);
    return 0;
}

HRESULT CAudioDevice::RemoveMixDataSink(IAudioDataSink* sink) {
    AVDEV_LOG(kDeviceLog, "RemoveMixDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    WBASELIB::WAutoLock guard(&m_mixLock);
    m_mixSinks.Remove(sink);
    if (m_mixSinks.sinks.empty() && m_pInOutMixGroup) {
        AVDEV_LOG(kDeviceLog, "delete m_pInOutMixGroup[%p] stmid[%d]", static_cast<void*>(m_pInOutMixGroup.get()),
                  int(m_stmId));
        m_pInOutMixGroup.reset();
        m_playSrcId = m_mixCapProcSrcId = 0;
    }
    return 0;
}

HRESULT CAudioDevice::AddSysPlayDataSink(IAudioDataSink* sink, uint64_t) {
    AVDEV_LOG(kDeviceLog, "AddSysPlayDataSink pSink[%p]", static_cast<void*>(sink));
    return sink == nullptr ? kDevPointer : 0;
}
HRESULT CAudioDevice::RemoveSysPlayDataSink(IAudioDataSink* sink) {
    AVDEV_LOG(kDeviceLog, "RemoveSysPlayDataSink pSink[%p]", static_cast<void*>(sink));
    return sink == nullptr ? kDevPointer : 0;
}
HRESULT CAudioDevice::GetSysPlayDataFormat(tWAVEFORMATEX*) { return 0; }

HRESULT CAudioDevice::GetRawCapDataFormat(tWAVEFORMATEX* format) {
    if (format == nullptr) return kDevPointer;
    if (m_engine == nullptr) return kDevFail;
    m_engine->GetCapRawDataFormat(format);
    return 0;
}
HRESULT CAudioDevice::GetCapProcessedDataFormat(tWAVEFORMATEX* format) { return CopyDeviceFormat(format); }
HRESULT CAudioDevice::GetPlayDataFormat(tWAVEFORMATEX* format) {
    AVDEV_LOG(kDeviceLog, "GetPlayDataFormat stmid[%d]", int(m_stmId));
    return CopyDeviceFormat(format);
}
HRESULT CAudioDevice::GetMixDataFormat(tWAVEFORMATEX* format) {
    AVDEV_LOG(kDeviceLog, "GetMixDataFormat stmid[%d]", int(m_stmId));
    return CopyDeviceFormat(format);
}

HRESULT CAudioDevice::SetEncSourceValue(bool send) {
    m_sendOn.store(send);
    return 0;
}

// ---- mixer sources ----

uint32_t CAudioDevice::AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) {
    const uint32_t remote = m_devManager != nullptr ? CGlobalDeviceManager::MallocStmID() : 0;
    const uint32_t id = m_pPlayerMixGroup ? m_pPlayerMixGroup->AddSource(uint32_t(type), format, remote) : 0;
    if (id != 0) {
        WBASELIB::WAutoLock guard(&m_mapLock);
        m_remoteStmIds.emplace(id, remote);
    }
    AVDEV_LOG(kDeviceLog, "AddSource stmid[%d] SourceID[%d] remotestmid[%d]", int(m_stmId), int(id), int(remote));
    return id;
}

HRESULT CAudioDevice::RemoveSource(uint32_t sourceId) {
    AVDEV_LOG(kDeviceLog, "RemoveSource stmid[%d] dwSourceID[%d]", int(m_stmId), int(sourceId));
    const bool removed = m_pPlayerMixGroup && m_pPlayerMixGroup->RemoveSource(sourceId);
    {
        WBASELIB::WAutoLock guard(&m_mapLock);
        m_remoteStmIds.erase(sourceId);
    }
    return removed ? 0 : kDevFail;
}

uint32_t CAudioDevice::GetRemoteStmID(uint32_t sourceId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    const auto it = m_remoteStmIds.find(sourceId);
    return it != m_remoteStmIds.end() ? it->second : 0;
}

HRESULT CAudioDevice::SetSyncTime(uint32_t sourceId, IPlaySyncTime* sync) {
    AVDEV_LOG(kDeviceLog, "SetSyncTime stmid[%d]", int(m_stmId));
    return m_pPlayerMixGroup && m_pPlayerMixGroup->SetSyncTime(sourceId, sync) ? 0 : kDevFail;
}

bool CAudioDevice::SourceIsExist(uint32_t sourceId) {
    AVDEV_LOG(kDeviceLog, "SourceIsExist stmid[%d] dwSourceID[%d]", int(m_stmId), int(sourceId));
    return m_pPlayerMixGroup && m_pPlayerMixGroup->SourceIsExist(sourceId);
}

HRESULT CAudioDevice::WriteSource(uint32_t sourceId, unsigned char* data, uint32_t length) {
    if (!m_playing.load() || !m_pPlayerMixGroup) return kDevFail;
    return m_pPlayerMixGroup->WriteSource(sourceId, data, length) ? 0 : kDevFail;
}

HRESULT CAudioDevice::SetSourceVolume(uint32_t sourceId, int32_t volume) {
    AVDEV_LOG(kDeviceLog, "SetSourceVolume stmid[%d] dwSourceID[%d] nVolume[%d]", int(m_stmId), int(sourceId), volume);
    return m_pPlayerMixGroup && m_pPlayerMixGroup->SetSourceVolume(sourceId, volume) ? 0 : kDevFail;
}

HRESULT CAudioDevice::GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* maximum, int32_t* minimum) {
    if (!m_pPlayerMixGroup || !m_pPlayerMixGroup->SourceIsExist(sourceId)) return kDevFail;
    if (volume != nullptr) *volume = m_pPlayerMixGroup->GetSourceVolume(sourceId);
    if (maximum != nullptr) *maximum = 100;
    if (minimum != nullptr) *minimum = 0;
    return 0;
}

HRESULT CAudioDevice::GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* maximum, int32_t* minimum) {
    if (!m_pPlayerMixGroup || !m_pPlayerMixGroup->SourceIsExist(sourceId)) return kDevFail;
    if (energy != nullptr) *energy = int32_t(m_pPlayerMixGroup->GetSourceEnergy(sourceId));
    if (maximum != nullptr) *maximum = 100;
    if (minimum != nullptr) *minimum = 0;
    return 0;
}

HRESULT CAudioDevice::SetSourceAlwaysMix(uint32_t sourceId, bool always) {
    return m_pPlayerMixGroup && m_pPlayerMixGroup->SetSourceAlwaysMix(sourceId, always) ? 0 : kDevFail;
}

HRESULT CAudioDevice::SetReversedDataCallback(uint32_t sourceId, IReversedDataCb* callback) {
    AVDEV_LOG(kDeviceLog, "Call Interface CAudioDevice::SetReversedDataCallback stmid[%d]\n", int(m_stmId));
    return m_pPlayerMixGroup && m_pPlayerMixGroup->SetReversedDataCallback(sourceId, callback) ? 0 : kDevFail;
}

HRESULT CAudioDevice::GetSourceFormat(uint32_t sourceId, uint32_t* sampleRate, uint32_t* channels) {
    return m_pPlayerMixGroup && m_pPlayerMixGroup->GetSourceFormat(sourceId, sampleRate, channels) ? 0 : kDevFail;
}

HRESULT CAudioDevice::GetPlayEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) {
    if (energy != nullptr) *energy = m_engine != nullptr ? m_engine->GetPlayEnergy() : 0;
    if (maximum != nullptr) *maximum = 100;
    if (minimum != nullptr) *minimum = 0;
    return 0;
}

HRESULT CAudioDevice::GetCapEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) {
    if (energy != nullptr) *energy = m_engine != nullptr ? m_engine->GetCapEnergy() : 0;
    if (maximum != nullptr) *maximum = 100;
    if (minimum != nullptr) *minimum = 0;
    return 0;
}

// ---- local play and soft mute ----

HRESULT CAudioDevice::SetPlayLocal(bool play) {
    AVDEV_LOG(kDeviceLog, "SetPlayLocal stmid[%d] bPlay[%d]", int(m_stmId), int(play));
    WBASELIB::WAutoLock guard(&m_localLock);
    if (play) {
        if (m_localSourceId.load() == 0 && m_pPlayerMixGroup)
            m_localSourceId.store(m_pPlayerMixGroup->AddSource(audio_filter::AUDIO_GROUP_SOURCE_ENCODED, nullptr, 0));
        m_playLocal.store(true);
    } else {
        m_playLocal.store(false);
        const uint32_t id = m_localSourceId.exchange(0);
        if (id != 0 && m_pPlayerMixGroup) m_pPlayerMixGroup->RemoveSource(id);
    }
    return 0;
}

HRESULT CAudioDevice::GetPlayLocal(bool* play) {
    AVDEV_LOG(kDeviceLog, "GetPlayLocal stmid[%d]", int(m_stmId));
    if (play == nullptr) return kDevPointer;
    *play = m_playLocal.load();
    return 0;
}

HRESULT CAudioDevice::SetPlaySoftMute(bool mute) {
    AVDEV_LOG(kDeviceLog, "SetPlaySoftMute stmid[%d] bMute[%d]", int(m_stmId), int(mute));
    m_softMute.store(mute);
    return 0;
}

HRESULT CAudioDevice::GetPlaySoftMute(bool* mute) {
    AVDEV_LOG(kDeviceLog, "GetPlaySoftMute stmid[%d]", int(m_stmId));
    if (mute == nullptr) return kDevPointer;
    *mute = m_softMute.load();
    return 0;
}

// ---- statistics ----

HRESULT CAudioDevice::StartSendStats() {
    const uint32_t now = WBASELIB::timeGetTime();
    m_sendStatsStart.store(now);
    m_sendStatsOn.store(true);
    if (m_engine != nullptr) m_engine->StartSendStats(now);
    WBASELIB::WAutoLock guard(&m_formatLock);
    WAudio_Processer_StartSendStats(m_processer, now);
    return 0;
}

HRESULT CAudioDevice::StopSendStats() {
    m_sendStatsOn.store(false);
    if (m_engine != nullptr) m_engine->StopSendStats();
    WBASELIB::WAutoLock guard(&m_formatLock);
    WAudio_Processer_StopSendStats(m_processer);
    return 0;
}

HRESULT CAudioDevice::GetSendStats(uint32_t* captureRate, uint32_t* avgProcessMs, uint32_t* avgEncodeMs,
                                   uint32_t* maxProcessMs, uint32_t* maxEncodeMs, uint32_t* kbps) {
    if (captureRate == nullptr || avgProcessMs == nullptr || avgEncodeMs == nullptr || maxProcessMs == nullptr ||
        maxEncodeMs == nullptr || kbps == nullptr)
        return kDevFail;
    *captureRate = *avgProcessMs = *avgEncodeMs = *maxProcessMs = *maxEncodeMs = *kbps = 0;
    tWAVEFORMATEX raw{};
    if (m_engine != nullptr) m_engine->GetCapRawDataFormat(&raw);
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t elapsed = now - m_sendStatsStart.load();
    if (int32_t(elapsed) > 0 && raw.nChannels != 0) {
        const uint64_t bytes = m_sendStatsBytes.exchange(0);
        *captureRate = uint32_t(bytes * 500 / (uint64_t(elapsed) * raw.nChannels));
        m_sendStatsStart.store(now);
    }
    if (m_engine != nullptr) m_engine->GetSendStats(now, avgProcessMs, maxProcessMs);
    WBASELIB::WAutoLock guard(&m_formatLock);
    WAudio_Processer_GetSendStats(m_processer, now, avgEncodeMs, maxEncodeMs, kbps);
    return 0;
}

HRESULT CAudioDevice::StartRecvStats(uint32_t sourceId) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StartRecvStats(sourceId) : kDevFail;
}
HRESULT CAudioDevice::StopRecvStats(uint32_t sourceId) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StopRecvStats(sourceId) : kDevFail;
}
HRESULT CAudioDevice::GetRecvStats(uint32_t sourceId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
    if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return kDevFail;
    *a = *b = *c = *d = 0;
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->GetRecvStats(sourceId, a, b, c, d) : kDevFail;
}
HRESULT CAudioDevice::StartCartonStats(uint32_t sourceId) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StartCartonStats(sourceId) : kDevFail;
}
HRESULT CAudioDevice::StopCartonStats(uint32_t sourceId) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StopCartonStats(sourceId) : kDevFail;
}
HRESULT CAudioDevice::GetCartonStats(uint32_t sourceId, const char* name, void* monitor) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->GetCartonStats(sourceId, name, static_cast<IZbpMds*>(monitor))
                             : kDevFail;
}
HRESULT CAudioDevice::StartP2pRttStats(uint32_t sourceId, uint32_t a, uint32_t b) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StartP2pRttStats(sourceId, int32_t(a), b) : kDevFail;
}
HRESULT CAudioDevice::StopP2pRttStats(uint32_t sourceId) {
    return m_pPlayerMixGroup ? m_pPlayerMixGroup->StopP2pRttStats(sourceId) : kDevFail;
}

// ---- the engine's threads ----

void CAudioDevice::Report(int which, uint32_t length) {
    g_reportTotals[which].fetch_add(length);
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t last = m_reportTime[which].load();
    const uint32_t elapsed = now - last;
    if (elapsed < kReportIntervalMs) return;
    uint32_t expected = last;
    if (!m_reportTime[which].compare_exchange_strong(expected, now)) return;
    const uint64_t total = g_reportTotals[which].exchange(0);
    if (which == kReportProcessed) {
        AVDEV_LOG(kDeviceLog, "INF:CAudioDevice::HandleCaptureProcessedCallback stmid[%d] br[%d kbps].\n", int(m_stmId),
                  int(total * 8 / elapsed));
        return;
    }
    char name[kNameBytes] = {};
    // The audio thread does not wait for the name: a report while it changes goes without it.
    if (m_nameLock.TryLock()) {
        std::memcpy(name, which == kReportRaw ? m_capName : m_playName, sizeof name);
        m_nameLock.UnLock();
    }
    name[kNameBytes - 1] = 0;
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", which == kReportRaw ? "audiocap" : "audioplay");
    json.AddInt("stmid", m_stmId);
    json.AddInt("devid", which == kReportRaw ? m_capIndex.load() : m_playIndex.load());
    json.AddString("devname", name);
    json.AddInt("samrt", int64_t(total * 500 / elapsed));
    json.EndObject();
    AVDEV_LOG(kDeviceLog, "%s", json.ToString());
}

void CAudioDevice::Queue(int32_t kind, const uint8_t* data, uint32_t length) {
    CAudioBuffer* buffer = GetFreeElement(0);
    if (buffer == nullptr) return;   // all queued: the block is dropped
    if (!buffer->SetData(data, length)) {
        PutFreeElement(buffer);
        return;
    }
    buffer->m_kind = kind;
    m_queued.fetch_add(1);
    PutDataElement(buffer);
}

void CAudioDevice::HandleCaptureRawCallback(const uint8_t* data, uint32_t length) {
    Report(kReportRaw, length);
    if (m_sendStatsOn.load()) m_sendStatsBytes.fetch_add(length);
    if (m_capMute.load() != 0) return;
    if (m_rawCapSinks.count.load() == 0) return;
    if (data == nullptr || length == 0) return;
    Queue(CAudioBuffer::kRawCapture, data, length);
}

void CAudioDevice::HandleCaptureProcessedCallback(const uint8_t* data, uint32_t length) {
    Report(kReportProcessed, length);
    if (m_capMute.load() != 0) return;
    if (m_capSinks.count.load() == 0 && m_mixSinks.count.load() == 0 && m_capProcSinks.count.load() == 0 &&
        !m_playLocal.load()) {
        // The worker owns the accumulation: it empties it before its next block.
        m_dropAccumulation.store(true);
        return;
    }
    if (data == nullptr || length == 0) return;
    Queue(CAudioBuffer::kProcessedCapture, data, length);
}

uint32_t CAudioDevice::HandlePlayCallback(uint8_t* buffer, uint32_t length) {
    Report(kReportPlay, length);
    if (!m_pPlayerMixGroup) return 0;
    const uint32_t n = m_pPlayerMixGroup->MixRead(m_rankedMix.load(), buffer, length);
    if (int32_t(n) <= 0) return n;
    if (m_softMute.load()) std::memset(buffer, 0, n);
    Queue(CAudioBuffer::kPlayback, buffer, n);
    return n;
}

// ---- the worker ----

uint32_t CAudioDevice::ThreadProcEx() {
    for (;;) {
        CAudioBuffer* buffer = GetDataElement(kWorkerWaitMs);
        if (buffer != nullptr) {
            HandleBuffer(buffer);
            PutFreeElement(buffer);
            m_handled.fetch_add(1);
        } else if (IsStopped()) {
            return 0;
        }
        InOutMixStep();
        WBASE_MSG msg;
        bool stop = IsStopRequested();
        while (PeekMessage(&msg)) {
            if (msg.nMsgID == WBASE_MSG_QUIT) {
                stop = true;
            } else if (msg.nMsgID == kMsgHowlChanged) {
                IAudioDeviceCallback* callback = m_callback.load();
                if (callback != nullptr) callback->OnHowlChanged(int32_t(uint32_t(msg.wParam)));
            }
        }
        if (stop) return 0;
    }
}

void CAudioDevice::HandleBuffer(CAudioBuffer* buffer) {
    const uint8_t* data = buffer->GetPtr();
    const uint32_t length = buffer->GetDataLen();
    switch (buffer->m_kind) {
        case CAudioBuffer::kRawCapture: m_rawCapSinks.Deliver(data, length); break;
        case CAudioBuffer::kProcessedCapture: {
            {
                WBASELIB::WAutoLock guard(&m_mixLock);
                if (m_pInOutMixGroup) m_pInOutMixGroup->WriteSource(m_mixCapProcSrcId, data, length);
            }
            CaptureStep(data, length);
            break;
        }
        case CAudioBuffer::kPlayback: {
            {
                WBASELIB::WAutoLock guard(&m_mixLock);
                if (m_pInOutMixGroup) m_pInOutMixGroup->WriteSource(m_playSrcId, data, length);
            }
            m_playSinks.Deliver(data, length);
            break;
        }
        default: break;
    }
}

void CAudioDevice::CaptureStep(const uint8_t* data, uint32_t length) {
    m_capProcSinks.Deliver(data, length);
    m_packetCount = 0;
    {
        WBASELIB::WAutoLock guard(&m_formatLock);
        if (m_dropAccumulation.exchange(false)) m_fill = 0;
        if (m_capSinks.count.load() == 0 && !m_playLocal.load()) return;
        if (m_frameLength == 0 || m_accumulation.size() < m_frameLength) return;
        // A block longer than the room left goes in piece by piece: the buffer never overflows.
        while (length > 0) {
            const uint32_t room = uint32_t(m_accumulation.size()) - m_fill;
            const uint32_t piece = std::min(room, length);
            std::memcpy(m_accumulation.data() + m_fill, data, piece);
            m_fill += piece;
            data += piece;
            length -= piece;
            EncodeAccumulated();
        }
    }
    // The packets go out without the format lock, so a capture sink may call any operation.
    if (!m_sendOn.load()) return;
    for (size_t i = 0; i < m_packetCount; ++i)
        m_capSinks.Deliver(m_packets[i].data(), uint32_t(m_packets[i].size()));
}

void CAudioDevice::EncodeAccumulated() {
    uint32_t offset = 0;
    while (m_fill - offset >= m_frameLength) {
        audio_filter::AudioStreamPacket packet{m_accumulation.data() + offset, m_frameLength, 0, m_encoded,
                                               kEncodedFrameBytes, 0};
        if (ProcessFrame(&packet) && packet.nOutLen > 0 && uint32_t(packet.nOutLen) <= kEncodedFrameBytes) {
            const uint32_t n = uint32_t(packet.nOutLen);
            if (m_playLocal.load()) {
                const uint32_t local = m_localSourceId.load();
                if (local != 0 && m_pPlayerMixGroup) m_pPlayerMixGroup->WriteSource(local, m_encoded, n);
            }
            if (m_packets.size() <= m_packetCount) m_packets.emplace_back();
            m_packets[m_packetCount++].assign(m_encoded, m_encoded + n);
        }
        offset += m_frameLength;
    }
    if (offset > 0) {
        std::memmove(m_accumulation.data(), m_accumulation.data() + offset, m_fill - offset);
        m_fill -= offset;
    }
}

bool CAudioDevice::ProcessFrame(audio_filter::AudioStreamPacket* packet) {
    return WAudio_Processer_Process(m_processer, packet);
}

void CAudioDevice::InOutMixStep() {
    WBASELIB::WAutoLock guard(&m_mixLock);
    if (!m_pInOutMixGroup || m_mixBuffer.empty()) return;
    const uint32_t now = WBASELIB::timeGetTime();
    if (int32_t(now - m_nextMixTime) < int32_t(kMixIntervalMs)) return;
    m_nextMixTime += kMixIntervalMs;
    const uint32_t n = m_pInOutMixGroup->MixRead(false, m_mixBuffer.data(), uint32_t(m_mixBuffer.size()));
    if (int32_t(n) > 0) m_mixSinks.Deliver(m_mixBuffer.data(), n);
}

}  // namespace av_device
