#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"

#include <cstdlib>
#include <cstring>

#include "third/VCodecWrapper/CodecLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

const AVCodec* p_ff_h264_decoder = nullptr;
const AVCodec* p_ff_h265_decoder = nullptr;
const AVCodec* p_ff_wmv3_decoder = nullptr;
const AVCodec* p_ff_vp8_decoder = nullptr;
const AVCodec* p_ff_vp9_decoder = nullptr;
const AVCodec* p_ff_mch26_decoder = nullptr;

namespace {

const char* const kFFDecoderSource = "third/VCodecWrapper/ffmpeg/FFDecoder.cpp";

FFMPEG_DEC::FFLock g_ffDecoderLock;
std::once_flag g_ffInitOnce;

constexpr int kWmv9PrivateMax = 16;
// The frame framing of WMV9: 'I' opens a sequence-header block.
constexpr uint8_t kWmv9PrivateMark = 0x49;

struct FFDecoderContext {
    int32_t codecId;
    AVCodecContext* ctx;
    intptr_t mediaCodec;  // never set on this platform
    AVFrame* frame;
    AVPacket* packet;
    int32_t firstFrame;
    tagBITMAPINFOHEADER format;
    uint8_t priv[kWmv9PrivateMax];
    int32_t privLen;
    // The coded frame with FFmpeg's zeroed padding behind it.
    uint8_t* input;
    size_t inputCapacity;
};

const AVCodec* DecoderForId(int codecId) {
    switch (codecId) {
    case kVideoCodecH264: return p_ff_h264_decoder;
    case kVideoCodecH265: return p_ff_h265_decoder;
    case kVideoCodecWMV9: return p_ff_wmv3_decoder;
    case kVideoCodecVP8: return p_ff_vp8_decoder;
    case kVideoCodecVP9: return p_ff_vp9_decoder;
    default: return nullptr;
    }
}

// What a decoder may allocate beyond the format's picture, per side: the header's rounding of
// sizes to units of 8, the codecs' macroblock and coding-block alignment, and the row alignment of
// FFmpeg's picture buffers.
constexpr int64_t kPixelSlack = 128;

// The most pixels a picture of the format may have: a stream whose parameter sets declare more is
// refused by FFmpeg before it allocates anything for it (a sender's word does not make this
// process allocate gigabytes). 0 (FFmpeg's own limit) for a format without a size.
int64_t MaxPixels(const tagBITMAPINFOHEADER& format) {
    const int64_t w = format.biWidth;
    const int64_t h = format.biHeight < 0 ? -int64_t(format.biHeight) : format.biHeight;
    if (w <= 0 || h <= 0) return 0;
    return (w + kPixelSlack) * (h + kPixelSlack);
}

// FFmpeg checks max_pixels against the shown picture only, while it allocates the coded one: a
// stream whose parameter set crops an 8192 x 4352 picture down to the format's size would pass.
// Buffers are refused here when the picture to allocate (FFmpeg hands over the larger of the
// coded and the shown size) is past the limit. Stateless, so safe on any decoder thread.
int BoundedGetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
    if (ctx->max_pixels > 0 && int64_t(frame->width) * frame->height > ctx->max_pixels) return AVERROR(EINVAL);
    return avcodec_default_get_buffer2(ctx, frame, flags);
}

void ApplyDecoderSettings(AVCodecContext* ctx, const tagBITMAPINFOHEADER& format) {
    ctx->width = format.biWidth;
    ctx->height = format.biHeight;
    if (const int64_t most = MaxPixels(format)) {
        ctx->max_pixels = most;
        ctx->get_buffer2 = BoundedGetBuffer;
    }
    ctx->bit_rate = 1024000;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1001, 25025};
    // One thread: a picture comes out of the call that brought its frame.
    ctx->thread_count = 1;
}

// Opens (or reopens, in a fresh context) the WMV9 codec with the stored sequence header. On
// failure the codec context is gone: frames are refused until one brings a header the codec
// opens with.
bool OpenWmv9(FFDecoderContext* dec) {
    if (dec->ctx != nullptr && avcodec_is_open(dec->ctx)) avcodec_free_context(&dec->ctx);
    if (dec->ctx == nullptr) {
        dec->ctx = avcodec_alloc_context3(p_ff_wmv3_decoder);
        if (dec->ctx != nullptr) ApplyDecoderSettings(dec->ctx, dec->format);
    }
    bool ok = dec->ctx != nullptr;
    if (ok) {
        av_freep(&dec->ctx->extradata);
        dec->ctx->extradata_size = 0;
        dec->ctx->extradata = static_cast<uint8_t*>(av_mallocz(size_t(dec->privLen) + AV_INPUT_BUFFER_PADDING_SIZE));
        ok = dec->ctx->extradata != nullptr;
        if (ok) {
            std::memcpy(dec->ctx->extradata, dec->priv, size_t(dec->privLen));
            dec->ctx->extradata_size = dec->privLen;
            ok = avcodec_open2(dec->ctx, p_ff_wmv3_decoder, nullptr) == 0;
        }
    }
    if (!ok) {
        CodecLogPrint(kFFDecoderSource, "Failed to open wmv9 codec.\n");
        avcodec_free_context(&dec->ctx);
    }
    return ok;
}

bool IsPlanarOutput(uint32_t fourcc) {
    return fourcc == MakeFourCC('I', '4', '2', '0') || fourcc == MakeFourCC('Y', 'V', '1', '2');
}

// How many pixels a decoded dimension may exceed the output's: frame headers carry sizes in units
// of 8, so a decoder opened from one may be up to 7 short of the stream.
constexpr int kCropSlack = 7;

bool DimensionFits(int decoded, int wanted) {
    return decoded >= wanted && decoded - wanted <= kCropSlack;
}

}  // namespace

void FFmpegInit() {
    std::call_once(g_ffInitOnce, [] {
        p_ff_h264_decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
        p_ff_h265_decoder = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        p_ff_wmv3_decoder = avcodec_find_decoder(AV_CODEC_ID_WMV3);
        p_ff_vp8_decoder = avcodec_find_decoder(AV_CODEC_ID_VP8);
        p_ff_vp9_decoder = avcodec_find_decoder(AV_CODEC_ID_VP9);
        p_ff_mch26_decoder = avcodec_find_decoder_by_name("h264_mediacodec");
    });
}

void FFDecoderClose(void* decoder) {
    auto* dec = static_cast<FFDecoderContext*>(decoder);
    if (dec == nullptr) return;
    CodecLogPrint(kFFDecoderSource, "_DllDecClose,context = %u.\n", unsigned(uintptr_t(dec)));
    FFMPEG_DEC::FFAutoLock lock(&g_ffDecoderLock);
    avcodec_free_context(&dec->ctx);
    av_packet_free(&dec->packet);
    av_frame_free(&dec->frame);
    av_freep(&dec->input);
    std::free(dec);
}

void* _DllDecOpen2_VCodecWraper(const tagBITMAPINFOHEADER* format, int codecId) {
    if (format == nullptr) return nullptr;
    FFmpegInit();
    auto* dec = static_cast<FFDecoderContext*>(std::calloc(1, sizeof(FFDecoderContext)));
    if (dec == nullptr) return nullptr;
    CodecLogPrint(kFFDecoderSource, "_DllDecOpen,codecid = %d,width = %d,height = %d.compression = %u.\n", codecId,
                  format->biWidth, format->biHeight, format->biCompression);
    FFMPEG_DEC::FFAutoLock lock(&g_ffDecoderLock);
    bool ok = false;
    do {
        const AVCodec* codec = DecoderForId(codecId);
        if (codec == nullptr) break;
        dec->packet = av_packet_alloc();
        if (dec->packet == nullptr) {
            CodecLogPrint(kFFDecoderSource, "Failed to alloc codec AVPacket.\n");
            break;
        }
        dec->ctx = avcodec_alloc_context3(codec);
        if (dec->ctx == nullptr) {
            CodecLogPrint(kFFDecoderSource, "Failed to alloc codec context.\n");
            break;
        }
        dec->frame = av_frame_alloc();
        if (dec->frame == nullptr) {
            CodecLogPrint(kFFDecoderSource, "Failed to alloc codec frame.\n");
            break;
        }
        ApplyDecoderSettings(dec->ctx, *format);
        if (codecId != kVideoCodecWMV9 && avcodec_open2(dec->ctx, codec, nullptr) != 0) {
            CodecLogPrint(kFFDecoderSource, "Failed to open codec.\n");
            break;
        }
        dec->codecId = codecId;
        dec->firstFrame = 1;
        dec->format = *format;
        if (!IsPlanarOutput(format->biCompression)) {
            CodecLogPrint(kFFDecoderSource, "Not support csp converter.\n");
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        FFDecoderClose(dec);
        return nullptr;
    }
    return dec;
}

bool FFReadWmv9Framing(const uint8_t* data, size_t size, FFWmv9Framing* out) {
    if (data == nullptr || size == 0 || out == nullptr) return false;
    *out = FFWmv9Framing();
    if (data[0] != kWmv9PrivateMark) {
        out->framingLen = 1;
        return true;
    }
    if (size < 5) return false;
    const int32_t len =
        int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24);
    if (len < 0 || len > kWmv9PrivateMax || size < 5 + size_t(len)) return false;
    out->header = true;
    out->headerLen = len;
    out->headerData = data + 5;
    out->framingLen = 5 + size_t(len);
    return true;
}

int32_t FFSoftDecoderFrameDec(void* decoder, Video_Code_Frame* frame, bool output) {
    auto* dec = static_cast<FFDecoderContext*>(decoder);
    if (dec == nullptr || frame == nullptr) return 0;
    // A WMV9 decoder whose codec failed to open opens again on the next sequence header.
    if (dec->ctx == nullptr && dec->codecId != kVideoCodecWMV9) return 0;
    const uint32_t capacity = frame->nOutDataLen;
    frame->nOutDataLen = 0;
    const uint8_t* data = frame->pData;
    size_t left = data != nullptr ? frame->nDataLen : 0;

    if (dec->codecId == kVideoCodecWMV9) {
        FFWmv9Framing framing;
        if (p_ff_wmv3_decoder == nullptr || !FFReadWmv9Framing(data, left, &framing)) return 0;
        const bool block = framing.header;
        const int32_t len = framing.headerLen;
        bool changed = false;
        if (block) {
            changed = len != dec->privLen || (len > 0 && std::memcmp(dec->priv, framing.headerData, size_t(len)) != 0);
            if (changed) {
                std::memcpy(dec->priv, framing.headerData, size_t(len));
                dec->privLen = len;
            }
        }
        data += framing.framingLen;
        left -= framing.framingLen;
        if (dec->ctx == nullptr || !avcodec_is_open(dec->ctx)) {
            if (!block) return 0;
            if (!OpenWmv9(dec)) return 0;
        } else if (changed) {
            CodecLogPrint(kFFDecoderSource, "wmv9 codec private data changed.\n");
            if (!OpenWmv9(dec)) return 0;
        }
    }
    if (left == 0 || left > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return 0;

    if (dec->firstFrame) {
        dec->firstFrame = 0;
        frame->bKeyFrame = 1;
    }
    const size_t need = left + AV_INPUT_BUFFER_PADDING_SIZE;
    if (dec->inputCapacity < need) {
        av_freep(&dec->input);
        dec->inputCapacity = 0;
        dec->input = static_cast<uint8_t*>(av_malloc(need));
        if (dec->input == nullptr) return 0;
        dec->inputCapacity = need;
    }
    std::memcpy(dec->input, data, left);
    std::memset(dec->input + left, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    av_frame_unref(dec->frame);
    av_packet_unref(dec->packet);
    dec->packet->data = dec->input;
    dec->packet->size = int(left);
    bool got = false;
    if (avcodec_send_packet(dec->ctx, dec->packet) == 0) {
        AVFrame* next = av_frame_alloc();
        while (next != nullptr && avcodec_receive_frame(dec->ctx, next) == 0) {
            av_frame_unref(dec->frame);
            av_frame_move_ref(dec->frame, next);
            got = true;
        }
        av_frame_free(&next);
    }
    dec->packet->data = nullptr;
    dec->packet->size = 0;
    const AVFrame* pic = dec->frame;
    if (!got || pic->data[0] == nullptr) return 0;
    if (pic->format != AV_PIX_FMT_YUV420P && pic->format != AV_PIX_FMT_YUVJ420P) {
        CodecLogPrint(kFFDecoderSource, "Decoded picture format %d is not 8-bit 4:2:0.\n", pic->format);
        return 0;
    }

    const int w = dec->format.biWidth;
    const int h = dec->format.biHeight;
    if (!DimensionFits(pic->width, w)) return 0;
    const bool heightsMatch = DimensionFits(pic->height, h);
    if (!heightsMatch || !output) return heightsMatch ? 1 : 0;

    const size_t lumaBytes = size_t(w) * size_t(h);
    const size_t chromaRows = size_t(h + 1) / 2;
    const size_t chromaWidth = size_t(w) / 2;
    const size_t written = lumaBytes + 2 * chromaRows * chromaWidth;
    const uint64_t length = uint64_t(w) * uint64_t(h) * dec->format.biBitCount / 8;
    if (frame->pOutBuf == nullptr || written > capacity || length > capacity) {
        CodecLogPrint(kFFDecoderSource, "Decoded picture of %llu bytes does not fit the output of %u.\n",
                      (unsigned long long)(written > length ? written : length), capacity);
        return 0;
    }
    uint8_t* out = frame->pOutBuf;
    for (int y = 0; y < h; ++y, out += w)
        std::memcpy(out, pic->data[0] + size_t(y) * pic->linesize[0], size_t(w));
    const bool yv12 = dec->format.biCompression == MakeFourCC('Y', 'V', '1', '2');
    const int planes[2] = {yv12 ? 2 : 1, yv12 ? 1 : 2};
    for (int plane : planes) {
        for (size_t y = 0; y < chromaRows; ++y, out += chromaWidth)
            std::memcpy(out, pic->data[plane] + y * size_t(pic->linesize[plane]), chromaWidth);
    }
    frame->nOutDataLen = uint32_t(length);
    return uint64_t(w) * uint64_t(h) * dec->format.biBitCount > 7 ? 1 : 0;
}

const AVCodecContext* FFDecoderCodecContext(void* decoder) {
    auto* dec = static_cast<FFDecoderContext*>(decoder);
    return dec != nullptr ? dec->ctx : nullptr;
}

namespace {

VideoCodecPluginInfoEx* FillDecoderInfo(VideoCodecPluginInfoEx* info, uint32_t codecId, const char* name) {
    if (info == nullptr) return nullptr;
    std::memset(info, 0, sizeof *info);
    info->dwVersion = 2;
    info->dwCodecID = codecId;
    info->dwType = kVCodecKindFFmpegDec;
    info->bDecode = 1;
    std::strncpy(info->szName, name, sizeof info->szName - 1);
    return info;
}

}  // namespace

VideoCodecPluginInfoEx* FFSoftH264DecoderInfo(VideoCodecPluginInfoEx* info) {
    return FillDecoderInfo(info, kVideoCodecH264, "FFMPEG H264 Decoder");
}
VideoCodecPluginInfoEx* FFSoftH265DecoderInfo(VideoCodecPluginInfoEx* info) {
    return FillDecoderInfo(info, kVideoCodecH265, "FFMPEG H265 Decoder");
}
VideoCodecPluginInfoEx* FFWmv9DecoderInfo(VideoCodecPluginInfoEx* info) {
    return FillDecoderInfo(info, kVideoCodecWMV9, "FFMPEG WMV9 Decoder");
}
VideoCodecPluginInfoEx* FFVp8DecoderInfo(VideoCodecPluginInfoEx* info) {
    return FillDecoderInfo(info, kVideoCodecVP8, "FFMPEG VP8 Decoder");
}
VideoCodecPluginInfoEx* FFVp9DecoderInfo(VideoCodecPluginInfoEx* info) {
    return FillDecoderInfo(info, kVideoCodecVP9, "FFMPEG VP9 Decoder");
}
void* FFSoftH264DecoderOpen(void*, const tagBITMAPINFOHEADER* format) {
    return _DllDecOpen2_VCodecWraper(format, kVideoCodecH264);
}
void* FFSoftH265DecoderOpen(void*, const tagBITMAPINFOHEADER* format) {
    return _DllDecOpen2_VCodecWraper(format, kVideoCodecH265);
}
void* FFWmv9DecoderOpen(void*, const tagBITMAPINFOHEADER* format) {
    return _DllDecOpen2_VCodecWraper(format, kVideoCodecWMV9);
}
void* FFVp8DecoderOpen(void*, const tagBITMAPINFOHEADER* format) {
    return _DllDecOpen2_VCodecWraper(format, kVideoCodecVP8);
}
void* FFVp9DecoderOpen(void*, const tagBITMAPINFOHEADER* format) {
    return _DllDecOpen2_VCodecWraper(format, kVideoCodecVP9);
}
