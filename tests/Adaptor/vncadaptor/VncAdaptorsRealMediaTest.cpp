// The screen-share adaptors over the real screen-share components ("VncHostMP" and
// "VNCRenderManager" of the screen-share module, registered in place of the fakes) on the
// signalling-port path: x264 frames written through the host adaptor leave the real host as media
// packets (the fake media sender takes them), the fake media receiver writes them into the real
// render manager the viewer adaptor's start added a render to, the viewer decodes them into the
// pictures written, and its notice reaches the viewer adaptor's delegate on the main loop. The
// test's thread moves the packets; time is the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/vncadaptor/VncHostAdaptor.h"
#include "Adaptor/vncadaptor/VncViewMPAdaptor.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/peers/media/FakeMediaReceiver.h"
#include "tests/peers/media/FakeMediaSender.h"

namespace {

namespace TestClock = WBASELIB::TestClock;
constexpr uint32_t kW = 320, kH = 240;

// The pictures the viewer draws, on its thread.
class PictureSink : public IVNCDataSink {
public:
    void OnVncFrame(uint32_t w, uint32_t h, uint32_t bytes, unsigned char* data) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_last = zmtest::MakeI420(w, h);
        if (bytes == m_last.bytes.size()) m_last.bytes.assign(data, data + bytes);
        ++m_frames;
    }
    void OnVncVideoData(unsigned char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {}
    void OnVncImageRect(unsigned char*, uint32_t) override {}
    int Frames() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_frames;
    }
    zmtest::I420Picture Last() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_last;
    }

private:
    std::mutex m_lock;
    int m_frames = 0;
    zmtest::I420Picture m_last;
};

struct NoticeDelegate : VNCViewDelegate {
    void onVNCCallBack(zmplatform::CGSize size, zmplatform::CGSize, int32_t event) override {
        notices.push_back({size, event});
        threads.push_back(std::this_thread::get_id());
    }
    struct Notice {
        zmplatform::CGSize size;
        int32_t event;
    };
    std::vector<Notice> notices;
    std::vector<std::thread::id> threads;
};

// A feedback message of the media server: the number of viewers.
std::vector<uint8_t> Feedback(uint16_t viewers) {
    return {0x05, 0x13, 0, 0, uint8_t(viewers), uint8_t(viewers >> 8), 0, 0, 0, 0, 0, 0};
}

class RealScreenShareTest : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        // The real host, viewer and viewer render manager in place of the fakes.
        ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_DavEduzo));
        ASSERT_NO_FATAL_FAILURE(Media());
        ASSERT_NO_FATAL_FAILURE(EnterTunnel(1));
        TestClock::Install(true);
        ASSERT_TRUE(stream.Open());
    }
    void TearDown() override {
        sender.Detach();
        if (source != nullptr) source->Release();
        if (inner != nullptr) inner->Release();
        MeetingMediaFixture::TearDown();
        TestClock::Uninstall();
    }
    // The next screen of the moving sequence as an Annex B frame, as the broadcast encoder hands it:
    // the picture on the wire has its rows bottom to top (the row order the host's own encoder puts
    // there and every viewer turns back), so the screen is encoded upside down. Each is a key frame:
    // the host sends at its own pace and its pool drops what piles up, so a decoded picture is
    // compared with the screen written only when it needs no other.
    codedtest::Bytes NextFrame() {
        pictures.push_back(stream.Picture(written++));
        codedtest::Bytes framed = stream.EncodePicture(UpsideDown(pictures.back()), true);
        VideoFrameHeaderV1 header;
        if (!VideoFrameHeaderV1::Read(framed.data(), framed.size(), &header) || framed.size() <= header.PayloadOffset())
            return {};
        return codedtest::Bytes(framed.begin() + static_cast<std::ptrdiff_t>(header.PayloadOffset()), framed.end());
    }
    void Move() {
        for (auto& p : sender.Take()) receiver->Write(p);
        for (auto& p : receiver->TakeSent()) sender.Deliver(p);
    }
    // The picture with its rows (of every plane) in the other order.
    static zmtest::I420Picture UpsideDown(const zmtest::I420Picture& p) {
        zmtest::I420Picture out = p;
        auto turn = [](const uint8_t* from, uint8_t* to, uint32_t w, uint32_t h) {
            for (uint32_t y = 0; y < h; ++y) std::copy_n(from + size_t(h - 1 - y) * w, w, to + size_t(y) * w);
        };
        turn(p.Y(), out.Y(), p.width, p.height);
        turn(p.U(), out.U(), p.ChromaWidth(), p.ChromaHeight());
        turn(p.V(), out.V(), p.ChromaWidth(), p.ChromaHeight());
        return out;
    }
    // The viewer's last picture is one of the screens written, upright (checked again only once it
    // drew more). A picture and its upside-down copy are far apart (under 10 dB here), so a viewer
    // showing the screen upside down never matches.
    bool ShowsAWrittenPicture() {
        const int frames = sink.Frames();
        if (matched || frames == checked) return matched;
        checked = frames;
        const zmtest::I420Picture last = sink.Last();
        if (last.width != kW || last.height != kH) return false;
        for (auto it = pictures.rbegin(); it != pictures.rend() && !matched; ++it) {
            const double upright = zmtest::PsnrY(*it, last);
            best = std::max(best, upright);
            bestUpsideDown = std::max(bestUpsideDown, zmtest::PsnrY(*it, UpsideDown(last)));
            matched = upright >= 30;
        }
        return matched;
    }

    codedtest::Stream stream{kW, kH};
    uint32_t written = 0;
    std::vector<zmtest::I420Picture> pictures;  // every one written: the viewer lags behind the writes
    int checked = 0;                            // the viewer's frames seen by ShowsAWrittenPicture
    bool matched = false;
    double best = 0, bestUpsideDown = 0;  // the closest any drawn picture came, as drawn and turned over
    mediapeer::FakeMediaSender sender;
    std::unique_ptr<mediapeer::FakeMediaReceiver> receiver;
    IVideoEncSource* source = nullptr;
    IInnerVncViewRM* inner = nullptr;
    PictureSink sink;
};

TEST_F(RealScreenShareTest, FramesWrittenThroughTheHostAdaptorShowOnTheViewerAndItsNoticeReachesTheDelegate) {
    // The viewer: its adaptor's start adds a render to the real render manager and starts the
    // media reception (answering 0 on this path); the receiver feeds that render.
    auto delegate = std::make_shared<NoticeDelegate>();
    VncViewMPAdaptor view;
    VNCViewConfigObj viewConfig;
    viewConfig.rcView = zmplatform::CGRectMake(0, 0, kW, kH);
    viewConfig.nZoomPercent = 100;
    EXPECT_EQ(0, view.startView(20, &viewConfig, delegate));
    const std::vector<std::string> recv = fakeav::Calls("MultiAVMP", 0, "StartRecvMedia2");
    ASSERT_EQ(1u, recv.size());
    unsigned user = 0, kind = 0, media = 0, renderId = 0;
    ASSERT_EQ(4, std::sscanf(recv[0].c_str(), "StartRecvMedia2 %u %u %u %u", &user, &kind, &media, &renderId));
    IVideoRenderManager* manager = c.GetVNCRenderManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_EQ(S_OK, manager->QueryInterface(IID_IInnerVncViewRM, reinterpret_cast<void**>(&inner)));
    ASSERT_EQ(S_OK, manager->SetCustomRender(renderId, 2, &sink));
    receiver = std::make_unique<mediapeer::FakeMediaReceiver>(manager, inner, renderId);
    ASSERT_EQ(S_OK, receiver->Login());

    // The host: its adaptor starts it in share mode 4; the sender is its media sink.
    VncHostAdaptor host;
    VncHostConfigObj hostConfig;
    hostConfig.nShareMode = 4;
    hostConfig.rcShare = zmplatform::CGRectMake(0, 0, kW, kH);
    ASSERT_EQ(1, host.startVncHost(&hostConfig));
    ASSERT_EQ(S_OK, host.vncHostMP()->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&source)));
    sender.Attach(source);
    ASSERT_EQ(S_OK, sender.Up());

    bool told = false;
    bool shown = false;
    for (int step = 0; step < 600 && !shown; ++step) {
        const codedtest::Bytes frame = NextFrame();
        ASSERT_FALSE(frame.empty());
        host.writeRawH264(frame.data(), static_cast<uint32_t>(frame.size()));
        if (!told && sender.Calls() > 0) told = sender.Deliver(Feedback(1)) == S_OK;  // logged in: a viewer
        zmtest::WaitUntil(
            [&] {
                Move();
                return ShowsAWrittenPicture();
            },
            std::chrono::milliseconds(30));
        shown = ShowsAWrittenPicture();
        TestClock::Advance(40);
        loop.RunUntilIdle();
    }
    ASSERT_TRUE(shown) << "the viewer never drew a screen written to the host adaptor upright (best " << best
                       << " dB as drawn, " << bestUpsideDown << " dB turned over)";

    // The viewer's notice (logged in and showing; on this path the render manager reports no view
    // size) came to the delegate, on the main loop.
    loop.RunUntilIdle();
    ASSERT_EQ(1u, delegate->notices.size());
    EXPECT_EQ(1, delegate->notices[0].event);
    EXPECT_EQ(std::this_thread::get_id(), delegate->threads[0]);

    // Both stop: no notice reaches the delegate afterwards.
    const size_t before = delegate->notices.size();
    EXPECT_EQ(0, view.stopView());
    host.stopVncHost();
    EXPECT_EQ(0, host.writeRawH264(nullptr, 0)) << "stopped";
    TestClock::Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(before, delegate->notices.size());
}

}  // namespace
