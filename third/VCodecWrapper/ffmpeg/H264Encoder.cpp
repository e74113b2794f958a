#include "third/VCodecWrapper/ffmpeg/H264Encoder.h"

#include <atomic>
#include <cstring>
#include <new>

#include "third/VCodecWrapper/CodecLog.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace {

const char* const kH264EncoderSource = "third/VCodecWrapper/ffmpeg/H264Encoder.cpp";

std::atomic<bool> g_softwareStandIns{false};
std::atomic<void*> g_hwPlatformContext{nullptr};

constexpr uint32_t kEncI420 = MakeFourCC('I', '4', '2', '0');
constexpr uint32_t kEncIYUV = MakeFourCC('I', 'Y', 'U', 'V');
constexpr uint32_t kEncYV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr uint32_t kEncNV12 = MakeFourCC('N', 'V', '1', '2');
constexpr uint32_t kEncNV21 = MakeFourCC('N', 'V', '2', '1');

bool IsStandIn(int id) {
    return g_softwareStandIns.load() && (id == AVCODER_ID_VTB_H264 || id == AVCODER_ID_VTB_H265);
}

}  // namespace

void FFHwEncoderUseSoftwareStandIns(bool on) {
    g_softwareStandIns.store(on);
}

const char* CH264Encoder::FindCodecNameByID(int id) {
    switch (id) {
    case AVCODER_ID_VTB_H264: return g_softwareStandIns.load() ? "libx264" : "h264_videotoolbox";
    case AVCODER_ID_VTB_H265: return g_softwareStandIns.load() ? "libx265" : "hevc_videotoolbox";
    case AVCODER_ID_QSV_H264: return "h264_qsv";
    case AVCODER_ID_QSV_H265: return "hevc_qsv";
    case AVCODER_ID_NVENC_H264: return "h264_nvenc";
    case AVCODER_ID_NVENC_H265: return "hevc_nvenc";
    case AVCODER_ID_VAAPI_H264: return "h264_vaapi";
    case AVCODER_ID_VAAPI_H265: return "hevc_vaapi";
    case AVCODER_ID_AMF_H264: return "h264_amf";
    case AVCODER_ID_AMF_H265: return "hevc_amf";
    case AVCODER_ID_MEDIACODEC_H264: return "h264_mediacodec";
    case AVCODER_ID_MEDIACODEC_H265: return "hevc_mediacodec";
    default: return nullptr;
    }
}

CH264Encoder::~CH264Encoder() {
    StopCompress();
}

bool CH264Encoder::SetJavaVM(void* vm) {
    if (vm == nullptr) return false;
    m_pPlatformContext = vm;
    return true;
}

bool CH264Encoder::Config(const Video_Encoder_Param* param) {
    if (param == nullptr || m_pavctx == nullptr) return false;
    m_param = *param;
    if (m_param.nFrameRate <= 0) m_param.nFrameRate = 20;
    const int fps = m_param.nFrameRate;
    m_pavctx->time_base = AVRational{1, fps};
    m_pavctx->framerate = AVRational{fps, 1};
    m_pavctx->gop_size = m_param.nKeyFrameInterval;
    m_pavctx->max_b_frames = 0;
    const int c = (100 - m_param.nVBRQuality) / 2;
    switch (m_param.nEncoderMode) {
    case 2:
        m_pavctx->bit_rate = m_param.nBitRate;
        m_pavctx->bit_rate_tolerance = m_param.nBitRate / 5;
        break;
    case 1:
        m_pavctx->bit_rate = m_param.nBitRate;
        m_pavctx->bit_rate_tolerance = m_param.nBitRate / 10;
        m_pavctx->rc_max_rate = m_param.nBitRate;
        m_pavctx->rc_min_rate = m_param.nBitRate;
        break;
    case 0:
        if (100 - m_param.nVBRQuality < 6) {
            m_pavctx->qmin = c + 1;
            m_pavctx->qmax = c + 4;
        } else {
            m_pavctx->qmin = c - 2;
            m_pavctx->qmax = c < 48 ? c + 4 : c + 1;
        }
        m_pavctx->max_qdiff = 3;
        break;
    default:
        return false;
    }
    CodecLogPrint(kH264EncoderSource,
                  "CH264Encoder: framerate=%d vbrquality=%d quality=%d encmode=%d user_bitrate=%d new_bitrate=%lld "
                  "width=%d height=%d m_pavctx->gop_size == %d",
                  fps, m_param.nVBRQuality, c, m_param.nEncoderMode, m_param.nBitRate,
                  (long long)m_pavctx->bit_rate, m_pavctx->width, m_pavctx->height, m_pavctx->gop_size);
    return true;
}

bool CH264Encoder::StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param,
                                 _AVCODER_ID id) {
    const uint32_t fourcc = format.biCompression;
    if (fourcc != kEncI420 && fourcc != kEncIYUV && fourcc != kEncYV12 && fourcc != kEncNV12 &&
        fourcc != kEncNV21) {
        CodecLogPrint(kH264EncoderSource, "CH264Encoder: only FOURCC_I420 is supported currently.");
        return false;
    }
    if (format.biWidth <= 0 || format.biHeight <= 0 || (format.biWidth & 1) || (format.biHeight & 1))
        return false;
    StopCompress();
    m_format = format;
    m_id = id;
    const char* name = FindCodecNameByID(id);
    if (name == nullptr)
        CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't find codec name, maybe invalid codec id %d.", int(id));
    m_pCodec = name != nullptr ? avcodec_find_encoder_by_name(name) : nullptr;
    if (m_pCodec == nullptr) {
        CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't find encoder for codec %s", name ? name : "");
        return false;
    }
    bool ok = false;
    do {
        m_pavctx = avcodec_alloc_context3(m_pCodec);
        if (m_pavctx == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't alloc video codec context");
            break;
        }
        CodecLogPrint(kH264EncoderSource, "found ffmpeg codec cvcid:%d,  name:%s", int(m_pCodec->id), m_pCodec->name);
        m_pavctx->width = format.biWidth;
        m_pavctx->height = format.biHeight;
        if (!Config(&param)) break;

        bool configured = true;
        m_swPixFmt = AV_PIX_FMT_YUV420P;
        void* priv = m_pavctx->priv_data;
        switch (id) {
        case AVCODER_ID_VTB_H264:
        case AVCODER_ID_VTB_H265:
            if (IsStandIn(id)) {
                // The software encoders, made to answer every picture at once as the hardware does.
                av_opt_set(priv, "preset", id == AVCODER_ID_VTB_H264 ? "superfast" : "ultrafast", 0);
                av_opt_set(priv, "tune", "zerolatency", 0);
            } else if (id == AVCODER_ID_VTB_H264) {
                av_opt_set(priv, "profile", "3", 0);
                av_opt_set(priv, "coder", "2", 0);
            }
            break;
        case AVCODER_ID_QSV_H264:
        case AVCODER_ID_QSV_H265:
            m_swPixFmt = AV_PIX_FMT_NV12;
            if (id == AVCODER_ID_QSV_H265) av_opt_set(priv, "load_plugin", "hevc_hw", 0);
            break;
        case AVCODER_ID_NVENC_H264:
        case AVCODER_ID_NVENC_H265:
            av_opt_set(priv, "preset", "llhq", 0);
            av_opt_set(priv, "profile", "high", 0);
            av_opt_set(priv, "level", "auto", 0);
            av_opt_set(priv, "rc", "2", 0);
            av_opt_set(priv, "forced-idr", "1", 0);
            break;
        case AVCODER_ID_VAAPI_H264:
        case AVCODER_ID_VAAPI_H265: {
            m_swPixFmt = AV_PIX_FMT_NV12;
            AVBufferRef* frames = nullptr;
            configured = av_hwdevice_ctx_create(&m_pHwDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) == 0 &&
                         (frames = av_hwframe_ctx_alloc(m_pHwDevice)) != nullptr;
            if (configured) {
                auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
                fc->format = AV_PIX_FMT_VAAPI;
                fc->sw_format = AV_PIX_FMT_NV12;
                fc->width = m_pavctx->width;
                fc->height = m_pavctx->height;
                fc->initial_pool_size = 20;
                configured = av_hwframe_ctx_init(frames) == 0 &&
                             (m_pavctx->hw_frames_ctx = av_buffer_ref(frames)) != nullptr;
            }
            av_buffer_unref(&frames);
            break;
        }
        case AVCODER_ID_AMF_H264:
        case AVCODER_ID_AMF_H265:
            av_opt_set(priv, "rc", "1", 0);
            break;
        case AVCODER_ID_MEDIACODEC_H264:
        case AVCODER_ID_MEDIACODEC_H265:
            m_pavctx->gop_size = m_param.nKeyFrameInterval / m_param.nFrameRate;
            break;
        default:
            configured = false;
            break;
        }
        if (!configured) {
            CodecLogPrint(kH264EncoderSource, "configure ret is not ok");
            break;
        }
        // VAAPI encoders take hardware frames; the software format is what they are made from.
        m_pavctx->pix_fmt = m_pavctx->hw_frames_ctx != nullptr ? AV_PIX_FMT_VAAPI : AVPixelFormat(m_swPixFmt);
        if (avcodec_open2(m_pavctx, m_pCodec, nullptr) != 0) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't open video codec");
            break;
        }
        m_nImageSize = uint32_t(format.biWidth) * uint32_t(format.biHeight) * 3 / 2;
        m_pChroma = static_cast<uint8_t*>(av_malloc(m_nImageSize));
        if (m_pChroma == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't alloc frame");
            break;
        }
        m_pavframe = av_frame_alloc();
        if (m_pavframe == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't alloc m_pavframe frame");
            break;
        }
        m_pavframe->format = m_swPixFmt;
        m_pavframe->width = m_pavctx->width;
        m_pavframe->height = m_pavctx->height;
        m_phwFrame = av_frame_alloc();
        if (m_phwFrame == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't alloc m_phwFrame frame");
            break;
        }
        m_pPacket = av_packet_alloc();
        if (m_pPacket == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: can't alloc packet");
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        StopCompress();
        return false;
    }
    m_nFramesSent = 0;
    m_nPacketsReceived = 0;
    m_bOpened = true;
    return true;
}

bool CH264Encoder::PrepareVaapiHWFrame() {
    av_frame_unref(m_phwFrame);
    if (av_hwframe_get_buffer(m_pavctx->hw_frames_ctx, m_phwFrame, 0) != 0) return false;
    return av_hwframe_transfer_data(m_phwFrame, m_pavframe, 0) == 0;
}

bool CH264Encoder::Compress(Video_Code_Frame2& frame) {
    const uint32_t capacity = frame.nOutDataLen[0] > 0 ? uint32_t(frame.nOutDataLen[0]) : 0;
    frame.nOutDataLen[0] = 0;
    if (!m_bOpened || frame.pData == nullptr || frame.nDataLen < m_nImageSize) return false;
    const int w = m_pavctx->width;
    const int h = m_pavctx->height;
    const size_t lumaBytes = size_t(w) * h;
    const size_t chromaBytes = lumaBytes / 4;
    uint8_t* in = frame.pData;
    const uint32_t fourcc = m_format.biCompression;
    AVFrame* pic = m_pavframe;
    pic->key_frame = frame.bKeyFrame ? 1 : 0;
    pic->data[0] = in;
    pic->linesize[0] = w;
    if (m_swPixFmt == AV_PIX_FMT_NV12) {
        uint8_t* uv = m_pChroma;
        if (fourcc == kEncNV12) {
            uv = in + lumaBytes;
        } else if (fourcc == kEncNV21) {
            const uint8_t* vu = in + lumaBytes;
            for (size_t i = 0; i + 1 < 2 * chromaBytes; i += 2) {
                uv[i] = vu[i + 1];
                uv[i + 1] = vu[i];
            }
        } else if (fourcc == kEncI420 || fourcc == kEncIYUV || fourcc == kEncYV12) {
            const uint8_t* u = in + lumaBytes + (fourcc == kEncYV12 ? chromaBytes : 0);
            const uint8_t* v = in + lumaBytes + (fourcc == kEncYV12 ? 0 : chromaBytes);
            for (size_t i = 0; i < chromaBytes; ++i) {
                uv[2 * i] = u[i];
                uv[2 * i + 1] = v[i];
            }
        } else {
            return false;
        }
        pic->data[1] = uv;
        pic->linesize[1] = w;
        pic->data[2] = nullptr;
        pic->linesize[2] = 0;
    } else {
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
        if (fourcc == kEncI420 || fourcc == kEncIYUV) {
            u = in + lumaBytes;
            v = u + chromaBytes;
        } else if (fourcc == kEncYV12) {
            v = in + lumaBytes;
            u = v + chromaBytes;
        } else if (fourcc == kEncNV12 || fourcc == kEncNV21) {
            u = m_pChroma;
            v = m_pChroma + chromaBytes;
            const uint8_t* packed = in + lumaBytes;
            const size_t first = fourcc == kEncNV12 ? 0 : 1;
            for (size_t i = 0; i < chromaBytes; ++i) {
                u[i] = packed[2 * i + first];
                v[i] = packed[2 * i + 1 - first];
            }
        } else {
            return false;
        }
        pic->data[1] = u;
        pic->data[2] = v;
        pic->linesize[1] = w / 2;
        pic->linesize[2] = w / 2;
    }
    pic->format = m_swPixFmt;
    pic->width = w;
    pic->height = h;
    ++m_nFramesSent;
    // Pictures are numbered in the codec's time base of one frame.
    pic->pts = int64_t(m_nFramesSent);
    AVFrame* send = pic;
    if (m_pavctx->hw_frames_ctx != nullptr) {
        if (!PrepareVaapiHWFrame()) return false;
        m_phwFrame->pts = pic->pts;
        send = m_phwFrame;
    }
    send->pict_type = pic->key_frame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int sent = avcodec_send_frame(m_pavctx, send);
    for (int i = 0; i < 4; ++i) {
        pic->data[i] = nullptr;
        pic->linesize[i] = 0;
    }
    if (send == m_phwFrame) av_frame_unref(m_phwFrame);
    if (sent != 0) {
        CodecLogPrint(kH264EncoderSource, "CH264Encoder: encode picture failed.");
        return false;
    }
    frame.bKeyFrame = 0;
    if (avcodec_receive_packet(m_pavctx, m_pPacket) == 0 && m_pPacket->size > 0) {
        if (uint32_t(m_pPacket->size) > capacity || frame.pOutBuf[0] == nullptr) {
            CodecLogPrint(kH264EncoderSource, "CH264Encoder: packet of %d bytes does not fit the output of %u.",
                          m_pPacket->size, capacity);
        } else {
            if (m_pPacket->flags & AV_PKT_FLAG_KEY) {
                frame.bKeyFrame = 1;
                CodecLogPrint(kH264EncoderSource, "CH264Encoder: encode picture output keyframe.");
            }
            std::memcpy(frame.pOutBuf[0], m_pPacket->data, size_t(m_pPacket->size));
            frame.nOutDataLen[0] = m_pPacket->size;
        }
        av_packet_unref(m_pPacket);
        ++m_nPacketsReceived;
    }
    return true;
}

void CH264Encoder::StopCompress() {
    avcodec_free_context(&m_pavctx);
    av_frame_free(&m_pavframe);
    av_packet_free(&m_pPacket);
    av_frame_free(&m_phwFrame);
    av_freep(&m_pChroma);
    av_buffer_unref(&m_pHwDevice);
    m_bOpened = false;
}

namespace {

VideoCodecPluginInfoEx* FillHwEncoderInfo(VideoCodecPluginInfoEx* info, uint32_t codecId, const char* name) {
    if (info == nullptr) return nullptr;
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 2;
    info->dwCodecID = codecId;
    info->dwType = kVCodecKindFFmpegHwEnc;
    info->bHardware = 1;
    info->bEncode = 1;
    std::strncpy(info->szName, name, sizeof info->szName - 1);
    return info;
}

void* OpenHwEncoder(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format, _AVCODER_ID id) {
    if (param == nullptr || format == nullptr) return nullptr;
    FFmpegInit();
    auto* encoder = new (std::nothrow) CH264Encoder();
    if (encoder == nullptr) return nullptr;
    if (!encoder->StartCompress(*format, *param, id)) {
        delete encoder;
        return nullptr;
    }
    return encoder;
}

}  // namespace

VideoCodecPluginInfoEx* FFVtbhwH264EncoderInfo(VideoCodecPluginInfoEx* info) {
    return FillHwEncoderInfo(info, kVideoCodecH264, "FF_H264_VTENC");
}
VideoCodecPluginInfoEx* FFVtbhwH265EncoderInfo(VideoCodecPluginInfoEx* info) {
    return FillHwEncoderInfo(info, kVideoCodecH265, "FF_H265_VTENC");
}
void* FFVtbhwH264EncoderOpen(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    return OpenHwEncoder(param, format, AVCODER_ID_VTB_H264);
}
void* FFVtbhwH265EncoderOpen(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    return OpenHwEncoder(param, format, AVCODER_ID_VTB_H265);
}

int32_t FFHwEncoderFrameEnc(void* encoder, Video_Code_Frame2* frame) {
    if (encoder == nullptr || frame == nullptr) return 0;
    return static_cast<CH264Encoder*>(encoder)->Compress(*frame) ? 1 : 0;
}

int32_t FFHwEncoderConfig(void* encoder, EncConfigType type, const void* value) {
    if (type == ENC_CONFIG_PARAM) {
        if (encoder == nullptr || value == nullptr) return 0;
        return static_cast<CH264Encoder*>(encoder)->Config(static_cast<const Video_Encoder_Param*>(value)) ? 1 : 0;
    }
    if (type == ENC_CONFIG_CONTEXT) {
        if (value == nullptr) return 0;
        g_hwPlatformContext.store(const_cast<void*>(value));
        return 1;
    }
    return 0;
}

void FFHwEncoderClose(void* encoder) {
    if (encoder == nullptr) return;
    auto* hw = static_cast<CH264Encoder*>(encoder);
    hw->StopCompress();
    delete hw;
}

void* FFHwEncoderPlatformContext() {
    return g_hwPlatformContext.load();
}
