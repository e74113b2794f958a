#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"

#include <libyuv/convert_from.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ZODudu/WVideo/H264Bitstream.h"
#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"

namespace wvideo {

namespace {

constexpr const char* kCodedProxySource = "ZODudu/WVideo/Render/render_proxy_coded_video";
constexpr uint32_t kDecodedYV12 = MakeFourCC('Y', 'V', '1', '2');
// The largest picture side (pixels / 8) a received stream may ask for: 4096 pixels, the most a
// render's state may show. The header's fields reach 32760 pixels, and a decode buffer of that
// size (1.6 GB) must not be allocated on a sender's word.
constexpr uint32_t kMaxPictureSide8 = 4096 / 8;

bool PictureSizeFits(uint32_t w8, uint32_t h8) {
    return w8 != 0 && h8 != 0 && w8 <= kMaxPictureSide8 && h8 <= kMaxPictureSide8;
}

// How far a side of the picture may lie beyond the announced one: the header carries sides in
// units of 8, rounded down.
constexpr uint32_t kHeaderSlack = 7;

// How far the coded side may lie beyond the announced one: a coding block of the largest size
// (64) that the set's cropping takes off again, plus the header's rounding.
constexpr uint32_t kCodedSlack = 64 + kHeaderSlack;

// Whether one side the sequence parameter set declares agrees with the announced side: the shown
// side is not larger than announced, the coded side not larger than announced with a coding
// block's cropping, and (unless the set is a scalable stream's base layer, which is smaller than
// the top layer the header announces) the coded side not smaller. A header that announces the
// coded side of a cropped picture agrees; a small window cropped out of a large coded picture
// does not (the decoder allocates the coded picture).
bool SideFits(uint32_t announced, uint32_t shown, uint32_t coded, bool baseLayer) {
    return shown <= announced + kHeaderSlack && coded <= announced + kCodedSlack &&
           (baseLayer || announced <= coded + kHeaderSlack);
}

// Whether an H.264 or H.265 frame may go to the decoder: true when it carries no sequence
// parameter set or only sets whose picture agrees with the announced size; false for a set that
// declares no usable picture (a side of 0, past the codec's limits) or another size. Every set is
// read: the decoder takes them all, a later one replacing an earlier one of its id. The decoder
// would otherwise allocate what a set asks for, whatever the header said.
bool SpsFitsHeader(unsigned codecId, uint8_t* payload, uint32_t length, uint32_t width, uint32_t height,
                   bool layered) {
    if (codecId != uint32_t(kVideoCodecH264) && codecId != uint32_t(kVideoCodecH265)) return true;
    if (length > uint32_t(INT32_MAX)) return false;
    for (;;) {
        SpsPictureSize size{};
        int consumed = 0;
        const int read =
            read_sps_picture_size(codecId == uint32_t(kVideoCodecH265), payload, int(length), &size, &consumed);
        if (read == 0) return true;
        if (read < 0 || !SideFits(width, size.width, size.codedWidth, layered) ||
            !SideFits(height, size.height, size.codedHeight, layered))
            return false;
        payload += consumed;
        length -= uint32_t(consumed);
    }
}

// The SVC item of the frame's extension: the walk stays inside the extension, which lies inside
// the frame (the caller checked that), and an item too short for its word is refused.
bool GetSvcInfoFromFrame(const uint8_t* frame, unsigned extLength, uint32_t* word) {
    const size_t end = VideoFrameHeaderV1::kSize + extLength;
    for (size_t pos = VideoFrameHeaderV1::kSize; pos < end;) {
        const uint8_t lead = frame[pos];
        const unsigned itemLength = lead >> 5;
        const unsigned type = lead & 0x1F;
        if (itemLength == 0 || pos + itemLength > end ||
            (type == VideoFrameExtSvcInfo::kItemType && itemLength < VideoFrameExtSvcInfo::kItemSize)) {
            WVIDEO_LOG(kCodedProxySource, "GetSvcInfoFromFrame invalid len %d, %d", int(type), int(itemLength));
            return false;
        }
        if (type == VideoFrameExtSvcInfo::kItemType) {
            uint32_t w = 0;
            for (size_t i = 0; i < 4; ++i) w |= uint32_t(frame[pos + 1 + i]) << (8 * i);
            *word = w;
            return true;
        }
        pos += itemLength;
    }
    return false;
}

}  // namespace

RenderProxyCodecVideo::RenderProxyCodecVideo(uint32_t renderId, void* window, const WBASE_NOTIFY& notify,
                                             BytesObjectPool* pool, uint32_t streamId)
    : RenderProxyBase(renderId, window, notify), m_streamId(streamId), m_pool(pool) {
    m_buffer.SetPool(pool);
    m_buffer.SetStreamId(streamId);
}

RenderProxyCodecVideo::~RenderProxyCodecVideo() { Destroy(); }

void RenderProxyCodecVideo::Open() {
    if (m_pool == nullptr) return;
    m_bDestroying = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_bNotifyFirstPicture = true;
    }
    m_buffer.ResetStats(WBASELIB::timeGetTime());
}

void RenderProxyCodecVideo::Destroy() {
    m_bDestroying = true;
    if (IsPaused()) Pause(false);
    m_buffer.Clear();
    WBASELIB::WAutoLock lock(&m_lock);
    std::free(m_pbDecBuffer);
    m_pbDecBuffer = nullptr;
    m_decBufferSize = 0;
    if (m_lastKeyFrame != nullptr) {
        m_lastKeyFrame->Release();
        m_lastKeyFrame = nullptr;
    }
    if (m_pRender != nullptr) m_pRender->Release();
    ClearDecoder();
}

void RenderProxyCodecVideo::AdoptRenderer(RenderBase* renderer) {
    WBASELIB::WAutoLock lock(&m_lock);
    delete m_pRender;
    m_pRender = renderer;
    m_bRenderCreated = renderer != nullptr;
    m_sourceFormatApplied = false;
}

uint32_t RenderProxyCodecVideo::DecodedFrames() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_decodedTotal;
}

uint32_t RenderProxyCodecVideo::PresentedFrames() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_presentedTotal;
}

void RenderProxyCodecVideo::WriteFitAllType(VideoFrame* frame) {
    if (frame == nullptr || frame->data == nullptr || m_pool == nullptr) return;
    VideoFrameHeaderV1 h;
    if (!VideoFrameHeaderV1::Read(frame->data, frame->length, &h)) return;
    if (frame->length <= VideoFrameHeaderV1::kSize + h.ExtLength()) return;
    CalNetRate(frame->length);
    s_totalFramesReceived.fetch_add(1, std::memory_order_relaxed);
    if (m_recvStats.load(std::memory_order_acquire)) m_recvFrames.fetch_add(1, std::memory_order_relaxed);
    if (!IsPaused()) m_buffer.WriteData(frame->data, frame->length);
}

void RenderProxyCodecVideo::CalNetRate(uint32_t length) {
    const uint32_t now = WBASELIB::timeGetTime();
    if (!m_rateStarted) {
        m_rateStarted = true;
        m_rateWindowStart = now;
    }
    m_rateBytes += length;
    ++m_rateFrames;
    const uint32_t elapsed = now - m_rateWindowStart.load(std::memory_order_relaxed);
    if (elapsed < 2000) return;
    m_recvBitRate = uint32_t(uint64_t(m_rateBytes) * 8000 / elapsed);
    const uint32_t frameRate = uint32_t(uint64_t(m_rateFrames) * 1000 / elapsed);
    m_recvFrameRate = frameRate;
    m_rateWindowStart = now;
    m_rateBytes = 0;
    m_rateFrames = 0;
    m_buffer.SetFrameRate(frameRate >= 1 && frameRate <= 60 ? int32_t(frameRate) : 15);
}

int32_t RenderProxyCodecVideo::Pause(bool pause) {
    bool was = !pause;
    if (!m_bPaused.compare_exchange_strong(was, pause, std::memory_order_acq_rel)) return 0;
    if (pause) {
        m_buffer.Clear();
        // A decode in progress ends first; the render thread then skips this proxy.
        const bool got = m_decSemaphore.WaitSemaphore(1500) == 0;
        bool giveBack = false;
        {
            WBASELIB::WAutoLock lock(&m_lock);
            // A resume that came while this waited found nothing to give back: the semaphore
            // is kept only while the proxy is still paused, and is never recorded twice.
            if (got && IsPaused() && !m_bSemaphoreHeld) {
                m_bSemaphoreHeld = true;
            } else if (got) {
                giveBack = true;
            }
        }
        if (giveBack) m_decSemaphore.ReleaseSemaphore(1);
        return 1;
    }
    bool held = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_bReCreate = true;
        held = m_bSemaphoreHeld;
        m_bSemaphoreHeld = false;
    }
    m_buffer.ResetStats(WBASELIB::timeGetTime());
    {
        WBASELIB::WAutoLock lock(&m_cbLock);
        if (held) m_decSemaphore.ReleaseSemaphore(1);
        if (m_pReversedCb != nullptr) m_pReversedCb->OnReverseForceEncodeVideoKeyframe();
    }
    WBASELIB::WAutoLock lock(&m_lock);
    if (!IsPaused()) m_bNotifyFirstPicture = true;
    return 1;
}

void RenderProxyCodecVideo::GetState(VideoRender_State* state) {
    if (state == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    state->nFrameRate = int32_t(m_recvFrameRate.load());
    state->nBitrate = int32_t(m_recvBitRate.load());
    state->nEncoderID = m_codecId;
    state->dwWidth = m_disWidth8 * 8;
    state->dwHeight = m_disHeight8 * 8;
}

void RenderProxyCodecVideo::SetReversedDataCallback(IReversedDataCb* callback) {
    WBASELIB::WAutoLock lock(&m_cbLock);
    m_pReversedCb = callback;
}

void RenderProxyCodecVideo::SetCommonDataSink(ICommonDataSink* sink) {
    WBASELIB::WAutoLock lock(&m_cbLock);
    m_pCommonSink = sink;
    if (sink != nullptr) m_bFirstPresentPending = true;
}

void RenderProxyCodecVideo::DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) {
    if (consumed == nullptr || next == nullptr || IsPaused()) return;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        const uint32_t elapsed = now - m_lastProcessTime;
        if (elapsed < m_processInterval) {
            m_processInterval -= elapsed;
            *next = m_processInterval;
            return;
        }
    }
    CalcRenderWinPos();
    const bool held = m_decSemaphore.WaitSemaphore(1000) == 0;
    if (held) {
        uint32_t wait = 0;
        {
            WBASELIB::WAutoLock lock(&m_lock);
            wait = m_processInterval;
        }
        BytesObject* frame = m_buffer.GetFrame(&wait);
        {
            WBASELIB::WAutoLock lock(&m_lock);
            m_processInterval = wait;
        }
        if (frame != nullptr) {
            if (!m_bDestroying.load(std::memory_order_acquire)) DecAndDraw(frame->GetData(), frame->GetDataLen());
            frame->Release();
        }
    }
    const uint32_t t = WBASELIB::timeGetTime();
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_lastProcessTime = t;
        *consumed = t - now;
        m_processInterval = m_processInterval > *consumed ? m_processInterval - *consumed : 5;
        *next = m_processInterval;
    }
    if (held) m_decSemaphore.ReleaseSemaphore(1);
}

bool RenderProxyCodecVideo::DecAndDraw(uint8_t* frame, uint32_t length) {
    Outcalls out;
    bool result = false;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        result = DecAndDrawLocked(frame, length, &out);
    }
    Deliver(out);
    return result;
}

void RenderProxyCodecVideo::Deliver(const Outcalls& out) {
    if (out.sizeChanged || out.keyFrameRequest) {
        WBASELIB::WAutoLock lock(&m_cbLock);
        if (out.sizeChanged && m_pReversedCb != nullptr)
            m_pReversedCb->OnReverseVideoEncChanged(out.width, out.height, out.svc);
        if (out.keyFrameRequest && m_pReversedCb != nullptr) m_pReversedCb->OnReverseForceEncodeVideoKeyframe();
    }
    if (out.firstPicture) NotifyEvent(kRenderEventNewPictureSize, long(m_renderId));
    if (out.firstPresented || out.timestamp) {
        WBASELIB::WAutoLock lock(&m_cbLock);
        if (out.firstPresented && m_pCommonSink != nullptr) m_pCommonSink->OnEventCb(COMMON_EVENT_FIRST_PRESENTED, 1, 0);
        if (out.timestamp && m_pReversedCb != nullptr) m_pReversedCb->OnReverseTimestamp(out.ts, out.delay, out.param);
    }
}

bool RenderProxyCodecVideo::DecAndDrawLocked(uint8_t* frame, uint32_t length, Outcalls* out) {
    const uint32_t t0 = WBASELIB::timeGetTime();
    VideoFrameHeaderV1 h;
    if (frame == nullptr || !VideoFrameHeaderV1::Read(frame, length, &h)) return false;
    const unsigned ext = h.ExtLength();
    if (length <= VideoFrameHeaderV1::kSize + ext) return false;
    uint32_t w8 = h.WidthDiv8();
    uint32_t h8 = h.HeightDiv8();
    if (!PictureSizeFits(w8, h8)) {
        WVIDEO_LOG(kCodedProxySource, "SoftDecAndDraw:width[%d] or height[%d] error", int(w8), int(h8));
        return false;
    }
    Video_Code_Frame code{};
    code.wDecWidth8 = uint16_t(w8);
    code.wDecHeight8 = uint16_t(h8);
    unsigned spatial = 1, temporal = 1;
    uint32_t svcWord = 0;
    if (ext > 0 && GetSvcInfoFromFrame(frame, ext, &svcWord)) {
        const VideoFrameExtSvcInfo svc{svcWord};
        w8 = svc.WidthDiv8();
        h8 = svc.HeightDiv8();
        if (!PictureSizeFits(w8, h8)) {
            WVIDEO_LOG(kCodedProxySource, "SoftDecAndDraw:width[%d] or height[%d] error", int(w8), int(h8));
            return false;
        }
        h.SetWidthDiv8(w8);
        h.SetHeightDiv8(h8);
        h.Write(frame);
        spatial = svc.SpatialLayers();
        temporal = svc.TemporalLayers();
    }

    const bool key = h.KeyFrame();
    const unsigned codecId = h.CodecId();
    uint8_t* const payload = frame + VideoFrameHeaderV1::kSize + ext;
    const uint32_t payloadLength = length - uint32_t(VideoFrameHeaderV1::kSize + ext);
    if (!SpsFitsHeader(codecId, payload, payloadLength, w8 * 8, h8 * 8, spatial > 1)) {
        if (!m_bSpsRefusedLogged) {
            WVIDEO_LOG(kCodedProxySource,
                       "DecAndDraw:stmid[%d] sequence parameter set does not fit the announced %dx%d, frames "
                       "refused up to the next key frame that fits",
                       int(m_streamId), int(w8 * 8), int(h8 * 8));
            m_bSpsRefusedLogged = true;
        }
        m_bAwaitFittingKeyFrame = true;
        if (!m_keyRequestSent || t0 - m_lastKeyRequest >= kKeyFrameRequestIntervalMs) {
            m_keyRequestSent = true;
            m_lastKeyRequest = t0;
            out->keyFrameRequest = true;
        }
        return false;
    }
    if (m_bAwaitFittingKeyFrame && !key) return false;
    const bool recvStats = m_recvStats.load(std::memory_order_acquire);
    const uint32_t statsStart = recvStats ? t0 : 0;
    const bool layoutDiffers = spatial != m_spatialLayers || temporal != m_temporalLayers || w8 != m_width8 ||
                               h8 != m_height8;
    if (!key && layoutDiffers) {
        WVIDEO_LOG(kCodedProxySource, "SoftDecAndDraw change: wh[%d,%d to %d,%d], layer[%d,%d to %d,%d]",
                   int(m_width8), int(w8), int(m_height8), int(h8), int(m_spatialLayers), int(spatial),
                   int(m_temporalLayers), int(temporal));
        return false;
    }
    if (m_bReCreate || codecId != m_codecId || layoutDiffers || !VIDEO_Codec_IsValid(m_hDecoder)) {
        m_disWidth8 = code.wDecWidth8;
        m_disHeight8 = code.wDecHeight8;
        if (!ReCreateDecoder(frame, key, codecId, w8, h8, temporal, spatial, out)) return false;
    }

    bool result = false;
    for (;;) {
        if (m_pbDecBuffer == nullptr || !VIDEO_Codec_IsValid(m_hDecoder)) {
            WVIDEO_LOG(kCodedProxySource, "SoftDecAndDraw:m_pbDecBuffer[%p] or m_hDecoder is null.\n",
                       static_cast<void*>(m_pbDecBuffer));
            return false;
        }
        code.pData = payload;
        code.nDataLen = payloadLength;
        code.pOutBuf = m_pbDecBuffer;
        code.nOutDataLen = m_decBufferSize;
        if (VIDEO_Decode_Decompress2(m_hDecoder, code, m_hDecoder.bDecoderRender == 0) > 0) {
            if (m_bNotifyFirstPicture) {
                out->firstPicture = true;
                m_bNotifyFirstPicture = false;
            }
            if (key && m_hDecoder.bDecoderRender != 0) m_failedKeyFrames = 0;
            if (key) {
                m_bAwaitFittingKeyFrame = false;
                m_bSpsRefusedLogged = false;
            }
            ++m_decodedSinceLog;
            ++m_decodedTotal;
            result = true;
            break;
        }
        if (key && m_hDecoder.bDecoderRender != 0) {
            WVIDEO_LOG(kCodedProxySource, "DecAndDraw:HW Decode failed:stmid[%d] CodecID[%d] dwFailedKFCnt[%d]\n",
                       int(m_streamId), int(codecId), int(m_failedKeyFrames));
            if (++m_failedKeyFrames >= 2) {
                WVideo::g_hwAccController.SetUnSupportedDecCodecID(int(codecId));
                if (!ReCreateDecoder(frame, key, codecId, w8, h8, temporal, spatial, out)) return false;
                continue;
            }
        }
        break;
    }
    if (recvStats) {
        m_decodeAttempts.fetch_add(1, std::memory_order_relaxed);
        m_decodeTotal.fetch_add(WBASELIB::timeGetTime() - statsStart, std::memory_order_relaxed);
    }
    if (m_hDecoder.bDecoderRender != 0 || !result) {
        VideoDecAndDrawLog(t0);
        return result;
    }

    if (key) KeepKeyFrame(frame, length);
    if (code.wDecWidth8 != m_disWidth8 || code.wDecHeight8 != m_disHeight8) {
        m_disWidth8 = code.wDecWidth8;
        m_disHeight8 = code.wDecHeight8;
        UpdataRenderWH(out);
    }
    if (m_rawFrameCallback != nullptr) {
        m_rawVideoFrame = VideoFrame{};
        m_rawVideoFrame.width = m_disWidth8 * 8;
        m_rawVideoFrame.height = m_disHeight8 * 8;
        m_rawVideoFrame.fourcc = m_decFormat.biCompression;
        m_rawVideoFrame.data = m_pbDecBuffer;
        m_rawVideoFrame.length = m_decFormat.biSizeImage;
        m_rawFrameCallback(m_rawUser, &m_rawVideoFrame);
    }
    if (m_bShow && !m_bForbidRender) {
        ScaleAndPresent(out);
        if (recvStats) m_presentTotal.fetch_add(WBASELIB::timeGetTime() - statsStart, std::memory_order_relaxed);
        ++m_presentedSinceLog;
        ++m_presentedTotal;
    }
    PrepareReverseFrame(t0, h.TimeStamp(), out);
    VideoDecAndDrawLog(t0);
    return true;
}

void RenderProxyCodecVideo::KeepKeyFrame(const uint8_t* frame, uint32_t length) {
    if (m_lastKeyFrame != nullptr && m_lastKeyFrame->GetCapacity() < length) {
        // A larger key frame replaces the stored one rather than leaving a stale copy behind.
        m_lastKeyFrame->Release();
        m_lastKeyFrame = nullptr;
    }
    if (m_lastKeyFrame == nullptr && m_pool != nullptr) m_lastKeyFrame = m_pool->Alloc(length);
    if (m_lastKeyFrame == nullptr || m_lastKeyFrame->GetCapacity() < length) return;
    std::memcpy(m_lastKeyFrame->GetData(), frame, length);
    m_lastKeyFrame->SetDataLen(length);
}

bool RenderProxyCodecVideo::ReCreateDecoder(const uint8_t* /*frame*/, bool key, unsigned codecId, uint32_t w8,
                                            uint32_t h8, unsigned temporal, unsigned spatial, Outcalls* out) {
    WVIDEO_LOG(kCodedProxySource, "Video Format Changed,Width Height CodecID pre[%d,%d,%d] cur[%d,%d,%d]",
               int(m_width8), int(m_height8), int(m_codecId), int(w8), int(h8), int(codecId));
    m_failedKeyFrames = 0;
    if (!key) {
        WVIDEO_LOG(kCodedProxySource,
                   "SoftDecAndDraw:format changed[src:%d %d %d cur:%d %d %d], but is not keyframe", int(m_codecId),
                   int(m_width8), int(m_height8), int(codecId), int(w8), int(h8));
        return false;
    }
    ClearDecoder();
    m_bReCreate = false;
    m_codecId = uint8_t(codecId);
    m_width8 = w8;
    m_height8 = h8;
    m_temporalLayers = uint8_t(temporal);
    m_spatialLayers = uint8_t(spatial);

    tagBITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = int32_t(w8 * 8);
    format.biHeight = int32_t(h8 * 8);
    format.biPlanes = 3;
    format.biBitCount = 12;
    format.biCompression = codecId == 2 ? kDecodedYV12 : kFourCCI420;
    format.biSizeImage = w8 * 8 * h8 * 8 * 3 / 2;
    m_decFormat = format;
    m_hDecoder = VIDEO_Decode_StartDecompress3(int(codecId), m_hWnd, format, temporal > 1, spatial > 1);
    if (!VIDEO_Codec_IsValid(m_hDecoder)) {
        VIDEO_Decode_StopDecompress(m_hDecoder);
        m_hDecoder = VCodecHandle{nullptr, nullptr, 0};
    }
    if (m_hDecoder.bDecoderRender != 0) {
        SetRender(RENDER_IMP_DECODER);
        if (m_pRender != nullptr) {
            m_pRender->SetDecoderLink(&m_hDecoder);
            m_pRender->SetDisplayMode(m_displayMode);
        }
    } else {
        SetRender(RENDER_IMP_PLATFORM);
        if (m_pRender != nullptr) m_pRender->SetDisplayMode(m_displayMode);
    }
    if (!VIDEO_Codec_IsValid(m_hDecoder)) {
        WVIDEO_LOG(kCodedProxySource, "DecAndDraw:Start Decompress Failed,Encoder Type = %d,Width = %d,Height = %d",
                   int(codecId), int(w8 * 8), int(h8 * 8));
        return false;
    }
    UpdataRenderWH(out);
    WVIDEO_LOG(kCodedProxySource, "Created Remote Video Decoder,Width:%d,Height:%d,CodecID:%d",
               int(m_decFormat.biWidth), int(m_decFormat.biHeight), int(codecId));
    return true;
}

bool RenderProxyCodecVideo::UpdataRenderWH(Outcalls* out) {
    m_decFormat.biWidth = int32_t(m_disWidth8 * 8);
    m_decFormat.biHeight = int32_t(m_disHeight8 * 8);
    m_decFormat.biSizeImage = uint32_t(uint64_t(m_decFormat.biWidth) * uint64_t(m_decFormat.biHeight) *
                                       m_decFormat.biBitCount / 8);
    out->sizeChanged = true;
    out->width = uint32_t(m_decFormat.biWidth);
    out->height = uint32_t(m_decFormat.biHeight);
    out->svc = m_spatialLayers >= 2 && m_temporalLayers > 1;
    WVIDEO_LOG(kCodedProxySource, "UpdataRenderWH m_dwDisWidth=%d, m_dwDisWidth=%d, m_dwWidth=%d, m_dwHeight=%d",
               int(m_disWidth8 * 8), int(m_disHeight8 * 8), int(m_width8 * 8), int(m_height8 * 8));
    uint64_t need = uint64_t(m_width8 * 8) * uint64_t(m_height8 * 8) * m_decFormat.biBitCount / 8;
    // The picture drawn and handed out is the display size: the buffer holds that too.
    if (need < m_decFormat.biSizeImage) need = m_decFormat.biSizeImage;
    if (m_pbDecBuffer == nullptr || m_decBufferSize < need) {
        std::free(m_pbDecBuffer);
        m_pbDecBuffer = nullptr;
        m_decBufferSize = 0;
        if (!m_failNextAlloc) m_pbDecBuffer = static_cast<unsigned char*>(std::malloc(size_t(need)));
        m_failNextAlloc = false;
        if (m_pbDecBuffer == nullptr) {
            WVIDEO_LOG(kCodedProxySource, "DecAndDraw:malloc[%d] for decbuffer fail.\n", int(need));
            // The next key frame opens the decoder again and retries the allocation.
            m_bReCreate = true;
            return false;
        }
        m_decBufferSize = uint32_t(need);
    }
    m_bNotifyFirstPicture = true;
    m_sourceFormatApplied = false;
    return true;
}

void RenderProxyCodecVideo::ClearDecoder() {
    if (VIDEO_Codec_IsValid(m_hDecoder)) VIDEO_Decode_StopDecompress(m_hDecoder);
    m_hDecoder = VCodecHandle{nullptr, nullptr, 0};
    std::free(m_pbDecBuffer);
    m_pbDecBuffer = nullptr;
    m_decBufferSize = 0;
}

void RenderProxyCodecVideo::ScaleAndPresent(Outcalls* out) {
    if (!m_sourceFormatApplied) {
        if (m_pRender != nullptr) m_pRender->SetSourceFormat(m_decFormat);
        m_textWriter.SetVideoFormat(m_decFormat);
        m_sourceFormatApplied = true;
    }
    tagPOINT org;
    int fontHeight = 0;
    if (m_pRender != nullptr) {
        m_pRender->GetVideoOrg(&org);
        fontHeight = m_pRender->GetFontH();
    }
    if (m_textWriter.GetTextCount() > 0)
        m_textWriter.WriteText2(m_pbDecBuffer, m_decFormat.biWidth * (m_decFormat.biBitCount / 8), org.x, org.y,
                                fontHeight);
    if (m_pRender != nullptr) m_pRender->Draw(m_pbDecBuffer, m_decFormat.biSizeImage);
    WBASELIB::WAutoLock lock(&m_cbLock);
    if (m_bFirstPresentPending) {
        out->firstPresented = true;
        m_bFirstPresentPending = false;
    }
}

void RenderProxyCodecVideo::PrepareReverseFrame(uint32_t now, uint32_t timestamp, Outcalls* out) {
    const int32_t interval = m_peerInterval.load(std::memory_order_acquire);
    if (interval <= 0) return;
    if (!m_peerReportStarted) {
        m_peerReportStarted = true;
        m_lastPeerReport = now;
    }
    if (now - m_lastPeerReport < uint32_t(interval) || m_decodedFrameRate == 0) return;
    out->timestamp = true;
    out->ts = timestamp;
    out->delay = m_buffer.QueuedFrames() * 1000 / m_decodedFrameRate;
    out->param = int32_t(m_peerParam.load(std::memory_order_acquire));
    m_lastPeerReport = now;
}

void RenderProxyCodecVideo::VideoDecAndDrawLog(uint32_t now) {
    if (!m_logStarted) {
        m_logStarted = true;
        m_logWindowStart = now;
    }
    const uint32_t elapsed = now - m_logWindowStart;
    if (elapsed < 5000) return;
    m_decodedFrameRate = uint32_t(uint64_t(m_decodedSinceLog) * 1000 / elapsed);
    tagPOINT org;
    tagRECT draw;
    if (m_pRender != nullptr) {
        m_pRender->GetVideoOrg(&org);
        m_pRender->GetDrawRect(&draw);
    }
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "vidrenderdec");
    json.AddInt("stmid", m_streamId);
    json.AddString("dectype", m_hDecoder.bDecoderRender != 0 ? "hw" : "soft");
    json.AddInt("decw", int64_t(m_width8) * 8);
    json.AddInt("dech", int64_t(m_height8) * 8);
    json.AddInt("decid", m_codecId);
    json.AddInt("decfr", m_decodedFrameRate);
    json.AddInt("renderfr", int64_t(uint64_t(m_presentedSinceLog) * 1000 / elapsed));
    json.AddString("render", m_bShow && !m_bForbidRender ? "true" : "false");
    json.AddIntArray("VideoOrg", {org.x, org.y});
    json.AddIntArray("DrawRect", {draw.left, draw.top, draw.right, draw.bottom});
    json.EndObject();
    WVIDEO_LOG(kCodedProxySource, "%s", json.ToString());
    m_logWindowStart = now;
    m_decodedSinceLog = 0;
    m_presentedSinceLog = 0;
}

bool RenderProxyCodecVideo::ReadLastFrame(unsigned char* buffer, unsigned int* length) {
    if (length == nullptr) return false;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_lastKeyFrame == nullptr) {
        *length = 0;
        return false;
    }
    const uint32_t have = m_lastKeyFrame->GetDataLen();
    if (buffer != nullptr && *length >= have) {
        std::memcpy(buffer, m_lastKeyFrame->GetData(), have);
        *length = have;
        return true;
    }
    *length = have;
    return false;
}

int32_t RenderProxyCodecVideo::ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                                              tagBITMAPINFOHEADER* format) {
    if (length == nullptr || format == nullptr) return int32_t(0x80070057);
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_pbDecBuffer == nullptr) return int32_t(0x80004005);
    if (buffer == nullptr || size < m_decFormat.biSizeImage) return int32_t(0x8007000E);
    const uint32_t asked = format->biCompression;
    *format = m_decFormat;
    *length = m_decFormat.biSizeImage;
    const int w = m_decFormat.biWidth;
    const int hgt = m_decFormat.biHeight;
    if (asked == kFourCCNV21 && m_decFormat.biCompression == kFourCCI420) {
        const uint8_t* y = m_pbDecBuffer;
        const uint8_t* u = y + size_t(w) * hgt;
        const uint8_t* v = u + size_t(w / 2) * (hgt / 2);
        libyuv::I420ToNV21(y, w, u, w / 2, v, w / 2, buffer, w, buffer + size_t(w) * hgt, w, w, hgt);
        format->biCompression = kFourCCNV21;
    } else {
        std::memcpy(buffer, m_pbDecBuffer, m_decFormat.biSizeImage);
    }
    return 0;
}

bool RenderProxyCodecVideo::SavePicture(const wchar_t* path) {
    char narrow[1024];
    if (!NarrowSavePath(path, narrow, kCodedProxySource)) return false;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_bShow && m_pbDecBuffer != nullptr)
        WritePicFile(m_pbDecBuffer, m_decFormat.biSizeImage, m_decFormat, narrow);
    return true;
}

void RenderProxyCodecVideo::DoDrawLastFrame() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (!m_bShow || m_bForbidRender) return;
    WVIDEO_LOG(kCodedProxySource, "DoDrawLastFrame, stmid[%d] Begin!!", int(m_streamId));
    if (m_pRender == nullptr) return;
    if (m_hDecoder.bDecoderRender != 0) {
        m_pRender->Draw(nullptr, 0);
    } else if (m_pbDecBuffer != nullptr) {
        m_pRender->Draw(m_pbDecBuffer, m_decFormat.biSizeImage);
    }
}

void RenderProxyCodecVideo::OnRenderWndChanged() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_hDecoder.bDecoderRender != 0) m_bReCreate = true;
}

int32_t RenderProxyCodecVideo::StartRecvStats() {
    m_statsWindowStart = WBASELIB::timeGetTime();
    m_recvStats = true;
    return 0;
}

int32_t RenderProxyCodecVideo::StopRecvStats() {
    m_recvStats = false;
    return 0;
}

int32_t RenderProxyCodecVideo::GetRecvStats(unsigned int* recvRate, unsigned int* bufferDelay,
                                            unsigned int* decodeTime, unsigned int* presentTime) {
    if (recvRate == nullptr || bufferDelay == nullptr || decodeTime == nullptr || presentTime == nullptr)
        return int32_t(0x80004005);
    *recvRate = *bufferDelay = *decodeTime = *presentTime = 0;
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t elapsed = now - m_statsWindowStart.load(std::memory_order_acquire);
    if (elapsed < 1) return 0;
    *recvRate = uint32_t(uint64_t(m_recvFrames.exchange(0)) * 1000 / elapsed);
    const uint32_t attempts = m_decodeAttempts.exchange(0);
    const uint32_t decodeTotal = m_decodeTotal.exchange(0);
    const uint32_t presentTotal = m_presentTotal.exchange(0);
    if (attempts > 0) {
        *bufferDelay = uint32_t(uint64_t(elapsed) * m_buffer.QueuedFrames() / attempts);
        *decodeTime = decodeTotal / attempts;
        bool selfPresenting = false;
        {
            WBASELIB::WAutoLock lock(&m_lock);
            selfPresenting = m_hDecoder.bDecoderRender != 0;
        }
        if (!selfPresenting) *presentTime = (presentTotal > decodeTotal ? presentTotal - decodeTotal : 0) / attempts;
    }
    m_statsWindowStart = now;
    return 0;
}

int32_t RenderProxyCodecVideo::StartP2pRttStats(unsigned int interval, unsigned int param) {
    if (int32_t(interval) > 0) {
        m_peerParam = param;
        m_peerInterval = int32_t(interval);
    }
    return 0;
}

int32_t RenderProxyCodecVideo::StopP2pRttStats() {
    m_peerInterval = -1;
    WBASELIB::WAutoLock lock(&m_lock);
    m_lastPeerReport = 0;
    m_peerReportStarted = false;
    return 0;
}

}  // namespace wvideo
