#include "ZODudu/waudio/AECProcessor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace waudio {

namespace {

constexpr const char* kProcessorLog = "ZODudu/waudio/AECProcessor";

FILE* OpenRecording(const char* folder, const char* name) {
    const std::string path = std::string(folder) + name;
    return std::fopen(path.c_str(), "wb");
}

}  // namespace

CAECProcessor::CAECProcessor() : m_detector(new (std::nothrow) EchoDelayDetect()) {
    IConfigCenter* config = g_pWAudioConfigCenter.load(std::memory_order_acquire);
    bool record = false;
    if (config != nullptr && config->GetBool("avcore.test.audio.engine.record", &record) && record) {
        char folder[256] = {};
        if (WBASELIB::GetModulePathS(nullptr, folder, sizeof(folder)) > 0) {
            m_nearFile = OpenRecording(folder, "near.pcm");
            m_farFile = OpenRecording(folder, "far.pcm");
            m_outFile = OpenRecording(folder, "out.pcm");
            WAUDIO_LOG(kProcessorLog, "CAECProcessor record file created");
        }
    }
    WAUDIO_LOG(kProcessorLog, "CAECProcessor::CAECProcessor created!\n");
}

CAECProcessor::~CAECProcessor() {
    // A subclass has run Release already; this only makes sure no thread is left.
    SetStop();
    StopThread();
    for (FILE** file : {&m_nearFile, &m_farFile, &m_outFile}) {
        if (*file != nullptr) std::fclose(*file);
        *file = nullptr;
    }
    m_detector.reset();
}

bool CAECProcessor::Init(bool threaded, const tWAVEFORMATEX* nearFormat, const tWAVEFORMATEX* farFormat,
                         const tWAVEFORMATEX* outFormat) {
    if (nearFormat == nullptr || farFormat == nullptr || outFormat == nullptr) return false;
    if (nearFormat->nSamplesPerSec != farFormat->nSamplesPerSec ||
        nearFormat->nSamplesPerSec != outFormat->nSamplesPerSec) {
        WAUDIO_LOG(kProcessorLog, "nearSamples=%d, farSamples=%d, outSampels=%d", int(nearFormat->nSamplesPerSec),
                   int(farFormat->nSamplesPerSec), int(outFormat->nSamplesPerSec));
        return false;
    }
    m_threaded = threaded;
    m_nearFormat = *nearFormat;
    m_farFormat = *farFormat;
    m_outFormat = *outFormat;
    // Priming starts over, and references queued at an earlier format are shorter than a frame
    // of this one: they go.
    CAECProcessor::Reset();
    m_frameSize = nearFormat->nSamplesPerSec / 100;
    m_silence.assign(size_t(std::max<uint16_t>(farFormat->nChannels, 1)) * m_frameSize, 0);
    UpdateDelay(0);
    if (threaded) return StartThread();
    return true;
}

void CAECProcessor::Reset() {
    m_farPool.DropDataElements(m_farPool.GetDataCount(), 0);
    m_primed.store(false);
}

void CAECProcessor::UpdateDelay(int extraMs) {
    WBASELIB::WAutoLock guard(&m_delayLock);
    int streamDelay = 0;
    int rawDelay = 0;   // the echo time's, before it is raised to 0
    bool agnostic = false;
    int64_t echoTime = 0;
    IConfigCenter* config = g_pWAudioConfigCenter.load(std::memory_order_acquire);
    if (config != nullptr && config->LocalGetInt64("avcore.audio.aec.echotime", &echoTime)) {
        WAUDIO_LOG(kProcessorLog, "get echotime succ,nAecDevDelay = %d\n", int(echoTime));
        streamDelay = int(std::clamp<int64_t>(int64_t(extraMs) + echoTime - kEchoTimeOffsetMs, 0, INT32_MAX));
        rawDelay = int(std::clamp<int64_t>(int64_t(extraMs) + echoTime - kEchoTimeOffsetMs, -1000, INT32_MAX / 2));
    } else if (m_detectedDelay.load() > 0) {
        streamDelay = m_detectedDelay.load();
    } else if (m_setEchoDelay.load() > 0) {
        streamDelay = m_setEchoDelay.load();
    } else {
        streamDelay = std::max(0, extraMs + kDefaultStreamDelayMs);
        agnostic = true;
    }
    if (!agnostic && rawDelay == 0) rawDelay = streamDelay;
    m_streamDelay.store(streamDelay);
    m_rawStreamDelay.store(rawDelay);
    m_agnostic.store(agnostic);
    EnbleAecDelayAgnostic(agnostic);
    WAUDIO_LOG(kProcessorLog, "SetUpdateDelay m_nAecDetectDelay = %d,m_nAecDelay = %d,enbleAecDelayAgnostic=%d.\n",
               m_detectedDelay.load(), streamDelay, int(agnostic));
}

bool CAECProcessor::StartDelayDetect(void* user, PFN_DelayDetectCallback callback) {
    WAUDIO_LOG(kProcessorLog, "StartDelayDetect");
    {
        WBASELIB::WAutoLock guard(&m_delayLock);
        m_delayUser = user;
        m_delayCallback = callback;
    }
    if (m_detector && m_detector->StartDetect(this, int(m_nearFormat.nSamplesPerSec), m_nearFormat.nChannels,
                                              int(m_farFormat.nSamplesPerSec), m_farFormat.nChannels,
                                              &CAECProcessor::DelayEntry)) {
        m_delayTestActive.store(true);
        return true;
    }
    if (callback != nullptr) callback(user, DELAY_DETECT_FAILED, -1);
    return false;
}

void CAECProcessor::StopDelayDetect() {
    if (!m_delayTestActive.exchange(false)) return;
    {
        WBASELIB::WAutoLock guard(&m_delayLock);
        m_delayCallback = nullptr;
        m_delayUser = nullptr;
    }
    if (m_detector) m_detector->StopDetect();
}

int CAECProcessor::DelayEntry(void* user, DELAY_DETECT_STATE state, int delay) {
    WAUDIO_LOG(kProcessorLog, "CAudioManagerBase::DelayDetectCallback nDelay:%d \n", delay);
    return static_cast<CAECProcessor*>(user)->HandleDelayDetectCallback(state, delay);
}

int CAECProcessor::HandleDelayDetectCallback(DELAY_DETECT_STATE state, int delay) {
    WBASELIB::WAutoLock guard(&m_delayLock);
    m_delayTestActive.store(false);
    if (state == DELAY_DETECT_SUCCEEDED) {
        WAUDIO_LOG(kProcessorLog, "HandleDelayDetectCallback succ nDelay = %d", delay);
        m_detectedDelay.store(delay);
        UpdateDelay(0);
    } else {
        WAUDIO_LOG(kProcessorLog, "HandleDelayDetectCallback  failed");
        delay = 0;
    }
    if (m_delayCallback == nullptr) return -1;
    return m_delayCallback(m_delayUser, state, delay);
}

void CAECProcessor::SetEchoDelayTime(int ms) {
    WAUDIO_LOG(kProcessorLog, "SetEchoDelayTime,delay = %d\n", ms);
    m_setEchoDelay.store(ms);
    UpdateDelay(0);
}

void CAECProcessor::SetBuffCtrlMode(ENUM_AEC_BUFF_CTRL mode) {
    if (m_buffCtrlMode.load() == int(mode)) return;
    m_buffCtrlMode.store(int(mode));
    Reset();
}

void CAECProcessor::ProcessSoundData(const int16_t* farFrame, uint32_t samples) {
    if (farFrame == nullptr || samples != m_frameSize || m_frameSize == 0) return;
    if (ReferenceWhenPlayed()) AnalyzeReference(farFrame, samples);
    const uint32_t queued = m_farPool.GetDataCount();
    CAECBuffer* element = m_farPool.GetFreeElement(0);
    if (element == nullptr) return;  // a full pool drops the newest frame
    if (!element->SetData(farFrame, samples * m_farFormat.nBlockAlign)) {
        m_farPool.PutFreeElement(element);
        return;
    }
    element->m_dwTimeStamp = WBASELIB::timeGetTime();
    m_farPool.PutDataElement(element);
    if (m_buffCtrlMode.load() == AEC_BUFF_CTRL_NORMAL && queued > kPrimeAbove && !m_primed.load())
        m_primed.store(true);
}

CAECBuffer* CAECProcessor::TakeFarFrame() {
    const int mode = m_buffCtrlMode.load();
    if (mode == AEC_BUFF_CTRL_LOOPBACK) return m_farPool.GetDataElement(0);
    if (mode != AEC_BUFF_CTRL_NORMAL || !m_primed.load()) return nullptr;
    const uint32_t queued = m_farPool.GetDataCount();
    if (queued < kMinQueued || queued > kMaxQueued) {
        WAUDIO_LOG(kProcessorLog, "InnerProcessCaptureData, Reset, playbuffer[%d]", int(queued));
        Reset();
    }
    return m_farPool.GetDataElement(0);
}

void CAECProcessor::ProcessCaptureData(const int16_t* nearFrame, uint32_t samples, int16_t* out, bool* drop) {
    if (nearFrame == nullptr || out == nullptr || samples != m_frameSize || m_frameSize == 0) return;
    if (m_threaded) {
        if (CAECBuffer* cap = m_capPool.GetFreeElement(0)) {
            if (cap->SetData(nearFrame, samples * m_nearFormat.nBlockAlign)) {
                cap->m_dwTimeStamp = WBASELIB::timeGetTime();
                m_capPool.PutDataElement(cap);
            } else {
                m_capPool.PutFreeElement(cap);
            }
        }
        const uint32_t outBytes = samples * m_outFormat.nBlockAlign;
        if (CAECBuffer* done = m_outPool.GetDataElement(0)) {
            std::memcpy(out, done->GetPtr(), std::min(outBytes, done->GetDataLen()));
            m_outPool.PutFreeElement(done);
        } else {
            std::memset(out, 0, outBytes);
        }
        return;
    }
    const uint32_t queued = m_farPool.GetDataCount();
    CAECBuffer* far = TakeFarFrame();
    if (far != nullptr && m_buffCtrlMode.load() == AEC_BUFF_CTRL_NORMAL) m_queueLagMs.store(int(queued) * 10);
    ProcessPair(nearFrame, far ? reinterpret_cast<const int16_t*>(far->GetPtr()) : m_silence.data(), out, drop);
    if (far != nullptr) m_farPool.PutFreeElement(far);
}

void CAECProcessor::ProcessPair(const int16_t* nearFrame, const int16_t* farFrame, int16_t* out, bool* drop) {
    Record(m_nearFile, nearFrame, m_frameSize * m_nearFormat.nBlockAlign);
    Record(m_farFile, farFrame, m_frameSize * m_farFormat.nBlockAlign);
    if (m_delayTestActive.load() && m_detector && m_nearFormat.nChannels == m_farFormat.nChannels)
        m_detector->ProcDetect(nearFrame, farFrame, m_frameSize);
    if (ReferenceWhenPlayed()) {
        // The reference went in as it was played.
        // Known (set, configured or measured), the delay counts from the frame paired with the
        // capture, which was played the queue's depth earlier; unknown, the canceller finds it
        // itself (delay-agnostic) from a delay no path is shorter than: a delay told beyond the
        // path would put the echo ahead of its reference.
        const int delay = m_agnostic.load() ? kShortestPathMs
                                            : std::max(0, m_rawStreamDelay.load() + m_queueLagMs.load());
        m_processingDelay.store(delay);
        DoProcess(nearFrame, nullptr, out, m_frameSize, drop, delay);
    } else {
        m_processingDelay.store(m_streamDelay.load());
        DoProcess(nearFrame, farFrame, out, m_frameSize, drop, m_streamDelay.load());
    }
    Record(m_outFile, out, m_frameSize * m_outFormat.nBlockAlign);
}

bool CAECProcessor::ReferenceWhenPlayed() const {
    return !m_threaded && m_buffCtrlMode.load() == AEC_BUFF_CTRL_NORMAL && TakesReferenceWhenPlayed();
}

void CAECProcessor::Record(FILE* file, const void* data, uint32_t bytes) {
    if (file != nullptr && data != nullptr && bytes > 0) std::fwrite(data, 1, bytes, file);
}

uint32_t CAECProcessor::ThreadProcEx() {
    WAUDIO_LOG(kProcessorLog, "enter ThreadProcEx");
    while (!IsStopRequested()) {
        CAECBuffer* cap = m_capPool.GetDataElement(WBASELIB::WTHREAD_WAIT_INFINITE);
        if (cap == nullptr) {
            WAUDIO_LOG(kProcessorLog, "ThreadProcEx ReadCapBuffer Break");
            break;
        }
        CAECBuffer* far = m_farPool.GetDataElement(0);
        CAECBuffer* out = m_outPool.GetFreeElement(0);
        if (out == nullptr) {
            WAUDIO_LOG(kProcessorLog, "ThreadProcEx: AEC buffer full, clear");
            m_outPool.DropDataElements(m_outPool.GetDataCount(), 0);
            out = m_outPool.GetFreeElement(0);
        }
        const uint32_t outBytes = m_frameSize * m_outFormat.nBlockAlign;
        if (out != nullptr && out->GetPtr(outBytes) != nullptr) {
            bool drop = false;
            std::memset(out->GetPtr(), 0, outBytes);
            ProcessPair(reinterpret_cast<const int16_t*>(cap->GetPtr()),
                        far ? reinterpret_cast<const int16_t*>(far->GetPtr()) : m_silence.data(),
                        reinterpret_cast<int16_t*>(out->GetPtr()), &drop);
            out->SetDataLen(outBytes);
            out->m_dwTimeStamp = cap->m_dwTimeStamp;
            m_outPool.PutDataElement(out);
        } else if (out != nullptr) {
            m_outPool.PutFreeElement(out);
        }
        if (far != nullptr) m_farPool.PutFreeElement(far);
        m_capPool.PutFreeElement(cap);
    }
    WAUDIO_LOG(kProcessorLog, "leave ThreadProcEx");
    return 0;
}

void CAECProcessor::SetStop() {
    WBASELIB::WThread::SetStop();
    if (IsStarted()) m_capPool.Stop();
}

void CAECProcessor::Release() {
    SetAEC(0);
    SetAGC(0);
    SetANS(0);
    SetVAD(0);
    SetAECOption(0);
    m_capPool.Stop();
    if (IsStarted()) StopThread();
    // The detector's thread reports into this object: it ends while the subclass still exists.
    // A test under way ends without a report.
    m_delayTestActive.store(false);
    m_detector.reset();
}

}  // namespace waudio
