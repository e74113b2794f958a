#include "ZODudu/WAVDevice/NormalSpeexEngine.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "RealHowlDector/src/HowlDector.h"
#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"

namespace av_device {

namespace {

constexpr const char* kEngineLog = "ZODudu/WAVDevice/NormalSpeexEngine";
constexpr HRESULT kEngineFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kEnginePointer = static_cast<HRESULT>(0x80004003);
constexpr HRESULT kEngineNoInterface = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kEngineNotImpl = static_cast<HRESULT>(0x80004001);
constexpr HRESULT kEngineInvalidArg = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kEngineOutOfMemory = static_cast<HRESULT>(0x8007000E);
constexpr int32_t kDefaultDeviceIndex = 255;

std::string EngineUtf8(const wchar_t* text) {
    char out[4 * EngineDeviceEntry::kNameChars] = {};
    WBASELIB::ConvertUnicodeToUtf8(text, out, int(sizeof(out)));
    return out;
}

// Copies at most kNameChars - 1 characters and terminates.
void SetEntryName(EngineDeviceEntry& entry, const wchar_t* name) {
    size_t n = 0;
    for (; name[n] != L'\0' && n < EngineDeviceEntry::kNameChars - 1; ++n) entry.name[n] = name[n];
    entry.name[n] = L'\0';
}

bool SameDeviceNames(const std::vector<EngineDeviceEntry>& old, const std::vector<EngineDeviceEntry>& fresh, size_t count) {
    if (old.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (std::wcscmp(old[i].name, fresh[i].name) != 0) return false;
    return true;
}

// The last platform position holding `name`, else -1.
int32_t FindPlatformDevice(const std::vector<EngineDeviceEntry>& list, size_t platformCount, const wchar_t* name) {
    if (name == nullptr) return -1;
    int32_t found = -1;
    for (size_t i = 0; i < platformCount; ++i)
        if (std::wcscmp(list[i].name, name) == 0) found = int32_t(i);
    return found;
}

}  // namespace

CNormalSpeexEngine::CNormalSpeexEngine(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("NormalSpeexEngine", outer, factory) {
    m_handle = WAudio_Create();
    if (m_handle == nullptr) AVDEV_LOG(kEngineLog, "NormalSpeexEngine: Construction WAudio_Create Failed.\n");
}

CNormalSpeexEngine::~CNormalSpeexEngine() {
    AVDEV_LOG(kEngineLog, "Destruction NormalSpeexEngine");
    // Capture from a plug-in would otherwise go on calling into a freed engine.
    if (m_initialised)
        UnInitialize();
    else if (m_capturing.load())
        StopCapture();
    if (m_handle != nullptr) {
        WAudio_Destroy(m_handle);
        m_handle = nullptr;
    }
}

HRESULT CNormalSpeexEngine::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kEnginePointer;
    if (iid == IID_IAudioEngine) return GetComponentInterface(static_cast<IAudioEngine*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void CNormalSpeexEngine::ResetRemembered() {
    for (std::atomic<int32_t>* v : {&m_aec, &m_ans, &m_vad, &m_agc, &m_aecOption, &m_loopbackRef}) v->store(0);
    m_aecProcess.store(1);
}

bool CNormalSpeexEngine::CapturingFromPlugin() const { return m_capturing.load() && m_capSourceKind.load() == 1; }

// ---- life cycle ----

HRESULT CNormalSpeexEngine::Init(IAudioEngineCallback* callback, const tWAVEFORMATEX* format, const AudioParam*) {
    AVDEV_LOG(kEngineLog, "NormalSpeexEngine Init");
    if (m_initialised) UnInitialize();
    m_callback.store(callback);
    m_howlResetRequest.store(true);
    if (format != nullptr) std::memcpy(&m_format, format, sizeof(m_format));
    if (m_handle == nullptr) {
        m_handle = WAudio_Create();
        if (m_handle == nullptr) AVDEV_LOG(kEngineLog, "NormalSpeexEngine: WAudio_Create Failed.\n");
    }
    const int prepared = WAudio_InitBeforeRun(m_handle, format != nullptr ? &m_format : nullptr);
    m_initialised = true;
    // Without a handle, or with a format the engine cannot run, nothing will capture or play:
    // the caller hears of it here rather than from every later call.
    if (m_handle == nullptr || prepared == 0) {
        AVDEV_LOG(kEngineLog, "NormalSpeexEngine Init: the engine was not prepared for the format.");
        return kEngineFail;
    }
    return 0;
}

HRESULT CNormalSpeexEngine::UnInitialize() {
    if (!m_initialised) return 0;
    if (m_capturing.load()) StopCapture();
    if (m_playing.load()) StopPlay();
    {
        WBASELIB::WAutoLock lock(&m_engineLock);
        m_activePlugin = nullptr;
        if (m_capSourceKind.load() == 1) m_capSourceKind.store(0);
    }
    if (m_handle != nullptr) {
        WAudio_Destroy(m_handle);
        m_handle = nullptr;
    }
    // No block is under way any more: the capture was stopped above.
    CloseHowlDector();
    m_howlResetRequest.store(true);
    m_callback.store(nullptr);
    ResetRemembered();
    std::memset(&m_format, 0, sizeof(m_format));
    m_initialised = false;
    {
        WBASELIB::WAutoLock lock(&m_engineLock);
        m_capList.clear();
        m_playList.clear();
    }
    AVDEV_LOG(kEngineLog, "%s \n", "UnInitialize");
    return 0;
}

// ---- capture and playback ----

HRESULT CNormalSpeexEngine::StartCapture(int32_t index) {
    AVDEV_LOG(kEngineLog, "Start Audio Capture Device %d", index);
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (index == kDefaultDeviceIndex) index = WAudio_GetDefCapDevicesID(m_handle);
    if (m_capList.empty() || m_playList.empty()) UpdateAudioDevice();
    m_howlResetRequest.store(true);
    if (index < 0 || size_t(index) >= m_capList.size()) return kEngineFail;
    if (m_capturing.load()) {
        if (index == m_capIndex) return 0;
        StopCapture();
    }
    const EngineDeviceEntry entry = m_capList[size_t(index)];
    if (entry.kind != m_capSourceKind.load()) {
        m_capSourceKind.store(entry.kind);
        if (entry.kind != 0) m_pluginFormat = PluginAudioFormat{};
    }
    if (entry.kind != 0) {
        if (entry.kind != 1 || entry.plugin == nullptr) return kEngineNoInterface;
        m_activePlugin = entry.plugin;
        m_pluginFormat = PluginAudioFormat{20, m_format.wFormatTag, m_format.nSamplesPerSec, m_format.nChannels,
                                           m_format.wBitsPerSample};
        const HRESULT hr = entry.plugin->SetFormat(AV_PLUGIN_STREAM_AUDIO, &m_pluginFormat, sizeof(m_pluginFormat));
        if (hr < 0) {
            AVDEV_LOG(kEngineLog, "Start Audio Capture Device %d Failed,hr = 0x%08x", index, unsigned(hr));
            return hr;
        }
        entry.plugin->SetSampleCallback(AV_PLUGIN_STREAM_AUDIO, &CNormalSpeexEngine::PluginSampleEntry, this);
        entry.plugin->StartStop(AV_PLUGIN_STREAM_AUDIO, true);
        m_capIndex = index;
        m_capturing.store(true);
        return hr;
    }
    if (m_handle != nullptr && WAudio_StartCapture(m_handle, index, this, &CNormalSpeexEngine::CaptureEntry)) {
        m_capIndex = index;
        m_capturing.store(true);
        AVDEV_LOG(kEngineLog, "Start Audio Capture Device %d OK", index);
        return 0;
    }
    AVDEV_LOG(kEngineLog, "Start Audio Capture Device %d Failed", index);
    return kEngineFail;
}

HRESULT CNormalSpeexEngine::StopCapture() {
    AVDEV_LOG(kEngineLog, "Stop Capture capDevIdx:%d", m_capIndex.load());
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (!m_capturing.load()) return 0;
    m_capturing.store(false);
    if (m_capSourceKind.load() == 1) {
        if (m_activePlugin != nullptr) {
            m_activePlugin->StartStop(AV_PLUGIN_STREAM_AUDIO, false);
            m_activePlugin->SetSampleCallback(AV_PLUGIN_STREAM_AUDIO, nullptr, nullptr);
        }
    } else {
        WAudio_StopCapture(m_handle);
    }
    m_capIndex = -1;
    m_howlResetRequest.store(true);
    return 0;
}

HRESULT CNormalSpeexEngine::StartPlay(int32_t index) {
    AVDEV_LOG(kEngineLog, "Start Audio Play Device %d", index);
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (index == kDefaultDeviceIndex) index = WAudio_GetDefPlayDevicesID(m_handle);
    if (m_capList.empty() || m_playList.empty()) UpdateAudioDevice();
    if (index < 0 || size_t(index) >= m_playList.size()) return kEngineFail;
    if (m_playing.load() && index == m_playIndex) return 0;
    if (m_handle != nullptr && WAudio_StartPlay(m_handle, index, this, &CNormalSpeexEngine::PlayEntry)) {
        m_playIndex = index;
        m_playing.store(true);
        AVDEV_LOG(kEngineLog, "Start Audio Play Device %d OK", index);
        return 0;
    }
    AVDEV_LOG(kEngineLog, "Start Audio Play Device %d Failed", index);
    return kEngineFail;
}

HRESULT CNormalSpeexEngine::StopPlay() {
    AVDEV_LOG(kEngineLog, "Stop Play PlayDevIdx: %d", m_playIndex.load());
    if (m_playing.exchange(false)) {
        WAudio_StopPlay(m_handle);
        m_playIndex = -1;
    }
    return 0;
}

// ---- parameters ----

HRESULT CNormalSpeexEngine::SetParam(int32_t id, const void* value, int32_t size) {
    if (value == nullptr) return kEnginePointer;
    if (CapturingFromPlugin()) return 0;
    std::atomic<int32_t>* remembered = nullptr;
    switch (id) {
        case waudio::AUDIO_PARAM_AEC: remembered = &m_aec; break;
        case waudio::AUDIO_PARAM_ANS: remembered = &m_ans; break;
        case waudio::AUDIO_PARAM_VAD: remembered = &m_vad; break;
        case waudio::AUDIO_PARAM_AGC: remembered = &m_agc; break;
        case waudio::AUDIO_PARAM_AEC_OPTION: remembered = &m_aecOption; break;
        case waudio::AUDIO_PARAM_LOOPBACK_REF: remembered = &m_loopbackRef; break;
        case waudio::AUDIO_PARAM_AEC_PROCESS: remembered = &m_aecProcess; break;
        case AUDIO_PARAM_HOWL_DETECT: {
            int32_t v = 0;
            std::memcpy(&v, value, size >= 4 ? 4 : 0);
            m_howlEnabled.store(v != 0);
            return 0;
        }
        default: return kEngineFail;
    }
    const bool ok = WAudio_SetParam(m_handle, id, value, size);
    if (size >= 4) {
        int32_t v = 0;
        std::memcpy(&v, value, 4);
        remembered->store(v);
    }
    return ok ? 0 : kEngineFail;
}

HRESULT CNormalSpeexEngine::GetParam(int32_t id, void* value, int32_t size) {
    if (value == nullptr) return kEnginePointer;
    if (CapturingFromPlugin()) return 0;
    switch (id) {
        case waudio::AUDIO_PARAM_AEC:
        case waudio::AUDIO_PARAM_ANS:
        case waudio::AUDIO_PARAM_VAD:
        case waudio::AUDIO_PARAM_AGC:
        case waudio::AUDIO_PARAM_AEC_OPTION:
        case waudio::AUDIO_PARAM_LOOPBACK_REF:
        case waudio::AUDIO_PARAM_AEC_INFO:
        case waudio::AUDIO_PARAM_AEC_PROCESS:
            return WAudio_GetParam(m_handle, id, value, size) ? 0 : kEngineFail;
        case AUDIO_PARAM_HOWL_DETECT: {
            if (size < 4) return kEngineFail;
            const int32_t v = m_howlEnabled.load() ? 1 : 0;
            std::memcpy(value, &v, 4);
            return 0;
        }
        default: return kEngineFail;
    }
}

bool CNormalSpeexEngine::SupportParam(int32_t id) {
    if (CapturingFromPlugin()) return false;
    switch (id) {
        case waudio::AUDIO_PARAM_AEC:
        case waudio::AUDIO_PARAM_ANS:
        case waudio::AUDIO_PARAM_VAD:
        case waudio::AUDIO_PARAM_AGC:
        case waudio::AUDIO_PARAM_AEC_OPTION:
        case waudio::AUDIO_PARAM_LOOPBACK_REF:
        case waudio::AUDIO_PARAM_AEC_PROCESS:
        case AUDIO_PARAM_HOWL_DETECT: return true;
        default: return false;
    }
}

HRESULT CNormalSpeexEngine::SetVolumeParam(int32_t id, int32_t value, bool pluginRefused, bool answerWithoutHandle) {
    if (pluginRefused && CapturingFromPlugin()) return kEngineNotImpl;
    if (m_handle == nullptr) return answerWithoutHandle ? 0 : kEngineFail;
    return WAudio_SetParam(m_handle, id, &value, 4) ? 0 : kEngineFail;
}

HRESULT CNormalSpeexEngine::GetVolumeParam(int32_t id, int32_t* volume, int32_t* maximum, int32_t* minimum,
                                           bool pluginRefused) {
    if (volume == nullptr || maximum == nullptr || minimum == nullptr) return kEnginePointer;
    auto write = [&](int32_t v) {
        *volume = v;
        *maximum = 100;
        *minimum = 0;
    };
    if (pluginRefused && CapturingFromPlugin()) {
        write(0);
        return kEngineNotImpl;
    }
    if (m_handle == nullptr) {
        write(0);
        return 0;
    }
    int32_t v = 0;
    if (!WAudio_GetParam(m_handle, id, &v, 4)) return kEngineFail;
    write(v);
    return 0;
}

HRESULT CNormalSpeexEngine::GetMuteParam(int32_t id, bool* mute, bool pluginRefused) {
    if (pluginRefused && CapturingFromPlugin()) return kEngineNotImpl;
    if (mute == nullptr) return kEnginePointer;
    if (m_handle == nullptr) return kEngineFail;
    int32_t v = 0;
    if (!WAudio_GetParam(m_handle, id, &v, 4)) return kEngineFail;
    *mute = v != 0;
    return 0;
}

HRESULT CNormalSpeexEngine::SetCapVolume(int32_t volume) {
    return SetVolumeParam(waudio::AUDIO_PARAM_CAP_VOLUME, volume, true, false);
}
HRESULT CNormalSpeexEngine::GetCapVolume(int32_t* v, int32_t* max, int32_t* min) {
    return GetVolumeParam(waudio::AUDIO_PARAM_CAP_VOLUME, v, max, min, true);
}
HRESULT CNormalSpeexEngine::GetSysCapVolume(int32_t* v, int32_t* max, int32_t* min) {
    return GetVolumeParam(waudio::AUDIO_PARAM_OS_CAP_VOLUME, v, max, min, true);
}
HRESULT CNormalSpeexEngine::SetPlayVolume(int32_t volume) {
    return SetVolumeParam(waudio::AUDIO_PARAM_PLAY_VOLUME, volume, false, true);
}
HRESULT CNormalSpeexEngine::GetPlayVolume(int32_t* v, int32_t* max, int32_t* min) {
    return GetVolumeParam(waudio::AUDIO_PARAM_PLAY_VOLUME, v, max, min, false);
}
HRESULT CNormalSpeexEngine::GetSysPlayVolume(int32_t* v, int32_t* max, int32_t* min) {
    return GetVolumeParam(waudio::AUDIO_PARAM_OS_PLAY_VOLUME, v, max, min, false);
}

HRESULT CNormalSpeexEngine::SetCapMute(bool mute) {
    if (CapturingFromPlugin()) return kEngineNotImpl;
    AVDEV_LOG(kEngineLog, "SetCapMute %d", int(mute));
    m_capMute.store(mute ? 1 : 0);
    return SetVolumeParam(waudio::AUDIO_PARAM_CAP_MUTE, mute ? 1 : 0, false, false);
}
HRESULT CNormalSpeexEngine::GetCapMute(bool* mute) { return GetMuteParam(waudio::AUDIO_PARAM_CAP_MUTE, mute, true); }
HRESULT CNormalSpeexEngine::GetSysCapMute(bool* mute) { return GetMuteParam(waudio::AUDIO_PARAM_OS_CAP_MUTE, mute, true); }
HRESULT CNormalSpeexEngine::SetPlayMute(bool mute) {
    AVDEV_LOG(kEngineLog, "SetPlayMute %d", int(mute));
    m_playMute.store(mute ? 1 : 0);
    return SetVolumeParam(waudio::AUDIO_PARAM_PLAY_MUTE, mute ? 1 : 0, false, false);
}
HRESULT CNormalSpeexEngine::GetPlayMute(bool* mute) { return GetMuteParam(waudio::AUDIO_PARAM_PLAY_MUTE, mute, false); }
HRESULT CNormalSpeexEngine::GetSysPlayMute(bool* mute) {
    return GetMuteParam(waudio::AUDIO_PARAM_OS_PLAY_MUTE, mute, false);
}

HRESULT CNormalSpeexEngine::SetCapInputType(int32_t type) {
    return SetVolumeParam(waudio::AUDIO_PARAM_CAP_INPUT_TYPE, type, true, false);
}
HRESULT CNormalSpeexEngine::GetCapInputType(int32_t* type) {
    if (CapturingFromPlugin()) return kEngineNotImpl;
    if (type == nullptr) return kEnginePointer;
    return WAudio_GetParam(m_handle, waudio::AUDIO_PARAM_CAP_INPUT_TYPE, type, 4) ? 0 : kEngineFail;
}

// ---- echo-delay test, formats, statistics ----

HRESULT CNormalSpeexEngine::StartDelayDetect(const char* fileName, int32_t size) {
    AVDEV_LOG(kEngineLog, "StartDelayDetect");
    if (m_handle == nullptr) return kEngineFail;
    WAudio_StartDelayDetect(m_handle, fileName, size, this, &CNormalSpeexEngine::DelayEntry);
    return 0;
}

HRESULT CNormalSpeexEngine::StopDelayDetect() {
    AVDEV_LOG(kEngineLog, "StopDelayDetect");
    if (m_handle == nullptr) return kEngineFail;
    WAudio_StopDelayDetect(m_handle);
    return 0;
}

HRESULT CNormalSpeexEngine::SetEchoDelayTime(int32_t ms) {
    AVDEV_LOG(kEngineLog, "SetEchoDelayTime %d", ms);
    if (m_handle == nullptr) return kEngineFail;
    WAudio_SetEchoDelayTime(m_handle, ms);
    return 0;
}

HRESULT CNormalSpeexEngine::GetCapRawDataFormat(tWAVEFORMATEX* format) {
    if (format == nullptr || m_handle == nullptr) return kEngineFail;
    return WAudio_GetCapRawDataFormat(m_handle, format) ? 0 : kEngineFail;
}

int32_t CNormalSpeexEngine::GetCapEnergy() { return WAudio_GetCapEnergy(m_handle); }
int32_t CNormalSpeexEngine::GetPlayEnergy() { return WAudio_GetPlayEnergy(m_handle); }
int32_t CNormalSpeexEngine::StartSendStats(uint32_t time) { return WAudio_StartSendStats(m_handle, time); }
int32_t CNormalSpeexEngine::StopSendStats() { return WAudio_StopSendStats(m_handle); }
int32_t CNormalSpeexEngine::GetSendStats(uint32_t time, uint32_t* average, uint32_t* maximum) {
    return WAudio_GetSendStats(m_handle, time, average, maximum);
}

// ---- devices ----

int32_t CNormalSpeexEngine::GetCapDevCount() {
    WBASELIB::WAutoLock lock(&m_engineLock);
    // Either list empty, as for the starts: a plug-in registered before the first query must
    // not stand in for the platform's devices.
    if (m_capList.empty() || m_playList.empty()) UpdateAudioDevice();
    AVDEV_LOG(kEngineLog, "GetCapDevCount %d", int(m_capList.size()));
    return int32_t(m_capList.size());
}

int32_t CNormalSpeexEngine::GetPlayDevCount() {
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (m_capList.empty() || m_playList.empty()) UpdateAudioDevice();
    return int32_t(m_playList.size());
}

HRESULT CNormalSpeexEngine::GetCapDevInfo(int32_t index, wchar_t* name, int32_t length) {
    AVDEV_LOG(kEngineLog, "GetAudioCapDevInfo nDevIndex[%d]", index);
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (index == kDefaultDeviceIndex) index = WAudio_GetDefCapDevicesID(m_handle);
    if (name == nullptr || length <= 0 || index < 0 || size_t(index) >= m_capList.size()) return kEngineInvalidArg;
    const wchar_t* source = m_capList[size_t(index)].name;
    if (std::wcslen(source) >= size_t(length)) return kEngineOutOfMemory;
    std::wcscpy(name, source);
    return 0;
}

HRESULT CNormalSpeexEngine::GetPlayDevInfo(int32_t index, wchar_t* name, int32_t length) {
    AVDEV_LOG(kEngineLog, "GetPlayDevInfo nDevIndex[%d]", index);
    if (name == nullptr) return kEnginePointer;
    WBASELIB::WAutoLock lock(&m_engineLock);
    if (index == kDefaultDeviceIndex) index = WAudio_GetDefPlayDevicesID(m_handle);
    if (index < 0 || size_t(index) >= m_playList.size()) {
        AVDEV_LOG(kEngineLog, "Invalid audio play device index = %d.\n", index);
        return kEngineFail;
    }
    const wchar_t* source = m_playList[size_t(index)].name;
    if (length <= 0 || std::wcslen(source) >= size_t(length)) return kEngineOutOfMemory;
    std::wcscpy(name, source);
    return 0;
}

HRESULT CNormalSpeexEngine::AddAudioPlugin(IAVPlugin* plugin, const wchar_t* name) {
    if (plugin == nullptr || name == nullptr) return kEnginePointer;
    WBASELIB::WAutoLock lock(&m_engineLock);
    for (const EngineDeviceEntry& e : m_capList)
        if (e.plugin == plugin) return 0;
    EngineDeviceEntry entry;
    entry.kind = 1;
    entry.plugin = plugin;
    SetEntryName(entry, name);   // a longer name is cut to the field
    m_capList.push_back(entry);
    return 0;
}

HRESULT CNormalSpeexEngine::RemoveAudioPlugin(IAVPlugin* plugin) {
    // The platform entries hold no plug-in: a null one would match them.
    if (plugin == nullptr) return kEnginePointer;
    WBASELIB::WAutoLock lock(&m_engineLock);
    for (auto it = m_capList.begin(); it != m_capList.end(); ++it) {
        if (it->plugin != plugin) continue;
        if (plugin == m_activePlugin) {
            // Capture may have moved to a platform device since this plug-in last ran: only a
            // capture that runs on the plug-in is stopped.
            if (m_capSourceKind.load() == 1) StopCapture();
            m_activePlugin = nullptr;
            m_capSourceKind.store(0);
        }
        // The entries behind the removed one move up, the one in use with them.
        const int32_t position = int32_t(it - m_capList.begin());
        if (m_capIndex.load() > position) m_capIndex.store(m_capIndex.load() - 1);
        m_capList.erase(it);
        break;
    }
    return 0;
}

namespace {

// The name of the device in use, when there is one.
std::wstring InUseName(bool running, int32_t index, const std::vector<EngineDeviceEntry>& list) {
    if (!running || index < 0 || size_t(index) >= list.size()) return {};
    return list[size_t(index)].name;
}

// Rebuilds `list` from the platform's devices of one side (then `keep`, the plug-ins); answers
// whether a platform name changed or the old list had another size, and sets `index` to the
// new position of the device named `inUse` (-1 when it is gone).
bool RebuildDeviceList(WAudioHandle handle, bool capture, const std::vector<EngineDeviceEntry>& keep,
                       const std::wstring& inUse, std::vector<EngineDeviceEntry>& list, int32_t* index) {
    wchar_t name[CNormalSpeexEngine::kPlatformNameChars];
    std::vector<EngineDeviceEntry> fresh;
    const int count = capture ? WAudio_GetCapDevicesCount(handle) : WAudio_GetPlayDevicesCount(handle);
    for (int i = 0; i < count; ++i) {
        name[0] = L'\0';
        if (capture)
            WAudio_GetCapDeviceInfo(handle, i, name, CNormalSpeexEngine::kPlatformNameChars);
        else
            WAudio_GetPlayDeviceInfo(handle, i, name, CNormalSpeexEngine::kPlatformNameChars);
        name[CNormalSpeexEngine::kPlatformNameChars - 1] = L'\0';
        if (capture)
            AVDEV_LOG(kEngineLog, "Get CapDev id[%d] name[%s] \n", i, EngineUtf8(name).c_str());
        else
            AVDEV_LOG(kEngineLog, "Get PlayDev id[%d] name[%s]", i, EngineUtf8(name).c_str());
        fresh.emplace_back();
        SetEntryName(fresh.back(), name);
    }
    fresh.insert(fresh.end(), keep.begin(), keep.end());
    *index = FindPlatformDevice(fresh, size_t(count), inUse.empty() ? nullptr : inUse.c_str());
    const bool changed = !SameDeviceNames(list, fresh, size_t(count));
    list.swap(fresh);
    return changed;
}

}  // namespace

bool CNormalSpeexEngine::CheckAudioDevInfo(int32_t* capIndex, int32_t* playIndex) {
    const std::wstring capName = InUseName(m_capturing.load(), m_capIndex.load(), m_capList);
    const std::wstring playName = InUseName(m_playing.load(), m_playIndex.load(), m_playList);
    if (m_handle == nullptr) m_handle = WAudio_Create();
    std::vector<EngineDeviceEntry> plugins;
    for (const EngineDeviceEntry& e : m_capList)
        if (e.kind == 1 && e.plugin != nullptr) plugins.push_back(e);
    const bool capChanged = RebuildDeviceList(m_handle, true, plugins, capName, m_capList, capIndex);
    const bool playChanged = RebuildDeviceList(m_handle, false, {}, playName, m_playList, playIndex);
    return capChanged || playChanged;
}

bool CNormalSpeexEngine::ReapplyParam(int32_t id, int32_t value) { return WAudio_SetParam(m_handle, id, &value, 4); }

int CNormalSpeexEngine::DetectHowl(const short* samples, int* level) { return RealHowlDectorProcess(samples, level); }

HRESULT CNormalSpeexEngine::UpdateAudioDevice() {
    WBASELIB::WAutoLock lock(&m_engineLock);
    const uint32_t start = WBASELIB::timeGetTime();
    const bool wasCapturing = m_capturing.load();
    const bool wasPlaying = m_playing.load();
    const int32_t oldCap = m_capIndex.load(), oldPlay = m_playIndex.load();
    int32_t newCap = -1, newPlay = -1;
    if (!CheckAudioDevInfo(&newCap, &newPlay)) {
        AVDEV_LOG(kEngineLog, "UpdateAudioDevice none device change");
        return kEngineFail;
    }
    IAudioEngineCallback* callback = m_callback.load();
    if (wasPlaying) StopPlay();
    if (wasCapturing) {
        StopCapture();
        if (callback != nullptr) {
            if (newCap == -1) {
                callback->HandleDeviceChangeCallback(AUDIO_DEVICE_CAP_REMOVED, -1);
            } else {
                const std::pair<int32_t, const std::atomic<int32_t>*> params[] = {
                    {waudio::AUDIO_PARAM_AEC, &m_aec},
                    {waudio::AUDIO_PARAM_ANS, &m_ans},
                    {waudio::AUDIO_PARAM_VAD, &m_vad},
                    {waudio::AUDIO_PARAM_AGC, &m_agc},
                    {waudio::AUDIO_PARAM_AEC_PROCESS, &m_aecProcess},
                    {waudio::AUDIO_PARAM_AEC_OPTION, &m_aecOption},
                    {waudio::AUDIO_PARAM_LOOPBACK_REF, &m_loopbackRef},
                    {waudio::AUDIO_PARAM_CAP_MUTE, &m_capMute},
                    {waudio::AUDIO_PARAM_PLAY_MUTE, &m_playMute}};
                for (const auto& param : params) ReapplyParam(param.first, param.second->load());
                if (newCap != oldCap) callback->HandleDeviceChangeCallback(AUDIO_DEVICE_CAP_SELECTED, newCap);
                StartCapture(newCap);
            }
        }
    }
    if (wasPlaying && callback != nullptr) {
        if (newPlay == -1) {
            callback->HandleDeviceChangeCallback(AUDIO_DEVICE_PLAY_REMOVED, -1);
        } else {
            if (newPlay != oldPlay) callback->HandleDeviceChangeCallback(AUDIO_DEVICE_PLAY_SELECTED, newPlay);
            StartPlay(newPlay);
        }
    }
    AVDEV_LOG(kEngineLog, "INF: UpdateAudioDevice audio device successful timeuse[%d]",
              int(WBASELIB::timeGetTime() - start));
    return 0;
}

// ---- the C API's entries and the captured blocks ----

int CNormalSpeexEngine::CaptureEntry(void* adapter, int kind, const uint8_t* data, uint32_t length) {
    if (adapter != nullptr) static_cast<CNormalSpeexEngine*>(adapter)->HandleCaptureCallback(data, length, kind != 0);
    return 0;
}

int CNormalSpeexEngine::PlayEntry(void* adapter, void*, uint8_t* buffer, uint32_t length) {
    if (adapter == nullptr) return 0;
    IAudioEngineCallback* callback = static_cast<CNormalSpeexEngine*>(adapter)->m_callback.load();
    return callback != nullptr ? int(callback->HandlePlayCallback(buffer, length)) : 0;
}

int CNormalSpeexEngine::DelayEntry(void* adapter, waudio::DELAY_DETECT_STATE state, int delay) {
    if (adapter != nullptr) static_cast<CNormalSpeexEngine*>(adapter)->HandleDelayDetectCallback(state, delay);
    return 0;
}

void CNormalSpeexEngine::HandleDelayDetectCallback(waudio::DELAY_DETECT_STATE state, int32_t delay) {
    AVDEV_LOG(kEngineLog, "HandleDelayDetectCallback nDelay:%d", delay);
    IAudioEngineCallback* callback = m_callback.load();
    if (callback != nullptr) callback->HandleDelayDetectCallback(state, delay);
}

void CNormalSpeexEngine::PluginSampleEntry(const AVPluginSample* sample, void* adapter) {
    if (adapter == nullptr || sample == nullptr) return;
    auto* self = static_cast<CNormalSpeexEngine*>(adapter);
    if (sample->format != nullptr &&
        (sample->formatSize != sizeof(PluginAudioFormat) ||
         std::memcmp(sample->format, &self->m_pluginFormat, sizeof(PluginAudioFormat)) != 0))
        return;
    if (sample->data == nullptr) return;
    self->HandleCaptureCallback(reinterpret_cast<const uint8_t*>(sample->data), sample->dataLength, false);
}

void CNormalSpeexEngine::HowlStep(const uint8_t* data, uint32_t length) {
    if (length != m_howlBlockLength) {
        tWAVEFORMATEX raw{};
        GetCapRawDataFormat(&raw);
        const int samples = raw.nBlockAlign != 0 ? int(length / raw.nBlockAlign) : 0;
        AVDEV_LOG(kEngineLog, "Restart HowelDetect, datalen:%d, framesize:%d, sampleRate:%d, channels;%d, isD1:%d",
                  int(length), samples, int(raw.nSamplesPerSec), int(raw.nChannels), 0);
        if (!HowlDectorShapeSupported(int(raw.nSamplesPerSec), samples, int(raw.nChannels)))
            AVDEV_LOG(kEngineLog, "HowlDetect off for blocks of %d samples at %d Hz, %d channels", samples,
                      int(raw.nSamplesPerSec), int(raw.nChannels));
        CloseHowlDector();
        OpenHowlDector(int(raw.nSamplesPerSec), samples, int(raw.nChannels), 0);
        m_howlBlockLength = length;
        m_lastHowl = 0;
        ClearHowlEvents();
    }
    int level = 0;
    const int howling = DetectHowl(reinterpret_cast<const short*>(data), &level);
    const uint32_t now = WBASELIB::timeGetTime();
    while (m_howlCount > 0 && now - m_howlEvents[m_howlHead].time > kHowlWindowMs) {
        m_howlHead = (m_howlHead + 1) % kMaxHowlEvents;
        --m_howlCount;
    }
    if (howling != 0 && level >= 1) {
        if (m_howlCount == kMaxHowlEvents) {   // more blocks than fit in the window: drop the oldest
            m_howlHead = (m_howlHead + 1) % kMaxHowlEvents;
            --m_howlCount;
        }
        m_howlEvents[(m_howlHead + m_howlCount) % kMaxHowlEvents] = {now, level};
        ++m_howlCount;
    }
    int32_t sum = 0;
    for (size_t i = 0; i < m_howlCount && sum < kHowlCap; ++i) sum += m_howlEvents[(m_howlHead + i) % kMaxHowlEvents].level;
    if (sum > kHowlCap) sum = kHowlCap;
    const int32_t value = sum * 100 / kHowlCap;
    if (value != m_lastHowl) {
        m_lastHowl = value;
        IAudioEngineCallback* callback = m_callback.load();
        if (callback != nullptr) callback->HandleCaptureHowlChanged(value);
    }
}

void CNormalSpeexEngine::HandleCaptureCallback(const uint8_t* data, uint32_t length, bool raw) {
    if (m_howlResetRequest.exchange(false)) {
        ClearHowlEvents();
        m_howlBlockLength = 0;
    }
    if (m_howlEnabled.load()) {
        // An empty block holds nothing to analyse; its length, 0, would also pass for "the
        // length the detector is open for" after a reset, which leaves the detector open.
        if (raw && data != nullptr && length != 0) HowlStep(data, length);
    } else if (m_howlBlockLength != 0) {
        CloseHowlDector();
        m_howlBlockLength = 0;
    }
    IAudioEngineCallback* callback = m_callback.load();
    if (callback == nullptr) return;
    if (raw)
        callback->HandleCaptureRawCallback(data, length);
    else
        callback->HandleCaptureProcessedCallback(data, length);
}

}  // namespace av_device
