// TImage_Convert_Convert on 1280 x 720 frames (NV12, BGRA and RGB24 to I420, I420 to BGRA) beside
// the same libyuv calls made directly (with the same flip), in ms per frame. The repetitions of
// all benchmarks take turns in random order; min and median ratio lines at the end.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/WVideo/TImageFilter.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kW = 1280, kH = 720, kRepetitions = 7;

struct Case {
    const char* key;
    uint32_t compression;  // of the packed side
    uint16_t bits;
    uint32_t libyuvFourCC;
    int packedBytesPerRow;  // the packed side's row (NV12: the Y row; its size is w * h * 3 / 2)
    bool toPlanar;
    bool flip;  // what libyuv is asked for: the RGB family's rows run bottom-up
};

const Case kCases[] = {
    {"NV12ToI420", MakeFourCC('N', 'V', '1', '2'), 12, libyuv::FOURCC_NV12, kW, true, false},
    {"BGRAToI420", MakeFourCC('B', 'G', 'R', 'A'), 32, libyuv::FOURCC_BGRA, kW * 4, true, true},
    {"RGB24ToI420", 0, 24, libyuv::FOURCC_24BG, kW * 3, true, true},
    {"I420ToBGRA", MakeFourCC('B', 'G', 'R', 'A'), 32, libyuv::FOURCC_BGRA, kW * 4, false, true},
};

size_t PackedSize(const Case& c) { return c.bits == 12 ? size_t(kW) * kH * 3 / 2 : size_t(c.packedBytesPerRow) * kH; }

std::vector<uint8_t> Noise(size_t n) {
    std::mt19937 rng(3);
    std::vector<uint8_t> b(n);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

tagBITMAPINFOHEADER Format(uint32_t compression, uint16_t bits) {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof f;
    f.biWidth = kW;
    f.biHeight = kH;
    f.biPlanes = 1;
    f.biBitCount = bits;
    f.biCompression = compression;
    return f;
}

void Ours(benchmark::State& s, const Case& c) {
    const tagBITMAPINFOHEADER planar = Format(MakeFourCC('I', '4', '2', '0'), 12), packed = Format(c.compression, c.bits);
    void* conv = TImage_Convert_Create();
    if (TImage_Convert_SetFormat(conv, c.toPlanar ? packed : planar, c.toPlanar ? planar : packed, false) != 1) {
        s.SkipWithError("format refused");
        TImage_Convert_Destroy(conv);
        return;
    }
    std::vector<uint8_t> i420 = Noise(size_t(kW) * kH * 3 / 2), other = Noise(PackedSize(c));
    std::vector<uint8_t>& src = c.toPlanar ? other : i420;
    std::vector<uint8_t>& dst = c.toPlanar ? i420 : other;
    const int srcStride = c.toPlanar ? c.packedBytesPerRow : kW;
    const int dstStride = c.toPlanar ? kW : c.packedBytesPerRow;
    for (auto _ : s) {
        if (TImage_Convert_Convert(conv, src.data(), unsigned(src.size()), srcStride, dst.data(), dstStride) != 0)
            s.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(dst.data());
    }
    TImage_Convert_Destroy(conv);
}

void Direct(benchmark::State& s, const Case& c) {
    std::vector<uint8_t> i420 = Noise(size_t(kW) * kH * 3 / 2), other = Noise(PackedSize(c));
    uint8_t* y = i420.data();
    uint8_t* u = y + kW * kH;
    uint8_t* v = u + kW * kH / 4;
    const int h = c.flip ? -kH : kH;
    for (auto _ : s) {
        if (c.toPlanar)
            libyuv::ConvertToI420(other.data(), other.size(), y, kW, u, kW / 2, v, kW / 2, 0, 0, kW, h, kW, kH,
                                  libyuv::kRotate0, c.libyuvFourCC);
        else
            libyuv::ConvertFromI420(y, kW, u, kW / 2, v, kW / 2, other.data(), c.packedBytesPerRow, kW, h,
                                    c.libyuvFourCC);
        benchmark::DoNotOptimize(other.data());
        benchmark::DoNotOptimize(i420.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_") + c.key + "_Ours").c_str(), Ours, c)
            ->Repetitions(kRepetitions)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_") + c.key + "_Libyuv").c_str(), Direct, c)
            ->Repetitions(kRepetitions)
            ->Unit(benchmark::kMillisecond);
    }
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("\n");
    for (const Case& c : kCases) {
        const auto& a = reporter.times[std::string("BM_") + c.key + "_Ours"];
        const auto& b = reporter.times[std::string("BM_") + c.key + "_Libyuv"];
        if (a.empty() || b.empty()) continue;
        const std::string what = std::string(c.key) + " 1280 x 720 per frame";
        zmbench::PrintRatioLine((what + ", min").c_str(), "ours", *std::min_element(a.begin(), a.end()), "libyuv",
                                *std::min_element(b.begin(), b.end()), "ours/libyuv", 3, " ms");
        zmbench::PrintRatioLine((what + ", median").c_str(), "ours", zmbench::Percentile(a, 0.5), "libyuv",
                                zmbench::Percentile(b, 0.5), "ours/libyuv", 3, " ms");
    }
    return 0;
}
