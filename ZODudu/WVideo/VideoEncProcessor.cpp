#include "ZODudu/WVideo/VideoEncProcessor.h"

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace WVideo {
namespace {

constexpr const char* kEncSource = "ZODudu/WVideo/VideoEncProcessor";
constexpr const char* kVideoKeyInterval = "avcore.video.keyframe.interval";
constexpr const char* kMediaKeyInterval = "avcore.media.keyframe.interval";
// Falling back marks a codec id unsupported each time, so few rounds are ever needed.
constexpr int kMaxFallbacks = 4;

}  // namespace

CVideoEncProcessor::CVideoEncProcessor(bool media) : m_bMedia(media) {
    m_param.cTemporalLayerNum = 1;
    m_param.cSpatialLayerNum = 1;
    m_param.cQualityLayerNum = 1;
}

CVideoEncProcessor::~CVideoEncProcessor() { CloseEncoder(); }

void CVideoEncProcessor::CloseEncoder() {
    if (VIDEO_Codec_IsValid(m_handle)) VIDEO_Encode_StopCompress(m_handle);
    m_handle = VCodecHandle{};
}

int CVideoEncProcessor::SetEncOneFrameDuration(uint32_t frameRate) {
    m_oneFrameMs = frameRate >= 1 && frameRate <= 60 ? 1000 / frameRate : 66;
    return 1;
}

bool CVideoEncProcessor::SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param, int* codecId) {
    CloseEncoder();
    Video_Encoder_Param p = param;
    if (p.cSpatialLayerNum == 0 && p.cTemporalLayerNum == 0 && p.cQualityLayerNum == 0) {
        p.cSvc = 0;
        p.cSpatialLayerNum = 1;
        p.cTemporalLayerNum = 1;
        p.cQualityLayerNum = 1;
        p.svcInfo.wWidth[0] = uint16_t(format.biWidth < 0 ? -format.biWidth : format.biWidth);
        p.svcInfo.wHeight[0] = uint16_t(format.biHeight < 0 ? -format.biHeight : format.biHeight);
        p.svcInfo.dwBitrate[0] = uint32_t(p.nBitRate);
    }
    int64_t seconds = 0;
    IConfigCenter* centre = g_pVideoConfigCenter.load(std::memory_order_acquire);
    // A missing, unreadable or non-positive value counts as the default.
    if (centre == nullptr || !centre->GetInt64(m_bMedia ? kMediaKeyInterval : kVideoKeyInterval, &seconds) ||
        seconds < 1)
        seconds = kDefaultKeyIntervalSeconds;
    const int64_t frames = seconds * int64_t(p.nFrameRate);
    p.nKeyFrameInterval = frames > INT32_MAX ? INT32_MAX : int32_t(frames);

    tagBITMAPINFOHEADER f = format;
    if (f.biCompression == kFourCCTexture) f.biCompression = kFourCCI420;
    m_handle = VIDEO_Encode_StartCompress(p, f);
    if (!VIDEO_Codec_IsValid(m_handle)) {
        WVIDEO_LOG(kEncSource, "Open Video Encoder %d failed,width = %d,height = %d=%d.\n", int(param.nEncoderID),
                   int(format.biWidth), int(format.biHeight), int(p.nKeyFrameInterval));
        return false;
    }
    VideoCodecPluginInfoEx info{};
    m_bHardware = m_handle.pDll->Info != nullptr && m_handle.pDll->Info(&info) != nullptr && info.bHardware != 0;
    m_format = f;
    m_codecId = uint8_t(VIDEO_Codec_GetCodecID(m_handle));
    p.nEncoderID = m_codecId;
    m_param = p;
    if (codecId != nullptr) *codecId = m_codecId;
    return true;
}

bool CVideoEncProcessor::Compress(Video_Code_Frame2& frame, const Video_Code_Frame2& given, uint32_t now) {
    const int layers = m_param.cSpatialLayerNum == 0 ? 1
                       : m_param.cSpatialLayerNum > kMaxLayers ? kMaxLayers
                                                               : int(m_param.cSpatialLayerNum);
    const int top = layers - 1;
    const uint32_t svc = VideoFrameExtSvcInfo::Make(m_param.cTemporalLayerNum, m_param.cSpatialLayerNum,
                                                    m_param.svcInfo.wWidth[top], m_param.svcInfo.wHeight[top]);
    const uint32_t stamp = (now - m_oneFrameMs) & VideoFrameHeaderV1::kTimeStampMask;
    Video_Code_Frame2 coded{};
    coded.pData = given.pData;
    coded.nDataLen = given.nDataLen;
    coded.bKeyFrame = given.bKeyFrame;
    size_t headers[kMaxLayers] = {};
    for (int i = 0; i < layers; ++i) {
        const int32_t capacity = given.nOutDataLen[i];
        const size_t header = i == 0 ? VideoFrameHeaderV1::kSize + VideoFrameExtSvcInfo::kItemSize
                                     : VideoFrameHeaderV1::kSize;
        if (given.pOutBuf[i] == nullptr || capacity < int32_t(header)) continue;  // the layer has no room
        headers[i] = VideoFrameHeaderV1::WriteEncoderLayer(given.pOutBuf[i], m_codecId, false, unsigned(i),
                                                           m_param.svcInfo.wWidth[i], m_param.svcInfo.wHeight[i],
                                                           stamp, svc);
        coded.pOutBuf[i] = given.pOutBuf[i] + headers[i];
        coded.nOutDataLen[i] = capacity - int32_t(headers[i]);
    }
    if (VIDEO_Encode_Compress2(m_handle, coded) == 0) return false;
    frame.bKeyFrame = coded.bKeyFrame != 0 ? 1 : 0;
    if (headers[0] != 0) {
        if (frame.bKeyFrame)
            given.pOutBuf[0][0] |= 0x10;
        else
            given.pOutBuf[0][0] &= uint8_t(~0x10);
    }
    for (int i = 0; i < kMaxLayers; ++i) {
        frame.pOutBuf[i] = given.pOutBuf[i];
        frame.nOutDataLen[i] =
            i < layers && headers[i] != 0 && coded.nOutDataLen[i] >= 0 ? int32_t(headers[i]) + coded.nOutDataLen[i] : 0;
    }
    return true;
}

bool CVideoEncProcessor::Process(Video_Code_Frame2& frame) {
    if (frame.nDataLen != m_format.biSizeImage) {
        WVIDEO_LOG(kEncSource, "ERR:Process,Invalid frame size %d,correct size = %d==%d====%d===%d.\n",
                   int(frame.nDataLen), int(m_format.biSizeImage), int(m_format.biWidth), int(m_format.biHeight),
                   int(m_format.biBitCount));
        return false;
    }
    if (!VIDEO_Codec_IsValid(m_handle) || frame.pData == nullptr) return false;
    const uint32_t now = WBASELIB::GetTickCount();
    const Video_Code_Frame2 given = frame;
    for (int round = 0;; ++round) {
        if (Compress(frame, given, now)) return true;
        if (!m_bHardware) {
            m_failures = 0;
            WVIDEO_LOG(kEncSource, "Process Compress failed, frame[%p %d %p %d %d]", static_cast<void*>(given.pData),
                       int(given.nDataLen), static_cast<void*>(given.pOutBuf[0]), int(given.nOutDataLen[0]),
                       int(given.bKeyFrame));
            return false;
        }
        if (m_failures < kHardwareFailuresKept || round >= kMaxFallbacks) {
            if (m_failures < kHardwareFailuresKept) ++m_failures;
            WVIDEO_LOG(kEncSource, "ERR:Process Compress failed, frame[%p %d %p %d %d]!\n",
                       static_cast<void*>(given.pData), int(given.nDataLen), static_cast<void*>(given.pOutBuf[0]),
                       int(given.nOutDataLen[0]), int(given.bKeyFrame));
            return false;
        }
        g_hwAccController.SetUnSupportedEncCodecID(m_codecId);
        const tagBITMAPINFOHEADER format = m_format;
        const Video_Encoder_Param param = m_param;
        if (!SetParam(format, param, nullptr)) {
            WVIDEO_LOG(kEncSource, "ERR:Process Compress failed, frame[%p %d %p %d %d]!\n",
                       static_cast<void*>(given.pData), int(given.nDataLen), static_cast<void*>(given.pOutBuf[0]),
                       int(given.nOutDataLen[0]), int(given.bKeyFrame));
            return false;
        }
        WVIDEO_LOG(kEncSource, "INF:Process fall back to codeID[%d], isHWAccel[%d] !\n", int(m_codecId),
                   m_bHardware ? 1 : 0);
    }
}

}  // namespace WVideo

void WVideo_EncProcessor_SetEncOneFrameDuration(void* processor, unsigned frameRate) {
    if (processor != nullptr) static_cast<WVideo::CVideoEncProcessor*>(processor)->SetEncOneFrameDuration(frameRate);
}
