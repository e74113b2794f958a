// The pixel pre-process node on a 1280 x 720 NV12 camera rotated by 90 degrees, mirrored and
// scaled to 640 x 360, beside the same libyuv calls made directly (NV12ToI420, I420Rotate,
// I420Mirror, I420Scale with the box filter) between buffers of the same sizes, in ms per frame.
// The repetitions take turns in random order; min and median ratio lines at the end.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kW = 1280, kH = 720, kEncW = 640, kEncH = 360, kRepetitions = 7;

std::vector<uint8_t> Noise(size_t n) {
    std::mt19937 rng(5);
    std::vector<uint8_t> b(n);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

tagBITMAPINFOHEADER Format(uint32_t compression, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof f;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = 12;
    f.biCompression = compression;
    f.biSizeImage = uint32_t(w * h * 3 / 2);
    return f;
}

void Node(benchmark::State& s) {
    WVideo::CVideoPreProcessBaseYuv node(1);
    WVideo::VideoPreProcossPara para{};
    para.capFormat = Format(MakeFourCC('N', 'V', '1', '2'), kW, kH);
    para.rotation = 90;
    para.mirror = 1;
    if (node.SetPreProcessNodePreviewParam(&para) != 1 ||
        node.SetPreProcessNodeEncodeParam(Format(kFourCCI420, kEncW, kEncH), Video_Encoder_Param{}, false) != 1) {
        s.SkipWithError("configuration refused");
        return;
    }
    std::vector<uint8_t> camera = Noise(size_t(kW) * kH * 3 / 2);
    for (auto _ : s) {
        VideoFrame in{};
        in.width = kW;
        in.height = kH;
        in.fourcc = MakeFourCC('N', 'V', '1', '2');
        in.data = camera.data();
        in.length = uint32_t(camera.size());
        VideoFrame out{};
        if (node.RunPreprocess(&in, &out) != 1) s.SkipWithError("frame refused");
        benchmark::DoNotOptimize(out.data);
    }
}

void Direct(benchmark::State& s) {
    // The camera picture rotates to 720 x 1280 and scales to fit 640 x 360 as the node does (the
    // encoder's size, whatever the aspect).
    const int rw = kH, rh = kW;
    std::vector<uint8_t> camera = Noise(size_t(kW) * kH * 3 / 2);
    std::vector<uint8_t> a(size_t(kW) * kH * 3), b(size_t(kW) * kH * 3);
    for (auto _ : s) {
        uint8_t* y = a.data();
        uint8_t* u = y + kW * kH;
        uint8_t* v = u + kW * kH / 4;
        libyuv::NV12ToI420(camera.data(), kW, camera.data() + kW * kH, kW, y, kW, u, kW / 2, v, kW / 2, kW, kH);
        uint8_t* ry = b.data();
        uint8_t* ru = ry + rw * rh;
        uint8_t* rv = ru + rw * rh / 4;
        libyuv::I420Rotate(y, kW, u, kW / 2, v, kW / 2, ry, rw, ru, rw / 2, rv, rw / 2, kW, kH, libyuv::kRotate90);
        libyuv::I420Mirror(ry, rw, ru, rw / 2, rv, rw / 2, y, rw, u, rw / 2, v, rw / 2, rw, rh);
        uint8_t* sy = b.data();
        uint8_t* su = sy + kEncW * kEncH;
        uint8_t* sv = su + kEncW * kEncH / 4;
        libyuv::I420Scale(y, rw, u, rw / 2, v, rw / 2, rw, rh, sy, kEncW, su, kEncW / 2, sv, kEncW / 2, kEncW, kEncH,
                          libyuv::kFilterBox);
        benchmark::DoNotOptimize(b.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_Preprocess_Node", Node)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Preprocess_Libyuv", Direct)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    const auto& a = reporter.times["BM_Preprocess_Node"];
    const auto& b = reporter.times["BM_Preprocess_Libyuv"];
    if (a.empty() || b.empty()) return 0;
    const char* what = "NV12 1280 x 720, rotate 90, mirror, scale to 640 x 360, per frame";
    zmbench::PrintRatioLine((std::string(what) + ", min").c_str(), "node", *std::min_element(a.begin(), a.end()),
                            "libyuv", *std::min_element(b.begin(), b.end()), "node/libyuv", 3, " ms");
    zmbench::PrintRatioLine((std::string(what) + ", median").c_str(), "node", zmbench::Percentile(a, 0.5), "libyuv",
                            zmbench::Percentile(b, 0.5), "node/libyuv", 3, " ms");
    return 0;
}
