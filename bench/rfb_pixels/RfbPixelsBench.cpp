// A 1920 x 1080 32-bit screen (red at bit 16, green 8, blue 0): TransImageGetter::getImage to
// rgb565 beside libyuv's ARGBToRGB565 and pixman's SRC composite to r5g6b5, and to byte-swapped
// 32-bit beside libyuv's ARGBToBGRA (the same byte swap; checked to give the same bytes), in
// MPixel/s; ComparingUpdateTracker::compare of an unchanged frame and of a frame with 1 % of its
// 16 x 16 blocks changed, beside one memcmp of the whole frame. Every benchmark repeated, the
// repetitions interleaved in random order; ratio lines (best and median) at the end.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZODudu/rfb/ComparingUpdateTracker.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/TransImageGetter.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kW = 1920, kH = 1080, kRepetitions = 5;
const rfb::PixelFormat kScreen(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const rfb::PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const rfb::PixelFormat kSwapped32(32, 24, true, true, 255, 255, 255, 16, 8, 0);

rfb::ManagedPixelBuffer& Screen() {
    static rfb::ManagedPixelBuffer* pb = [] {
        auto* b = new rfb::ManagedPixelBuffer(kScreen, kW, kH);
        std::mt19937 rng(1);
        std::vector<uint32_t> px(size_t(kW) * kH);
        for (auto& p : px) p = rng() & 0x00FFFFFF;
        b->imageRect(b->getRect(), px.data());
        return b;
    }();
    return *pb;
}

void Translate(benchmark::State& s, const rfb::PixelFormat& out) {
    rfb::TransImageGetter t;
    t.init(&Screen(), out);
    std::vector<uint8_t> dst(size_t(kW) * kH * (out.bpp / 8));
    for (auto _ : s) {
        t.getImage(dst.data(), Screen().getRect());
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_Trans_To565(benchmark::State& s) { Translate(s, kRgb565); }
void BM_Trans_ToSwapped32(benchmark::State& s) { Translate(s, kSwapped32); }

void BM_Libyuv_To565(benchmark::State& s) {
    int stride;
    const uint8_t* src = Screen().getPixels(Screen().getRect(), &stride);
    std::vector<uint8_t> dst(size_t(kW) * kH * 2);
    for (auto _ : s) {
        libyuv::ARGBToRGB565(src, stride * 4, dst.data(), kW * 2, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}

// libyuv's "BGRA" is its ARGB with the bytes of each pixel in reverse order: 0x00RRGGBB little-
// endian becomes the same value big-endian, as the byte-swapped client format has it.
void LibyuvSwap32(uint8_t* dst) {
    int stride;
    const uint8_t* src = Screen().getPixels(Screen().getRect(), &stride);
    libyuv::ARGBToBGRA(src, stride * 4, dst, kW * 4, kW, kH);
}

void BM_Libyuv_ToSwapped32(benchmark::State& s) {
    std::vector<uint8_t> dst(size_t(kW) * kH * 4);
    for (auto _ : s) {
        LibyuvSwap32(dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}

// Both byte swaps give the same bytes.
bool SwapsAgree() {
    std::vector<uint8_t> ours(size_t(kW) * kH * 4), theirs(ours.size());
    rfb::TransImageGetter t;
    t.init(&Screen(), kSwapped32);
    t.getImage(ours.data(), Screen().getRect());
    LibyuvSwap32(theirs.data());
    return ours == theirs;
}

void BM_Pixman_To565(benchmark::State& s) {
    int stride;
    uint8_t* src = const_cast<uint8_t*>(Screen().getPixels(Screen().getRect(), &stride));
    std::vector<uint16_t> dst(size_t(kW) * kH);
    pixman_image_t* in = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(src), stride * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(dst.data()), kW * 2);
    for (auto _ : s) {
        pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(out);
    pixman_image_unref(in);
}

// changedBlocks: how many 16 x 16 blocks get one pixel (in the block's last row, so the whole
// block is read first) changed before every compare.
void Compare(benchmark::State& s, int changedBlocks) {
    rfb::ManagedPixelBuffer live(kScreen, kW, kH);
    int stride;
    live.imageRect(live.getRect(), Screen().getPixels(Screen().getRect(), &stride), stride);
    rfb::ComparingUpdateTracker t(&live);
    t.compare();
    const int blocksX = kW / 16, blocksY = (kH + 15) / 16;
    std::vector<rfb::Point> where;
    std::mt19937 rng(2);
    for (int i = 0; i < changedBlocks; ++i) {
        const int bx = int(rng() % blocksX), by = int(rng() % blocksY);
        where.push_back(rfb::Point(bx * 16 + 15, std::min(kH - 1, by * 16 + 15)));
    }
    uint32_t value = 0;
    for (auto _ : s) {
        ++value;
        for (const rfb::Point& p : where) live.fillRect(rfb::Rect(p.x, p.y, p.x + 1, p.y + 1), 0x01000000 | value);
        t.clearAll();
        t.add_changed(rfb::Region(live.getRect()));
        t.compare();
        benchmark::DoNotOptimize(t.get_changed().numRects());
    }
}

void BM_Compare_Unchanged(benchmark::State& s) { Compare(s, 0); }
void BM_Compare_OnePercent(benchmark::State& s) { Compare(s, (kW / 16) * ((kH + 15) / 16) / 100); }

void BM_Memcmp_Frame(benchmark::State& s) {
    std::vector<uint8_t> a(size_t(kW) * kH * 4, 7), b(a);
    for (auto _ : s) benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
}

BENCHMARK(BM_Trans_To565)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Trans_ToSwapped32)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libyuv_To565)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libyuv_ToSwapped32)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_To565)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Unchanged)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_OnePercent)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcmp_Frame)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

// MPixel/s of the frame from microseconds per frame.
std::vector<double> MPixels(const std::vector<double>& us) {
    std::vector<double> v;
    for (double t : us) v.push_back(t > 0 ? double(kW) * kH / t : 0);
    return v;
}

void Ratios(const std::string& what, const char* aLabel, const std::vector<double>& a, const char* bLabel,
            const std::vector<double>& b, const char* unit, bool higherIsBetter) {
    if (a.empty() || b.empty()) return;
    const std::string ratio = std::string(aLabel) + "/" + bLabel;
    const double aMin = higherIsBetter ? *std::max_element(a.begin(), a.end()) : *std::min_element(a.begin(), a.end());
    const double bMin = higherIsBetter ? *std::max_element(b.begin(), b.end()) : *std::min_element(b.begin(), b.end());
    zmbench::PrintRatioLine((what + ", best").c_str(), aLabel, aMin, bLabel, bMin, ratio.c_str(), 1, unit);
    zmbench::PrintRatioLine((what + ", median").c_str(), aLabel, zmbench::Percentile(a, 0.5), bLabel,
                            zmbench::Percentile(b, 0.5), ratio.c_str(), 1, unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (!SwapsAgree()) {
        std::fprintf(stderr, "the two byte swaps differ: no like-for-like comparison\n");
        return 1;
    }
    zmbench::RepetitionReporter reporter;
    if (!zmbench::RunBenchmarks(argc, argv, reporter, /*interleave=*/true)) return 1;
    std::printf("\n");
    auto& t = reporter.times;
    const auto trans565 = MPixels(t["BM_Trans_To565"]);
    Ratios("1080p rgb888 to rgb565", "TransImageGetter", trans565, "libyuv", MPixels(t["BM_Libyuv_To565"]),
           " MPixel/s", true);
    Ratios("1080p rgb888 to rgb565", "TransImageGetter", trans565, "pixman", MPixels(t["BM_Pixman_To565"]),
           " MPixel/s", true);
    Ratios("1080p rgb888 to byte-swapped 32-bit", "TransImageGetter", MPixels(t["BM_Trans_ToSwapped32"]),
           "libyuv byte swap", MPixels(t["BM_Libyuv_ToSwapped32"]), " MPixel/s", true);
    Ratios("1080p unchanged frame", "compare", t["BM_Compare_Unchanged"], "memcmp", t["BM_Memcmp_Frame"], " us", false);
    Ratios("1080p frame, 1 % of blocks changed", "compare", t["BM_Compare_OnePercent"], "memcmp", t["BM_Memcmp_Frame"],
           " us", false);
    return 0;
}
