#include "ZODudu/WVideo/VideoEncoderThread.h"

#include <cstdlib>
#include <cstring>

#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"

namespace WVideo {
namespace {

constexpr const char* kThreadSource = "ZODudu/WVideo/VideoEncoderThread";
constexpr int kErrorFail = int(0x80004005);

size_t LayerHeader(int layer) {
    return layer == 0 ? VideoFrameHeaderV1::kSize + VideoFrameExtSvcInfo::kItemSize : VideoFrameHeaderV1::kSize;
}

}  // namespace

CVideoEncoderThread::CVideoEncoderThread(uint32_t streamId, void* user, PFN_OutputCallback callback)
    : m_pool(std::make_shared<FramePool>(kPoolFrames, kPoolFrameBytes)),
      m_callback(callback),
      m_user(user),
      m_streamId(streamId) {}

CVideoEncoderThread::~CVideoEncoderThread() { Stop(); }

std::shared_ptr<CVideoEncoderThread::FramePool> CVideoEncoderThread::CurrentPool() {
    std::lock_guard<std::mutex> guard(m_poolLock);
    return m_pool;
}

void CVideoEncoderThread::FreeOutputs() {
    for (int i = 0; i < kOutputs; ++i) {
        std::free(m_out[i]);
        m_out[i] = nullptr;
        m_outCap[i] = 0;
    }
}

bool CVideoEncoderThread::Start() {
    if (IsStarted()) return true;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        FreeOutputs();
        for (int i = 0; i < kOutputs; ++i) {
            m_out[i] = static_cast<uint8_t*>(std::malloc(kOutputBytes));
            if (m_out[i] == nullptr) {
                FreeOutputs();
                return false;
            }
            // Every layer gets its whole buffer: the layers above the base are the larger pictures.
            m_outCap[i] = kOutputBytes;
        }
    }
    {
        WBASELIB::WAutoLock guard(&m_passLock);
        if (m_passBuffer == nullptr) m_passBuffer = static_cast<uint8_t*>(std::malloc(kOutputBytes));
        if (m_passBuffer == nullptr) {
            WBASELIB::WAutoLock outputs(&m_lock);
            FreeOutputs();
            return false;
        }
    }
    {
        // A stopped pool cannot be woken again: a started thread gets a fresh one.
        std::lock_guard<std::mutex> guard(m_poolLock);
        if (!m_pool || m_pool->IsStopped()) m_pool = std::make_shared<FramePool>(kPoolFrames, kPoolFrameBytes);
    }
    return StartThread();
}

void CVideoEncoderThread::Stop() {
    SetStop();
    if (std::shared_ptr<FramePool> pool = CurrentPool()) pool->Stop();
    StopThread();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_processor != nullptr) {
            m_processor->Destroy();
            delete m_processor;
            m_processor = nullptr;
        }
        m_bHaveProcessor.store(false, std::memory_order_release);
        FreeOutputs();
    }
    WBASELIB::WAutoLock guard(&m_passLock);
    std::free(m_passBuffer);
    m_passBuffer = nullptr;
}

bool CVideoEncoderThread::SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param,
                                   int* codecId) {
    m_bEncoderIsHw.store(VIDEO_Codec_Get_Hwencode_Enable(), std::memory_order_release);
    bool opened = false;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_processor == nullptr) {
            m_processor = new CVideoEncProcessor(false);
            m_processor->Create();
            m_bHaveProcessor.store(true, std::memory_order_release);
        }
        m_processor->SetEncOneFrameDuration(15);
        opened = m_processor->SetParam(format, param, codecId);
        if (opened) m_bEncoderIsHw.store(m_processor->IsHardware(), std::memory_order_release);
        m_inputSize = format.biSizeImage;
        m_inputWidth = uint32_t(format.biWidth < 0 ? -int64_t(format.biWidth) : format.biWidth);
        m_inputHeight = uint32_t(format.biHeight < 0 ? -int64_t(format.biHeight) : format.biHeight);
        m_param = opened ? m_processor->Param() : param;
    }
    {
        std::lock_guard<std::mutex> guard(m_rateLock);
        m_rate.SetFrameRate(param.nFrameRate);
    }
    WVIDEO_LOG(kThreadSource, "SetParam stmid[%d] w[%d] h[%d] fr[%d] br[%d bps] ikey[%d]", int(m_streamId),
               int(format.biWidth), int(format.biHeight), int(param.nFrameRate), int(param.nBitRate),
               int(param.nKeyFrameInterval));
    return opened;
}

bool CVideoEncoderThread::GetEncoderIsHw() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_processor != nullptr && m_processor->IsOpen())
        m_bEncoderIsHw.store(m_processor->IsHardware(), std::memory_order_release);
    return m_bEncoderIsHw.load(std::memory_order_acquire);
}

uint32_t CVideoEncoderThread::OneFrameDuration() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_processor != nullptr ? m_processor->OneFrameDuration() : 0;
}

bool CVideoEncoderThread::ProcessData(VideoFrame* frame, const tagBITMAPINFOHEADER* /*format*/) {
    if (frame == nullptr) return false;
    if (frame->fourcc == kFourCCH264 || frame->fourcc == kFourCCH265) return Passthrough(*frame);
    // Texture frames would need a node that turns the descriptor into a picture: none exists.
    if (frame->fourcc == kFourCCTexture || frame->data == nullptr || frame->length == 0) return false;
    if (!m_bHaveProcessor.load(std::memory_order_acquire) || !m_bDataCallback.load(std::memory_order_acquire))
        return false;
    {
        std::lock_guard<std::mutex> guard(m_rateLock);
        if (!m_rate.RateControl()) return false;
    }
    std::shared_ptr<FramePool> pool = CurrentPool();
    WFlexVideoFrame* buffer = pool ? pool->GetFreeElement(0) : nullptr;
    if (buffer == nullptr) return false;
    if (uint64_t(frame->length) + 1024 > UINT32_MAX || !buffer->ReserveLen(frame->length + 1024)) {
        pool->PutFreeElement(buffer);
        return false;
    }
    std::memcpy(buffer->GetPtr(), frame->data, frame->length);
    buffer->SetDataLen(frame->length);
    VideoFrame record = *frame;
    record.data = buffer->GetPtr();
    buffer->SetVideoFrame(record);
    m_queued.fetch_add(1, std::memory_order_acq_rel);
    pool->PutDataElement(buffer);
    return true;
}

bool CVideoEncoderThread::Passthrough(const VideoFrame& frame) {
    if (frame.data == nullptr || frame.length == 0 || m_callback == nullptr) return false;
    WBASELIB::WAutoLock guard(&m_passLock);
    if (m_passBuffer == nullptr) return false;
    if (frame.length > kOutputBytes - VideoFrameHeaderV1::kSize) {
        WVIDEO_LOG(kThreadSource, "ERR:PackedFrame stmid[%d] frame of %u bytes does not fit, dropped", int(m_streamId),
                   frame.length);
        return false;
    }
    const unsigned codecId = frame.fourcc == kFourCCH265 ? 9 : 3;
    const uint32_t now = WBASELIB::GetTickCount();
    VideoFrameHeaderV1::WritePassthrough(m_passBuffer, codecId, frame.keyFrame != 0, frame.width, frame.height,
                                         now & VideoFrameHeaderV1::kTimeStampMask);
    std::memcpy(m_passBuffer + VideoFrameHeaderV1::kSize, frame.data, frame.length);
    VideoFrame out{};
    out.width = frame.width;
    out.height = frame.height;
    out.fourcc = frame.fourcc;
    out.sampleTime = frame.sampleTime;
    out.data = m_passBuffer;
    out.length = frame.length + uint32_t(VideoFrameHeaderV1::kSize);
    out.keyFrame = frame.keyFrame;
    m_callback(m_user, &out);
    return true;
}

uint32_t CVideoEncoderThread::ThreadProcEx() {
    while (!IsStopRequested()) {
        std::shared_ptr<FramePool> pool = CurrentPool();
        WFlexVideoFrame* buffer = pool ? pool->GetDataElement(kTakeWaitMs) : nullptr;
        if (buffer == nullptr) {
            if (!pool || pool->IsStopped()) WaitForThreadExit(kTakeWaitMs);
            continue;
        }
        EncodeOne(buffer);
        pool->PutFreeElement(buffer);
        m_finished.fetch_add(1, std::memory_order_acq_rel);
    }
    return 0;
}

void CVideoEncoderThread::EncodeOne(WFlexVideoFrame* buffer) {
    const VideoFrame record = *buffer->GetVideoFrame();
    Video_Code_Frame2 frame{};
    bool encoded = false;
    uint32_t encodeMs = 0;
    const bool stats = m_bStatsOn.load(std::memory_order_acquire);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_bDataCallback.load(std::memory_order_acquire) || m_processor == nullptr || m_callback == nullptr ||
            m_out[0] == nullptr)
            return;
        // Pictures made for an older format are discarded.
        if (buffer->GetDataLen() != m_inputSize || record.width != m_inputWidth) return;
        frame.pData = buffer->GetPtr();
        frame.nDataLen = buffer->GetDataLen();
        for (int i = 0; i < kOutputs; ++i) {
            frame.pOutBuf[i] = m_out[i];
            frame.nOutDataLen[i] = int32_t(m_outCap[i]);
        }
        frame.bKeyFrame = m_bForceKey.exchange(false, std::memory_order_acq_rel) ? 1 : 0;
        const uint32_t start = stats ? WBASELIB::GetTickCount() : 0;
        encoded = m_processor->Process(frame);
        if (stats) encodeMs = WBASELIB::GetTickCount() - start;
    }
    if (!encoded) return;

    uint32_t total = 0;
    for (int i = 0; i < kOutputs; ++i) {
        // A layer that carries no coded bytes ends the picture.
        if (frame.nOutDataLen[i] <= int32_t(LayerHeader(i))) break;
        VideoFrame out{};
        out.fourcc = record.fourcc;
        out.sampleTime = record.sampleTime;
        out.data = frame.pOutBuf[i];
        out.length = uint32_t(frame.nOutDataLen[i]);
        out.keyFrame = frame.bKeyFrame;
        m_callback(m_user, &out);
        m_layerBytes[i] += out.length - LayerHeader(i);
        total += out.length;
    }

    const uint32_t now = WBASELIB::GetTickCount();
    if (!m_bWindowOpen) {
        m_bWindowOpen = true;
        m_windowStart = now;
    }
    m_windowFrames++;
    m_windowBytes += total;
    if (!m_bReportStarted.exchange(true, std::memory_order_acq_rel)) m_reportStart.store(now);
    m_reportFrames.fetch_add(1);
    s_totalFramesEncoded.fetch_add(1, std::memory_order_relaxed);
    m_reportBytes.fetch_add(total);
    if (now - m_windowStart >= kWindowMs) LogWindow(now);

    if (stats) {
        m_statsEncodeMs.fetch_add(encodeMs);
        m_statsFrames.fetch_add(1);
        uint32_t prev = m_statsMaxMs.load();
        while (encodeMs > prev && !m_statsMaxMs.compare_exchange_weak(prev, encodeMs)) {
        }
        m_statsBytes.fetch_add(total);
    }
}

void CVideoEncoderThread::LogWindow(uint32_t now) {
    const uint64_t ms = now - m_windowStart;
    Video_Encoder_Param param;
    uint32_t width, height;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        param = m_param;
        width = m_inputWidth;
        height = m_inputHeight;
    }
    const int layers = param.cSpatialLayerNum > kOutputs ? kOutputs : int(param.cSpatialLayerNum);
    const uint64_t frameRate = m_windowFrames * 1000 / ms;
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "videncthr");
    json.AddInt("stmid", m_streamId);
    json.AddInt("encid", param.nEncoderID);
    json.AddInt("encmode", param.nEncoderMode);
    json.AddInt("uencbr", param.nBitRate / 1000);
    json.AddInt("aencbr", int64_t(m_windowBytes * 8 / ms));
    for (int i = 0; i < layers; ++i) json.AddInt("aencbrsvc", int64_t(m_layerBytes[i] * 8 / ms));
    json.AddInt("uencfr", param.nFrameRate);
    json.AddInt("aencfr", int64_t(frameRate));
    json.AddInt("encwidth", width);
    json.AddInt("encheight", height);
    json.EndObject();
    WVIDEO_LOG(kThreadSource, "%s", json.ToString());
    for (uint64_t& bytes : m_layerBytes) bytes = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_processor != nullptr) m_processor->SetEncOneFrameDuration(uint32_t(frameRate > 1000 ? 0 : frameRate));
    }
    m_windowStart = now;
    m_windowFrames = 0;
    m_windowBytes = 0;
}

void CVideoEncoderThread::StartSendStats(uint32_t startTime) {
    m_statsStart.store(startTime);
    m_bStatsOn.store(true, std::memory_order_release);
}

int CVideoEncoderThread::StopSendStats() {
    m_bStatsOn.store(false, std::memory_order_release);
    return 0;
}

int CVideoEncoderThread::GetSendStats(uint32_t now, unsigned* averageMs, unsigned* maximumMs, unsigned* kbps) {
    if (averageMs == nullptr || maximumMs == nullptr || kbps == nullptr) return kErrorFail;
    const uint32_t start = m_statsStart.load();
    const uint32_t frames = m_statsFrames.load();
    const int32_t elapsed = int32_t(now - start);
    if (elapsed > 0 && frames > 0) {
        *averageMs = m_statsEncodeMs.exchange(0) / frames;
        *maximumMs = m_statsMaxMs.exchange(0);
        *kbps = unsigned(uint64_t(m_statsBytes.exchange(0)) * 8 / uint32_t(elapsed));
        m_statsFrames.store(0);
        m_statsStart.store(now);
    }
    return 0;
}

void CVideoEncoderThread::ReportSendVideoInfo(unsigned* frameRate, unsigned* bitRate, unsigned* width,
                                              unsigned* height, unsigned* spatialLayers, unsigned* temporalLayers) {
    if (frameRate == nullptr || bitRate == nullptr || width == nullptr || height == nullptr) return;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        *width = m_inputWidth;
        *height = m_inputHeight;
        if (spatialLayers != nullptr) *spatialLayers = m_param.cSpatialLayerNum;
        if (temporalLayers != nullptr) *temporalLayers = m_param.cTemporalLayerNum;
    }
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - m_reportStart.load();
    const uint32_t frames = m_reportFrames.exchange(0);
    const uint32_t bytes = m_reportBytes.exchange(0);
    if (m_bReportStarted.load() && elapsed > 0) {
        *frameRate = unsigned(uint64_t(frames) * 1000 / elapsed);
        *bitRate = unsigned(uint64_t(bytes) * 8000 / elapsed);
    }
    m_reportStart.store(now);
}

}  // namespace WVideo
