// The screen-share screen on both roads end to end, with the real screen-share components on the
// container's session manager and the fake screen-share server on 127.0.0.1.
// Sharing: the real QVTHostVnc program draws its synthetic screen and sends it over the loopback
// link; the link's frames go to the screen as the meeting screen hands them over; the screen runs
// the host (share mode 4), whose H.264 rectangles reach the server's test viewer. They are decoded
// and compared with the screen drawn: numbers in order, PSNR; a turn of the device reaches the
// viewer as a new size.
// Viewing: the host of a second session shares a test picture; the screen's viewer logs in with a
// view request, draws into vncView, and its presented picture is read back and compared.
// Bounded in real time (the bounds only guard against a hang); the test clock moves the pacing
// and the display link.
#include <gtest/gtest.h>

#include <libyuv.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/rfb/Encodings.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "platform/replaykit/ExtensionProcess.h"
#include "platform/replaykit/ScreenSource.h"
#include "platform/video/TestPattern.h"
#include "ZODudu/ROdaVU/ios/GLRGBRenderer.h"
#include "tests/ZODudu/ROdaVU/HostRig.h"
#include "tests/ZODudu/ROdaVU/ViewerRig.h"
#include "tests/Classes/MeetingInside/VNC/VncScreenFixture.h"
#include "tests/extension/H264TestDecoder.h"
#include "tests/peers/screenshare/FramedUpdate.h"
#include "tests/peers/screenshare/ScreenShareServer.h"
#include "tests/support/VideoSignals.h"

namespace {

using std::chrono::seconds;

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
// The extension program takes the share size of its default idiom (not a phone): 960 x 1280
// upright; the screen's harness runs as the same device.
constexpr uint32_t kW = 960, kH = 1280;

// The synthetic screen numbered n as the encoder takes it.
zmtest::I420Picture Drawn(uint32_t n) {
    std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
    zmplatform::SyntheticScreenSource::drawBGRA(int(kW), int(kH), n, bgra.data());
    zmtest::I420Picture ref = zmtest::MakeI420(kW, kH);
    libyuv::ARGBToI420(bgra.data(), int(kW) * 4, ref.Y(), int(kW), ref.U(), int(kW / 2), ref.V(), int(kW / 2), int(kW),
                       int(kH));
    return ref;
}

class VncRoadEndToEnd : public vnctest::VncScreenFixture {
protected:
    Profile profile() const override {
        Profile p;
        p.idiom = zmplatform::DeviceIdiom::Desktop;
        return p;
    }
    void SetUp() override {
        setenv("ZM_NOTIFY_DIR", (notify.str() + "/n").c_str(), 1);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        VncScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        RoomSrvInfo& srv = c.GetCurrentRoomSrvInfo();
        srv.guidVNC = viewrig::kShare;
        srv.dwVNCCheckCode = 41;
        srv.wVNCAppID = sspeer::ScreenShareServer::kAppId;
        srv.strVNCAddr = server.AddrLink();
        // The meeting screen's frame block: every frame of the link to the screen-share screen.
        std::weak_ptr<VNCViewController> weak = screen;
        link->setCallBack([weak](uint32_t angle, const std::vector<uint8_t>& h264) {
            if (auto s = weak.lock()) s->writeRawH264(h264, int(angle));
        });
    }
    void TearDown() override {
        if (extension) {
            extension->finish();
            extension->wait(seconds(60));
            extension.reset();
        }
        if (host.api != nullptr) {
            host.api->StopHost();
            host.api->Release();
            host.api = nullptr;
        }
        hostClient.Stop();
        // The server's connection threads end before the harness counts threads.
        server.Stop();
        VncScreenFixture::TearDown();
        unsetenv("ZM_NOTIFY_DIR");
    }
    void RegisterComponents() override { ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_DavEduzo)); }

    // Moves the test clock (the host's pacing) and lets real time pass until done or the bound.
    bool Drive(const std::function<bool()>& done, seconds bound = seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Reads the viewer's blocks not read yet: the H.264 frames, with the size last announced.
    struct Seen {
        uint32_t width, height;
        std::vector<uint8_t> h264;
    };
    void ReadViewer() {
        const auto blocks = server.ViewerBlocks();
        for (; m_read < blocks.size(); ++m_read) {
            int count = 0;
            std::vector<sspeer::FramedRect> rects;
            std::string why;
            if (!sspeer::parseUpdate(blocks[m_read], &count, &rects, &why)) continue;
            for (const auto& r : rects) {
                if (r.encoding == rfb::pseudoEncodingDesktopSize) {
                    m_size = {uint32_t(r.r.width()), uint32_t(r.r.height())};
                    sizes.push_back(std::to_string(m_size.first) + "x" + std::to_string(m_size.second));
                } else if (r.encoding == rfb::encodingVideo && r.payload.size() > 5) {
                    seen.push_back({m_size.first, m_size.second,
                                    std::vector<uint8_t>(r.payload.begin() + 5, r.payload.end())});
                }
            }
        }
    }

    zmtest::TempDir notify;
    zmpeer::SessionStack stack;
    sspeer::ScreenShareServer server{stack, kRgb888, {rfb::encodingVideo}};
    std::unique_ptr<zmplatform::ExtensionProcess> extension;
    std::vector<Seen> seen;
    std::vector<std::string> sizes;
    // The host of a second session, for viewing.
    zmpeer::SessionEndpoint hostClient{stack, [](const zmpeer::SessionEvent&) {}};
    hosttest::HostEvents hostEvents;
    hosttest::MadeHost host;

private:
    size_t m_read = 0;
    std::pair<uint32_t, uint32_t> m_size{0, 0};
};

TEST_F(VncRoadEndToEnd, TheBroadcastScreenReachesTheServersViewerDecodedInOrderAndATurnAsANewSize) {
    ASSERT_EQ(int(kW), zmvnc::AppExtentionTool::viewWidth(0));
    screen->userVNCState(2);
    ASSERT_TRUE(screen->isLocalShareScreen());
    ASSERT_TRUE(Drive([&] { return server.ViewerInSession(); })) << "the host's session with the server";
    ASSERT_TRUE(server.SendFeedback(1, 0, 0, 0));  // one viewer watches

    extension = std::make_unique<zmplatform::ExtensionProcess>(
        ZM_QVTHOSTVNC, std::vector<std::string>{"--source", "synthetic", "--size", "960x1280"});
    ASSERT_TRUE(extension->start());
    ASSERT_TRUE(Drive([&] {
        ReadViewer();
        return seen.size() >= 4;
    })) << "frames reached the viewer: " << seen.size();

    zmexttest::H264TestDecoder decoder;
    uint32_t last = 0;
    size_t decoded = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const zmtest::I420Picture out = decoder.decodeUpright(seen[i].h264);
        if (out.width == 0) continue;  // waits for the next key frame
        ++decoded;
        ASSERT_EQ(kW, out.width) << "frame " << i;
        ASSERT_EQ(kH, out.height) << "frame " << i;
        const uint32_t n = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, kW, kH, out.Y());
        EXPECT_GT(n, last) << "frame " << i;
        last = n;
        EXPECT_GE(zmtest::PsnrY(Drawn(n), out), 30.0) << "frame " << i << " number " << n;
    }
    EXPECT_GE(decoded, 3u);

    // The device turns: the frames come at 270 degrees, the host's share frame turns with them.
    const size_t before = seen.size();
    ASSERT_TRUE(extension->sendLine("orientation 6"));
    ASSERT_TRUE(Drive([&] {
        ReadViewer();
        return seen.size() >= before + 2 && seen.back().width == kH;
    })) << "sizes announced: " << testing::PrintToString(sizes);
    EXPECT_EQ(270, screen->currentAngle());
    EXPECT_EQ("1280x960", sizes.back());
    zmexttest::H264TestDecoder turned;
    bool any = false;
    for (size_t i = before; i < seen.size(); ++i) {
        if (seen[i].width != kH) continue;
        const zmtest::I420Picture out = turned.decodeUpright(seen[i].h264);
        if (out.width == 0) continue;
        any = true;
        EXPECT_EQ(kH, out.width);
        EXPECT_EQ(kW, out.height);
    }
    EXPECT_TRUE(any) << "a turned frame decodes at the new size";

    screen->userVNCState(0);
    EXPECT_FALSE(screen->isLocalShareScreen());
    EXPECT_TRUE(Drive([&] { return !server.Goodbyes().empty(); })) << "the host said goodbye";
}

// The picture vncView presents: its GL view read back, the shared picture's place in it (fitted,
// centred) cut out and brought to the picture's size; empty while nothing is presented.
zmtest::I420Picture Presented(zmplatform::UIView* vncView, uint32_t w, uint32_t h) {
    for (const auto& sub : vncView->subviews()) {
        auto* gl = dynamic_cast<vncview::ios::GLRGBRenderer*>(sub.get());
        if (gl == nullptr || gl->presentations() == 0) continue;
        std::vector<uint8_t> rgba;
        int vw = 0, vh = 0;
        if (!gl->readPixels(&rgba, &vw, &vh) || vw <= 0 || vh <= 0) return {};
        const double scale = std::min(double(vw) / w, double(vh) / h);
        const int pw = int(w * scale), ph = int(h * scale);
        const int x = (vw - pw) / 2, y = (vh - ph) / 2;
        std::vector<uint8_t> cut(size_t(w) * h * 4);
        libyuv::ARGBScale(rgba.data() + (size_t(y) * vw + x) * 4, vw * 4, pw, ph, cut.data(), int(w) * 4, int(w), int(h),
                          libyuv::kFilterBilinear);
        zmtest::I420Picture out = zmtest::MakeI420(w, h);
        libyuv::ABGRToI420(cut.data(), int(w) * 4, out.Y(), int(w), out.U(), int(w / 2), out.V(), int(w / 2), int(w),
                           int(h));
        return out;
    }
    return {};
}

TEST_F(VncRoadEndToEnd, ASecondSessionsSharedPictureIsWhatVncViewPresentsOnceEventOneRemovedTheBusyOverlay) {
    // The sharer: a host on a session of its own, sharing the test picture.
    ASSERT_TRUE(hostClient.Start());
    hostClient.Manager().NonDelegatingAddRef();
    WBASE_NOTIFY n = hostEvents.Record();
    ASSERT_EQ(S_OK, host.api->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&hostClient.Manager())),
                                         &n, nullptr, nullptr));
    VNCHostConfig config = viewrig::SharedScreenConfig();
    ASSERT_EQ(S_OK, host.api->StartHost(viewrig::kShare, 20, 41, sspeer::ScreenShareServer::kAppId,
                                        server.AddrLink().c_str(), &config));
    ASSERT_TRUE(Drive([&] { return server.ViewerInSession(); })) << "the sharer's session with the server";

    screen->dwVncHostUserId = 20;
    screen->startVncView();
    EXPECT_TRUE(BusyOverlayShown());
    ASSERT_TRUE(Drive([&] { return screen->screenSharing(); })) << "event 1 never came";
    EXPECT_FALSE(BusyOverlayShown()) << "event 1 removed the busy overlay";
    ASSERT_TRUE(Drive([&] { return server.ViewRequests().size() == 1; })) << "the view request";

    const zmtest::I420Picture& shared = viewrig::SharedI420();
    double psnr = 0;
    ASSERT_TRUE(Drive([&] {
        const zmtest::I420Picture shown = Presented(screen->vncView(), shared.width, shared.height);
        if (shown.width == 0) return false;
        psnr = zmtest::PsnrY(shared, shown);
        return psnr >= 28;
    })) << "the presented picture came to " << psnr << " dB";

    screen->stopVncView();
    EXPECT_TRUE(DefaultPictureShown());
    EXPECT_TRUE(Drive([&] { return !server.ViewGoodbyes().empty(); })) << "the viewer said goodbye";
}

}  // namespace
