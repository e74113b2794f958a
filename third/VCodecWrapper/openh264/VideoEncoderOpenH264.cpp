#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "third/VCodecWrapper/CodecLog.h"

namespace {

const char* const kOpenH264EncSource = "third/VCodecWrapper/openh264/VideoEncoderOpenH264.cpp";

}  // namespace

void libopenh264_trace_callback(void*, int, const char*) {}

CVideoEncoderOpenH264::~CVideoEncoderOpenH264() {
    StopCompress();
}

bool CVideoEncoderOpenH264::StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    if (format.biCompression != MakeFourCC('I', '4', '2', '0')) {
        if (format.biCompression == MakeFourCC('Y', 'V', '1', '2'))
            CodecLogPrint(kOpenH264EncSource, "not supprot format,biCompression=%d", int(format.biCompression));
        return false;
    }
    if (format.biWidth <= 0 || format.biHeight <= 0) {
        CodecLogPrint(kOpenH264EncSource, "CVideoEncoderOpenH264: invalid picture size %d x %d.", format.biWidth,
                      format.biHeight);
        return false;
    }
    if (param.cSpatialLayerNum > kMaxLayers) {
        CodecLogPrint(kOpenH264EncSource, "CVideoEncoderOpenH264: %d spatial layers, at most %d are possible.",
                      int(param.cSpatialLayerNum), kMaxLayers);
        return false;
    }
    m_format = format;
    m_param = param;
    if (WelsCreateSVCEncoder(&m_pEncoder) != 0 || m_pEncoder == nullptr) {
        m_pEncoder = nullptr;
        CodecLogPrint(kOpenH264EncSource, "WelsCreateSVCEncoder failed.");
        return false;
    }
    int traceLevel = WELS_LOG_INFO;
    m_pEncoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);
    WelsTraceCallback trace = libopenh264_trace_callback;
    m_pEncoder->SetOption(ENCODER_OPTION_TRACE_CALLBACK, &trace);
    int dataFormat = videoFormatI420;
    m_pEncoder->SetOption(ENCODER_OPTION_DATAFORMAT, &dataFormat);
    if (!ConfigEncoderParams() || m_pEncoder->InitializeExt(&m_encParam) != 0) {
        CodecLogPrint(kOpenH264EncSource, "WelsCreateSVCEncoder failed.");
        return false;
    }
    m_nFrames = 0;
    return true;
}

int CVideoEncoderOpenH264::ThreadCount(int width, int height) {
    return int64_t(width) * height > 640 * 480 ? 2 : 1;
}

bool CVideoEncoderOpenH264::ConfigEncoderParams() {
    std::memset(&m_encParam, 0, sizeof m_encParam);
    m_pEncoder->GetDefaultParams(&m_encParam);
    m_encParam.iUsageType = CAMERA_VIDEO_REAL_TIME;
    m_encParam.iComplexityMode = HIGH_COMPLEXITY;
    int loggedQp = 26;
    if (m_param.nEncoderMode != 0) {
        m_encParam.iRCMode = RC_BITRATE_MODE;
        m_encParam.iMinQp = 18;
        m_encParam.iMaxQp = 46;
    } else {
        m_encParam.iRCMode = RC_QUALITY_MODE;
        m_encParam.bEnableAdaptiveQuant = false;
        m_encParam.iMinQp = 21;
        m_encParam.iMaxQp = 51;
        loggedQp = std::clamp((100 - m_param.nVBRQuality) / 2 + 1, 15, 51);
    }
    m_encParam.iPicWidth = m_format.biWidth;
    m_encParam.iPicHeight = m_format.biHeight;
    m_encParam.fMaxFrameRate = float(m_param.nFrameRate);
    m_encParam.iTemporalLayerNum = m_param.cTemporalLayerNum;
    m_encParam.iSpatialLayerNum = m_param.cSpatialLayerNum;
    m_encParam.uiIntraPeriod = uint32_t(m_param.nKeyFrameInterval);
    m_encParam.bEnableFrameSkip = false;
    m_encParam.bPrefixNalAddingCtrl = true;
    m_encParam.bEnableLongTermReference = false;
    m_encParam.iMultipleThreadIdc = uint16_t(ThreadCount(m_format.biWidth, m_format.biHeight));
    CodecLogPrint(kOpenH264EncSource, "m_EncodeParam.nBitRate:%d,pEncoderParams->iMaxBitrate:%d,iDLayerQp:%d",
                  m_param.nBitRate, m_encParam.iMaxBitrate, loggedQp);
    int target = 0;
    const int layers = std::min<int>(m_param.cSpatialLayerNum, kMaxLayers);
    for (int layer = layers; layer >= 1; --layer) {
        const int i = layer - 1;
        SSpatialLayerConfig& cfg = m_encParam.sSpatialLayers[i];
        const int w = m_param.svcInfo.wWidth[i];
        const int h = m_param.svcInfo.wHeight[i];
        const int rate = int(m_param.svcInfo.dwBitrate[i]);
        cfg.iVideoWidth = w;
        cfg.iVideoHeight = h;
        cfg.fFrameRate = m_encParam.fMaxFrameRate;
        cfg.iSpatialBitrate = rate;
        cfg.iMaxSpatialBitrate = rate;
        cfg.uiProfileIdc = layer == 1 ? PRO_HIGH : PRO_SCALABLE_BASELINE;
        cfg.iDLayerQp = 0;
        cfg.sSliceArgument.uiSliceNum = 4;
        target += rate;
        std::free(m_pLayerBuf[i]);
        m_nLayerCapacity[i] = uint32_t(w) * uint32_t(h) * 3 / 2;
        m_pLayerBuf[i] = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(m_nLayerCapacity[i], 1)));
        if (m_pLayerBuf[i] == nullptr) {
            m_nLayerCapacity[i] = 0;
            return false;
        }
    }
    m_encParam.iMaxBitrate = target;
    m_encParam.iTargetBitrate = target;
    return true;
}

bool CVideoEncoderOpenH264::Compress(Video_Code_Frame2& frame) {
    if (m_pEncoder == nullptr) return false;
    int32_t capacity[8];
    for (int i = 0; i < 8; ++i) {
        capacity[i] = frame.nOutDataLen[i];
        frame.nOutDataLen[i] = 0;
    }
    const int w = m_format.biWidth;
    const int h = m_format.biHeight;
    const size_t luma = size_t(w) * h;
    if (frame.pData == nullptr || frame.nDataLen < luma * 3 / 2) return false;

    SSourcePicture pic;
    std::memset(&pic, 0, sizeof pic);
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = w;
    pic.iPicHeight = h;
    pic.iStride[0] = w;
    pic.iStride[1] = w / 2;
    pic.iStride[2] = w / 2;
    pic.pData[0] = frame.pData;
    pic.pData[1] = frame.pData + luma;
    pic.pData[2] = frame.pData + luma + luma / 4;
    const float fps = m_encParam.fMaxFrameRate > 0 ? m_encParam.fMaxFrameRate : 15.0f;
    pic.uiTimeStamp = int64_t(double(m_nFrames++) * 1000.0 / fps);
    if (frame.bKeyFrame) m_pEncoder->ForceIntraFrame(true);

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (m_pEncoder->EncodeFrame(&pic, &info) != cmResultSuccess) return false;
    if (info.eFrameType == videoFrameTypeSkip) return false;
    frame.bKeyFrame = info.eFrameType == videoFrameTypeIDR;

    const int layers = std::min<int>(m_param.cSpatialLayerNum, kMaxLayers);
    for (int s = 0; s < kMaxLayers; ++s)
        m_nLayerBytes[s] = 0;
    for (int l = 0; l < info.iLayerNum && l < MAX_LAYER_NUM_OF_FRAME; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        int64_t size = 0;
        for (int n = 0; n < layer.iNalCount; ++n)
            size += layer.pNalLengthInByte[n];
        const int s = layer.uiSpatialId;
        if (size == 0) continue;
        if (s >= layers || m_pLayerBuf[s] == nullptr ||
            uint64_t(m_nLayerBytes[s]) + uint64_t(size) > m_nLayerCapacity[s]) {
            CodecLogPrint(kOpenH264EncSource, "CVideoEncoderOpenH264: layer %d does not fit its staging buffer.", s);
            return false;
        }
        std::memcpy(m_pLayerBuf[s] + m_nLayerBytes[s], layer.pBsBuf, size_t(size));
        m_nLayerBytes[s] += int32_t(size);
    }
    for (int s = 0; s < layers; ++s) {
        if (m_nLayerBytes[s] > capacity[s] || (m_nLayerBytes[s] > 0 && frame.pOutBuf[s] == nullptr)) {
            CodecLogPrint(kOpenH264EncSource, "CVideoEncoderOpenH264: layer %d of %d bytes does not fit the output of %d.",
                          s, m_nLayerBytes[s], capacity[s]);
            for (int i = 0; i < 8; ++i)
                frame.nOutDataLen[i] = 0;
            return false;
        }
        if (m_nLayerBytes[s] > 0) std::memcpy(frame.pOutBuf[s], m_pLayerBuf[s], size_t(m_nLayerBytes[s]));
        frame.nOutDataLen[s] = m_nLayerBytes[s];
    }
    return true;
}

bool CVideoEncoderOpenH264::Config(const Video_Encoder_Param* param) {
    if (param == nullptr) return false;
    const Video_Encoder_Param next = *param;
    StopCompress();
    return StartCompress(m_format, next);
}

void CVideoEncoderOpenH264::StopCompress() {
    if (m_pEncoder != nullptr) {
        m_pEncoder->Uninitialize();
        WelsDestroySVCEncoder(m_pEncoder);
        m_pEncoder = nullptr;
    }
    for (int i = 0; i < kMaxLayers; ++i) {
        std::free(m_pLayerBuf[i]);
        m_pLayerBuf[i] = nullptr;
        m_nLayerCapacity[i] = 0;
        m_nLayerBytes[i] = 0;
    }
}

VideoCodecPluginInfoEx* OpenH264CodecInfo_VCodecWraper(VideoCodecPluginInfoEx* info) {
    if (info == nullptr) return nullptr;
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 18;
    info->dwCodecID = kVideoCodecH264;
    info->dwType = kVCodecKindOpenH264;
    info->bEncode = 1;
    info->bDecode = 1;
    info->bTemporalSvc = 1;
    info->bSpatialSvc = 1;
    std::strcpy(info->szName, "H264 Codec");
    return info;
}

void* OpenH264EncoderOpen_VCodecWraper(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    if (param == nullptr || format == nullptr) return nullptr;
    auto* encoder = new (std::nothrow) CVideoEncoderOpenH264();
    if (encoder == nullptr) return nullptr;
    if (!encoder->StartCompress(*format, *param)) {
        encoder->StopCompress();
        delete encoder;
        return nullptr;
    }
    return encoder;
}

int32_t OpenH264EncoderFrameEnc_VCodecWraper(void* encoder, Video_Code_Frame2* frame) {
    if (encoder == nullptr || frame == nullptr) return 0;
    return static_cast<CVideoEncoderOpenH264*>(encoder)->Compress(*frame) ? 1 : 0;
}

int32_t OpenH264EncoderConfig_VCodecWraper(void* encoder, EncConfigType, const void* value) {
    if (encoder == nullptr || value == nullptr) return 0;
    return static_cast<CVideoEncoderOpenH264*>(encoder)->Config(static_cast<const Video_Encoder_Param*>(value)) ? 1
                                                                                                                : 0;
}

void OpenH264EncoderClose_VCodecWraper(void* encoder) {
    if (encoder == nullptr) return;
    auto* enc = static_cast<CVideoEncoderOpenH264*>(encoder);
    enc->StopCompress();
    delete enc;
}
