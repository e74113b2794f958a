#include "ZODudu/WVideo/VideoProcessor.h"

#include <cstring>

#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeH264.h"
#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv.h"
#include "ZODudu/WVideo/VideoSvcParamCalc.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/LogJson.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace WVideo {
namespace {

constexpr const char* kProcSource = "ZODudu/WVideo/VideoProcessor";
constexpr int kProcFail = int(0x80004005);
// Wakes the processor thread out of its message wait when the capture format stops being coded.
constexpr uint32_t kMsgFormatChanged = 1102;

static_assert(sizeof(Video_Encoder_Param) == 9 * 4 + 4 + sizeof(Encoder_Svc_Info) + 2 * 4, "settings are compared byte by byte: no padding");
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "formats are compared byte by byte: no padding");

bool IsCoded(uint32_t fourcc) { return fourcc == kFourCCH264 || fourcc == kFourCCH265; }

uint32_t Side(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); }

uint32_t ImageSize(uint32_t width, uint32_t height, uint16_t bits) {
    const uint64_t bytes = uint64_t(width) * height * bits / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

int32_t ValidRotation(int32_t rotation) {
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

}  // namespace

CVideoProcessor::CVideoProcessor(uint32_t streamId, void* user, PFN_OutputCallback callback)
    : m_encoder(streamId, user, callback),
      m_pool(std::make_unique<RawPool>(kRawFrames, kRawFrameBytes)),
      m_streamId(streamId),
      m_output(new (std::nothrow) uint8_t[kOutputBytes]),
      m_coded(kCodedBlock) {
    m_capFormat.biCompression = kFourCCI420;
    m_inputFormat.biCompression = kFourCCI420;
    m_capFourcc.store(kFourCCI420, std::memory_order_release);
    m_nodeType = kFourCCTexture;
    m_ladder.SetStmID(streamId);
    CreateNode(kFourCCI420);
}

CVideoProcessor::~CVideoProcessor() {
    StopProcessor();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_encParam = Video_Encoder_Param{};
    }
    m_coded.Clear();
    WVIDEO_LOG(kProcSource, "CVideoProcessor deinit");
}

bool CVideoProcessor::StartProcessor() {
    if (!m_encoder.Start()) {
        WVIDEO_LOG(kProcSource, "ERR:Start stmid[%d] Start encode thread failed.\n", int(m_streamId));
        return false;
    }
    {
        // A stopped pool cannot be woken again; the processor thread does not run here.
        WBASELIB::WAutoLock guard(&m_lock);
        WBASELIB::WAutoLock input(&m_inputLock);
        if (!IsStarted() && m_pool->IsStopped()) m_pool = std::make_unique<RawPool>(kRawFrames, kRawFrameBytes);
    }
    bool svcEnc = false, headerV1 = false;
    bool gotEnc = false, gotV1 = false;
    if (IConfigCenter* centre = g_pVideoConfigCenter.load(std::memory_order_acquire)) {
        gotEnc = centre->GetBool("avcore.video.svcenc", &svcEnc) != 0;
        gotV1 = centre->GetBool("avcore.trans.videoheader.v1", &headerV1) != 0;
    }
    m_bSvcAllowed.store(gotEnc && svcEnc && gotV1 && headerV1, std::memory_order_release);
    WVIDEO_LOG(kProcSource, "StartProcessor bGetResultEnc=%d, isSupportSvcDec=%d, bGetResultV1=%d, bVHeader1=%d",
               int(gotEnc), int(svcEnc), int(gotV1), int(headerV1));
    const bool started = StartThread();
    if (started) WVIDEO_LOG(kProcSource, " StartThread:ret[%d] ,error[%d].\n", int(started), 0);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_node) m_node->OnStart();
    }
    WVIDEO_LOG(kProcSource, "StartProcessor success this[%p]", static_cast<void*>(this));
    return started;
}

void CVideoProcessor::StopProcessor() {
    SetStop();
    m_pool->Stop();
    StopThread();
    m_encoder.Stop();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_node.reset();
        m_nodeType = kFourCCTexture;
    }
    WVIDEO_LOG(kProcSource, "StopProcessor success this[%p]", static_cast<void*>(this));
}

CVideoPreProcessBase* CVideoProcessor::CreateNode(uint32_t type) {
    if (m_node && m_nodeType == type) return m_node.get();
    if (type != kFourCCTexture && m_camParam.CapParam.nWidth == 0) return nullptr;
    const uint32_t previous = m_nodeType;
    if (m_node && m_nodeType != type) m_node.reset();
    if (IsCoded(type)) {
        m_node = std::make_shared<CVideoPreProcessBaseH264>(m_streamId);
        m_nodeType = type;
    } else if (type != kFourCCTexture) {
        m_node = std::make_shared<CVideoPreProcessBaseYuv>(m_streamId);
        m_nodeType = type;
    } else {
        m_nodeType = kFourCCTexture;
    }
    WVIDEO_LOG(kProcSource, "CreateNode prevous m_enumType [%d],PreProces [%p].", int(previous),
               static_cast<void*>(m_node.get()));
    return m_node.get();
}

VideoPreProcossPara CVideoProcessor::PreviewParaOf(const CamPara& para) const {
    VideoPreProcossPara pp{};
    pp.capFormat = para.format;
    pp.rotation = ValidRotation(m_encParam.nRotation);
    pp.denoise = para.bDenoise;
    pp.deinterlace = para.bDeinterlace;
    pp.vflip = para.param.CapParam.bVFlip;
    pp.mirror = para.param.CapParam.bHFlip;
    pp.beautyLevel = int32_t(para.param.CapParam.nBeautyLevel);
    // The beauty filter reads its 32-bit pixels back into the output buffer: pictures larger
    // than that buffer are sent without it.
    const uint64_t pixelBytes = uint64_t(Side(para.format.biWidth)) * Side(para.format.biHeight) * 4;
    if (pp.beautyLevel != 0 && pixelBytes > kOutputBytes) {
        WVIDEO_LOG(kProcSource, "SetParam stmid[%d] beauty off: %dx%d exceeds the output buffer", int(m_streamId),
                   int(para.format.biWidth), int(para.format.biHeight));
        pp.beautyLevel = 0;
    }
    return pp;
}

void CVideoProcessor::ApplyPreviewPara(const CamPara& para) {
    VideoPreProcossPara pp = PreviewParaOf(para);
    if (m_node) {
        m_node->SetPreProcessNodePreviewParam(&pp);
        if (m_rawCb != nullptr) m_node->SetRawDataCallback(&CVideoProcessor::RawDataTrampoline, this);
    }
    m_previewFormat = pp.capFormat;
}

bool CVideoProcessor::SetParam(const CamPara& para) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_camParam = para.param;
    CreateNode(para.format.biCompression);
    const int32_t frameRate = para.param.CapParam.nFrameRate;
    if (para.format.biWidth == 0 || para.format.biHeight == 0 || frameRate < 1) {
        WVIDEO_LOG(kProcSource, "ERR:SetParam stmid[%d] invalid w[%d] h[%d] fr[%d]", int(m_streamId),
                   int(para.format.biWidth), int(para.format.biHeight), int(frameRate));
        return false;
    }
    // The ladder counts sides in 16 bits.
    if (Side(para.format.biWidth) > 0xFFFF || Side(para.format.biHeight) > 0xFFFF) {
        WVIDEO_LOG(kProcSource, "ERR:SetParam stmid[%d] capture size w[%d] h[%d] too large", int(m_streamId),
                   int(para.format.biWidth), int(para.format.biHeight));
        return false;
    }
    {
        WBASELIB::WAutoLock input(&m_inputLock);
        m_capRate.SetFrameRate(frameRate);
    }
    TakeCaptureFormat(para.format);
    ApplyPreviewPara(para);

    m_ladder.SetProfile(para.param.profile);
    VideoEncParam user{};
    user.width = uint16_t(Side(m_previewFormat.biWidth) > 0xFFFF ? 0xFFFF : Side(m_previewFormat.biWidth));
    user.height = uint16_t(Side(m_previewFormat.biHeight) > 0xFFFF ? 0xFFFF : Side(m_previewFormat.biHeight));
    user.frameRate = uint16_t(frameRate > 0xFFFF ? 0xFFFF : frameRate);
    user.bitRate = uint32_t(para.param.EncParam.nBitRate < 0 ? 0 : para.param.EncParam.nBitRate);
    m_ladder.SetUserEncParam(user, para.param.EncParam.nEncoderID, true);
    VideoEncParam cur{};
    m_ladder.GetCurEncParam(&cur);
    if (cur.width == 0 || cur.height == 0) {
        WVIDEO_LOG(kProcSource, "ERR:SetParam stmid[%d] no encoder size for w[%d] h[%d]", int(m_streamId),
                   int(user.width), int(user.height));
        return false;
    }

    tagBITMAPINFOHEADER format = m_previewFormat;
    format.biWidth = cur.width;
    format.biHeight = cur.height;
    format.biSizeImage = ImageSize(cur.width, cur.height, format.biBitCount);
    Video_Encoder_Param param = para.param.EncParam;
    param.nFrameRate = cur.frameRate;
    param.nBitRate = int32_t(cur.bitRate);
    if (cur.width != Side(m_previewFormat.biWidth) || cur.height != Side(m_previewFormat.biHeight))
        WVIDEO_LOG(kProcSource, "SetParam video resize, stmid[%d] input w[%d] h[%d], resize w[%d] h[%d]",
                   int(m_streamId), int(m_previewFormat.biWidth), int(m_previewFormat.biHeight), int(cur.width),
                   int(cur.height));
    SetEncoderParam(format, &param, false);
    WVIDEO_LOG(kProcSource, "SetParam success, stmid[%d] w[%d] h[%d] fr[%d] denoise[%d] deinterface[%d] vflip[%d]",
               int(m_streamId), int(m_capFormat.biWidth), int(m_capFormat.biHeight), int(frameRate),
               int(para.bDenoise), int(para.bDeinterlace), int(para.param.CapParam.bVFlip));
    return true;
}

void CVideoProcessor::GetSVCParam(Video_Encoder_Param& param, const tagBITMAPINFOHEADER& format, bool fromBitRate) {
    const uint32_t width = Side(format.biWidth), height = Side(format.biHeight);
    if (m_bSvcEnabled && param.nEncoderID == 3) {
        VideoSvcLayerInfo info{};
        if (CalcSVCParam(true, true, width, height, param.nBitRate, uint32_t(param.nFrameRate < 0 ? 0 : param.nFrameRate),
                         &info, !fromBitRate) == 0) {
            param.cSvc = 1;
            param.cTemporalLayerNum = info.temporalLayers;
            param.cSpatialLayerNum = info.spatialLayers;
            param.cQualityLayerNum = 1;
            for (int i = 0; i < 8; ++i) {
                param.svcInfo.wWidth[i] = uint16_t(info.width[i]);
                param.svcInfo.wHeight[i] = uint16_t(info.height[i]);
                param.svcInfo.dwBitrate[i] = info.bitrate[i];
            }
            return;
        }
    }
    param.cSvc = 0;
    param.cTemporalLayerNum = 1;
    param.cSpatialLayerNum = 1;
    param.cQualityLayerNum = 1;
    param.svcInfo = Encoder_Svc_Info{};
    param.svcInfo.wWidth[0] = uint16_t(width);
    param.svcInfo.wHeight[0] = uint16_t(height);
    param.svcInfo.dwBitrate[0] = uint32_t(param.nBitRate);
}

void CVideoProcessor::TakeCaptureFormat(const tagBITMAPINFOHEADER& format) {
    const bool wasCoded = IsCoded(m_capFormat.biCompression);
    m_capFormat = format;
    {
        WBASELIB::WAutoLock input(&m_inputLock);
        m_inputFormat = format;
    }
    m_capFourcc.store(m_capFormat.biCompression, std::memory_order_release);
    if (wasCoded && !IsCoded(m_capFormat.biCompression)) PostThreadMessage(kMsgFormatChanged, 0, 0);
}

int CVideoProcessor::SetEncoderParam(const tagBITMAPINFOHEADER& format, Video_Encoder_Param* given,
                                     bool fromBitRate) {
    if (given == nullptr) return 1;
    WBASELIB::WAutoLock guard(&m_lock);
    given->cSvc = 0;
    const bool formatChanged = std::memcmp(&format, &m_encFormat, sizeof format) != 0;
    if (formatChanged) m_encFormat = format;
    Video_Encoder_Param param = *given;
    GetSVCParam(param, format, fromBitRate);
    WVIDEO_LOG(kProcSource, "SetEncoderParam svcLayerNum=%d, br0=%d, br1=%d", int(param.cSpatialLayerNum),
               int(param.svcInfo.dwBitrate[0]), int(param.svcInfo.dwBitrate[1]));
    param.nRotation = ValidRotation(param.nRotation);
    const bool paramChanged = std::memcmp(&param, &m_encParam, sizeof param) != 0;
    if (paramChanged) m_encParam = param;

    if (paramChanged || formatChanged) {
        int codecId = m_encParam.nEncoderID;
        if (!m_encoder.SetParam(m_encFormat, m_encParam, &codecId))
            WVIDEO_LOG(kProcSource, "ERR:SetEncoderParam stmid[%d] the encoder did not open", int(m_streamId));
        if (m_camCb != nullptr) {
            CamPara fresh{};
            m_camCb(m_camUser, format, &m_encParam, &fresh);
            // A callee that described nothing leaves the capture side as it is.
            if (fresh.format.biWidth != 0 && fresh.format.biHeight != 0) {
                // A source that turned between coded and pixel capture here needs what SetParam
                // gives it: the node for its FourCC and, out of coded capture, the thread woken
                // from its wait for coded frames.
                if (fresh.format.biCompression != m_capFormat.biCompression) {
                    m_camParam = fresh.param;
                    CreateNode(fresh.format.biCompression);
                }
                TakeCaptureFormat(fresh.format);
                ApplyPreviewPara(fresh);
            }
        }
        if (codecId != m_encParam.nEncoderID) OnEncoderIDChange(codecId);
        if (m_listener != nullptr) m_listener->OnEncoderParamChange(m_encParam);
    }
    if (m_node) m_node->SetPreProcessNodeEncodeParam(m_encFormat, m_encParam, m_encoder.GetEncoderIsHw());
    WVIDEO_LOG(kProcSource, "SetEncoderParam stmid[%d] w[%d] h[%d]  encid[%d] mode[%d] fr[%d] br[%d bps]",
               int(m_streamId), int(m_encFormat.biWidth), int(m_encFormat.biHeight), int(m_encParam.nEncoderID),
               int(m_encParam.nEncoderMode), int(m_encParam.nFrameRate), int(m_encParam.nBitRate));
    return 1;
}

void CVideoProcessor::OnEncoderIDChange(int codecId) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (IsCoded(m_capFormat.biCompression)) return;
    WVIDEO_LOG(kProcSource, "OnEncoderIDChange stmid[%d] EncoderID change[%d -> %d].\n", int(m_streamId),
               int(m_encParam.nEncoderID), codecId);
    m_ladder.OnCodecIDChange(codecId);
    m_encParam.nEncoderID = codecId;
    SetVideoBitRate(m_encParam.nBitRate);
}

int CVideoProcessor::SetVideoBitRate(long bitRate) {
    WBASELIB::WAutoLock guard(&m_lock);
    WVIDEO_LOG(kProcSource, "SetVideoBitRate stmid[%d] ajust video bitrate: last[%d]bps cur [%d]bps .\n",
               int(m_streamId), int(m_encParam.nBitRate), int(bitRate));
    if (bitRate <= 0) return 1;
    m_ladder.UpdateBitRate(bitRate > long(UINT32_MAX) ? UINT32_MAX : uint32_t(bitRate));
    // Nothing to reopen before the source described itself.
    if (m_encFormat.biWidth == 0 || m_encFormat.biHeight == 0) return 1;
    VideoEncParam cur{};
    m_ladder.GetCurEncParam(&cur);
    Video_Encoder_Param param = m_encParam;
    tagBITMAPINFOHEADER format = m_encFormat;
    bool changed = false;
    if (int32_t(cur.bitRate) != param.nBitRate || int32_t(cur.frameRate) != param.nFrameRate) {
        param.nBitRate = int32_t(cur.bitRate);
        param.nFrameRate = cur.frameRate;
        changed = true;
    }
    if (cur.width != 0 && cur.height != 0 &&
        (int32_t(cur.width) != format.biWidth || int32_t(cur.height) != format.biHeight)) {
        format.biWidth = cur.width;
        format.biHeight = cur.height;
        format.biSizeImage = ImageSize(cur.width, cur.height, format.biBitCount);
        changed = true;
        if (int32_t(cur.width) != m_previewFormat.biWidth || int32_t(cur.height) != m_previewFormat.biHeight)
            WVIDEO_LOG(kProcSource, "SetVideoBitRate stmid[%d] input w[%d] h[%d],resize w[%d] h[%d].\n",
                       int(m_streamId), int(m_previewFormat.biWidth), int(m_previewFormat.biHeight), int(cur.width),
                       int(cur.height));
    }
    if (!changed) return 1;
    param.nEncoderMode = 1;
    SetEncoderParam(format, &param, true);
    return 1;
}

int CVideoProcessor::SetVideoMinBitRate(long bitRate) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_ladder.SetVideoMinBitRate(bitRate);
    return 0;
}

int CVideoProcessor::AdjustVideoParamByWndSize(unsigned short width, unsigned short height) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_ladder.SetWndSize(width, height);
    if (m_encFormat.biWidth == 0 || m_encFormat.biHeight == 0) return 1;
    VideoEncParam cur{};
    m_ladder.GetCurEncParam(&cur);
    if (cur.width == 0 || cur.height == 0 ||
        (int32_t(cur.width) == m_encFormat.biWidth && int32_t(cur.height) == m_encFormat.biHeight))
        return 1;
    tagBITMAPINFOHEADER format = m_encFormat;
    format.biWidth = cur.width;
    format.biHeight = cur.height;
    format.biSizeImage = ImageSize(cur.width, cur.height, format.biBitCount);
    if (int32_t(cur.width) != m_previewFormat.biWidth || int32_t(cur.height) != m_previewFormat.biHeight)
        WVIDEO_LOG(kProcSource, "INF:AdjustVideoParamByWndSize stmid[%d] input w[%d] h[%d],resize w[%d] h[%d].\n",
                   int(m_streamId), int(m_previewFormat.biWidth), int(m_previewFormat.biHeight), int(cur.width),
                   int(cur.height));
    Video_Encoder_Param param = m_encParam;
    SetEncoderParam(format, &param, false);
    return 1;
}

int CVideoProcessor::EnableSvcEncode(bool enable) {
    WBASELIB::WAutoLock guard(&m_lock);
    const bool allowed = m_bSvcAllowed.load(std::memory_order_acquire);
    WVIDEO_LOG(kProcSource, "EnableSvcEncode stmid=%d, bEnable=%d, m_bConfigSvcEncVal=%d", int(m_streamId),
               int(enable), int(allowed));
    if (!allowed) {
        m_bSvcEnabled = false;
        return 1;
    }
    if (enable == m_bSvcEnabled) return 1;
    m_bSvcEnabled = enable;
    if (m_encFormat.biWidth == 0 || m_encFormat.biHeight == 0) return 1;
    const tagBITMAPINFOHEADER format = m_encFormat;
    Video_Encoder_Param param = m_encParam;
    SetEncoderParam(format, &param, false);
    return 1;
}

int CVideoProcessor::SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_listener = listener;
    m_ladder.SetBandwidthAdaptationRangeChangeCallBack(listener);
    if (listener != nullptr) listener->OnEncoderParamChange(m_encParam);
    return 1;
}

int CVideoProcessor::ForceEncodeVideoKeyframe() {
    m_encoder.ForceEncodeVideoKeyframe();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_node) m_node->ForceKeyFrame();
    return 1;
}

void CVideoProcessor::RawDataTrampoline(void* self, VideoFrame* frame) {
    CVideoProcessor* processor = static_cast<CVideoProcessor*>(self);
    if (processor->m_rawCb != nullptr) processor->m_rawCb(processor->m_rawUser, frame);
}

void CVideoProcessor::SetRawDataCb(void* user, PFN_RawDataCb callback) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_rawUser = user;
    m_rawCb = callback;
    if (m_node) m_node->SetRawDataCallback(callback != nullptr ? &CVideoProcessor::RawDataTrampoline : nullptr, this);
}

void CVideoProcessor::SetEncCamParaCb(void* user, PFN_EncCamParaCb callback) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_camUser = user;
    m_camCb = callback;
}

int CVideoProcessor::SetText(const wchar_t* text) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_node) m_node->SetText(text);
    return 1;
}

int CVideoProcessor::SetText2(const wchar_t* text, unsigned colour, int scaleNum, int scaleDen, int x, int y) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_node) m_node->SetText2(text, colour, scaleNum, scaleDen, x, y);
    return 1;
}

int CVideoProcessor::SetText3(int index, const wchar_t* text, unsigned colour, int scaleNum, int scaleDen, int x,
                              int y) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_node) m_node->SetText3(index, text, colour, scaleNum, scaleDen, x, y);
    return 1;
}

int CVideoProcessor::SetRenderHwnd(void* window) {
    WBASELIB::WAutoLock guard(&m_lock);
    WVIDEO_LOG(kProcSource, "SetRenderHwnd hWnd[%p], m_CVideoPreProcessBase[%p]", window,
               static_cast<void*>(m_node.get()));
    if (m_node) m_node->SetRenderHwnd(window);
    return 1;
}

int CVideoProcessor::SetRenderDisplayMode(int mode) {
    WBASELIB::WAutoLock guard(&m_lock);
    WVIDEO_LOG(kProcSource, "SetRenderDisplayMode nDisplayMode[%d], m_CVideoPreProcessBase[%p]", mode,
               static_cast<void*>(m_node.get()));
    if (m_node) m_node->SetRenderDisplayMode(mode);
    return 1;
}

int CVideoProcessor::DisableCamera(bool disable) {
    WBASELIB::WAutoLock guard(&m_lock);
    WVIDEO_LOG(kProcSource, "DisableCamera bDisableCap[%d]", int(disable));
    if (m_node) m_node->DisableCamera(disable);
    return 1;
}

void* CVideoProcessor::GetSurfacetexture() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_node ? m_node->GetSurfaceTexture() : nullptr;
}

int CVideoProcessor::ReleaseSurfacetexture() {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_node) {
        WVIDEO_LOG(kProcSource, "ReleaseSurfacetexture false");
        m_node->SetTextureValid(false);
    }
    return 1;
}

int CVideoProcessor::OnVideoDataCallbackDev(VideoFrame* frame) {
    if (m_bStatsOn.load(std::memory_order_acquire)) m_statsWritten.fetch_add(1);
    WriteVideoFrame(frame);
    return 0;
}

int CVideoProcessor::OnSlaveVideoDataCallbackDev(VideoFrame* frame) {
    if (frame == nullptr) return kProcFail;
    WBASELIB::WAutoLock guard(&m_lock);
    {
        WBASELIB::WAutoLock input(&m_inputLock);
        if (!m_capRate.RateControl()) return kProcFail;
    }
    if (m_rawCb != nullptr) m_rawCb(m_rawUser, frame);
    return 0;
}

void CVideoProcessor::WriteVideoFrame(VideoFrame* given) {
    if (given == nullptr) return;
    VideoFrame frame = *given;
    if (frame.fourcc == kFourCCTexture && frame.length == 0) {
        frame.data = m_texture;
        frame.length = kTextureBytes;
    }
    // Raw frames take the input lock only: the processor thread holds m_lock through a frame's
    // pre-processing, and the writer must not wait for that. A format change and coded frames
    // (whose node runs here) take m_lock.
    {
        WBASELIB::WAutoLock input(&m_inputLock);
        const uint32_t capFourcc = m_inputFormat.biCompression;
        const bool sizeChecked = !IsCoded(capFourcc) && capFourcc != kFourCCTexture;
        const bool fits = frame.fourcc == capFourcc && (!sizeChecked || frame.length == m_inputFormat.biSizeImage);
        if (fits && !IsCoded(frame.fourcc)) {
            WriteRawFrame(frame);
            return;
        }
    }
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t capFourcc = m_capFormat.biCompression;
    const bool sizeChecked = !IsCoded(capFourcc) && capFourcc != kFourCCTexture;
    if (frame.fourcc != capFourcc || (sizeChecked && frame.length != m_capFormat.biSizeImage)) {
        WVIDEO_LOG(kProcSource,
                   "WriteVideoSample stmid[%d] Invalid input size [%d],cap size[%d] ,\t\t biCapCompression[%d],"
                   "InputVideoCsp[%d]",
                   int(m_streamId), int(frame.length), int(m_capFormat.biSizeImage), int(capFourcc), int(frame.fourcc));
        ReChanProcessNodePara(&frame);
        return;
    }
    if (IsCoded(frame.fourcc)) {
        WriteCodedFrame(frame);
        return;
    }
    // The format changed to this frame's in between.
    WBASELIB::WAutoLock input(&m_inputLock);
    WriteRawFrame(frame);
}

void CVideoProcessor::WriteRawFrame(VideoFrame& frame) {
    if (frame.data == nullptr) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample, Invalid BufferSize !");
        return;
    }
    if (frame.fourcc != kFourCCTexture && !m_capRate.RateControl()) return;
    WFlexVideoFrame* buffer = m_pool->GetFreeElement(0);
    if (buffer == nullptr) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample stmid[%d] GetFreeBuffer Fail.\n", int(m_streamId));
        return;
    }
    m_accepted.fetch_add(1, std::memory_order_acq_rel);
    if (uint64_t(frame.length) + kRawFrameSlack > UINT32_MAX || !buffer->ReserveLen(frame.length + kRawFrameSlack)) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample stmid[%d] space is too small[%d>768K].\n", int(m_streamId),
                   int(frame.length));
        m_pool->PutFreeElement(buffer);
        return;
    }
    std::memcpy(buffer->GetPtr(), frame.data, frame.length);
    buffer->SetDataLen(frame.length);
    frame.data = buffer->GetPtr();
    buffer->SetVideoFrame(frame);
    m_pool->PutDataElement(buffer);
}

void CVideoProcessor::WriteCodedFrame(VideoFrame& frame) {
    if (frame.length == 0 || frame.data == nullptr) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample, Invalid BufferSize !");
        return;
    }
    CCodedFrame* coded = m_coded.Alloc();
    if (coded == nullptr) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample WFlexBuffer alloc fail.\n");
        return;
    }
    uint8_t key = frame.keyFrame;
    if (m_node) {
        VideoFrame out{};
        m_node->RunPreprocess(&frame, &out);
        key = out.keyFrame;
    }
    if (!coded->SetData(frame.data, frame.length)) {
        WVIDEO_LOG(kProcSource, "ERR:WriteVideoSample WFlexBuffer alloc fail.\n");
        m_coded.Free(coded);
        return;
    }
    coded->m_bKeyFrame = key;
    if (key != 0) FlushCodedFrames();
    if (!PostThreadMessage(kMsgCodedFrame, reinterpret_cast<uint64_t>(coded), 0)) {
        WVIDEO_LOG(kProcSource, "PostThreadMessage FAILED, dataLen %u", frame.length);
        m_coded.Free(coded);
        return;
    }
    m_accepted.fetch_add(1, std::memory_order_acq_rel);
}

void CVideoProcessor::FlushCodedFrames() {
    WBASE_MSG msg{};
    while (PeekMessage(&msg)) {
        if (msg.nMsgID == kMsgCodedFrame) m_coded.Free(reinterpret_cast<CCodedFrame*>(msg.wParam));
    }
}

void CVideoProcessor::ReChanProcessNodePara(VideoFrame* /*frame*/) {
    if (m_camCb == nullptr || m_camUser == nullptr) return;
    CamPara fresh{};
    const tagBITMAPINFOHEADER format = m_encFormat;
    const Video_Encoder_Param param = m_encParam;
    m_camCb(m_camUser, format, &param, &fresh);
    // The owner could not describe the source now (busy): the next frame asks again, rather
    // than the chain being set up for no picture.
    if (fresh.format.biWidth == 0 || fresh.format.biHeight == 0) return;
    fresh.param.CapParam.nWidth = fresh.format.biWidth;
    fresh.param.CapParam.nHeight = fresh.format.biHeight;
    SetParam(fresh);
}

uint32_t CVideoProcessor::ThreadProcEx() {
    WVIDEO_LOG(kProcSource, "ThreadProcEx,Enter Video Process stmid[%d] Thread[%d]", int(m_streamId), 0);
    RawPool* pool = m_pool.get();
    while (!IsStopRequested()) {
        VideoCapLog();
        const uint32_t fourcc = m_capFourcc.load(std::memory_order_acquire);
        if (IsCoded(fourcc)) {
            WBASE_MSG msg{};
            const uint32_t result = WaitForThreadMsg(WBASELIB::WTHREAD_WAIT_INFINITE, &msg);
            if (result == WBASELIB::WTHREAD_WAIT_STOP) continue;
            if (result == WBASELIB::WTHREAD_WAIT_MSG && msg.nMsgID == kMsgCodedFrame) {
                CCodedFrame* coded = reinterpret_cast<CCodedFrame*>(msg.wParam);
                if (coded->GetDataLen() > 0) {
                    VideoFrame frame{};
                    frame.fourcc = fourcc;
                    frame.data = coded->GetPtr();
                    frame.length = coded->GetDataLen();
                    frame.keyFrame = coded->m_bKeyFrame;
                    ProcessCodedData(&frame);
                }
                m_coded.Free(coded);
            } else if (!(result == WBASELIB::WTHREAD_WAIT_MSG && msg.nMsgID == kMsgFormatChanged)) {
                WVIDEO_LOG(kProcSource, "ThreadProcEx, MsgResult %d, MSG %d ", int(result), int(msg.nMsgID));
            }
            continue;
        }
        // Coded frames posted before the format changed are dropped.
        WBASE_MSG stale{};
        while (PeekMessage(&stale)) {
            if (stale.nMsgID == kMsgCodedFrame) m_coded.Free(reinterpret_cast<CCodedFrame*>(stale.wParam));
        }
        const bool texture = fourcc == kFourCCTexture;
        WFlexVideoFrame* buffer = pool->GetDataElement(texture ? kTextureWaitMs : kRawWaitMs);
        if (buffer != nullptr) {
            ProcessData(buffer->GetVideoFrame());
            pool->PutFreeElement(buffer);
            m_processed.fetch_add(1, std::memory_order_acq_rel);
        } else if (texture && !pool->IsStopped()) {
            VideoFrame substitute{};
            substitute.width = 10;
            substitute.height = 10;
            substitute.fourcc = kFourCCTexture;
            substitute.data = m_texture;
            substitute.length = kTextureBytes;
            ProcessData(&substitute);
        } else if (pool->IsStopped()) {
            WaitForThreadExit(kRawWaitMs);
        }
    }
    WVIDEO_LOG(kProcSource, "ThreadProcEx,Leave Video Process stmid[%d] Thread[%d]", int(m_streamId), 0);
    return 0;
}

void CVideoProcessor::ProcessData(VideoFrame* frame) {
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t capFourcc = m_capFormat.biCompression;
    if (frame->length != m_capFormat.biSizeImage && !IsCoded(capFourcc) && capFourcc != kFourCCTexture) {
        WVIDEO_LOG(kProcSource, "ProcessData stmid[%d] invalid video sample size %d,correct size  %d.\n",
                   int(m_streamId), int(frame->length), int(m_capFormat.biSizeImage));
        return;
    }
    {
        WBASELIB::WAutoLock input(&m_inputLock);
        frame->rateControl = m_capRate.RateControl() ? 1 : 0;
    }
    if (!m_output) return;
    VideoFrame out{};
    out.data = m_output.get();
    out.length = kOutputBytes;
    if (m_node) {
        const bool stats = m_bStatsOn.load(std::memory_order_acquire);
        const uint32_t start = stats ? WBASELIB::GetTickCount() : 0;
        const int done = m_node->RunPreprocess(frame, &out);
        if (stats) {
            const uint32_t ms = WBASELIB::GetTickCount() - start;
            m_statsPreMs.fetch_add(ms);
            m_statsPreFrames.fetch_add(1);
            uint32_t prev = m_statsPreMaxMs.load();
            while (ms > prev && !m_statsPreMaxMs.compare_exchange_weak(prev, ms)) {
            }
        }
        if (done == 0) return;
        out.fourcc = m_encFormat.biCompression;
        out.sampleTime = frame->sampleTime;
        out.node = m_node.get();
    } else {
        return;  // no node, nothing for the encoder (a texture frame here)
    }
    if (out.data != nullptr && out.width != 0) m_encoder.ProcessData(&out, &m_encFormat);
}

void CVideoProcessor::ProcessCodedData(VideoFrame* frame) {
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_codedWidth == 0 && m_codedHeight == 0) {
            m_codedWidth = Side(m_capFormat.biWidth);
            m_codedHeight = Side(m_capFormat.biHeight);
        }
        frame->width = m_codedWidth;
        frame->height = m_codedHeight;
        if (frame->keyFrame != 0 && m_node) m_node->ParseVideoSps(*frame);
    }
    // Passthrough frames reach the output callback on this thread: not under the lock.
    if (frame->data != nullptr && frame->length > 0) m_encoder.ProcessData(frame, nullptr);
}

void CVideoProcessor::VideoCapLog() {
    const uint32_t now = WBASELIB::GetTickCount();
    if (!m_bCapLogStarted) {
        m_bCapLogStarted = true;
        m_lastCapLog = now;
        return;
    }
    const uint32_t elapsed = now - m_lastCapLog;
    if (elapsed < kCapLogMs) return;
    const uint32_t accepted = m_accepted.exchange(0, std::memory_order_acq_rel);
    tagBITMAPINFOHEADER format;
    int32_t device, rate;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        format = m_capFormat;
        device = m_camParam.CapParam.nCapDevIndex;
        WBASELIB::WAutoLock input(&m_inputLock);
        rate = m_capRate.GetFrameRate();
    }
    ZbMeeting::LogJson json;
    json.StartObject();
    json.AddString("title", "vidcap");
    json.AddInt("stmid", m_streamId);
    json.AddInt("devid", device);
    json.AddInt("capw", format.biWidth);
    json.AddInt("caph", format.biHeight);
    json.AddInt("capcsp", format.biCompression);
    json.AddInt("bctlcapfr", rate);
    json.AddInt("actlcapfr", int64_t(uint64_t(accepted) * 1000 / elapsed));
    json.EndObject();
    WVIDEO_LOG(kProcSource, "%s", json.ToString());
    m_lastCapLog = now;
}

int CVideoProcessor::StartSendStats() {
    const uint32_t now = WBASELIB::GetTickCount();
    m_statsStart.store(now);
    m_statsWritten.store(0);
    m_statsPreMs.store(0);
    m_statsPreMaxMs.store(0);
    m_statsPreFrames.store(0);
    m_bStatsOn.store(true, std::memory_order_release);
    m_encoder.StartSendStats(now);
    return 0;
}

int CVideoProcessor::StopSendStats() {
    m_bStatsOn.store(false, std::memory_order_release);
    m_encoder.StopSendStats();
    return 0;
}

int CVideoProcessor::GetSendStats(unsigned* writtenFps, unsigned* preprocessMs, unsigned* encodeMs,
                                  unsigned* maxPreprocessMs, unsigned* maxEncodeMs, unsigned* kbps) {
    if (writtenFps == nullptr || preprocessMs == nullptr || encodeMs == nullptr || maxPreprocessMs == nullptr ||
        maxEncodeMs == nullptr || kbps == nullptr)
        return kProcFail;
    *writtenFps = *preprocessMs = *encodeMs = *maxPreprocessMs = *maxEncodeMs = *kbps = 0;
    const uint32_t now = WBASELIB::GetTickCount();
    const int32_t elapsed = int32_t(now - m_statsStart.load());
    const uint32_t frames = m_statsPreFrames.load();
    if (elapsed > 0 && frames > 0) {
        *writtenFps = unsigned(uint64_t(m_statsWritten.exchange(0)) * 1000 / uint32_t(elapsed));
        *preprocessMs = m_statsPreMs.exchange(0) / frames;
        *maxPreprocessMs = m_statsPreMaxMs.exchange(0);
        m_statsPreFrames.store(0);
        m_statsStart.store(now);
    }
    m_encoder.GetSendStats(now, encodeMs, maxEncodeMs, kbps);
    return 0;
}

void CVideoProcessor::ReportSendVideoInfo(unsigned* frameRate, unsigned* bitRate, unsigned* width, unsigned* height,
                                          unsigned* spatialLayers, unsigned* temporalLayers) {
    m_encoder.ReportSendVideoInfo(frameRate, bitRate, width, height, spatialLayers, temporalLayers);
}

Video_Encoder_Param CVideoProcessor::EncoderParam() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_encParam;
}

tagBITMAPINFOHEADER CVideoProcessor::EncoderFormat() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_encFormat;
}

tagBITMAPINFOHEADER CVideoProcessor::CaptureFormat() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_capFormat;
}

tagBITMAPINFOHEADER CVideoProcessor::PreviewFormat() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_previewFormat;
}

std::shared_ptr<CVideoPreProcessBase> CVideoProcessor::Node() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_node;
}

}  // namespace WVideo
