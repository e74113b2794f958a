// The viewer's window on the screen: the GL view on Mesa's surfaceless EGL (no X server), its
// scaling modes read back with glReadPixels, texture and quad reuse, dropped uploads while the
// render lock is busy, the fit computation, the view-size report, set-up failure and the
// viewer's thread working against the main loop. Every read-back picture is also written as a
// PNG under the build's test-artifacts folder for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ZODudu/ROdaVU/ios/GLRGBRenderer.h"
#include "ZODudu/ROdaVU/ios/ViewWindowIOS.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/uikit/UIView.h"
#include "tests/ZODudu/ROdaVU/ArtifactPng.h"
#include "tests/ZODudu/ROdaVU/ViewFakes.h"

namespace {

using namespace viewtest;
using vncview::ios::CViewWindowIos;
using vncview::ios::GLRGBRenderer;
using zmplatform::CGRectMake;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb at(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    bool rowBlack(int y) const {
        for (int x = 0; x < width; ++x)
            if (!(at(x, y) == kBlack)) return false;
        return true;
    }
    bool columnBlack(int x) const {
        for (int y = 0; y < height; ++y)
            if (!(at(x, y) == kBlack)) return false;
        return true;
    }
};

void WritePng(const Picture& p, const std::string& name) {
    WriteArtifactPng(name, uint32_t(p.width), uint32_t(p.height), true, p.rgba.data());
}

// Four horizontal stripes from top to bottom: red, green, blue, white.
std::vector<uint16_t> Stripes(int w, int h) {
    const uint16_t colours[4] = {To565(255, 0, 0), To565(0, 255, 0), To565(0, 0, 255), To565(255, 255, 255)};
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = colours[y * 4 / h];
    return px;
}

std::vector<uint16_t> Flat(int w, int h, uint16_t colour) { return std::vector<uint16_t>(size_t(w) * h, colour); }

class GLViewTest : public testing::Test {
protected:
    void SetUp() override {
        parent = zmplatform::UIView::create(CGRectMake(0, 0, 750, 1334));
    }

    std::unique_ptr<CViewWindowIos> MakeWindow(int w, int h) {
        auto win = std::make_unique<CViewWindowIos>(nullptr, parent.get());
        win->SetSize(w, h);
        win->SetPF(Rgb565());
        return win;
    }
    static void Draw(CViewWindowIos& win, const std::vector<uint16_t>& px) {
        const int w = win.buffer().width(), h = win.buffer().height();
        win.ImageRect(rfb::Rect(0, 0, w, h), const_cast<uint16_t*>(px.data()), 0);
        win.OnDraw();
    }
    static GLRGBRenderer* View(CViewWindowIos& win) { return static_cast<GLRGBRenderer*>(win.render().view()); }
    static Picture Read(GLRGBRenderer* view) {
        Picture p;
        EXPECT_TRUE(view->readPixels(&p.rgba, &p.width, &p.height));
        return p;
    }

    ModuleLog moduleLog;
    zmplatform::MainLoop loop;
    std::shared_ptr<zmplatform::UIView> parent;
};

TEST_F(GLViewTest, ScalingModesPlaceTheFrameUprightInTheView) {
    struct Case {
        uint64_t mode;
        int top, height;    // rows of the picture in the 1334-row view
        int left, width;    // columns in the 750-column view
    };
    const Case cases[] = {
        {3, (1334 - 422) / 2, 422, 0, 750},  // the whole frame, aspect kept: 750 x 421.875
        {2, 0, 1334, 0, 750},                // stretched over the view
        {0, (1334 - 720) / 2, 720, 0, 750},  // 1:1, wider than the view: cut at both sides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        auto win = MakeWindow(1280, 720);
        win->FillRect(rfb::Rect(0, 0, 1, 1), 0);  // the first drawing call makes the view
        GLRGBRenderer* view = View(*win);
        ASSERT_NE(view, nullptr);
        view->setScalingMode(c.mode);
        Draw(*win, Stripes(1280, 720));
        view->displayLinkCallBack();
        EXPECT_EQ(view->presentations(), 1);
        const Picture p = Read(view);
        ASSERT_EQ(p.width, 750);
        ASSERT_EQ(p.height, 1334);
        WritePng(p, "glview-mode" + std::to_string(c.mode));

        int first = 0, last = p.height - 1;
        while (first < p.height && p.rowBlack(first)) ++first;
        while (last >= 0 && p.rowBlack(last)) --last;
        EXPECT_NEAR(first, c.top, 1);
        EXPECT_NEAR(last - first + 1, c.height, 1);
        EXPECT_FALSE(p.columnBlack(0));
        EXPECT_FALSE(p.columnBlack(749));
        // The stripes in order, the first row of the frame on top.
        const Rgb order[4] = {kRed, kGreen, kBlue, kWhite};
        for (int s = 0; s < 4; ++s) EXPECT_EQ(p.at(375, first + (2 * s + 1) * (last - first + 1) / 8), order[s]) << s;
        if (c.top > 1) {
            EXPECT_EQ(p.at(375, c.top / 2), kBlack);
            EXPECT_EQ(p.at(10, p.height - c.top / 2), kBlack);
        }
        EXPECT_EQ(moduleLog.Count("CreateNativeWindow failed."), 0);
    }
}

TEST_F(GLViewTest, NewFrameSizeReallocatesTextureAndQuadOnce) {
    auto win = MakeWindow(1280, 720);
    Draw(*win, Stripes(1280, 720));
    GLRGBRenderer* view = View(*win);
    ASSERT_NE(view, nullptr);
    const int quadAtStart = view->quadBuilds();
    view->displayLinkCallBack();
    Draw(*win, Flat(1280, 720, To565(0, 0, 255)));
    view->displayLinkCallBack();
    EXPECT_EQ(view->textureAllocations(), 1);
    EXPECT_EQ(view->quadBuilds(), quadAtStart + 1);
    EXPECT_EQ(Read(view).at(375, 667), kBlue);

    win->SetSize(640, 360);
    Draw(*win, Flat(640, 360, To565(0, 255, 0)));
    view->displayLinkCallBack();
    Draw(*win, Flat(640, 360, To565(255, 0, 0)));
    view->displayLinkCallBack();
    EXPECT_EQ(view->textureAllocations(), 2);
    EXPECT_EQ(view->quadBuilds(), quadAtStart + 2);
    EXPECT_EQ(view->presentations(), 4);
    // A tick without a new frame draws nothing.
    view->displayLinkCallBack();
    EXPECT_EQ(view->presentations(), 4);
    EXPECT_EQ(Read(view).at(375, 667), kRed);
}

TEST_F(GLViewTest, DrawWhileTheLockIsHeldIsDroppedAndTheNextShows) {
    auto win = MakeWindow(320, 240);
    Draw(*win, Flat(320, 240, To565(255, 0, 0)));
    GLRGBRenderer* view = View(*win);
    ASSERT_NE(view, nullptr);
    view->displayLinkCallBack();

    // Another thread (the main thread drawing, on the device) holds the lock.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> renderLock(view->renderLock());
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    Draw(*win, Flat(320, 240, To565(0, 255, 0)));
    view->displayLinkCallBack();  // skipped as well
    EXPECT_EQ(view->droppedUploads(), 1);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    view->displayLinkCallBack();
    EXPECT_EQ(view->presentations(), 1);
    EXPECT_EQ(Read(view).at(375, 667), kRed) << "the dropped frame must not show";
    Draw(*win, Flat(320, 240, To565(0, 255, 0)));
    view->displayLinkCallBack();
    EXPECT_EQ(Read(view).at(375, 667), kGreen);
}

TEST_F(GLViewTest, AdjustZoomFitsTheDestination) {
    vncview::ios::CVncVideoRenderIOS render;
    ASSERT_TRUE(render.Init(parent.get()));
    ASSERT_TRUE(render.SetVideoFormat(Header(0, 16, 320, 240)));
    struct Case {
        const char* name;
        tagRECT dst, expectedDst, expectedSrc;
    };
    const Case cases[] = {
        // The whole view, larger than the video both ways: scaled up to the width.
        {"whole view", {0, 0, 750, 1334}, {0, 386, 750, 948}, {0, 0, 320, 240}},
        {"right of the view", {800, 0, 900, 100}, {0, 386, 750, 948}, {0, 0, 320, 240}},
        {"below the view", {0, 1334, 750, 1400}, {0, 386, 750, 948}, {0, 0, 320, 240}},
        {"above the view", {0, -100, 750, 0}, {0, 386, 750, 948}, {0, 0, 320, 240}},
        // Smaller than the video: kept at 1:1 (never below the fit), centred on it.
        {"small box", {100, 100, 260, 220}, {20, 40, 340, 280}, {0, 0, 320, 240}},
        // Hanging over the left edge: only the visible part of the source.
        {"over the left edge", {-320, 0, 320, 480}, {-320, 0, 320, 480}, {160, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render.SetDstRect(&c.dst);
        tagRECT d;
        render.GetDstRect(&d);
        EXPECT_EQ(d.left, c.expectedDst.left);
        EXPECT_EQ(d.top, c.expectedDst.top);
        EXPECT_EQ(d.right, c.expectedDst.right);
        EXPECT_EQ(d.bottom, c.expectedDst.bottom);
        EXPECT_EQ(render.srcRect().left, c.expectedSrc.left);
        EXPECT_EQ(render.srcRect().top, c.expectedSrc.top);
        EXPECT_EQ(render.srcRect().right, c.expectedSrc.right);
        EXPECT_EQ(render.srcRect().bottom, c.expectedSrc.bottom);
    }
    // No video size: nothing to fit.
    vncview::ios::CVncVideoRenderIOS empty;
    ASSERT_TRUE(empty.Init(parent.get()));
    EXPECT_FALSE(empty.AdjustZoom());
    EXPECT_FALSE(empty.SetVideoFormat(Header(0, 16, 0, 240)));
    EXPECT_EQ(moduleLog.Count("CVncVideoRenderIOS::SetVideoFormat failed,invalid input format."), 1);
}

TEST_F(GLViewTest, ViewSizeIsReportedOncePerNewDestination) {
    auto win = MakeWindow(1280, 720);
    unsigned long long out1 = 0;
    long long out2 = 0;
    EXPECT_EQ(win->CheckViewSize(&out1, &out2), 0) << "no render yet";
    Draw(*win, Stripes(1280, 720));
    EXPECT_EQ(win->CheckViewSize(&out1, &out2), 1);
    EXPECT_EQ(out1, (750ull << 16) | 1334);
    EXPECT_EQ(out2, (750ll << 16) | 421);
    EXPECT_EQ(win->CheckViewSize(&out1, &out2), 0);

    // The parent turns: the view follows it at the next layout.
    parent->setFrame(CGRectMake(0, 0, 1334, 750));
    parent->layoutIfNeeded();
    GLRGBRenderer* view = View(*win);
    tagSIZE size;
    win->GetWindowSize(&size);
    EXPECT_EQ(size.cx, 1334);
    EXPECT_EQ(size.cy, 750);
    EXPECT_EQ(win->CheckViewSize(&out1, &out2), 1);
    EXPECT_EQ(out1, (1334ull << 16) | 750);
    EXPECT_EQ(out2, (1333ll << 16) | 750);
    EXPECT_EQ(win->CheckViewSize(&out1, &out2), 0);
    EXPECT_EQ(moduleLog.Count("CViewWindowIos::View Size Changed"), 2);

    // The layout marked a redraw at the new size.
    view->displayLinkCallBack();
    const Picture p = Read(view);
    EXPECT_EQ(p.width, 1334);
    EXPECT_EQ(p.height, 750);
    EXPECT_EQ(p.at(667, 750 / 8), kRed);
    WritePng(p, "glview-landscape");
}

TEST_F(GLViewTest, ParentTakenAwayAndGivenBackShowsThePictureInTheCurrentFormat) {
    auto win = MakeWindow(64, 48);
    Draw(*win, Flat(64, 48, To565(0, 0, 255)));
    ASSERT_NE(View(*win), nullptr);
    win->SetParentWnd(nullptr);
    EXPECT_EQ(win->render().view(), nullptr);
    EXPECT_TRUE(parent->subviews().empty());

    // While no view is shown the connection moves to 8-bit pixels: the window must take the
    // format, or the next 8-bit rectangle would be read as 16-bit pixels, twice its size.
    win->SetPF(Bgr233());
    EXPECT_TRUE(win->GetNativePF().equal(Rgb565()));
    ASSERT_TRUE(win->GetPF().equal(Bgr233()));
    std::vector<uint8_t> red(size_t(64) * 48, 0x07);  // red 7 of 7 in bgr233
    win->ImageRect(rfb::Rect(0, 0, 64, 48), red.data(), 0);

    // A new parent shows the picture again.
    win->SetParentWnd(parent.get());
    GLRGBRenderer* view = View(*win);
    ASSERT_NE(view, nullptr);
    view->displayLinkCallBack();
    EXPECT_EQ(view->presentations(), 1);
    EXPECT_EQ(Read(view).at(375, 667), kRed);
}

TEST_F(GLViewTest, FailedSetUpDropsFramesAndIsRetriedOnlyForFifteenSeconds) {
    WBASELIB::TestClock::Install(true);
    struct Restore {
        ~Restore() { WBASELIB::TestClock::Uninstall(); }
    } restore;
    for (const uint64_t wait : {uint64_t(14000), uint64_t(16000)}) {
        SCOPED_TRACE(testing::Message() << "parent usable after " << wait << " ms");
        parent->setFrame(CGRectMake(0, 0, 0, 0));  // no framebuffer can be made for it
        auto win = MakeWindow(64, 64);
        Draw(*win, Flat(64, 64, To565(0, 0, 255)));
        EXPECT_EQ(win->render().view(), nullptr);
        EXPECT_GE(moduleLog.Count("CreateNativeWindow failed."), 1);
        parent->setFrame(CGRectMake(0, 0, 100, 100));
        WBASELIB::TestClock::Advance(wait);
        Draw(*win, Flat(64, 64, To565(0, 0, 255)));
        if (wait < 15000) {
            GLRGBRenderer* view = View(*win);
            ASSERT_NE(view, nullptr);
            view->displayLinkCallBack();
            EXPECT_EQ(Read(view).at(50, 50), kBlue);
        } else {
            EXPECT_EQ(win->render().view(), nullptr);
        }
    }
}

TEST_F(GLViewTest, ViewerThreadDrawsWhileTheMainLoopPresents) {
    // The viewer's thread owns the window: creation and destruction of the view wait for the
    // main loop, uploads take the context on the viewer's thread, the display link presents on
    // the main thread.
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    GLRGBRenderer* seen = nullptr;
    std::atomic<GLRGBRenderer*> viewPtr{nullptr};
    std::atomic<bool> stop{false};
    std::thread viewer([&] {
        auto win = MakeWindow(320, 240);
        const uint16_t colours[2] = {To565(255, 0, 0), To565(0, 255, 0)};
        for (int i = 0; i < 40 && !stop.load(); ++i) {
            Draw(*win, Flat(320, 240, colours[i % 2]));
            viewPtr.store(View(*win));
            ++frames;
            std::this_thread::yield();
        }
        win.reset();  // destroys the view through the main loop
        done.store(true);
    });
    const bool finished = loop.RunUntil([&] { return done.load(); }, 60000);
    stop.store(true);
    viewer.join();
    EXPECT_TRUE(finished);
    seen = viewPtr.load();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(frames.load(), 40);
    EXPECT_TRUE(parent->subviews().empty()) << "the view left its parent";
}

}  // namespace
