// Decoding 720p and 1080p H.264 (30 frames of a moving picture made by libx264, cycled) through
// the FFmpeg and OpenH264 decoder plug-ins beside the libraries called directly for the same
// work: FFmpeg's send/receive with the planes copied out packed, and OpenH264's decode call with
// the same copy. ms per frame, frames per second and min / median ratio lines at the end;
// repetitions of all runs take turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "bench/common/I420Format.h"
#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/openh264/VideoDecoderOpenH264.h"
#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kFrames = 30, kRepetitions = 5;

using Stream = std::vector<std::vector<uint8_t>>;

Stream MakeStream(int w, int h) {
    Stream packets;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) return packets;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 30};
    ctx->bit_rate = w >= 1920 ? 3000000 : 1400000;
    ctx->gop_size = kFrames;
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "superfast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "profile", "main", 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    std::vector<uint8_t> pic(size_t(w) * h * 3 / 2);
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (int i = 0; i <= kFrames; ++i) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pic[size_t(y) * w + x] = uint8_t(16 + ((x + y + 6 * i) * 219 / (w + h)) % 220);
            for (int y = 100 + 3 * i; y < 260 + 3 * i; ++y)
                for (int x = 200 + 10 * i; x < 360 + 10 * i; ++x)
                    pic[size_t(y) * w + x] = uint8_t(200 + ((x ^ y) & 31));
            for (size_t k = size_t(w) * h; k < pic.size(); ++k)
                pic[k] = uint8_t(96 + (k / 7 + size_t(i)) % 64);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = w;
            frame->height = h;
            frame->data[0] = pic.data();
            frame->data[1] = pic.data() + size_t(w) * h;
            frame->data[2] = pic.data() + size_t(w) * h * 5 / 4;
            frame->linesize[0] = w;
            frame->linesize[1] = frame->linesize[2] = w / 2;
            frame->pts = i;
            if (avcodec_send_frame(ctx, i < kFrames ? frame : nullptr) != 0) break;
            while (avcodec_receive_packet(ctx, pkt) == 0) {
                packets.emplace_back(pkt->data, pkt->data + pkt->size);
                av_packet_unref(pkt);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return packets;
}

const Stream& StreamOf(int w, int h) {
    static const Stream s720 = MakeStream(1280, 720);
    static const Stream s1080 = MakeStream(1920, 1080);
    return w == 1280 ? s720 : s1080;
}

// Packs planes of the given strides into out.
void CopyPlanes(uint8_t* out, int w, int h, uint8_t* const planes[3], const int strides[3]) {
    for (int y = 0; y < h; ++y, out += w)
        std::memcpy(out, planes[0] + size_t(y) * strides[0], size_t(w));
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < h / 2; ++y, out += w / 2)
            std::memcpy(out, planes[p] + size_t(y) * strides[p], size_t(w / 2));
}

void Plugin(benchmark::State& s, int w, int h, bool openh264) {
    const Stream& stream = StreamOf(w, h);
    const tagBITMAPINFOHEADER format = zmbench::I420Format(w, h);
    void* dec = openh264 ? OpenH264DecoderOpen_VCodecWraper(nullptr, &format) : FFSoftH264DecoderOpen(nullptr, &format);
    if (dec == nullptr || stream.size() != size_t(kFrames)) {
        s.SkipWithError("no decoder or stream");
        return;
    }
    std::vector<uint8_t> out(format.biSizeImage);
    size_t i = 0;
    for (auto _ : s) {
        Video_Code_Frame f{};
        f.pData = const_cast<uint8_t*>(stream[i % kFrames].data());
        f.nDataLen = uint32_t(stream[i % kFrames].size());
        f.pOutBuf = out.data();
        f.nOutDataLen = uint32_t(out.size());
        if (openh264)
            OpenH264DecoderFrameDec_VCodecWraper(dec, &f, true);
        else
            FFSoftDecoderFrameDec(dec, &f, true);
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    if (openh264)
        OpenH264DecoderClose_VCodecWraper(dec);
    else
        FFDecoderClose(dec);
}

void FFmpegDirect(benchmark::State& s, int w, int h) {
    const Stream& stream = StreamOf(w, h);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) != 0 || stream.size() != size_t(kFrames)) {
        avcodec_free_context(&ctx);
        s.SkipWithError("no decoder or stream");
        return;
    }
    // Padded copies, as FFmpeg asks of its input.
    std::vector<std::vector<uint8_t>> padded;
    for (const auto& p : stream) {
        padded.emplace_back(p);
        padded.back().resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
    size_t i = 0;
    for (auto _ : s) {
        pkt->data = padded[i % kFrames].data();
        pkt->size = int(stream[i % kFrames].size());
        if (avcodec_send_packet(ctx, pkt) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
                CopyPlanes(out.data(), w, h, frame->data, strides);
            }
        }
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    av_frame_free(&frame);
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

void OpenH264Direct(benchmark::State& s, int w, int h) {
    const Stream& stream = StreamOf(w, h);
    ISVCDecoder* dec = nullptr;
    SDecodingParam param{};
    param.uiTargetDqLayer = 255;
    param.eEcActiveIdc = ERROR_CON_SLICE_COPY;
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_SVC;
    int traceLevel = WELS_LOG_WARNING;
    WelsTraceCallback trace = libopenh264_trace_callback;
    if (WelsCreateDecoder(&dec) == 0 && dec != nullptr) {
        dec->SetOption(DECODER_OPTION_TRACE_CALLBACK, &trace);
        dec->SetOption(DECODER_OPTION_TRACE_LEVEL, &traceLevel);
    }
    if (dec == nullptr || dec->Initialize(&param) != 0 || stream.size() != size_t(kFrames)) {
        if (dec) WelsDestroyDecoder(dec);
        s.SkipWithError("no decoder or stream");
        return;
    }
    std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
    size_t i = 0;
    for (auto _ : s) {
        uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        SBufferInfo info{};
        dec->DecodeFrameNoDelay(stream[i % kFrames].data(), int(stream[i % kFrames].size()), planes, &info);
        if (info.iBufferStatus == 1) {
            const int strides[3] = {info.UsrData.sSystemBuffer.iStride[0], info.UsrData.sSystemBuffer.iStride[1],
                                    info.UsrData.sSystemBuffer.iStride[1]};
            CopyPlanes(out.data(), w, h, planes, strides);
        }
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    dec->Uninitialize();
    WelsDestroyDecoder(dec);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    struct Size {
        const char* name;
        int w, h;
    } sizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};
    for (const Size& z : sizes) {
        const std::string n = z.name;
        for (benchmark::internal::Benchmark* b : {
                 benchmark::RegisterBenchmark(("BM_FFmpeg_" + n + "_Ours").c_str(), Plugin, z.w, z.h, false),
                 benchmark::RegisterBenchmark(("BM_FFmpeg_" + n + "_Direct").c_str(), FFmpegDirect, z.w, z.h),
                 benchmark::RegisterBenchmark(("BM_OpenH264_" + n + "_Ours").c_str(), Plugin, z.w, z.h, true),
                 benchmark::RegisterBenchmark(("BM_OpenH264_" + n + "_Direct").c_str(), OpenH264Direct, z.w, z.h),
             })
            b->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    for (const Size& z : sizes) {
        for (const char* lib : {"FFmpeg", "OpenH264"}) {
            const std::string key = std::string("BM_") + lib + "_" + z.name;
            const auto& a = reporter.times[key + "_Ours"];
            const auto& b = reporter.times[key + "_Direct"];
            if (a.empty() || b.empty()) continue;
            const std::string what = std::string(lib) + " H.264 " + z.name + " per frame";
            zmbench::PrintRatioLine((what + ", min").c_str(), "ours", *std::min_element(a.begin(), a.end()), "direct",
                                    *std::min_element(b.begin(), b.end()), "ours/direct", 3, " ms");
            zmbench::PrintRatioLine((what + ", median").c_str(), "ours", zmbench::Percentile(a, 0.5), "direct",
                                    zmbench::Percentile(b, 0.5), "ours/direct", 3, " ms");
            std::printf("%s: ours %.1f fps, direct %.1f fps\n", what.c_str(), 1000.0 / zmbench::Percentile(a, 0.5),
                        1000.0 / zmbench::Percentile(b, 0.5));
        }
    }
    return 0;
}
