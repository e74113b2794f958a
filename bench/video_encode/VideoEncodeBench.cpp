// Encoding 1280 x 720 at 30 frames per second through the encoder plug-ins beside the libraries
// called directly with the same settings, in ms per frame: the x264 plug-in (1.4 Mbit/s, speed
// level 2, constant rate) beside libx264 set as its command line would be for that (superfast,
// zerolatency, main, the same VBV, threads and key-picture interval), and the OpenH264 plug-in
// with one and three spatial layers beside OpenH264's API given the same parameters. Frames
// per second and min / median ratio lines at the end; repetitions of all runs take turns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "bench/video_encode/EncodeFrames.h"
#include "third/VCodecWrapper/x264/VideoEncoderX264.h"

namespace {

using namespace videoencodebench;

void X264Ours(benchmark::State& s) {
    const Video_Encoder_Param param = Param(1);
    const tagBITMAPINFOHEADER format = Format();
    void* enc = X264EncoderOpen_VCodecWraper(&param, &format);
    if (enc == nullptr) {
        s.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<uint8_t>> frames = Frames();
    std::vector<uint8_t> out(format.biSizeImage);
    size_t i = 0;
    for (auto _ : s) {
        Video_Code_Frame2 f{};
        f.pData = frames[i % kFrames].data();
        f.nDataLen = uint32_t(frames[i % kFrames].size());
        f.pOutBuf[0] = out.data();
        f.nOutDataLen[0] = int32_t(out.size());
        f.bKeyFrame = i == 0;
        X264EncoderFrameEnc_VCodecWraper(enc, &f);
        benchmark::DoNotOptimize(f.nOutDataLen[0]);
        ++i;
    }
    X264EncoderClose_VCodecWraper(enc);
}

void X264Direct(benchmark::State& s) {
    x264_param_t p;
    x264_param_default_preset(&p, "superfast", "zerolatency");
    x264_param_apply_fastfirstpass(&p);
    x264_param_apply_profile(&p, "main");
    p.i_width = kW;
    p.i_height = kH;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = kFps;
    p.i_fps_den = 1;
    p.b_vfr_input = 0;
    p.i_keyint_min = kFps;
    p.i_keyint_max = 4 * kFps;
    p.b_sliced_threads = 1;
    p.i_threads = CVideoEncoderX264::ThreadCount(kW);
    p.i_log_level = X264_LOG_NONE;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rate_tolerance = 0.2f;
    p.rc.i_vbv_max_bitrate = kBitRate / 1000;
    p.rc.i_vbv_buffer_size = 2 * kBitRate / 1000;
    p.rc.f_vbv_buffer_init = 0.9f;
    x264_t* enc = x264_encoder_open(&p);
    if (enc == nullptr) {
        s.SkipWithError("open failed");
        return;
    }
    std::vector<std::vector<uint8_t>> frames = Frames();
    std::vector<uint8_t> out(size_t(kW) * kH * 3 / 2);
    size_t i = 0;
    for (auto _ : s) {
        x264_picture_t in, pic;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        uint8_t* data = frames[i % kFrames].data();
        in.img.plane[0] = data;
        in.img.plane[1] = data + kW * kH;
        in.img.plane[2] = data + kW * kH * 5 / 4;
        in.img.i_stride[0] = kW;
        in.img.i_stride[1] = in.img.i_stride[2] = kW / 2;
        in.i_type = i == 0 ? X264_TYPE_IDR : X264_TYPE_P;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int size = x264_encoder_encode(enc, &nals, &count, &in, &pic);
        if (size > 0) std::memcpy(out.data(), nals[0].p_payload, size_t(size));
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    x264_encoder_close(enc);
}

struct Pair {
    const char* ours;
    const char* direct;
    const char* what;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<benchmark::internal::Benchmark*> runs = {
        benchmark::RegisterBenchmark("BM_X264_Ours", X264Ours),
        benchmark::RegisterBenchmark("BM_X264_Direct", X264Direct),
    };
    RegisterOpenH264Runs(runs);
    for (benchmark::internal::Benchmark* b : runs)
        b->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    zmbench::RepetitionReporter reporter;
    zmbench::PrintLoadAverage("before the runs");
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    // The verdict changes with the machine's load: read the figures beside it.
    zmbench::PrintLoadAverage("after the runs");
    const Pair pairs[] = {
        {"BM_X264_Ours", "BM_X264_Direct", "x264 1280 x 720 per frame"},
        {"BM_OpenH264_1Layer_Ours", "BM_OpenH264_1Layer_Direct", "OpenH264 1 layer 1280 x 720 per frame"},
        {"BM_OpenH264_3Layers_Ours", "BM_OpenH264_3Layers_Direct", "OpenH264 3 layers up to 1280 x 720 per frame"},
    };
    for (const Pair& p : pairs) {
        const auto& a = reporter.times[p.ours];
        const auto& b = reporter.times[p.direct];
        if (a.empty() || b.empty()) continue;
        const std::string what = p.what;
        const double aMin = *std::min_element(a.begin(), a.end()), bMin = *std::min_element(b.begin(), b.end());
        zmbench::PrintRatioLine((what + ", min").c_str(), "ours", aMin, "direct", bMin, "ours/direct", 3, " ms");
        zmbench::PrintRatioLine((what + ", median").c_str(), "ours", zmbench::Percentile(a, 0.5), "direct",
                                zmbench::Percentile(b, 0.5), "ours/direct", 3, " ms");
        std::printf("%s: ours %.1f fps, direct %.1f fps (speed ratio ours/direct %.2f, goal >= 0.90)\n", p.what,
                    1000.0 / zmbench::Percentile(a, 0.5), 1000.0 / zmbench::Percentile(b, 0.5),
                    zmbench::Percentile(b, 0.5) / zmbench::Percentile(a, 0.5));
    }
    return 0;
}
