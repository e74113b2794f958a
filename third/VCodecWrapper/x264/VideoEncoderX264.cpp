#include "third/VCodecWrapper/x264/VideoEncoderX264.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "third/VCodecWrapper/CodecLog.h"

namespace {

const char* const kX264Source = "third/VCodecWrapper/x264/VideoEncoderX264.cpp";

struct RateQuality {
    int rate;
    int quality;
};
// Normalised bit rate (320 x 240 at 15 frames per second) to quality.
constexpr RateQuality kX264QualityTable[] = {
    {20000, 10}, {64000, 35}, {128000, 50}, {256000, 60}, {512000, 70}, {1024000, 80}, {5120000, 95},
};
constexpr int kX264QualityRows = int(sizeof kX264QualityTable / sizeof kX264QualityTable[0]);

bool IsX264InputFourCC(uint32_t fourcc) {
    return fourcc == MakeFourCC('I', '4', '2', '0') || fourcc == MakeFourCC('I', 'Y', 'U', 'V') ||
           fourcc == MakeFourCC('Y', 'V', '1', '2');
}

}  // namespace

// x264's log: discarded.
static void parse_param_callback(void*, int, const char*, va_list) {}

CX264QualityControl::CX264QualityControl(int width, int height, int bitRate, int frameRate)
    : m_nWidth(width), m_nHeight(height), m_nBitRate(bitRate), m_nFrameRate(frameRate) {
    const double pixelRate = double(width) * double(height) * double(frameRate);
    // Truncated to 32 bits; a tiny picture at a huge rate stays at the largest value.
    const double normalised = pixelRate > 0 ? 1152000.0 / pixelRate * double(bitRate) : 0;
    m_nNormalisedRate = int(std::clamp(normalised, double(INT32_MIN), double(INT32_MAX)));
    m_nQuality = LookupQuality(m_nNormalisedRate);
}

int CX264QualityControl::LookupQuality(int normalisedRate) {
    int upper = kX264QualityRows - 1;
    int lower = 0;
    for (int i = 0; i < kX264QualityRows; ++i) {
        if (kX264QualityTable[i].rate <= normalisedRate) lower = i;
        if (kX264QualityTable[i].rate >= normalisedRate) {
            upper = i;
            break;
        }
    }
    const RateQuality& lo = kX264QualityTable[lower];
    const RateQuality& hi = kX264QualityTable[upper];
    if (lower == upper) return lo.quality;
    return int(lo.quality + int64_t(normalisedRate - lo.rate) * (hi.quality - lo.quality) / (hi.rate - lo.rate));
}

bool CX264QualityControl::Update(uint32_t bytes) {
    m_nWindowBytes += bytes;
    const double bits = 8.0 * double(m_nWindowBytes);
    const double target = double(m_nBitRate);
    if (bytes > 0) {
        m_bOver = bits > 1.5 * target;
        m_bSkip = bits > 2.0 * target;
    }
    if (m_bOver) ++m_nOverFrames;
    ++m_nWindowFrames;
    if (m_nWindowFrames < uint32_t(std::max(m_nFrameRate, 1))) return false;

    bool changed = false;
    if (m_bOver) {
        ++m_nOverWindows;
        if (m_nOverWindows >= 2) {
            const double scale = 1.0 - double(m_nOverFrames) / (2.0 * std::max(m_nFrameRate, 1));
            m_nNormalisedRate = int(std::max(20000.0, scale * m_nNormalisedRate));
            m_nQuality = LookupQuality(m_nNormalisedRate);
            changed = true;
            m_nOverWindows = 0;
            m_nOverFrames = 0;
        }
    } else {
        m_nOverWindows = 0;
        m_nOverFrames = 0;
    }
    if (bits < 0.7 * target) {
        ++m_nUnderWindows;
        m_nUnderMaxBits = std::max(m_nUnderMaxBits, int(bits));
        if (m_nUnderWindows >= 10) {
            // An empty window set raises by the most the step allows.
            const double largest = double(m_nUnderMaxBits);
            const double raise = largest > 0 ? std::min(1.5, 1.0 + (0.7 * target - largest) / largest) : 1.5;
            m_nNormalisedRate = int(std::min(10000000.0, raise * m_nNormalisedRate));
            m_nQuality = LookupQuality(m_nNormalisedRate);
            changed = true;
            m_nUnderWindows = 0;
            m_nUnderMaxBits = 0;
        }
    } else {
        m_nUnderWindows = 0;
        m_nUnderMaxBits = 0;
    }
    m_nWindowFrames = 0;
    m_nWindowBytes = 0;
    m_bSkip = false;
    m_bOver = false;
    return changed;
}

CVideoEncoderX264::~CVideoEncoderX264() {
    StopCompress();
}

void CVideoEncoderX264::SpeedLevel(int level, const char*& preset, const char*& profile) {
    static const char* const kPresets[] = {"ultrafast", "superfast", "superfast", "veryfast", "veryfast",
                                           "faster",    "faster",    "fast",      "fast",     "medium"};
    static const char* const kProfiles[] = {"baseline", "main", "main", "main",    "main",
                                            "main",     "high", "high10", "high422", "high444"};
    // 0, values above 10 and negative ones behave as 2.
    if (level < 1 || level > 10) level = 2;
    preset = kPresets[level - 1];
    profile = kProfiles[level - 1];
}

int CVideoEncoderX264::ThreadCount(int width) {
    if (width <= 320) return 1;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return cpus > 0 ? int(std::min(cpus, 4L)) : 0;
}

int CVideoEncoderX264::ParseParam(x264_param_t* p) {
    const char* preset = nullptr;
    const char* profile = nullptr;
    SpeedLevel(m_param.nEncoderProfile, preset, profile);
    x264_param_default(p);
    x264_param_default_preset(p, preset, "zerolatency");
    if (strcasecmp(preset, "placebo") != 0) x264_param_apply_fastfirstpass(p);
    const int profileResult = x264_param_apply_profile(p, profile);

    p->i_slice_max_size = m_param.nSliceMaxSize;
    p->b_opencl = 0;
    p->b_vfr_input = 0;
    p->i_fps_num = uint32_t(m_param.nFrameRate) * 1000;
    p->i_fps_den = 1000;
    p->i_timebase_num = uint32_t(m_param.nFrameRate) * 1000;
    p->i_timebase_den = 1000;
    p->i_frame_total = 0;
    p->i_keyint_min = m_param.nFrameRate;
    p->i_keyint_max = std::max(m_param.nKeyFrameInterval, m_param.nFrameRate);
    p->i_log_level = X264_LOG_INFO;
    p->pf_log = parse_param_callback;
    p->i_width = m_format.biWidth;
    p->i_height = m_format.biHeight;
    p->b_sliced_threads = 1;
    p->i_threads = ThreadCount(m_format.biWidth);
    const int q = (100 - m_param.nVBRQuality) / 2 + 1;
    switch (m_param.nEncoderMode) {
    case 0:
        p->rc.i_rc_method = X264_RC_CRF;
        p->rc.f_rate_tolerance = 0.1f;
        p->rc.i_qp_constant = q;
        p->rc.i_qp_min = q;
        p->rc.i_qp_step = 2;
        break;
    case 1:
        p->rc.i_rc_method = X264_RC_CRF;
        p->rc.f_rate_tolerance = 0.2f;
        p->rc.i_vbv_max_bitrate = m_param.nBitRate / 1000;
        p->rc.i_vbv_buffer_size = 2 * (m_param.nBitRate / 1000);
        p->rc.f_vbv_buffer_init = 0.9f;
        break;
    case 2:
        p->rc.i_rc_method = X264_RC_CQP;
        p->rc.i_qp_constant = q;
        break;
    default:
        break;
    }
    return profileResult;
}

bool CVideoEncoderX264::OpenEncoder() {
    x264_param_t p;
    ParseParam(&p);
    m_pEncoder = x264_encoder_open(&p);
    return m_pEncoder != nullptr;
}

bool CVideoEncoderX264::EffectiveParams(x264_param_t* out) {
    if (m_pEncoder == nullptr || out == nullptr) return false;
    x264_encoder_parameters(m_pEncoder, out);
    return true;
}

bool CVideoEncoderX264::StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    if (!IsX264InputFourCC(format.biCompression)) return false;
    if (format.biWidth <= 0 || format.biHeight <= 0 || (format.biWidth & 1) || (format.biHeight & 1)) {
        CodecLogPrint(kX264Source, "CVideoEncoderX264: invalid picture size %d x %d.\n", format.biWidth,
                      format.biHeight);
        return false;
    }
    if (param.nEncoderMode == 2 && param.nFrameRate <= 0) {
        CodecLogPrint(kX264Source, "CVideoEncoderX264: invalid frame rate %d.\n", param.nFrameRate);
        return false;
    }
    m_format = format;
    m_param = param;
    StopCompress();
    if (m_param.nEncoderMode == 2) {
        m_pControl = std::make_unique<CX264QualityControl>(format.biWidth, format.biHeight, param.nBitRate,
                                                           param.nFrameRate);
        m_param.nVBRQuality = m_pControl->Quality();
    }
    m_nCsp = format.biCompression == MakeFourCC('Y', 'V', '1', '2') ? X264_CSP_YV12 : X264_CSP_I420;
    if (!OpenEncoder()) return false;
    x264_param_t effective;
    x264_encoder_parameters(m_pEncoder, &effective);
    CodecLogPrint(kX264Source,
                  "Open X264 Encoder,Width = %d,Height = %d,BitCount = %d,Compression = %d,EncoderMode = %d,"
                  "Bitrate = %d,VBRQuality = %d, i_keyMax = %d i_keyMin = %d.\n",
                  format.biWidth, format.biHeight, format.biBitCount, int(format.biCompression), param.nEncoderMode,
                  param.nBitRate, param.nVBRQuality, effective.i_keyint_max, effective.i_keyint_min);
    return true;
}

bool CVideoEncoderX264::Config(const Video_Encoder_Param* param) {
    if (param == nullptr) return false;
    m_param = *param;
    x264_param_t p;
    ParseParam(&p);
    if (m_pEncoder == nullptr) return true;
    x264_encoder_close(m_pEncoder);
    m_pEncoder = x264_encoder_open(&p);
    return m_pEncoder != nullptr;
}

bool CVideoEncoderX264::CompressInner(Video_Code_Frame2& frame, uint32_t capacity) {
    if (m_pEncoder == nullptr) return false;
    const int w = m_format.biWidth;
    const int h = m_format.biHeight;
    x264_picture_t in;
    x264_picture_t out;
    x264_picture_init(&in);
    in.img.i_csp = m_nCsp;
    in.img.i_plane = 3;
    in.img.i_stride[0] = w;
    in.img.i_stride[1] = w / 2;
    in.img.i_stride[2] = w / 2;
    in.img.plane[0] = frame.pData;
    in.img.plane[1] = frame.pData + size_t(w) * h;
    in.img.plane[2] = frame.pData + size_t(w) * h + size_t(w) * h / 4;
    in.i_type = frame.bKeyFrame ? X264_TYPE_IDR : X264_TYPE_P;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    const int size = x264_encoder_encode(m_pEncoder, &nals, &nalCount, &in, &out);
    if (size <= 0 || nalCount <= 0) return false;
    if (uint32_t(size) > capacity || frame.pOutBuf[0] == nullptr) {
        CodecLogPrint(kX264Source, "CVideoEncoderX264: coded picture of %d bytes does not fit the output of %u.\n",
                      size, capacity);
        return false;
    }
    // x264 keeps the payloads of one picture back to back.
    std::memcpy(frame.pOutBuf[0], nals[0].p_payload, size_t(size));
    frame.nOutDataLen[0] = size;
    frame.bKeyFrame = out.i_type == X264_TYPE_IDR;
    return true;
}

bool CVideoEncoderX264::Compress(Video_Code_Frame2& frame) {
    const size_t picture = size_t(m_format.biWidth) * m_format.biHeight * 3 / 2;
    const uint32_t capacity = frame.nOutDataLen[0] > 0 ? uint32_t(frame.nOutDataLen[0]) : 0;
    frame.nOutDataLen[0] = 0;
    if (frame.pData == nullptr || frame.nDataLen < picture) return false;
    CX264QualityControl* control = m_param.nEncoderMode == 2 ? m_pControl.get() : nullptr;
    if (control != nullptr && control->Skip()) {
        frame.bKeyFrame = 0;
    } else if (!CompressInner(frame, capacity)) {
        frame.nOutDataLen[0] = 0;
        frame.bKeyFrame = 0;
    }
    if (control != nullptr && control->Update(uint32_t(frame.nOutDataLen[0])) &&
        control->Quality() != m_param.nVBRQuality) {
        const int quality = control->Quality();
        m_param.nVBRQuality = quality;
        const Video_Encoder_Param param = m_param;
        if (Config(&param)) {
            CodecLogPrint(kX264Source,
                          "INF:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality Success,Quality[%d].\n",
                          quality);
        } else {
            CodecLogPrint(kX264Source,
                          "ERR:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality Failed,Quality[%d].\n",
                          quality);
        }
    }
    return true;
}

void CVideoEncoderX264::StopCompress() {
    if (m_pEncoder != nullptr) {
        x264_encoder_close(m_pEncoder);
        m_pEncoder = nullptr;
    }
    m_pControl.reset();
}

VideoCodecPluginInfoEx* X264EncoderInfo_VCodecWraper(VideoCodecPluginInfoEx* info) {
    if (info == nullptr) return nullptr;
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 103;
    info->dwCodecID = kVideoCodecH264;
    info->dwType = kVCodecKindX264;
    info->bEncode = 1;
    std::strcpy(info->szName, "H264 Codec");
    return info;
}

void* X264EncoderOpen_VCodecWraper(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    if (param == nullptr || format == nullptr) return nullptr;
    auto* encoder = new (std::nothrow) CVideoEncoderX264();
    if (encoder == nullptr) return nullptr;
    if (!encoder->StartCompress(*format, *param)) {
        encoder->StopCompress();
        delete encoder;
        return nullptr;
    }
    return encoder;
}

int32_t X264EncoderFrameEnc_VCodecWraper(void* encoder, Video_Code_Frame2* frame) {
    if (encoder == nullptr || frame == nullptr) return 0;
    return static_cast<CVideoEncoderX264*>(encoder)->Compress(*frame) ? 1 : 0;
}

int32_t X264EncoderConfig_VCodecWraper(void* encoder, EncConfigType, const void* value) {
    if (encoder == nullptr || value == nullptr) return 0;
    return static_cast<CVideoEncoderX264*>(encoder)->Config(static_cast<const Video_Encoder_Param*>(value)) ? 1 : 0;
}

void X264EncoderClose_VCodecWraper(void* encoder) {
    if (encoder == nullptr) return;
    auto* x264 = static_cast<CVideoEncoderX264*>(encoder);
    x264->StopCompress();
    delete x264;
}
