#include "ZODudu/WVideo/Render/VideoDecoderEx.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "ZODudu/WVideo/WVideo.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"

namespace {

const char* const kSource = "ZODudu/WVideo/Render/VideoDecoderEx";

AVPixelFormat OutputPixelFormat(int format) {
    switch (format) {
    case 0: return AV_PIX_FMT_BGRA;
    case 1: return AV_PIX_FMT_RGB24;
    case 3: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_RGB565LE;
    }
}

void ApplySettings(AVCodecContext* ctx, int width, int height) {
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One thread: the picture leaves the call that brought its frame.
    ctx->thread_count = 1;
}

}  // namespace

VideoDecoderEx::VideoDecoderEx() { commonInit(); }

VideoDecoderEx::VideoDecoderEx(VideoDecoderDelegateEx* delegate) {
    commonInit();
    m_delegate = delegate;
}

VideoDecoderEx::~VideoDecoderEx() { stopDecoder(); }

void VideoDecoderEx::commonInit() {
    FFmpegInit();
    m_outputFormat = 2;
}

bool VideoDecoderEx::codecOpened() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bCodecOpened;
}

bool VideoDecoderEx::startDecoder(int codecType) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const AVCodec* codec = nullptr;
    switch (codecType) {
    case kCodecVP8: codec = p_ff_vp8_decoder; break;
    case kCodecH264: codec = p_ff_h264_decoder; break;
    case kCodecWMV9: codec = p_ff_wmv3_decoder; break;
    default: return false;
    }
    // Starting again replaces the running decoder instead of leaking it.
    stopDecoder();
    if (codec == nullptr) return false;
    m_codec = codec;
    m_codecType = codecType;
    m_codecCtx = avcodec_alloc_context3(codec);
    m_srcFrame = av_frame_alloc();
    m_dstFrame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_codecCtx == nullptr || m_srcFrame == nullptr || m_dstFrame == nullptr || m_packet == nullptr) {
        stopDecoder();
        return false;
    }
    ApplySettings(m_codecCtx, m_inPicWidth, m_inPicHeight);
    if (codecType != kCodecWMV9) {
        if (avcodec_open2(m_codecCtx, codec, nullptr) != 0) {
            WVIDEO_LOG(kSource, "avcodec_open2 failed,type = %d", codecType);
            stopDecoder();
            return false;
        }
        m_bCodecOpened = true;
    }
    const AVPixelFormat out = OutputPixelFormat(m_outputFormat);
    const int size = m_inPicWidth > 0 && m_inPicHeight > 0 ? av_image_get_buffer_size(out, m_inPicWidth, m_inPicHeight, 1)
                                                           : -1;
    if (size <= 0) {
        WVIDEO_LOG(kSource, "no output picture of %dx%d", m_inPicWidth, m_inPicHeight);
        stopDecoder();
        return false;
    }
    m_outputBuf = static_cast<uint8_t*>(av_malloc(size_t(size)));
    if (m_outputBuf == nullptr) {
        stopDecoder();
        return false;
    }
    m_outputBufLen = size;
    m_outWidth = m_inPicWidth;
    m_outHeight = m_inPicHeight;
    m_outPixFmt = int(out);
    av_image_fill_arrays(m_dstFrame->data, m_dstFrame->linesize, m_outputBuf, out, m_inPicWidth, m_inPicHeight, 1);
    m_convertCtx = sws_getContext(m_inPicWidth, m_inPicHeight, AV_PIX_FMT_YUV420P, m_inPicWidth, m_inPicHeight, out,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (m_convertCtx == nullptr) {
        stopDecoder();
        return false;
    }
    m_outputInit = true;
    return true;
}

void VideoDecoderEx::stopDecoder() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    avcodec_free_context(&m_codecCtx);
    av_frame_free(&m_srcFrame);
    av_frame_free(&m_dstFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_convertCtx);
    m_convertCtx = nullptr;
    av_freep(&m_outputBuf);
    av_freep(&m_input);
    m_inputCapacity = 0;
    m_outputBufLen = 0;
    m_outputInit = false;
    m_frameReady = false;
    m_codec = nullptr;
    m_bCodecOpened = false;
    m_nPrivateDataLen = 0;
}

bool VideoDecoderEx::OpenWmv9() {
    // A fresh context for every opening, with the stored sequence header as its extra data.
    avcodec_free_context(&m_codecCtx);
    m_bCodecOpened = false;
    m_codecCtx = avcodec_alloc_context3(m_codec);
    bool ok = m_codecCtx != nullptr;
    if (ok) {
        ApplySettings(m_codecCtx, m_inPicWidth, m_inPicHeight);
        m_codecCtx->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(m_nPrivateDataLen) + AV_INPUT_BUFFER_PADDING_SIZE));
        ok = m_codecCtx->extradata != nullptr;
        if (ok) {
            std::memcpy(m_codecCtx->extradata, m_pbPrivateData, size_t(m_nPrivateDataLen));
            m_codecCtx->extradata_size = m_nPrivateDataLen;
            ok = avcodec_open2(m_codecCtx, m_codec, nullptr) == 0;
        }
    }
    if (!ok) {
        WVIDEO_LOG(kSource, "Failed to open wmv9 codec.");
        avcodec_free_context(&m_codecCtx);
        return false;
    }
    m_bCodecOpened = true;
    return true;
}

bool VideoDecoderEx::preHandleWMV9FrameWithBuffer(const uint8_t*& data, size_t& length) {
    FFWmv9Framing framing;
    if (!FFReadWmv9Framing(data, length, &framing)) return false;
    bool changed = false;
    if (framing.header) {
        changed = framing.headerLen != m_nPrivateDataLen ||
                  (framing.headerLen > 0 && std::memcmp(m_pbPrivateData, framing.headerData, size_t(framing.headerLen)) != 0);
        if (changed) {
            std::memcpy(m_pbPrivateData, framing.headerData, size_t(framing.headerLen));
            m_nPrivateDataLen = framing.headerLen;
        }
    }
    data += framing.framingLen;
    length -= framing.framingLen;
    if (m_bCodecOpened) {
        if (!changed) return true;
        WVIDEO_LOG(kSource, "wmv9 codec private data changed.");
        m_bCodecOpened = false;
    } else if (!framing.header) {
        return false;
    }
    return OpenWmv9();
}

void VideoDecoderEx::decodeBuffer(const uint8_t* data, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_codecCtx == nullptr || data == nullptr || length == 0) return;
    if (m_codecType == kCodecWMV9 && !preHandleWMV9FrameWithBuffer(data, length)) return;
    if (!m_bCodecOpened || length == 0 || length > size_t(INT_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return;
    const size_t need = length + AV_INPUT_BUFFER_PADDING_SIZE;
    if (m_inputCapacity < need) {
        av_freep(&m_input);
        m_inputCapacity = 0;
        m_input = static_cast<uint8_t*>(av_malloc(need));
        if (m_input == nullptr) return;
        m_inputCapacity = need;
    }
    std::memcpy(m_input, data, length);
    std::memset(m_input + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(m_packet);
    m_packet->data = m_input;
    m_packet->size = int(length);
    bool picture = false;
    if (avcodec_send_packet(m_codecCtx, m_packet) == 0) {
        while (true) {
            av_frame_unref(m_srcFrame);
            if (avcodec_receive_frame(m_codecCtx, m_srcFrame) != 0) break;
            picture = true;
            break;
        }
    }
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (!picture || !m_outputInit) return;
    m_frameReady = true;
    // The scaler follows the decoded picture's size and format; the output keeps the size and
    // format its buffer was made for.
    m_convertCtx = sws_getCachedContext(m_convertCtx, m_srcFrame->width, m_srcFrame->height,
                                        AVPixelFormat(m_srcFrame->format), m_outWidth, m_outHeight, AVPixelFormat(m_outPixFmt),
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (m_convertCtx == nullptr) {
        m_outputInit = false;
        return;
    }
    sws_scale(m_convertCtx, m_srcFrame->data, m_srcFrame->linesize, 0, m_srcFrame->height, m_dstFrame->data,
              m_dstFrame->linesize);
    if (m_delegate != nullptr) m_delegate->decoderOutput(this, m_outputBuf, size_t(m_outputBufLen));
}
