#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/MetalShaderManager.h"
#include "support/LogCapture.h"

using namespace zmext;
using zmmedia::PixelBuffer;
using zmmedia::SampleBuffer;

namespace {

constexpr uint32_t kBGRA = zmmedia::kPixelFormat32BGRA;
constexpr uint32_t k420f = zmmedia::kPixelFormat420BiPlanarFullRange;
constexpr uint32_t kF420 = zmmedia::kPixelFormat420PlanarFullRange;

void attachLog(bool on) { setExtensionLogSink(on ? &zmtest::LogCapture::Sink : nullptr); }

struct YCbCr {
    uint8_t y, cb, cr;
};

// A sample whose pixel (x, y) is f(x, y); chroma from the top-left pixel of each 2 x 2 block.
// BGRA samples take the luma as a grey.
std::shared_ptr<SampleBuffer> makeSample(uint32_t format, int w, int h, const std::function<YCbCr(int, int)>& f,
                                         const char* matrix = nullptr) {
    auto image = PixelBuffer::Create(w, h, format);
    if (!image) return nullptr;
    if (matrix) image->setAttachment(zmmedia::kYCbCrMatrixKey, matrix);
    image->lockBaseAddress();
    if (!f) {  // mid grey, quickly
        if (format == kBGRA) {
            std::memset(image->baseAddress(), 128, image->dataSize());
        } else {
            for (size_t i = 0; i < image->planeCount(); ++i)
                std::memset(image->planeBaseAddress(i), 128, image->planeBytesPerRow(i) * image->planeHeight(i));
        }
        image->unlockBaseAddress();
        return std::make_shared<SampleBuffer>(image, 0);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const YCbCr p = f(x, y);
            if (format == kBGRA) {
                uint8_t* o = image->baseAddress() + y * image->bytesPerRow() + 4 * x;
                o[0] = o[1] = o[2] = p.y, o[3] = 255;
                continue;
            }
            image->planeBaseAddress(0)[y * image->planeBytesPerRow(0) + x] = p.y;
            if (x % 2 || y % 2) continue;
            if (format == k420f) {
                uint8_t* c = image->planeBaseAddress(1) + (y / 2) * image->planeBytesPerRow(1) + x;
                c[0] = p.cb, c[1] = p.cr;
            } else {
                image->planeBaseAddress(1)[(y / 2) * image->planeBytesPerRow(1) + x / 2] = p.cb;
                image->planeBaseAddress(2)[(y / 2) * image->planeBytesPerRow(2) + x / 2] = p.cr;
            }
        }
    image->unlockBaseAddress();
    return std::make_shared<SampleBuffer>(image, 0);
}

struct Result {
    std::shared_ptr<SampleBuffer> sample;
    std::shared_ptr<PixelBuffer> pixels;
    int width, height;
    std::vector<uint8_t> bytes;  // rows as in memory, 4 bytes a pixel
    const uint8_t* at(int x, int row) const { return &bytes[(static_cast<size_t>(row) * width + x) * 4]; }
};

class Recorder : public MetalShaderDelegate {
public:
    void metalShaderResult(const std::shared_ptr<SampleBuffer>& sample, const std::shared_ptr<PixelBuffer>& pixels) override {
        Result r{sample, pixels, pixels->width(), pixels->height(), {}};
        pixels->lockBaseAddress();
        r.bytes.resize(static_cast<size_t>(r.width) * r.height * 4);
        for (int y = 0; y < r.height; ++y)
            std::memcpy(&r.bytes[static_cast<size_t>(y) * r.width * 4], pixels->baseAddress() + y * pixels->bytesPerRow(), r.width * 4);
        pixels->unlockBaseAddress();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(std::move(r));
        m_cv.notify_all();
    }
    // The n-th result (from 0), once it came (a bound guards against a hang, not a timing check).
    Result wait(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool came = m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_results.size() > n; });
        EXPECT_TRUE(came) << "no result " << n;
        return came ? m_results[n] : Result{};
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Result> m_results;
};

struct ConversionTest : ::testing::Test {
    void SetUp() override {
        manager = MetalShaderManager::create();
        manager->setDelegate(recorder);
    }
    // Converts one sample and returns what the delegate got.
    Result convert(std::shared_ptr<SampleBuffer> sample, int rotate) {
        const size_t n = recorder->count();
        EXPECT_TRUE(manager->setTextureWithBuffer(std::move(sample), rotate));
        return recorder->wait(n);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<MetalShaderManager> manager;
};

const std::function<YCbCr(int, int)> flat;  // mid grey

TEST_F(ConversionTest, DispatchesOneThreadPerSourcePixelInExactThreadgroups) {
    struct Case {
        uint32_t format;
        int w, h;
        zmmetal::Size groups, threads;
    };
    const Case cases[] = {
        {kBGRA, 1920, 886, {120, 443, 1}, {16, 2, 1}},
        {k420f, 1170, 2532, {585, 633, 1}, {2, 4, 1}},
        {kF420, 1170, 2532, {585, 633, 1}, {2, 4, 1}},
        {kBGRA, 1080, 1920, {135, 120, 1}, {8, 16, 1}},
    };
    for (const Case& c : cases) {
        std::vector<zmmetal::DispatchRecord> seen;
        std::mutex m;
        zmmetal::Device::systemDefault()->setDispatchObserver([&](const zmmetal::DispatchRecord& r) {
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(r);
        });
        convert(makeSample(c.format, c.w, c.h, flat), 0);
        zmmetal::Device::systemDefault()->setDispatchObserver(nullptr);
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(seen.size(), 1u) << c.w << "x" << c.h;
        EXPECT_EQ(seen[0].threadgroups, c.groups) << c.w << "x" << c.h;
        EXPECT_EQ(seen[0].threadsPerThreadgroup, c.threads) << c.w << "x" << c.h;
        EXPECT_EQ(seen[0].kernel, c.format == kBGRA ? kRgbaKernel : c.format == k420f ? kNv12Kernel : kYuv420pKernel);
    }
}

TEST_F(ConversionTest, OutputSizeFollowsTheRotationAndBuffersAreRemadeOnlyWhenItChanges) {
    zmtest::LogCapture log(attachLog);
    struct Step {
        int rotate, width, height;
        bool remade;
    };
    const Step steps[] = {{0, 1080, 1920, true},  {90, 1920, 1080, true},  {270, 1920, 1080, false},
                          {0, 1080, 1920, true},  {180, 1080, 1920, false}, {45, 1080, 1920, false},
                          {180, 1080, 1920, false}, {0, 1080, 1920, false}};
    std::vector<std::shared_ptr<PixelBuffer>> sinceRemade;
    for (const Step& s : steps) {
        const int before = log.Count("初始化输出纹理initOutTexture");
        Result r = convert(makeSample(kBGRA, 1080, 1920, flat), s.rotate);
        EXPECT_EQ(r.width, s.width) << s.rotate;
        EXPECT_EQ(r.height, s.height) << s.rotate;
        EXPECT_EQ(manager->width(), s.width);
        EXPECT_EQ(manager->height(), s.height);
        EXPECT_EQ(log.Count("初始化输出纹理initOutTexture") - before, s.remade ? 1 : 0) << s.rotate;
        if (s.remade) sinceRemade.clear();
        // Output buffers rotate: the last three frames of one size never share a buffer, and a
        // size keeps its buffers.
        sinceRemade.push_back(r.pixels);
        std::set<PixelBuffer*> distinct;
        for (size_t i = sinceRemade.size() > 3 ? sinceRemade.size() - 3 : 0; i < sinceRemade.size(); ++i)
            distinct.insert(sinceRemade[i].get());
        EXPECT_EQ(distinct.size(), std::min<size_t>(sinceRemade.size(), 3));
        if (sinceRemade.size() > 3) {
            EXPECT_EQ(sinceRemade.back(), sinceRemade[sinceRemade.size() - 4]);
        }
    }
    EXPECT_NE(log.All().find("width = 1920.000000, height = 1080.000000"), std::string::npos);
}

// The BGRA the kernels must give: the matrix, luma less 16/255 under the video-range scale,
// chroma less 128/255.
std::array<double, 3> expectedRgb(const std::array<float, 12>& m, YCbCr p) {
    const double y = p.y / 255.0 - (m[0] > 1 ? 16.0 / 255.0 : 0), cb = (p.cb - 128) / 255.0, cr = (p.cr - 128) / 255.0;
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(m[i] * y + m[4 + i] * cb + m[8 + i] * cr, 0.0, 1.0) * 255.0;
    return rgb;
}

TEST_F(ConversionTest, YCbCrBecomesTheBgraOfTheSampleMatrixInBothLayouts) {
    const YCbCr values[] = {{128, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}, {16, 128, 128}, {200, 30, 200}};
    struct Layout {
        uint32_t format;
        const char* matrix;
        const std::array<float, 12>* expected;
    };
    const Layout layouts[] = {{k420f, zmmedia::kYCbCrMatrix601, &kSdtvFullRangeConvertMatrix},
                              {kF420, zmmedia::kYCbCrMatrix601, &kSdtvFullRangeConvertMatrix},
                              {k420f, zmmedia::kYCbCrMatrix709, &kHdtvConvertMatrix},
                              {kF420, zmmedia::kYCbCrMatrix709, &kHdtvConvertMatrix}};
    for (const Layout& l : layouts) {
        auto converter = MetalShaderManager::create();  // a fresh one: the first matrix sticks
        converter->setDelegate(recorder);
        for (const YCbCr& v : values) {
            const size_t n = recorder->count();
            ASSERT_TRUE(converter->setTextureWithBuffer(makeSample(l.format, 16, 8, [&](int, int) { return v; }, l.matrix), 0));
            const Result r = recorder->wait(n);
            const auto rgb = expectedRgb(*l.expected, v);
            for (int row : {0, 7}) {
                const uint8_t* px = r.at(5, row);
                EXPECT_NEAR(px[2], rgb[0], 2) << l.matrix << " Y " << int(v.y) << " Cb " << int(v.cb) << " Cr " << int(v.cr);
                EXPECT_NEAR(px[1], rgb[1], 2) << l.matrix << " Y " << int(v.y) << " Cb " << int(v.cb) << " Cr " << int(v.cr);
                EXPECT_NEAR(px[0], rgb[2], 2) << l.matrix << " Y " << int(v.y) << " Cb " << int(v.cb) << " Cr " << int(v.cr);
                EXPECT_EQ(px[3], 255);
            }
        }
    }
}

TEST_F(ConversionTest, TheFirstMatrixAttachmentSticksAndNoneMeansBt709UntilOneArrives) {
    const YCbCr v{100, 128, 200};  // red: 1.4 against 1.164 and 1.793
    const double red601 = expectedRgb(kSdtvFullRangeConvertMatrix, v)[0], red709 = expectedRgb(kHdtvConvertMatrix, v)[0];
    ASSERT_GT(std::abs(red601 - red709), 20);
    struct Sequence {
        std::vector<const char*> attachments;  // per sample, null for none, "bgra" for a BGRA sample between
        std::vector<bool> bt601;
    };
    const Sequence sequences[] = {
        {{nullptr, nullptr, "bgra", zmmedia::kYCbCrMatrix601, zmmedia::kYCbCrMatrix709, nullptr},
         {false, false, false, true, true, true}},
        {{zmmedia::kYCbCrMatrix709, zmmedia::kYCbCrMatrix601}, {false, false}},
        {{zmmedia::kYCbCrMatrix2020, zmmedia::kYCbCrMatrix601, nullptr}, {false, false, false}},
    };
    for (const Sequence& s : sequences) {
        manager = MetalShaderManager::create();
        manager->setDelegate(recorder);
        for (size_t i = 0; i < s.attachments.size(); ++i) {
            const bool bgra = s.attachments[i] && std::string(s.attachments[i]) == "bgra";
            Result r = convert(makeSample(bgra ? kBGRA : (i % 2 ? kF420 : k420f), 16, 8, [&](int, int) { return v; },
                                          bgra ? zmmedia::kYCbCrMatrix601 : s.attachments[i]),
                               0);
            if (bgra) continue;
            EXPECT_NEAR(r.at(3, 3)[2], s.bt601[i] ? red601 : red709, 2) << "sample " << i;
        }
    }
}

TEST_F(ConversionTest, MarkedCornersLandUprightWithTheBottomRowFirstForEveryRotationAndFormat) {
    // An 8 x 4 source (2 x 2 blocks, so chroma is flat per corner) with grey marks at its corners.
    constexpr int W = 8, H = 4;
    enum Corner { TL, TR, BL, BR };
    const uint8_t grey[] = {250, 190, 130, 70};
    auto pattern = [&](int x, int y) -> YCbCr {
        const bool left = x < 2, right = x >= W - 2, top = y < 2, bottom = y >= H - 2;
        if (top && left) return {grey[TL], 128, 128};
        if (top && right) return {grey[TR], 128, 128};
        if (bottom && left) return {grey[BL], 128, 128};
        if (bottom && right) return {grey[BR], 128, 128};
        return {10, 128, 128};
    };
    struct Case {
        int rotate, outW, outH;
        // Where each source corner's outermost pixel lies in the output's memory (column, row).
        std::array<std::pair<int, int>, 4> at;
    };
    const Case cases[] = {
        {0, 8, 4, {{{0, 3}, {7, 3}, {0, 0}, {7, 0}}}},
        {90, 4, 8, {{{0, 0}, {0, 7}, {3, 0}, {3, 7}}}},
        {180, 8, 4, {{{7, 0}, {0, 0}, {7, 3}, {0, 3}}}},
        {270, 4, 8, {{{3, 7}, {3, 0}, {0, 7}, {0, 0}}}},
        {-90, 8, 4, {{{0, 3}, {7, 3}, {0, 0}, {7, 0}}}},  // unknown: as 0
    };
    for (uint32_t format : {kBGRA, k420f, kF420}) {
        for (const Case& c : cases) {
            Result r = convert(makeSample(format, W, H, pattern, zmmedia::kYCbCrMatrix601), c.rotate);
            ASSERT_EQ(r.width, c.outW);
            ASSERT_EQ(r.height, c.outH);
            for (int corner : {TL, TR, BL, BR}) {
                const auto [x, row] = c.at[corner];
                EXPECT_NEAR(r.at(x, row)[0], grey[corner], 2)
                    << "format " << std::hex << format << std::dec << " rotation " << c.rotate << " corner " << corner;
            }
        }
    }
}

TEST_F(ConversionTest, SamplesThatCannotBeConvertedGetNoPassAndSayWhy) {
    zmtest::LogCapture log(attachLog);
    struct Case {
        std::shared_ptr<SampleBuffer> sample;
        const char* logged;
    };
    const Case cases[] = {
        {nullptr, "without an image buffer"},
        {std::make_shared<SampleBuffer>(nullptr, 0), "without an image buffer"},
        {makeSample(kBGRA, 7, 4, flat), "7 x 4"},
        {makeSample(k420f, 8, 5, flat), "8 x 5"},
        {std::make_shared<SampleBuffer>(PixelBuffer::Create(8, 4, zmmedia::kPixelFormat420Planar), 0), "0x79343230"},
        {std::make_shared<SampleBuffer>(PixelBuffer::Create(8, 4, zmmedia::kPixelFormat24RGB), 0), "0x00000018"},
    };
    for (const Case& c : cases) {
        const int before = log.Count(c.logged);
        EXPECT_FALSE(manager->setTextureWithBuffer(c.sample, 0)) << c.logged;
        EXPECT_EQ(log.Count(c.logged), before + 1) << c.logged;
    }
    // Another format is logged once, however many of its samples come.
    EXPECT_FALSE(manager->setTextureWithBuffer(
        std::make_shared<SampleBuffer>(PixelBuffer::Create(8, 4, zmmedia::kPixelFormat420Planar), 0), 0));
    EXPECT_EQ(log.Count("0x79343230"), 1);
    // Nothing went to the delegate, and a good sample still converts afterwards.
    EXPECT_EQ(recorder->count(), 0u);
    EXPECT_EQ(manager->width(), 0);
    convert(makeSample(k420f, 8, 4, flat), 0);
}

// Sides outside 1 to 16384: no buffer of them can be made, so such a sample reaches the
// converter without an image and is dropped with its log line, for every format; a side of
// 16384 itself converts (turned, so the output is 16384 tall). Planes are sized by the buffer's
// format, so a plane too small for its format cannot reach the converter at all (the texture
// cache's own check is in the metal tests).
TEST_F(ConversionTest, SidesOutsideTheLimitsGiveNoPassAndTheLimitItselfConverts) {
    zmtest::LogCapture log(attachLog);
    struct Case {
        int width, height;
        bool converts;
    };
    const Case cases[] = {{0, 4, false},     {4, 0, false},     {-2, 4, false},
                          {16386, 2, false}, {2, 16386, false}, {16384, 2, true}};
    for (uint32_t format : {kBGRA, k420f, kF420}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(format) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
            auto image = PixelBuffer::Create(c.width, c.height, format);
            ASSERT_EQ(image != nullptr, c.converts);
            if (c.converts) {
                const Result r = convert(makeSample(format, c.width, c.height, flat), 90);
                EXPECT_EQ(r.width, c.height);
                EXPECT_EQ(r.height, c.width);
                continue;
            }
            const int before = log.Count("without an image buffer");
            const size_t results = recorder->count();
            EXPECT_FALSE(manager->setTextureWithBuffer(std::make_shared<SampleBuffer>(image, 0), 90));
            EXPECT_EQ(log.Count("without an image buffer"), before + 1);
            manager->waitUntilPassesCompleted();
            EXPECT_EQ(recorder->count(), results);
        }
    }
}

TEST_F(ConversionTest, AConverterLetGoBeforeItsPassCompletesCallsNoDelegate) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    zmmetal::Device::systemDefault()->setDispatchObserver([released](const zmmetal::DispatchRecord&) { released.wait(); });
    auto sample = makeSample(kBGRA, 16, 8, flat);
    std::weak_ptr<SampleBuffer> weakSample = sample;
    ASSERT_TRUE(manager->setTextureWithBuffer(std::move(sample), 0));
    std::weak_ptr<MetalShaderManager> weakManager = manager;
    std::thread letGo([&] { manager.reset(); });  // its queue finishes the pass held at the observer
    while (!weakManager.expired()) std::this_thread::yield();
    release.set_value();
    letGo.join();
    // The pass lets the sample go once it has completed (a bound guards against a hang).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!weakSample.expired() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    zmmetal::Device::systemDefault()->setDispatchObserver(nullptr);
    EXPECT_TRUE(weakSample.expired());
    EXPECT_EQ(recorder->count(), 0u);
}

TEST_F(ConversionTest, ASampleBufferConvertedAgainWhileItsLastPassRunsIsSafe) {
    // Screen samples come from a pool: the same buffer comes back while the pass over it before
    // may still hold it (a data race here shows under the thread sanitizer).
    for (uint32_t format : {kBGRA, k420f, kF420}) {
        auto sample = makeSample(format, 64, 32, flat);
        const size_t n = recorder->count();
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(manager->setTextureWithBuffer(sample, i % 2 ? 90 : 0));
        const Result last = recorder->wait(n + 7);
        EXPECT_EQ(last.width, 32);  // the last one turned
    }
}

}  // namespace
