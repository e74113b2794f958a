// The screen-share host on a session of its own, end to end: its session manager is the real one
// and connects over 127.0.0.1 to the fake screen-share server, which answers the host request as
// the test sets, relays the RFB session to its viewer (our client) and sends feedback and goodbyes.
// The real clock runs: pushes come at the ladder's pace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ZODudu/rfb/Encodings.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "tests/ZODudu/ROdaVU/HostRig.h"
#include "tests/peers/screenshare/ScreenShareServer.h"
#include "tests/peers/sessionserver/RecordingSessions.h"

namespace {

using namespace hosttest;
using sspeer::FramedRect;
using sspeer::h264Frame;
using std::chrono::milliseconds;

const rfb::PixelFormat rgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const milliseconds kBound(30000);

class VncHostSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        // The host releases the manager it queried: this reference leaves the manager to its endpoint.
        client.Manager().NonDelegatingAddRef();
        events.host = made.impl;
        WBASE_NOTIFY n = events.Record();
        ASSERT_EQ(made.api->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&client.Manager())),
                                       &n, nullptr, nullptr),
                  S_OK);
    }
    void TearDown() override {
        made.api->StopHost();
        made.api->Release();
        made.api = nullptr;
        client.Stop();
        server.Stop();
    }
    HRESULT Start(const std::string& addr, VNCHostConfig config = ShareConfig(kVncShareH264, 320, 240)) {
        return made.api->StartHost(kRoom, 4242, 0xABCD1234u, sspeer::ScreenShareServer::kAppId, addr.c_str(), &config);
    }
    bool WaitFor(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }
    // Writes the frame until a block holding it reaches the viewer; that block ("" when none
    // came). Blocks of frames written earlier may still come first: the pool holds every copy a
    // slow push left waiting, and they are skipped.
    std::string NextUpdate(const std::string& frame) {
        size_t seen = server.ViewerBlocks().size();
        std::string found;
        WaitFor([&] {
            made.api->WriteRawH264(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()));
            const auto blocks = server.ViewerBlocks();
            for (; seen < blocks.size(); ++seen)
                if (blocks[seen].find(frame) != std::string::npos) {
                    found = blocks[seen];
                    return true;
                }
            return false;
        });
        return found;
    }

    zmpeer::SessionStack stack;
    sspeer::ScreenShareServer server{stack, rgb888, {rfb::encodingVideo}};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    HostEvents events;
    MadeHost made;
};

TEST_F(VncHostSession, LoginPushesAndTwoGoodbyes) {
    ASSERT_EQ(Start(server.AddrLink()), S_OK);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    const auto req = server.Requests()[0];
    EXPECT_EQ(std::memcmp(&req.room, &kRoom, sizeof kRoom), 0);
    EXPECT_EQ(req.userId, 4242u);
    EXPECT_EQ(req.roomValue, 0xABCD1234u);
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoggedIn));
    ASSERT_TRUE(WaitFor([&] { return server.ViewerInSession(); }));

    // The session's send buffers, set when it was made.
    const uint16_t id = made.impl->SessionId();
    ASSERT_NE(id, 0);
    int32_t value = 0, length = 4;
    EXPECT_EQ(client.Manager().GetSessionParam(id, 4097, reinterpret_cast<char*>(&value), &length), S_OK);
    EXPECT_EQ(value, 16384);
    // The kernel's send buffer: Linux keeps (and reads back) twice the size asked for.
    value = 0;
    EXPECT_EQ(client.Manager().GetSessionParam(id, 4096, reinterpret_cast<char*>(&value), &length), S_OK);
    EXPECT_TRUE(value == 16384 || value == 2 * 16384) << value;

    // A viewer counted by the server's feedback: updates at the ladder's pace, each one frame.
    ASSERT_TRUE(server.SendFeedback(1, 0, 0, 0));
    // Key frames: a frame written again and again until it shows fills the store, and an
    // ordinary frame after a drop waits for the next key frame.
    for (char fill : {'a', 'b'}) {
        const std::string frame = h264Frame(2000, true, fill);
        const std::string block = NextUpdate(frame);
        int count = 0;
        std::vector<FramedRect> rects;
        std::string why;
        ASSERT_TRUE(sspeer::parseUpdate(block, &count, &rects, &why)) << why;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(rects[0].payload.substr(5), frame);
    }

    // Feedback through the server moves the ladder (document level 2 halved: 3 fps, 46).
    ASSERT_TRUE(server.SendFeedback(1, 0, 0, 2));
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLadder));
    EXPECT_EQ(events.Of(8).front(), HostEvents::Event(8, 3, 46));

    ASSERT_EQ(made.api->StopHost(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return server.Goodbyes().size() >= 2; }));
    const auto byes = server.Goodbyes();
    ASSERT_EQ(byes.size(), 2u);
    EXPECT_EQ(byes[0], byes[1]);
    ASSERT_EQ(byes[0].size(), 24u);
    EXPECT_EQ(std::memcmp(byes[0].data() + 4, &kRoom, 16), 0);
    const auto b = [&](int i) { return uint32_t(uint8_t(byes[0][size_t(i)])); };
    EXPECT_EQ(b(20) | b(21) << 8 | b(22) << 16 | b(23) << 24, 4242u);
    EXPECT_EQ(b(0) | b(1) << 8, 0x1301u);
}

TEST_F(VncHostSession, RefusedOrUnreachableServerGivesEvent2) {
    server.SetReply(3, 1);
    ASSERT_EQ(Start(server.AddrLink()), S_OK);
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoginFailed));
    EXPECT_EQ(events.Count(vnchost::kVncHostLoggedIn), 0);
    EXPECT_EQ(made.impl->SessionId(), 0) << "the refused session stays open";
    made.api->StopHost();

    // Nothing listens there: the session is not made.
    const uint16_t closed = zmtest::FreeTcpPort();
    const HRESULT hr = Start("TCP:127.0.0.1:" + std::to_string(closed));
    if (hr == S_OK) {
        ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoginFailed, 2));
    } else {
        EXPECT_EQ(hr, E_FAIL);
    }
    EXPECT_EQ(events.Count(vnchost::kVncHostLoggedIn), 0);
}

TEST_F(VncHostSession, ServerGoodbyeThenANewLoginRebuildsTheConnection) {
    ASSERT_EQ(Start(server.AddrLink()), S_OK);
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoggedIn));
    ASSERT_TRUE(WaitFor([&] { return server.ViewerInSession(); }));
    ASSERT_TRUE(server.SendGoodbye());
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostClosed));
    EXPECT_TRUE(WaitFor([&] { return made.impl->SessionId() == 0; }));

    made.api->StopHost();
    server.ResetViewer();
    ASSERT_EQ(Start(server.AddrLink()), S_OK);
    ASSERT_TRUE(events.WaitFor(vnchost::kVncHostLoggedIn, 2));
    ASSERT_TRUE(WaitFor([&] { return server.ViewerInSession(); })) << "no new RFB session";
    ASSERT_TRUE(server.SendFeedback(1, 0, 0, 0));
    const std::string frame = h264Frame(700, true, 'n');
    int count = 0;
    std::vector<FramedRect> rects;
    std::string why;
    ASSERT_TRUE(sspeer::parseUpdate(NextUpdate(frame), &count, &rects, &why)) << why;
    EXPECT_EQ(rects.at(0).payload.substr(5), frame);
}

}  // namespace

namespace {

// The session layer may announce an event after CloseSession has returned (it calls out once it
// has left its locks, on its own thread). Such a late announcement for a host that has been
// destroyed in the meantime must be dropped, not handed to the freed host.
TEST(VncHostLateAnnouncement, AnAnnouncementAfterTheHostIsGoneIsDropped) {
    zmpeer::RecordingSessions sessions;
    WBASE_NOTIFY control{};
    {
        MadeHost made;
        ASSERT_EQ(made.api->Initialize(reinterpret_cast<IUnknown*>(static_cast<ISessionManager*>(&sessions)), nullptr,
                                       nullptr, nullptr),
                  S_OK);
        VNCHostConfig config = ShareConfig(kVncShareH264, 320, 240);
        ASSERT_EQ(made.api->StartHost(kRoom, 4242, 1, sspeer::ScreenShareServer::kAppId, "TCP:127.0.0.1:1", &config),
                  S_OK);
        ASSERT_EQ(sessions.Notifies().size(), 1u);
        control = sessions.Notifies().front();
        ASSERT_EQ(control.nNotifyMode, WBASE_NOTIFYMODE_CALLBACK);
        ASSERT_NE(control.pCallback, nullptr);
        // While the host lives its announcements are taken.
        EXPECT_EQ(control.pCallback(control.nMsgID, SESSION_EVENT_DATA, 1, 0, control.dwUserData), 1);
        EXPECT_EQ(made.api->StopHost(), S_OK);
    }
    // The host closed its session and is gone: a late announcement finds nobody.
    EXPECT_EQ(control.pCallback(control.nMsgID, SESSION_EVENT_DATA, 1, 0, control.dwUserData), 0);
}

}  // namespace
