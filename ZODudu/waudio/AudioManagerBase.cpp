#include "ZODudu/waudio/AudioManagerBase.h"

#include <algorithm>
#include <cstring>

#include "ZODudu/waudio/WebRTCAECProcessor.h"
#include "framecore/base/WDirectory.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace waudio {

namespace {

constexpr const char* kManagerLog = "ZODudu/waudio/AudioManagerBase";

tWAVEFORMATEX MakeFormat(uint32_t rate, uint16_t channels) {
    tWAVEFORMATEX f{};
    audio_filter::AudioInitWaveFormat(&f, rate, channels);
    return f;
}

bool SameShape(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) {
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec;
}

// Opens the converter when the formats differ in channels or rate (an unopened converter
// means no conversion is needed).
void OpenIfDiffer(audio_filter::AudioWaveFormatTrans& trans, const tWAVEFORMATEX& from, const tWAVEFORMATEX& to) {
    trans.Close();
    if (!SameShape(from, to)) trans.Open(&from, &to);
}

uint32_t BlockBytes(const tWAVEFORMATEX& format) { return format.nAvgBytesPerSec / 100; }

// The data and length after an open converter, or as given.
void Convert(audio_filter::AudioWaveFormatTrans& trans, const uint8_t*& data, uint32_t& length) {
    if (!trans.IsOpened()) return;
    trans.Consume();
    if (trans.Trans(data, length)) {
        data = trans.GetOutPtr();
        length = trans.GetOutLen();
    } else {
        length = 0;
    }
}

IConfigCenter* Config() { return g_pWAudioConfigCenter.load(); }

}  // namespace

CAudioManagerBase::CAudioManagerBase() {
    m_appFormat = MakeFormat(16000, 1);
    m_nearFormat = m_farFormat = m_outFormat = m_rawCapFormat = m_rawPlayFormat = m_testFormat = m_appFormat;
    WAUDIO_LOG(kManagerLog, "CAudioManagerBase Call Construction.");
}

CAudioManagerBase::~CAudioManagerBase() {
    WBASELIB::WAutoLock lock(&m_lock);
    m_aecControl = nullptr;
    m_aecDataProc = nullptr;
    m_aec.reset();
    m_capBuf.clear();
    m_aecOutBuf.clear();
    m_playConvBuf.clear();
    m_playRemainBuf.clear();
    if (m_testFile != nullptr) fclose(m_testFile);
    if (m_capRecord != nullptr) fclose(m_capRecord);
    if (m_playRecord != nullptr) fclose(m_playRecord);
    WAUDIO_LOG(kManagerLog, "CAudioManagerBase Call Destruction.");
}

IVolumeControl* CAudioManagerBase::GetVolumeControl() {
    WAUDIO_LOG(kManagerLog, "ERR:new IVolumeControl failed.");
    return nullptr;
}

IAECControl* CAudioManagerBase::GetAecControl() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (!m_aecChosen) {
        m_aecChosen = true;
        int64_t engineType = 0;
        IConfigCenter* config = Config();
        if (config == nullptr || !config->LocalGetInt64("avcore.audio.process.engine", &engineType)) engineType = 0;
        WAUDIO_LOG(kManagerLog, "CreateAECProcessor engineType=%d", int(engineType));
        if (engineType == 0 || engineType == 3) {
            m_aec = std::make_unique<CWebRTCAECProcessor>();
            m_aecControl = m_aec.get();
            m_aecDataProc = m_aec.get();
        }
    }
    return m_aecControl;
}

IAECDataProc* CAudioManagerBase::GetAecDataProc() {
    WBASELIB::WAutoLock lock(&m_lock);
    GetAecControl();
    return m_aecControl != nullptr ? m_aecDataProc : nullptr;
}

void CAudioManagerBase::ReadConfig() {
    IConfigCenter* config = Config();
    if (config == nullptr) return;
    int64_t v = 0;
    if (config->LocalGetInt64("avcore.audio.capture.mode", &v)) m_captureMode = uint32_t(v);
    if (config->LocalGetInt64("avcore.audio.play.mode", &v)) m_playMode = uint32_t(v);
}

int CAudioManagerBase::InitBeforeRun(const tWAVEFORMATEX* format) {
    if (format == nullptr || format->wBitsPerSample != 16 || format->nChannels < 1 || format->nChannels > 2 ||
        format->nSamplesPerSec < 8000 || format->nSamplesPerSec > 48000) {
        WAUDIO_LOG(kManagerLog, "CAudioManagerBase InitBeforeRun: unsupported format.");
        return 0;
    }
    ReadConfig();
    WBASELIB::WAutoLock capBlocking(&m_capBlockLock);
    WBASELIB::WAutoLock playBlocking(&m_playBlockLock);
    WBASELIB::WAutoLock lock(&m_lock);
    m_volume = GetVolumeControl();
    IAECControl* control = GetAecControl();
    IAECDataProc* dataProc = GetAecDataProc();

    m_appFormat = MakeFormat(format->nSamplesPerSec, format->nChannels);
    m_prepared = true;
    m_nearFormat = m_farFormat = m_outFormat = m_appFormat;
    bool initOk = true;
    if (control != nullptr && !control->Init(&m_nearFormat, &m_farFormat, &m_outFormat)) {
        WAUDIO_LOG(kManagerLog, "Audio PrePorcessor Init Failed");
        m_aecControl = nullptr;
        m_aecDataProc = nullptr;
        m_aec.reset();
        dataProc = nullptr;
        initOk = false;
        control = nullptr;
        m_nearFormat = m_farFormat = m_outFormat = m_appFormat;
    }
    // The canceller the switches go to: the one set up here, or none.
    m_aecControl = control;
    m_aecDataProc = control != nullptr ? dataProc : nullptr;
    m_outToApp.Close();
    m_appToFar.Close();
    if (initOk && dataProc != nullptr) {
        OpenIfDiffer(m_outToApp, m_outFormat, m_appFormat);
        OpenIfDiffer(m_appToFar, m_appFormat, m_farFormat);
    }
    m_rawCapFormat = m_nearFormat;
    m_rawPlayFormat = m_appFormat;
    m_capBuf.assign(kBufferBytes, 0);
    m_playRemainBuf.assign(kBufferBytes, 0);
    m_capFill = 0;
    m_playRemain = 0;
    m_capEnergy.Init();
    m_playEnergy.Init();
    m_aecOutBuf.assign(kBufferBytes, 0);
    m_playConvBuf.assign(kBufferBytes, 0);

    bool record = false;
    IConfigCenter* config = Config();
    if (config != nullptr && config->GetBool("avcore.test.audio.engine.record", &record) && record &&
        m_capRecord == nullptr) {
        char folder[256] = {};
        if (WBASELIB::GetModulePathS(nullptr, folder, sizeof(folder)) > 0) {
            m_capRecord = fopen((std::string(folder) + "capfile.pcm").c_str(), "wb");
            m_playRecord = fopen((std::string(folder) + "playfile.pcm").c_str(), "wb");
        }
    }
    WAUDIO_LOG(kManagerLog,
               "CAudioManagerBase InitBeforeRun [App SampleRate %d Channel %d] [Aec SampleRate %d Channel %d] .",
               int(m_appFormat.nSamplesPerSec), int(m_appFormat.nChannels), int(m_nearFormat.nSamplesPerSec),
               int(m_nearFormat.nChannels));
    return 1;
}

bool CAudioManagerBase::StartCapture(int deviceId, void* user, PFN_AudioCapCallback callback) {
    WAUDIO_LOG(kManagerLog, "StartCapture deviceId=%d", deviceId);
    if (m_capturing) StopCapture();
    // The device may run on for playback meanwhile: the blocking state changes under its lock.
    alignas(8) tWAVEFORMATEX raw = m_nearFormat;
    {
        WBASELIB::WAutoLock blocking(&m_capBlockLock);
        m_rawCapFormat = raw;
        m_capFill = 0;
    }
    if (!InnerStartCapture(deviceId, &raw)) return false;
    WBASELIB::WAutoLock blocking(&m_capBlockLock);
    m_rawCapFormat = raw;
    m_capFill = 0;
    WBASELIB::WAutoLock lock(&m_lock);
    m_capDeviceId = deviceId;
    m_capUser = user;
    m_capCallback = callback;
    m_capToNear.Close();
    if (m_aecDataProc != nullptr && m_aecControl != nullptr) OpenIfDiffer(m_capToNear, m_rawCapFormat, m_nearFormat);
    OpenIfDiffer(m_capToApp, m_rawCapFormat, m_appFormat);
    if (m_aecControl != nullptr) m_aecControl->Reset();
    m_capturing = true;
    WAUDIO_LOG(kManagerLog, "INF:CAudioManagerBase::StartCapture CapChns[%d] CapSamps[%d],AecChns[%d] AecSamles[%d]",
               int(m_rawCapFormat.nChannels), int(m_rawCapFormat.nSamplesPerSec), int(m_nearFormat.nChannels),
               int(m_nearFormat.nSamplesPerSec));
    return true;
}

void CAudioManagerBase::StopCapture() {
    WAUDIO_LOG(kManagerLog, "StopCapture");
    InnerStopCapture();
    // The unit may run on for playback: from here on its captured chunks go nowhere.
    WBASELIB::WAutoLock blocking(&m_capBlockLock);
    WBASELIB::WAutoLock lock(&m_lock);
    m_capToNear.Close();
    m_capToApp.Close();
    m_capturing = false;
}

bool CAudioManagerBase::StartPlay(int deviceId, void* user, PFN_AudioPlayCallback callback) {
    if (m_playing) StopPlay();
    alignas(8) tWAVEFORMATEX raw = m_appFormat;
    {
        WBASELIB::WAutoLock blocking(&m_playBlockLock);
        m_rawPlayFormat = raw;
        m_playRemain = 0;
    }
    if (!InnerStartPlay(deviceId, &raw)) return false;
    WBASELIB::WAutoLock blocking(&m_playBlockLock);
    m_rawPlayFormat = raw;
    m_playRemain = 0;
    WBASELIB::WAutoLock lock(&m_lock);
    m_playDeviceId = deviceId;
    m_playUser = user;
    m_playCallback = callback;
    OpenIfDiffer(m_appToPlay, m_appFormat, m_rawPlayFormat);
    if (m_aecControl != nullptr) m_aecControl->Reset();
    m_playing = true;
    WAUDIO_LOG(kManagerLog, "INF:CAudioManagerBase::StartPlay PlayChns[%d] PlaySamps[%d],AecChns[%d] AecSamles[%d]",
               int(m_rawPlayFormat.nChannels), int(m_rawPlayFormat.nSamplesPerSec), int(m_farFormat.nChannels),
               int(m_farFormat.nSamplesPerSec));
    return true;
}

void CAudioManagerBase::StopPlay() {
    InnerStopPlay();
    // The unit may run on for capture: from here on the play callback is not called.
    WBASELIB::WAutoLock blocking(&m_playBlockLock);
    WBASELIB::WAutoLock lock(&m_lock);
    m_appToPlay.Close();
    m_playing = false;
}

// ---- blocking ----

void CAudioManagerBase::PreHandleCapAudioData(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock blocking(&m_capBlockLock);
    const uint32_t block = BlockBytes(m_rawCapFormat);
    if (!m_capturing || data == nullptr || length == 0 || block == 0 || block > kBufferBytes ||
        m_capBuf.size() < kBufferBytes)
        return;
    uint32_t used = 0;
    if (length + m_capFill < block) {
        memcpy(m_capBuf.data() + m_capFill, data, length);
        m_capFill += length;
        return;
    }
    if (m_capFill > 0) {
        used = block - m_capFill;
        memcpy(m_capBuf.data() + m_capFill, data, used);
        m_capFill = 0;
        HandleCapBlock(m_capBuf.data(), block);
    }
    for (; length - used >= block; used += block) HandleCapBlock(data + used, block);
    m_capFill = length - used;
    if (m_capFill > 0) memcpy(m_capBuf.data(), data + used, m_capFill);
}

void CAudioManagerBase::PreHandlePlayAudioData(uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) return;
    WBASELIB::WAutoLock blocking(&m_playBlockLock);
    const uint32_t block = BlockBytes(m_rawPlayFormat);
    if (!m_playing || block == 0 || block > kBufferBytes || m_playRemainBuf.size() < kBufferBytes) {
        memset(buffer, 0, length);
        return;
    }
    uint8_t* remain = m_playRemainBuf.data();
    if (m_playRemain >= length) {
        memcpy(buffer, remain, length);
        memmove(remain, remain + length, m_playRemain - length);
        m_playRemain -= length;
        return;
    }
    uint32_t filled = 0;
    if (m_playRemain > 0) {
        memcpy(buffer, remain, m_playRemain);
        filled = m_playRemain;
        m_playRemain = 0;
    }
    for (; length - filled >= block; filled += block) HandlePlayBlock(buffer + filled, block);
    if (filled < length) {
        HandlePlayBlock(remain, block);
        const uint32_t missing = length - filled;
        memcpy(buffer + filled, remain, missing);
        memmove(remain, remain + missing, block - missing);
        m_playRemain = block - missing;
    }
}

void CAudioManagerBase::HandleCapBlock(const uint8_t* block, uint32_t length) {
    Record(m_capRecord, block, length);
    if (PFN_AudioCapCallback callback = m_capCallback.load()) callback(m_capUser.load(), AUDIO_CAP_RAW, block, length);

    WBASELIB::WAutoLock lock(&m_lock);
    PFN_AudioCapCallback callback = m_capCallback.load();
    if (m_aecDataProc != nullptr && m_aecControl != nullptr && m_processing) {
        const uint32_t start = WBASELIB::timeGetTime();
        const uint8_t* nearData = block;
        uint32_t nearLength = length;
        Convert(m_capToNear, nearData, nearLength);
        const uint32_t samples = m_nearFormat.nBlockAlign ? nearLength / m_nearFormat.nBlockAlign : 0;
        const uint32_t outBytes = samples * m_outFormat.nBlockAlign;
        bool drop = false;
        if (samples > 0 && outBytes <= m_aecOutBuf.size()) {
            m_aecDataProc->ProcessCaptureData(reinterpret_cast<const int16_t*>(nearData), samples,
                                              reinterpret_cast<int16_t*>(m_aecOutBuf.data()), &drop);
            m_capEnergy.Process(m_aecOutBuf.data(), outBytes);
            if (!m_capMute && !drop && callback != nullptr) {
                const uint8_t* appData = m_aecOutBuf.data();
                uint32_t appLength = outBytes;
                Convert(m_outToApp, appData, appLength);
                if (m_statsOn.load()) {
                    if (m_statsTimes.size() >= kStatsGroup) {
                        uint32_t sum = 0;
                        for (uint32_t t : m_statsTimes) sum += t;
                        m_statsTotal += sum;
                        m_statsCount += 1;
                        if (sum > m_statsMax.load()) m_statsMax = sum;
                        m_statsTimes.clear();
                    }
                    m_statsTimes.push_back(WBASELIB::timeGetTime() - start);
                }
                if (appLength > 0) callback(m_capUser.load(), AUDIO_CAP_PROCESSED, appData, appLength);
                m_outToApp.Consume();
            }
        }
    } else {
        const uint8_t* appData = block;
        uint32_t appLength = length;
        Convert(m_capToApp, appData, appLength);
        m_capEnergy.Process(appData, appLength);
        if (!m_capMute && callback != nullptr && appLength > 0)
            callback(m_capUser.load(), AUDIO_CAP_PROCESSED, appData, appLength);
    }
    m_capToNear.Consume();
    m_capToApp.Consume();
}

void CAudioManagerBase::HandlePlayBlock(uint8_t* out, uint32_t length) {
    {
        WBASELIB::WAutoLock lock(&m_lock);
        uint8_t* block = out;
        uint32_t appLength = length;
        if (m_appToPlay.IsOpened()) {
            block = m_playConvBuf.data();
            appLength = std::min<uint32_t>(m_appToPlay.GetSrcDataLen(length), uint32_t(m_playConvBuf.size()));
            appLength -= appLength % std::max<uint32_t>(m_appFormat.nBlockAlign, 1);
        }
        if (m_playCallback != nullptr) m_playCallback(m_playUser, this, block, appLength);
        else memset(block, 0, appLength);
        if (m_testPlaying.load()) {
            const uint32_t got = ReadLocalFileData(block, appLength);
            if (got < appLength) {
                m_testPlaying = false;
                memset(block + got, 0, appLength - got);
            }
        }
        if (m_playMute) memset(block, 0, appLength);
        if (m_aecDataProc != nullptr && m_aecControl != nullptr && m_processing && !m_loopbackRef &&
            m_aecControl->GetAEC() != 0) {
            const uint8_t* ref = block;
            uint32_t refLength = appLength;
            Convert(m_appToFar, ref, refLength);
            if (m_farFormat.nBlockAlign != 0 && refLength > 0)
                m_aecDataProc->ProcessSoundData(reinterpret_cast<const int16_t*>(ref), refLength / m_farFormat.nBlockAlign);
            m_appToFar.Consume();
        }
        m_playEnergy.Process(block, appLength);
        if (m_appToPlay.IsOpened()) {
            uint32_t written = length;
            if (!m_appToPlay.Trans(block, appLength, out, &written)) written = 0;
            if (written < length) memset(out + written, 0, length - written);
        }
    }
    Record(m_playRecord, out, length);
}

// ---- test sound ----

bool CAudioManagerBase::StartDelayDetect(const char* fileName, int size, void* user, PFN_DelayDetectCallback callback) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_testPlaying.load()) return false;
    m_testStartTime = WBASELIB::timeGetTime();
    WAUDIO_LOG(kManagerLog, "CAudioManagerBase::StartDelayDetect pFileName:%s, nSize:%d\n", fileName ? fileName : "",
               size);
    if (fileName != nullptr && size >= 0 && uint32_t(size) <= kMaxFileName)
        m_testFileName.assign(fileName, strnlen(fileName, size_t(size)));
    CloseLocalFile();
    m_delayUser = user;
    m_delayCallback = callback;
    if (m_aecControl != nullptr) m_aecControl->StartDelayDetect(this, &CAudioManagerBase::DelayEntry);
    m_testPlaying = true;
    return true;
}

void CAudioManagerBase::StopDelayDetect() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_testPlaying.load()) {
        CloseLocalFile();
        m_testPlaying = false;
    }
    if (m_aecControl != nullptr) m_aecControl->StopDelayDetect();
}

void CAudioManagerBase::SetEchoDelayTime(int ms) {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_aecControl != nullptr) m_aecControl->SetEchoDelayTime(ms);
}

int CAudioManagerBase::DelayEntry(void* user, DELAY_DETECT_STATE state, int delay) {
    auto* self = static_cast<CAudioManagerBase*>(user);
    WAUDIO_LOG(kManagerLog, "CAudioManagerBase::DelayDetectCallback nDelay:%d \n", delay);
    PFN_DelayDetectCallback callback = self->m_delayCallback.load();
    if (callback == nullptr) return -1;
    return callback(self->m_delayUser.load(), state, delay);
}

void CAudioManagerBase::CloseLocalFile() {
    if (m_testFile != nullptr) {
        fclose(m_testFile);
        m_testFile = nullptr;
        WAUDIO_LOG(kManagerLog, "CloseLocalFile fileName:%s. \n", m_testFileName.c_str());
    }
    m_testHeaderRead = false;
    m_fileToApp.Close();
}

uint32_t CAudioManagerBase::ReadLocalFileData(uint8_t* out, uint32_t length) {
    // A test sound that cannot be read ends at once, reported like one that reached its end,
    // so that whoever waits for the test hears of it.
    auto end = [this]() -> uint32_t {
        WAUDIO_LOG(kManagerLog, "ReadLocalFileData Reach the end of the file\n");
        if (PFN_DelayDetectCallback callback = m_delayCallback.load())
            callback(m_delayUser.load(), DELAY_DETECT_SOUND_END, 0);
        CloseLocalFile();
        return 0;
    };
    if (m_testFile == nullptr) {
        m_testFile = m_testFileName.empty() ? nullptr : fopen(m_testFileName.c_str(), "rb");
        if (m_testFile == nullptr) {
            WAUDIO_LOG(kManagerLog, "ReadLocalFileData openFile failed!! fileName:%s. \n", m_testFileName.c_str());
            return end();
        }
        WAUDIO_LOG(kManagerLog, "ReadLocalFileData openFile OK!! fileName:%s. \n", m_testFileName.c_str());
    }
    if (!m_testHeaderRead) {
        audio_filter::WaveHeaderType header{};
        if (fread(&header, 1, sizeof(header), m_testFile) < sizeof(header)) return end();
        if (audio_filter::AudioValidWaveHeader(&header)) {
            m_testFormat = MakeFormat(header.sampleRate, header.channels);
        } else {
            m_testFormat = MakeFormat(16000, 1);
            fseek(m_testFile, 0, SEEK_SET);
        }
        m_testHeaderRead = true;
        OpenIfDiffer(m_fileToApp, m_testFormat, m_appFormat);
    }
    uint32_t need = m_fileToApp.IsOpened() ? m_fileToApp.GetSrcDataLen(length) : length;
    need -= need % std::max<uint32_t>(m_testFormat.nBlockAlign, 1);
    if (m_testReadBuf.size() < need) m_testReadBuf.resize(need);
    if (need == 0 || fread(m_testReadBuf.data(), 1, need, m_testFile) < need) return end();
    if (!m_fileToApp.IsOpened()) {
        memcpy(out, m_testReadBuf.data(), length);
        return length;
    }
    uint32_t written = length;
    if (!m_fileToApp.Trans(m_testReadBuf.data(), need, out, &written)) written = 0;
    if (written < length) memset(out + written, 0, length - written);
    return length;
}

// ---- parameters ----

bool CAudioManagerBase::SetParam(int id, const void* value, int size) {
    if (value == nullptr || size != 4) return false;
    int32_t v;
    memcpy(&v, value, 4);
    WBASELIB::WAutoLock lock(&m_lock);
    IAECControl* control = m_aecControl;
    // The processing switches go to the canceller, which exists and takes them only once
    // InitBeforeRun has set it up: before that, and without a canceller (none configured, or
    // one whose set-up failed), they would be lost, so they are refused.
    if (id >= AUDIO_PARAM_AEC && id <= AUDIO_PARAM_AGC && (!m_prepared || control == nullptr)) return false;
    switch (id) {
        case AUDIO_PARAM_AEC: if (control) control->SetAEC(v); return true;
        case AUDIO_PARAM_ANS: if (control) control->SetANS(v); return true;
        case AUDIO_PARAM_VAD: if (control) control->SetVAD(v); return true;
        case AUDIO_PARAM_AGC: if (control) control->SetAGC(v); return true;
        case AUDIO_PARAM_CAP_MUTE: m_capMute = v != 0; return true;
        case AUDIO_PARAM_PLAY_MUTE: m_playMute = v != 0; return true;
        case AUDIO_PARAM_AEC_PROCESS: m_processing = v != 0; return true;
        case AUDIO_PARAM_LOOPBACK_REF:
            WAUDIO_LOG(kManagerLog, "SetParam AUDIO_PARAM_LOOPBACK_REF [%d]", v);
            if ((v != 0) != m_loopbackRef && m_captureMode == kLoopbackCaptureMode) {
                m_loopbackRef = v != 0;
                if (control != nullptr) {
                    control->SetBuffCtrlMode(m_loopbackRef ? IAECControl::AEC_BUFF_CTRL_LOOPBACK
                                                           : IAECControl::AEC_BUFF_CTRL_NORMAL);
                    control->SetEchoDelayTime(m_loopbackRef ? 10 : 0);
                }
            }
            return true;
        default: return false;
    }
}

bool CAudioManagerBase::GetParam(int id, void* value, int size) {
    if (value == nullptr) return false;
    WBASELIB::WAutoLock lock(&m_lock);
    if (id == AUDIO_PARAM_AEC_INFO) {
        if (size != 8) return false;
        const int64_t info = m_aecControl != nullptr ? m_aecControl->GetAECInfo() : 0;
        memcpy(value, &info, 8);
        return true;
    }
    if (size != 4) return false;
    IAECControl* control = m_aecControl;
    int32_t v = 0;
    auto volume = [](uint32_t raw) { return int32_t((uint64_t(raw) * 100 + 65500) / 65535); };
    switch (id) {
        case AUDIO_PARAM_AEC: v = control ? control->GetAEC() : 0; break;
        case AUDIO_PARAM_ANS: v = control ? control->GetANS() : 0; break;
        case AUDIO_PARAM_VAD: v = control ? control->GetVAD() : 0; break;
        case AUDIO_PARAM_AGC: v = control ? control->GetAGC() : 0; break;
        case AUDIO_PARAM_AEC_OPTION: v = control ? control->GetAECOption() : 0; break;
        case AUDIO_PARAM_CAP_VOLUME:
        case AUDIO_PARAM_OS_CAP_VOLUME:
            if (m_volume == nullptr) return false;
            v = volume(m_volume->GetCaptureVolume());
            break;
        case AUDIO_PARAM_PLAY_VOLUME:
        case AUDIO_PARAM_OS_PLAY_VOLUME:
            if (m_volume == nullptr) return false;
            v = volume(m_volume->GetPlayVolume());
            break;
        case AUDIO_PARAM_CAP_INPUT_TYPE:
            if (m_volume == nullptr) return false;
            v = m_volume->GetInputType();
            break;
        case AUDIO_PARAM_CAP_MUTE:
        case AUDIO_PARAM_OS_CAP_MUTE: v = m_capMute ? 1 : 0; break;
        case AUDIO_PARAM_PLAY_MUTE:
        case AUDIO_PARAM_OS_PLAY_MUTE: v = m_playMute ? 1 : 0; break;
        case AUDIO_PARAM_LOOPBACK_REF: v = m_loopbackRef ? 1 : 0; break;
        case AUDIO_PARAM_AEC_PROCESS: v = m_processing ? 1 : 0; break;
        default: return false;
    }
    memcpy(value, &v, 4);
    return true;
}

// ---- statistics ----

int CAudioManagerBase::StartSendStats(uint32_t time) {
    m_statsLastReport = time;
    m_statsOn = true;
    return 0;
}

int CAudioManagerBase::StopSendStats() {
    m_statsOn = false;
    return 0;
}

int CAudioManagerBase::GetSendStats(uint32_t time, uint32_t* average, uint32_t* maximum) {
    if (average == nullptr || maximum == nullptr) return int(0x80004005);
    const uint32_t count = m_statsCount.load();
    if (time - m_statsLastReport.load() < 1 || count == 0) return 0;
    *average = m_statsTotal.load() / count;
    *maximum = m_statsMax.load();
    m_statsTotal = 0;
    m_statsMax = 0;
    m_statsCount = 0;
    m_statsLastReport = time;
    return 0;
}

void CAudioManagerBase::Record(FILE* file, const uint8_t* data, uint32_t length) {
    if (file != nullptr && length > 0) fwrite(data, 1, length, file);
}

}  // namespace waudio
