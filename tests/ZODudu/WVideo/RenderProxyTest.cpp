// The render proxies' base and the raw-video proxy over the real renderer and GL view: the visual
// resolution setting, the render window position, raw pictures and their announcements, saved
// pictures, the render-thread contract, and the three renderer kinds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/Renderers.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/Render/render_proxy_raw_video.h"
#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using wvideo::RenderProxyRawVideo;
using zmplatform::CGRect;

struct Events {
    std::atomic<int> newSize{0};
    std::atomic<int> other{0};
    std::atomic<int64_t> lastParam{0};
    std::atomic<uint32_t> lastMsg{0};
};

int OnEvent(uint32_t msg, uint64_t event, int64_t param, uint32_t, uint64_t user) {
    Events* e = reinterpret_cast<Events*>(user);
    if (event == 4097) {
        ++e->newSize;
    } else {
        ++e->other;
    }
    e->lastParam = param;
    e->lastMsg = msg;
    return 1;
}

WBASE_NOTIFY NotifyTo(Events* events) {
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &OnEvent;
    n.nMsgID = 77;
    n.dwUserData = reinterpret_cast<uint64_t>(events);
    return n;
}

VideoFrame Frame(uint32_t width, uint32_t height, uint32_t fourcc, std::vector<uint8_t>& bytes) {
    VideoFrame f{};
    f.width = width;
    f.height = height;
    f.fourcc = fourcc;
    f.data = bytes.data();
    f.length = uint32_t(bytes.size());
    return f;
}

std::shared_ptr<wvideo::VideoRenderEx> ViewOf(RenderProxyRawVideo& proxy) {
    auto* renderer = dynamic_cast<wvideo::CVideoRenderIOS*>(proxy.Renderer());
    return renderer != nullptr ? wvideo::IOSRenderView_View(renderer->View()) : nullptr;
}

class RenderProxy : public rendertest::RenderFixture {
protected:
    void TearDown() override {
        WVideo::g_pVideoConfigCenter.store(nullptr);
        if (WBASELIB::TestClock::Installed()) WBASELIB::TestClock::Uninstall();
        rendertest::RenderFixture::TearDown();
    }
    Events events;
};

TEST_F(RenderProxy, VisualResolutionIsTheSettingWithin20And200) {
    CConfigCenter cc{nullptr, nullptr, "/nonexistent/__render_proxy_test.json"};
    const struct {
        const char* value;  // null: absent
        int64_t expected;
    } cases[] = {{nullptr, 20}, {"5", 20}, {"500", 200}, {"120", 120}, {"20", 20}, {"-3", 20}, {"many", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        if (c.value != nullptr) {
            cc.Set(wvideo::kVisualResolutionKey, c.value);
        } else {
            cc.Remove(wvideo::kVisualResolutionKey);
        }
        WVideo::g_pVideoConfigCenter.store(&cc);
        RenderProxyRawVideo proxy(1, nullptr, NotifyTo(&events), 5);
        EXPECT_EQ(proxy.VisualResolution(), c.expected);
    }
    WVideo::g_pVideoConfigCenter.store(nullptr);
    RenderProxyRawVideo proxy(1, nullptr, NotifyTo(&events), 5);
    EXPECT_EQ(proxy.VisualResolution(), 20) << "no configuration centre";
}

// A screen of 1080 x 1920 points measuring 2.6 x 4.6 inches. A scale of a quarter (40 pixels an
// inch) keeps the views' renderbuffers small for the software rasteriser.
void FullHdScreen(double nativeW = 104, double nativeH = 184) {
    zmplatform::PlatformInfo& info = zmplatform::PlatformInfo::shared();
    info.setIdiom(zmplatform::DeviceIdiom::Desktop);
    info.setScreenScale(0.25);
    info.setBounds({0, 0, 1080, 1920});
    info.setNativeBounds({0, 0, nativeW, nativeH});
}

bool SameRect(const tagRECT& r, int l, int t, int rr, int b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

TEST_F(RenderProxy, TheRenderWindowPositionIsWhatTheEyeResolvesOfTheWindow) {
    CConfigCenter cc{nullptr, nullptr, "/nonexistent/__render_proxy_test.json"};
    WVideo::g_pVideoConfigCenter.store(&cc);
    FullHdScreen();
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {1080, 1920}});
    const struct {
        const char* visualRes;
        tagRECT expected;
    } cases[] = {{"200", {0, 0, 207, 366}}, {"20", {0, 0, 1080, 1920}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visualRes);
        cc.Set(wvideo::kVisualResolutionKey, c.visualRes);
        wvideotest::VideoLogCapture log;
        RenderProxyRawVideo proxy(1, window.get(), NotifyTo(&events), 5);
        tagRECT pos{9, 9, 9, 9};
        proxy.GetRenderWinPos(&pos);
        EXPECT_TRUE(SameRect(pos, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
            << pos.left << "," << pos.top << "," << pos.right << "," << pos.bottom;
        EXPECT_EQ(log.Count("CalcRenderWinPos dbWndWidth[1080.000000] dbWndHeight[1920.000000]"), 1);
        // An unchanged window gives the same rectangle without computing it again.
        proxy.CalcRenderWinPos();
        tagRECT again{};
        proxy.GetRenderWinPos(&again);
        EXPECT_TRUE(SameRect(again, pos.left, pos.top, pos.right, pos.bottom));
        EXPECT_EQ(log.Count("CalcRenderWinPos dbWndWidth"), 1);
        proxy.Destroy();
    }
    // A screen of no physical size: the window itself.
    FullHdScreen(0, 0);
    cc.Set(wvideo::kVisualResolutionKey, "200");
    RenderProxyRawVideo proxy(1, window.get(), NotifyTo(&events), 5);
    tagRECT pos{};
    proxy.GetRenderWinPos(&pos);
    EXPECT_TRUE(SameRect(pos, 0, 0, 1080, 1920));
}

struct RectAnswer {
    bool says;
    tagRECT rect;
    int calls = 0;
};

bool AnswerRect(void* user, tagRECT* rect) {
    auto* a = static_cast<RectAnswer*>(user);
    ++a->calls;
    *rect = a->rect;
    return a->says;
}

TEST_F(RenderProxy, TheRectangleCallbackAndAManualPositionOverrideTheComputedOne) {
    FullHdScreen();
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {640, 360}});
    RenderProxyRawVideo proxy(1, window.get(), NotifyTo(&events), 5);
    tagRECT pos{};
    proxy.GetRenderWinPos(&pos);
    EXPECT_TRUE(SameRect(pos, 0, 0, 640, 360));
    const struct {
        bool says;
        tagRECT rect;
        tagRECT expected;
    } cases[] = {
        {true, {0, 0, 800, 600}, {0, 0, 800, 600}},  // a larger area wins
        {true, {0, 0, 100, 100}, {0, 0, 640, 360}},  // a smaller one does not
        {false, {0, 0, 800, 600}, {0, 0, 640, 360}}, // nor one the callback does not stand by
    };
    for (const auto& c : cases) {
        RectAnswer answer{c.says, c.rect};
        proxy.SetRawDataCallback(&answer, nullptr, &AnswerRect);
        proxy.CalcRenderWinPos();
        EXPECT_EQ(answer.calls, 1);
        proxy.GetRenderWinPos(&pos);
        EXPECT_TRUE(SameRect(pos, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
            << pos.right << "x" << pos.bottom;
    }
    proxy.SetRawDataCallback(nullptr, nullptr, nullptr);
    tagRECT manual{10, 20, 330, 200};
    proxy.SetRenderWinPos(&manual);
    proxy.SetRenderWinPos(nullptr);
    proxy.CalcRenderWinPos();
    proxy.GetRenderWinPos(&pos);
    EXPECT_TRUE(SameRect(pos, 10, 20, 330, 200));
    proxy.GetRenderWinPos(nullptr);
}

TEST_F(RenderProxy, WithoutAWindowThereIsNoRendererAndRectanglesStayUntouched) {
    RenderProxyRawVideo proxy(3, nullptr, NotifyTo(&events), 5);
    proxy.Open();
    EXPECT_EQ(proxy.Renderer(), nullptr);
    tagRECT rect{1, 2, 3, 4};
    proxy.GetRenderPos(&rect);
    EXPECT_TRUE(SameRect(rect, 1, 2, 3, 4));
    proxy.GetRenderWinPos(&rect);
    EXPECT_TRUE(SameRect(rect, 0, 0, 0, 0));
    proxy.SetDisplayMode(3);
    proxy.Show(true);
    std::vector<uint8_t> bytes(16 * 16 * 3 / 2, 128);
    VideoFrame f = Frame(16, 16, kFourCCI420, bytes);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(events.newSize.load(), 1);
    EXPECT_EQ(proxy.DrawnPictures(), 1u);
    proxy.SetRender(wvideo::RENDER_IMP_PLATFORM);  // the kind it has: nothing
    EXPECT_EQ(proxy.Renderer(), nullptr);
}

TEST_F(RenderProxy, RawPicturesAreAnnouncedOncePerFormatAndDrawnEachTime) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {64, 48}});
    RenderProxyRawVideo proxy(9, window.get(), NotifyTo(&events), 5);
    proxy.Open();
    std::vector<uint8_t> bytes = rendertest::FlatFrame(640, 480, {128, 128, 128});
    ASSERT_EQ(bytes.size(), 460800u);
    VideoFrame f = Frame(640, 480, kFourCCI420, bytes);
    proxy.WriteFitAllType(&f);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(events.newSize.load(), 1);
    EXPECT_EQ(events.lastParam.load(), 9);
    EXPECT_EQ(events.lastMsg.load(), 77u);
    ASSERT_NE(ViewOf(proxy), nullptr);
    EXPECT_EQ(ViewOf(proxy)->framesDrawn(), 2);
    EXPECT_EQ(proxy.CurrentFormat().biBitCount, 12);
    EXPECT_EQ(proxy.CurrentFormat().biSizeImage, 460800u);
    // The same picture with another length is a new format: announced and drawn.
    bytes.push_back(0);
    f = Frame(640, 480, kFourCCI420, bytes);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(events.newSize.load(), 2);
    EXPECT_EQ(ViewOf(proxy)->framesDrawn(), 3);
    EXPECT_EQ(proxy.DrawnPictures(), 3u);
    VideoRender_State state{};
    proxy.GetState(&state);
    EXPECT_EQ(state.dwWidth, 640u);
    EXPECT_EQ(state.dwHeight, 480u);
    EXPECT_EQ(state.nEncoderID, 0);
}

// The writer's frame length is taken as it comes; a frame shorter than its sides need (or with
// sides past the int range) is never read past its end on the way to the view.
TEST_F(RenderProxy, RawFramesShorterThanTheirSidesAreNotReadPastTheirEnd) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {64, 48}});
    RenderProxyRawVideo proxy(9, window.get(), NotifyTo(&events), 5);
    proxy.Open();
    const struct {
        uint32_t width, height, length;
    } cases[] = {{640, 480, 100}, {640, 480, 460799}, {640, 0xFFFFFE20u, 100}, {0x80000000u, 2, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.length);
        rendertest::GuardedBuffer bytes(c.length);
        ASSERT_NE(bytes.data(), nullptr);
        VideoFrame f{};
        f.width = c.width;
        f.height = c.height;
        f.fourcc = kFourCCI420;
        f.data = bytes.data();
        f.length = c.length;
        proxy.WriteFitAllType(&f);
        ASSERT_NE(ViewOf(proxy), nullptr);
        EXPECT_EQ(ViewOf(proxy)->framesDrawn(), 0);
    }
}

struct FrameSeen {
    int calls = 0;
    uint32_t lastLength = 0;
};

int SeeFrame(void* user, VideoFrame* frame) {
    auto* s = static_cast<FrameSeen*>(user);
    ++s->calls;
    s->lastLength = frame->length;
    return 0;
}

TEST_F(RenderProxy, OnlyPlanarPicturesOfAShownRenderAreDrawn) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {32, 24}});
    RenderProxyRawVideo proxy(2, window.get(), NotifyTo(&events), 5);
    proxy.Open();
    FrameSeen seen;
    proxy.SetRawDataCallback(&seen, &SeeFrame, nullptr);
    std::vector<uint8_t> bytes = rendertest::FlatFrame(32, 24, {128, 128, 128});
    const struct {
        uint32_t fourcc;
        bool taken;
    } formats[] = {{kFourCCNV21, false},
                   {kFourCCRGB, false},
                   {MakeFourCC('Y', 'U', 'Y', '2'), false},
                   {kFourCCI420, true},
                   {MakeFourCC('I', 'Y', 'U', 'V'), true}};
    int drawn = 0, calls = 0;
    for (const auto& c : formats) {
        VideoFrame f = Frame(32, 24, c.fourcc, bytes);
        proxy.WriteFitAllType(&f);
        drawn += c.taken ? 1 : 0;
        calls += c.taken ? 1 : 0;
        EXPECT_EQ(int(proxy.DrawnPictures()), drawn) << c.fourcc;
        EXPECT_EQ(seen.calls, calls) << c.fourcc;
    }
    // Hidden or forbidden: the raw callback still hears the picture, nothing is drawn.
    VideoFrame f = Frame(32, 24, kFourCCI420, bytes);
    proxy.Show(false);
    proxy.WriteFitAllType(&f);
    proxy.Show(true);
    proxy.SetForbidRender(true);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(seen.calls, calls + 2);
    EXPECT_EQ(int(proxy.DrawnPictures()), drawn);
    proxy.SetForbidRender(false);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(int(proxy.DrawnPictures()), drawn + 1);
    // A frame without data, or none at all.
    VideoFrame empty = Frame(32, 24, kFourCCI420, bytes);
    empty.data = nullptr;
    proxy.WriteFitAllType(&empty);
    proxy.WriteFitAllType(nullptr);
    EXPECT_EQ(seen.calls, calls + 3);
}

TEST_F(RenderProxy, TheFrameRateIsCountedOverTwoSecondWindows) {
    WBASELIB::TestClock::Install(true);
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    std::vector<uint8_t> bytes = rendertest::FlatFrame(16, 16, {128, 128, 128});
    VideoFrame f = Frame(16, 16, kFourCCI420, bytes);
    for (int i = 0; i < 10; ++i) proxy.WriteFitAllType(&f);
    VideoRender_State state{};
    proxy.GetState(&state);
    EXPECT_EQ(state.nFrameRate, 0);
    WBASELIB::TestClock::Advance(2000);
    proxy.WriteFitAllType(&f);
    proxy.GetState(&state);
    EXPECT_EQ(state.nFrameRate, 5);  // 11 frames in 2 s
}

TEST_F(RenderProxy, ImageBitCountsFollowTheFourCC) {
    const struct {
        const char* code;
        int bits;
    } cases[] = {{"raw ", 24}, {"RGB3", 24}, {"BGR3", 24}, {"24BG", 24}, {"YUY2", 16}, {"R444", 16},
                 {"RGBO", 16}, {"RGBP", 16}, {"BGRA", 32}, {"ARGB", 32}, {"RGBA", 32}, {"ABGR", 32},
                 {"I420", 12}, {"NV12", 12}, {"NV21", 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(RenderProxyRawVideo::GetImgBitcount(MakeFourCC(c.code[0], c.code[1], c.code[2], c.code[3])), c.bits)
            << c.code;
    }
    EXPECT_EQ(RenderProxyRawVideo::GetImgBitcount(0), 12);
}

// A 24-bit BMP as a picture viewer reads it: pixels by (x, y) from the top, as R, G, B.
struct Bmp {
    uint32_t fileSize = 0, offset = 0, imageSize = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> bytes;
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
        auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
        fileSize = u32(2);
        offset = u32(10);
        width = int32_t(u32(18));
        height = int32_t(u32(22));
        bits = uint16_t(bytes[28] | bytes[29] << 8);
        imageSize = u32(34);
        return true;
    }
    const uint8_t* At(int x, int y) const {
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        return &bytes[offset + size_t(height - 1 - y) * stride + size_t(x) * 3];  // rows bottom-up, B G R
    }
};

// Whether pixel column x lies in the left (red) part: the columns of the left half of the chroma
// columns, so that no chroma sample straddles the two parts.
bool LeftPart(int x, int width) { return x / 2 < (width / 2) / 2; }

// An I420 picture whose left part is red and right part blue, its top row brighter.
std::vector<uint8_t> Halves(int width, int height) {
    std::vector<uint8_t> f(size_t(width) * height * 3 / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            f[size_t(y) * width + x] = uint8_t((LeftPart(x, width) ? 81 : 41) + (y == 0 ? 40 : 0));
        }
    }
    const size_t cw = size_t(width) / 2, ch = size_t(height) / 2;
    uint8_t* u = &f[size_t(width) * height];
    uint8_t* v = u + cw * ch;
    for (size_t y = 0; y < ch; ++y) {
        for (size_t x = 0; x < cw; ++x) {
            const bool left = LeftPart(int(x * 2), width);
            u[y * cw + x] = left ? 90 : 240;
            v[y * cw + x] = left ? 240 : 110;
        }
    }
    return f;
}

tagBITMAPINFOHEADER I420Format(int width, int height) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = width;
    f.biHeight = height;
    f.biBitCount = 12;
    f.biCompression = kFourCCI420;
    f.biSizeImage = uint32_t(width * height * 3 / 2);
    return f;
}

TEST_F(RenderProxy, SavedPicturesAreBmpFilesAReaderOpensUpright) {
    zmtest::TempDir dir;
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    const struct {
        int width, height;
        uint32_t fileSize;
    } cases[] = {{4, 2, 78}, {6, 2, 94}, {12, 4, 198}};  // rows of 12, 20 (18 padded) and 36 bytes
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<uint8_t> picture = Halves(c.width, c.height);
        const std::string path = (dir.path() / ("pic" + std::to_string(c.width) + ".bmp")).string();
        ASSERT_TRUE(proxy.WritePicFile(picture.data(), uint32_t(picture.size()), I420Format(c.width, c.height), path.c_str()));
        Bmp bmp;
        ASSERT_TRUE(bmp.Read(path));
        EXPECT_EQ(bmp.bytes.size(), c.fileSize);
        EXPECT_EQ(bmp.fileSize, c.fileSize);
        EXPECT_EQ(bmp.offset, 54u);
        EXPECT_EQ(bmp.imageSize, c.fileSize - 54);
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
        EXPECT_EQ(bmp.bits, 24);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = bmp.At(x, y);
                const bool left = LeftPart(x, c.width);
                EXPECT_GT(left ? p[2] : p[0], 150) << x << "," << y;  // red on the left, blue on the right
                EXPECT_LT(left ? p[0] : p[2], 110) << x << "," << y;
            }
        }
        // The top row is the brighter one.
        EXPECT_GT(bmp.At(0, 0)[2], bmp.At(0, c.height - 1)[2]);
    }
    std::vector<uint8_t> picture = Halves(4, 2);
    wvideotest::VideoLogCapture log;
    EXPECT_FALSE(proxy.WritePicFile(picture.data(), uint32_t(picture.size()), I420Format(4, 2), nullptr));
    const std::string missing = (dir.path() / "no" / "such" / "x.bmp").string();
    EXPECT_FALSE(proxy.WritePicFile(picture.data(), uint32_t(picture.size()), I420Format(4, 2), missing.c_str()));
    EXPECT_EQ(log.Count("ERR:WritePicFile: Open file [" + missing + "] failed."), 1);
    const std::string shortPic = (dir.path() / "short.bmp").string();
    EXPECT_FALSE(proxy.WritePicFile(picture.data(), 5, I420Format(4, 2), shortPic.c_str()));
    EXPECT_FALSE(std::filesystem::exists(shortPic));
}

// A picture so wide that its padded BMP rows pass 4 GB is refused before anything is converted
// (its row size once wrapped to a few bytes, and the conversion wrote the whole row into them).
TEST_F(RenderProxy, APictureTooLargeForABmpIsRefused) {
    zmtest::TempDir dir;
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    const int32_t width = 0x55555556;  // three bytes a pixel wrap a 32-bit row size to 2
    const uint32_t length = 0xA0000000u;  // more than an I420 row of that width needs
    // Never written: pages of zeros that take no memory.
    void* source = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (source == MAP_FAILED) GTEST_SKIP() << "no address space for the picture";
    tagBITMAPINFOHEADER format = I420Format(2, 1);
    format.biWidth = width;
    format.biSizeImage = length;
    const std::string path = (dir.path() / "huge.bmp").string();
    EXPECT_FALSE(proxy.WritePicFile(static_cast<unsigned char*>(source), length, format, path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    munmap(source, length);
}

TEST_F(RenderProxy, SavePictureWritesTheNextDrawnPicture) {
    zmtest::TempDir dir;
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    wvideotest::VideoLogCapture log;
    EXPECT_FALSE(proxy.SavePicture(nullptr));
    EXPECT_FALSE(proxy.SavePicture(std::wstring(256, L'a').c_str()));
    EXPECT_EQ(log.Count("SavePicture, Invalid args"), 2);
    EXPECT_TRUE(proxy.SavePicture(std::wstring(255, L'a').c_str()));
    const std::string path = (dir.path() / "saved.bmp").string();
    ASSERT_TRUE(proxy.SavePicture(std::wstring(path.begin(), path.end()).c_str()));
    std::vector<uint8_t> picture = Halves(8, 4);
    VideoFrame f = Frame(8, 4, kFourCCI420, picture);
    proxy.WriteFitAllType(&f);
    Bmp bmp;
    ASSERT_TRUE(bmp.Read(path));
    EXPECT_EQ(bmp.width, 8);
    EXPECT_EQ(bmp.fileSize, 54u + 8 * 4 * 3);
    // Only once.
    std::filesystem::remove(path);
    proxy.WriteFitAllType(&f);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A path under 256 characters is taken whatever its characters take in UTF-8 (up to four bytes).
TEST_F(RenderProxy, SavePictureTakesShortPathsOfWideCharacters) {
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    const struct {
        wchar_t c;
        size_t count;
    } cases[] = {{L'\u4e2d', 200}, {L'\U0001F600', 255}, {L'\u00e9', 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.c) << " x " << c.count);
        EXPECT_TRUE(proxy.SavePicture(std::wstring(c.count, c.c).c_str()));
    }
}

TEST_F(RenderProxy, DoProcessWithoutAPictureAsksForTheNextInterval) {
    RenderProxyRawVideo proxy(2, nullptr, NotifyTo(&events), 5);
    proxy.Open();
    proxy.SetPictureWaitMs(0);
    unsigned int consumed = 99, next = 99;
    proxy.DoProcess(1000, &consumed, &next);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(next, 10u);
    consumed = next = 99;
    proxy.DoProcess(4, &consumed, &next);  // within the interval since the last process
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(next, 6u);
    consumed = 99;
    proxy.DoProcess(1000, &consumed, nullptr);
    proxy.DoProcess(1000, nullptr, &next);
    EXPECT_EQ(consumed, 99u);
    EXPECT_EQ(proxy.Pause(true), 0);
    EXPECT_TRUE(proxy.IsPaused());
    // A stopped queue does not wait.
    proxy.SetPictureWaitMs(60000);
    proxy.PreDestory();
    proxy.DoProcess(2000, &consumed, &next);
    EXPECT_EQ(next, 10u);
    unsigned char buffer[4];
    unsigned int length = 4;
    EXPECT_FALSE(proxy.ReadLastFrame(buffer, &length));
    EXPECT_EQ(proxy.ReadLastFrame2(buffer, 4, &length, nullptr), int32_t(0x80004001));
    EXPECT_EQ(proxy.StartRecvStats(), int32_t(0x80004005));
    EXPECT_EQ(proxy.GetCartonStats("k", nullptr), int32_t(0x80004005));
}

TEST_F(RenderProxy, AWindowChangeMovesTheRendererAndKeepsDrawing) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {32, 24}});
    auto other = zmplatform::UIView::create(CGRect{{0, 0}, {20, 20}});
    RenderProxyRawVideo proxy(2, window.get(), NotifyTo(&events), 5);
    std::vector<uint8_t> bytes = rendertest::FlatFrame(32, 24, {128, 128, 128});
    VideoFrame f = Frame(32, 24, kFourCCI420, bytes);
    proxy.WriteFitAllType(&f);
    wvideotest::VideoLogCapture log;
    proxy.SetRenderWnd(other.get());
    EXPECT_EQ(log.Count("SetRenderWnd: Begin"), 1);
    EXPECT_EQ(log.Count("SetRenderWnd: End"), 1);
    EXPECT_TRUE(window->subviews().empty());
    ASSERT_EQ(other->subviews().size(), 1u);
    proxy.SetDisplayMode(3);
    EXPECT_EQ(ViewOf(proxy)->fillMode(), 2);
    proxy.WriteFitAllType(&f);
    EXPECT_EQ(ViewOf(proxy)->framesDrawn(), 1);
    EXPECT_EQ(ViewOf(proxy)->drawable()->presentedImage().width, 20);
    tagRECT rect{};
    proxy.GetRenderPos(&rect);
    EXPECT_EQ(rect.right, 20);
}

TEST_F(RenderProxy, SetRenderReplacesTheRendererByKind) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {32, 24}});
    RenderProxyRawVideo proxy(2, window.get(), NotifyTo(&events), 5);
    ASSERT_NE(dynamic_cast<wvideo::CVideoRenderIOS*>(proxy.Renderer()), nullptr);
    wvideotest::VideoLogCapture log;
    proxy.SetRender(wvideo::RENDER_IMP_PLATFORM);
    EXPECT_EQ(log.Count("SetRender: delete m_pRender."), 0) << "the same kind";
    proxy.SetRender(wvideo::RenderImp(2));
    EXPECT_NE(dynamic_cast<wvideo::CNullRender*>(proxy.Renderer()), nullptr);
    EXPECT_TRUE(window->subviews().empty()) << "the platform renderer's view went with it";
    proxy.SetRender(wvideo::RENDER_IMP_DECODER);
    EXPECT_NE(dynamic_cast<wvideo::CDecoderBuiltInRender*>(proxy.Renderer()), nullptr);
    proxy.SetRender(wvideo::RENDER_IMP_PLATFORM);
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(log.Count("SetRender: delete m_pRender."), 3);
    EXPECT_EQ(log.Count("SetRender: end."), 3);
}

// A renderer replaced or moved while another thread draws is never deleted under the draw.
TEST_F(RenderProxy, SwitchingRenderersWhileDrawingIsSafe) {
    auto window = zmplatform::UIView::create(CGRect{{0, 0}, {32, 24}});
    auto other = zmplatform::UIView::create(CGRect{{0, 0}, {24, 16}});
    RenderProxyRawVideo proxy(2, window.get(), NotifyTo(&events), 5);
    proxy.Open();
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        std::vector<uint8_t> bytes = rendertest::FlatFrame(32, 24, {128, 128, 128});
        while (!stop.load()) {
            VideoFrame f = Frame(32, 24, kFourCCI420, bytes);
            proxy.WriteFitAllType(&f);
            ++written;
        }
    });
    for (int i = 0; i < 8; ++i) {
        proxy.SetRender(wvideo::RenderImp(2));
        proxy.SetRender(wvideo::RENDER_IMP_PLATFORM);
        proxy.SetRenderWnd(i % 2 == 0 ? other.get() : window.get());
        zmtest::WaitUntil([&, base = written.load()] { return written.load() > base; });
    }
    stop = true;
    writer.join();
    EXPECT_GT(written.load(), 8);
    proxy.Destroy();
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_TRUE(other->subviews().empty());
}

// The decoder built-in renderer's calls into a decoder that draws its own output.
struct DecoderCalls {
    std::vector<int> codes;
    std::vector<int> modes;
};
DecoderCalls g_decoderCalls;
int32_t FakeRenderControl(void*, int32_t code, tagRECT* rect) {
    g_decoderCalls.codes.push_back(code);
    if (rect != nullptr) *rect = tagRECT{0, 0, code * 10, code * 10};
    return 1;
}
int32_t FakeDisplayMode(void*, int32_t mode) {
    g_decoderCalls.modes.push_back(mode);
    return 1;
}

TEST(Renderers, KindsAndTheSmallRenderers) {
    const struct {
        int kind;
        const char* name;
    } kinds[] = {{0, "platform"}, {1, "decoder"}, {2, "null"}, {-1, "null"}, {99, "null"}};
    for (const auto& k : kinds) {
        std::unique_ptr<wvideo::RenderBase> r(wvideo::RenderBase::CreateRender(wvideo::RenderImp(k.kind)));
        const char* name = dynamic_cast<wvideo::CVideoRenderIOS*>(r.get())         ? "platform"
                           : dynamic_cast<wvideo::CDecoderBuiltInRender*>(r.get()) ? "decoder"
                           : dynamic_cast<wvideo::CNullRender*>(r.get())           ? "null"
                                                                                    : "?";
        EXPECT_STREQ(name, k.name) << k.kind;
    }
    wvideo::CNullRender null;
    EXPECT_TRUE(null.Init(nullptr));
    EXPECT_TRUE(null.SetSourceFormat(tagBITMAPINFOHEADER{}));
    tagRECT rect{1, 2, 3, 4};
    null.GetWinRect(&rect);
    null.GetDrawRect(&rect);
    null.GetDisplayRect(&rect);
    EXPECT_TRUE(SameRect(rect, 1, 2, 3, 4));

    wvideo::CDecoderBuiltInRender builtIn;
    EXPECT_TRUE(builtIn.Init(nullptr));
    builtIn.GetWinRect(&rect);
    builtIn.Draw(nullptr, 0);
    builtIn.SetDisplayMode(3);
    EXPECT_TRUE(SameRect(rect, 1, 2, 3, 4)) << "no decoder link: nothing";
    VideoCodecDllEx table{};
    VCodecHandle handle{&table, reinterpret_cast<void*>(0x1), 1};
    builtIn.SetDecoderLink(&handle);
    builtIn.GetWinRect(&rect);
    EXPECT_TRUE(SameRect(rect, 1, 2, 3, 4)) << "no entries: nothing";
    table.DecRenderControl = &FakeRenderControl;
    table.DecSetDisplayMode = &FakeDisplayMode;
    g_decoderCalls = {};
    builtIn.GetWinRect(&rect);
    EXPECT_TRUE(SameRect(rect, 0, 0, 10, 10));
    builtIn.GetDrawRect(&rect);
    EXPECT_TRUE(SameRect(rect, 0, 0, 20, 20));
    unsigned char byte = 0;
    builtIn.Draw(&byte, 1);
    builtIn.SetDisplayMode(2);
    EXPECT_EQ(g_decoderCalls.codes, (std::vector<int>{1, 2, 100}));
    EXPECT_EQ(g_decoderCalls.modes, (std::vector<int>{2}));
    builtIn.GetDisplayRect(&rect);
    EXPECT_TRUE(SameRect(rect, 0, 0, 1920, 1080));
    double w = 5, h = 5;
    builtIn.GetMonitorSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    tagBITMAPINFOHEADER format{};
    format.biWidth = 77;
    EXPECT_TRUE(builtIn.SetSourceFormat(format));
    EXPECT_EQ(builtIn.SourceFormat().biWidth, 77);
    int windowMark = 0;
    builtIn.SetRenderWnd(&windowMark);
    builtIn.SetRenderWnd(nullptr);
    EXPECT_EQ(builtIn.Window(), &windowMark);
}

}  // namespace
