// The media processor end to end: made by the framework with its real session manager, in a
// group on the fake signalling server, receiving a remote user's audio stream from the fake media
// server that the platform's receive answer names, over the shared UDP listen socket. The remote
// user is a plain media sender publishing the stream from a fake microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "MultiAVMPFixture.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/MediaSender.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "support/FakeConfigCenter.h"

namespace {

using namespace wmultiavmp;
using mediatest::Bytes;

constexpr const char* kStream = "av-501";

class MultiAVMPEndToEnd : public avmptest::MultiAVMPFixture {
protected:
    MultiAVMPEndToEnd() : MultiAVMPFixture(&FWMakeSessionManager, true) {}

    void SetUp() override {
        MultiAVMPFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        config.bools["avcore.trans.audioheader.v1"] = true;
        config.bools["avcore.trans.videoheader.v1"] = true;
        remoteGlobal.m_pSessionManager = &client.Manager();
        remoteGlobal.m_pZbpAv = &remoteAv;
        remoteGlobal.m_pConfigCenter = &config;
    }
    void TearDown() override {
        publishers.clear();
        MultiAVMPFixture::TearDown();
        first.Stop();
        second.Stop();
        remoteGlobal.ClearAllSyncTime();
    }

    // The remote user's audio published on a media server.
    void Publish(zmpeer::MediaServer& server) {
        publishers.push_back(std::make_unique<CMediaSender>(SESSIONTYPE_1));
        CMediaSender& s = *publishers.back();
        s.SetGlobalInterface(&remoteGlobal);
        s.SetClientVersion(true);
        s.m_mediaType = MEDIA_TYPE_AUDIO;
        s.m_mediaId = "0";
        s.m_srcUserId = "501";
        ASSERT_TRUE(s.SetStreamServerInfo(kStream, "pub", "client", server.AddrLink("UDP"), true));
        ASSERT_TRUE(s.InitAudio(&microphone));
        ASSERT_TRUE(s.Start(zmpeer::MediaServer::kAppId, server.AddrLink("UDP").c_str(), 0));
    }
    // In a group, initialised, every stream into the sink.
    void Joined() {
        InGroup();
        ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, &config));
        ASSERT_EQ(S_OK, avmp->SetDataSink("0", 77, 0, "", &sink));
    }
    // Asks for the remote user's audio and answers as the platform: the stream is on that server.
    void Receive(zmpeer::MediaServer& server) {
        const size_t asked = this->server.Count("SS", 18002);
        ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
        ASSERT_TRUE(this->server.WaitForCount("SS", 18002, asked + 1));
        const std::string answer = R"({"business":"SS","id":18003,"result":0,"user_id":"501","media_type":1,)"
                                   R"("media_id":"0","recv":1,"stream_server":")" +
                                   server.AddrLink("UDP") + R"(","stream_id":")" + kStream +
                                   R"(","subscribe_token":"sub"})";
        ASSERT_TRUE(this->server.Push(answer));
    }
    // The receiver logged in on that server with its QoS client, and every publisher logged in;
    // the once-a-second work runs meanwhile, as the connection's tick would run it.
    bool Flowing(zmpeer::MediaServer& server) {
        return zmtest::WaitUntil(
            [&] {
                impl->OnOneSecondTimer();
                for (auto& p : publishers) p->OnOneSecondLoginCheck();
                bool subscribed = false;
                for (const auto& l : server.Logins()) subscribed |= !l.send && l.stream == kStream;
                bool qos = false;
                impl->Receivers().ForEach([&](CMediaReceiver* r) {
                    avqos_transfer::AVQosState s;
                    qos = r->IsLoggedIn() && r->GetQosState(&s);
                });
                bool publishing = true;
                for (auto& p : publishers) publishing &= p->IsCapturing();
                return subscribed && qos && publishing;
            },
            std::chrono::seconds(20));
    }
    // Produces audio frames paced like a microphone; true when all arrived, byte for byte.
    ::testing::AssertionResult FramesArrive(int count) {
        {
            std::lock_guard<std::mutex> g(sink.m);
            sink.units.clear();
        }
        std::vector<Bytes> produced;
        for (int i = 0; i < count; ++i) {
            produced.push_back(microphone.Produce(80));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<Bytes> arrived;
        zmtest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(sink.m);
                return sink.units.size() >= produced.size();
            },
            std::chrono::seconds(20));
        std::lock_guard<std::mutex> g(sink.m);
        for (const auto& u : sink.units) {
            if (u.userData != 77) return ::testing::AssertionFailure() << "a unit without the sink's user data";
            arrived.push_back(u.bytes);
        }
        if (arrived == produced) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << arrived.size() << " of " << produced.size() << " frames arrived";
    }

    zmpeer::MediaServer first{stack, 11};
    zmpeer::MediaServer second{stack, 12};
    zmtest::FakeConfigCenter config;
    CGlobalInterface remoteGlobal;
    mediatest::ZbpAvFake remoteAv;
    fakeav::FakeAudioEncSource microphone;
    mediatest::DataSinkFake sink;
    std::vector<std::unique_ptr<CMediaSender>> publishers;
};

TEST_F(MultiAVMPEndToEnd, AReceiveAnswerStartsTheStreamAndARerequestMovesIt) {
    Joined();
    ASSERT_NE(0u, impl->AudioListenHandle()) << "the shared audio socket";
    Publish(first);
    Receive(first);
    ASSERT_TRUE(Flowing(first));
    EXPECT_TRUE(FramesArrive(25));
    bool shared = false;
    impl->Receivers().ForEach([&](CMediaReceiver* r) {
        shared = r->GetUdpPort() == impl->AudioListenHandle() && r->GetStreamId() == kStream;
    });
    EXPECT_TRUE(shared) << "the receiver did not use the shared socket";

    // The stream moves to a second server: with the first one's publisher gone, the frames
    // come through the second.
    Publish(second);
    ASSERT_EQ(S_OK, avmp->RerequestRecvMedia(kStream, second.AddrLink("UDP").c_str()));
    ASSERT_TRUE(Flowing(second));
    publishers.front()->Stop();
    publishers.erase(publishers.begin());
    EXPECT_TRUE(FramesArrive(25));
    EXPECT_EQ(1u, impl->ReceiverCount());
}

TEST_F(MultiAVMPEndToEnd, ALogoutClearsEverythingAndTheNextLoginStreamsAgain) {
    Joined();
    Publish(first);
    Receive(first);
    ASSERT_TRUE(Flowing(first));
    const uint32_t audioHandle = impl->AudioListenHandle();
    ASSERT_NE(0u, audioHandle);

    ASSERT_EQ(S_OK, conn->Logout());
    ASSERT_TRUE(listener.WaitFor("logout 0"));
    EXPECT_EQ(0u, impl->ReceiverCount());
    EXPECT_EQ(0u, impl->AudioListenHandle());
    for (int i = 0; i < MULTIAVMP_VIDEO_PORTS; ++i) EXPECT_EQ(0u, impl->VideoListenHandle(i));

    InGroup();
    EXPECT_NE(0u, impl->AudioListenHandle()) << "the login opened no socket";
    EXPECT_NE(0u, impl->VideoListenHandle(3));
    ASSERT_EQ(S_OK, avmp->SetDataSink("0", 77, 0, "", &sink)) << "the default sink went with the logout";
    Receive(first);
    ASSERT_TRUE(Flowing(first));
    EXPECT_TRUE(FramesArrive(25));
}

}  // namespace
