// The media processor as the platform drives it: made by the framework with its real session
// manager, the signalling connection on the fake signalling server (or the fake gateway), media
// sessions on the fake media servers. Publish orders and receive answers come from the servers;
// the one-second tick is run by the test as the stream business would run it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "MultiAVMPFixture.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpMds.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "peers/fakecomponents/FakeAVEnv.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "peers/mediaserver/MediaServer.h"
#include "support/FakeConfigCenter.h"

namespace {

using namespace wmultiavmp;

// The configuration centre; once armed, the first read of the receiver's decode setting (made
// as a media login answer is handled) waits until the test lets it go.
class HoldingConfig : public zmtest::FakeConfigCenter {
public:
    int GetBool(const char* key, bool* out) override {
        if (std::string(key) == "avcore.video.svcdec") {
            std::unique_lock<std::mutex> g(m_lock);
            if (m_armed) {
                m_armed = false;
                m_entered = true;
                m_cond.notify_all();
                m_cond.wait_for(g, std::chrono::seconds(30), [&] { return m_released; });
            }
        }
        return FakeConfigCenter::GetBool(key, out);
    }
    void Arm() {
        std::lock_guard<std::mutex> g(m_lock);
        m_armed = true;
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cond.wait_for(g, std::chrono::seconds(30), [&] { return m_entered; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = true;
        m_cond.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_armed = false, m_entered = false, m_released = false;
};

class SignallingSide : public avmptest::MultiAVMPFixture {
protected:
    SignallingSide() : MultiAVMPFixture(&FWMakeSessionManager, true) {}

    void SetUp() override {
        MultiAVMPFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        config.bools["avcore.trans.videoheader.v1"] = true;
        config.bools["avcore.trans.audioheader.v1"] = true;
    }
    void TearDown() override {
        config.LetGo();
        // The media servers go first: their threads free network buffers into the pools the
        // framework's end clears.
        first.Stop();
        second.Stop();
        MultiAVMPFixture::TearDown();
    }
    void Joined() {
        InGroup();
        ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, &config));
    }
    // A publish order for the camera "1" from the signalling server; waits until it was taken.
    void Order(bool send, zmpeer::MediaServer& media, const std::string& stream, const std::string& token) {
        const std::string text = R"({"business":"SS","id":18000,"media_type":2,"media_id":"1","user_id":"user7",)"
                                 R"("send":)" + std::string(send ? "1" : "0") + R"(,"stream_server":")" +
                                 media.AddrLink("UDP") + R"(","stream_id":")" + stream + R"(","publish_token":")" +
                                 token + R"("})";
        ASSERT_TRUE(server.Push(text));
        Sync();
    }
    // Returns once the connection has handled everything the server sent before: the messages
    // of a session are handled one after the other, and one that nobody takes is logged last.
    void Sync() {
        const std::string text = R"({"business":"SS","id":19999,"sync":)" + std::to_string(++m_syncs) + "}";
        ASSERT_TRUE(server.Push(text));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return LoggedLine("not process data:" + text); }));
    }
    // A receive answer for user 501's audio.
    void Answer(int result, bool recv, zmpeer::MediaServer& media, const std::string& stream) {
        const std::string text = R"({"business":"SS","id":18003,"result":)" + std::to_string(result) +
                                 R"(,"user_id":"501","media_type":1,"media_id":"0","recv":)" + (recv ? "1" : "0") +
                                 R"(,"stream_server":")" + media.AddrLink("UDP") + R"(","stream_id":")" + stream +
                                 R"(","subscribe_token":"sub"})";
        ASSERT_TRUE(server.Push(text));
        Sync();
    }
    size_t Count(const std::string& text) {
        size_t n = 0;
        for (const auto& l : log.Lines()) n += l.find(text) != std::string::npos;
        return n;
    }
    template <class F>
    bool WithSender(F f) {
        CManagerGuard<CMediaSenderManager> g(impl->Senders());
        CMediaSender* s = impl->Senders().FindMediaSender(MEDIA_TYPE_VIDEO, "1");
        if (s) f(*s);
        return s != nullptr;
    }
    template <class F>
    bool WithReceiver(F f) {
        CManagerGuard<CMediaReceiverManager> g(impl->Receivers());
        CMediaReceiver* r = impl->Receivers().FindMediaReceiver("501", MEDIA_TYPE_AUDIO, "0");
        if (r) f(*r);
        return r != nullptr;
    }
    std::vector<zmpeer::MediaServer::Login> Logins(zmpeer::MediaServer& media, bool send) {
        std::vector<zmpeer::MediaServer::Login> out;
        for (const auto& l : media.Logins())
            if (l.send == send) out.push_back(l);
        return out;
    }
    bool Remembered(const std::string& stream) {
        SendChannelInfo order;
        return impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", &order) && order.strStreamId == stream;
    }

    // Video "1" published on the first media server and user 501's audio received from it,
    // both logged in.
    void LiveStreams() {
        ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
        Order(true, first, "pub-1", "ptok");
        ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
        ASSERT_TRUE(server.WaitForCount("SS", 18002, 1));
        Answer(0, true, first, "av-501");
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            bool sending = false, receiving = false;
            WithSender([&](CMediaSender& s) { sending = s.IsLoggedIn(); });
            WithReceiver([&](CMediaReceiver& r) { receiving = r.IsLoggedIn(); });
            return sending && receiving;
        }));
    }
    // Runs f on a thread of its own while another thread keeps handing the connection its
    // one-second tick, as the timer does. A call that has not returned within the bound is a
    // deadlock: the process ends there (a deadlocked thread cannot be joined).
    template <class F>
    void WhileTicking(F f) {
        std::atomic<bool> ticking{true};
        std::thread ticker([&] {
            while (ticking) {
                CSessionExecutorCenter::GetInstance().PostCustomMsg2BaseSession(
                    conn.get(), zbp_port::ZbpConnectionImpl::kTickMsg);
                std::this_thread::yield();
            }
        });
        auto done = std::async(std::launch::async, f);
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "deadlock: the call did not return within 60 s\n");
            std::fflush(stderr);
            std::_Exit(3);
        }
        ticking = false;
        ticker.join();
        done.get();
    }

    zmpeer::MediaServer first{stack, 11};
    zmpeer::MediaServer second{stack, 12};
    HoldingConfig config;
    fakeav::FakeVideoEncSource camera;
    int m_syncs = 0;
};

TEST_F(SignallingSide, APublishOrderBeforeItsSourceStartsTheSenderOnTheOrdersServer) {
    Joined();
    Order(true, first, "pub-1", "ptok");
    EXPECT_TRUE(LoggedLine("ERROR: mediasender has been removed, bMediaType 2, strMediaId 1"));
    EXPECT_TRUE(Remembered("pub-1"));

    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !Logins(first, true).empty(); }));
    const auto login = Logins(first, true)[0];
    EXPECT_EQ("pub-1", login.stream);
    EXPECT_EQ("ptok", login.token);
    EXPECT_EQ("{app1;g1};user7", login.clientToken);
    EXPECT_EQ("{app1;g1};user7", impl->BuildClientToken());
    // The platform hears that the stream is published: the order had send on.
    ASSERT_TRUE(server.WaitForCount("SS", 18001, 1));
    const auto answer = server.MessagesOf("SS", 18001)[0].text;
    EXPECT_NE(std::string::npos, answer.find(R"("send":1)")) << answer;
    EXPECT_NE(std::string::npos, answer.find(R"("stream_id":"pub-1")")) << answer;

    // send off: the sender stops and the order is forgotten; the source stays.
    Order(false, first, "pub-1", "ptok");
    EXPECT_FALSE(impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", nullptr));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(0, s.GetSessionID()) << "still publishing"; }));
    ASSERT_EQ(S_OK, avmp->RemoveSource(MEDIA_TYPE_VIDEO, "1"));
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(0, s.GetSessionID()) << "started from a dropped order"; }));
}

TEST_F(SignallingSide, ASecondOrderRenewsTheStreamDataWithoutARestart) {
    Joined();
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    Order(true, first, "pub-1", "ptok");
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        bool in = false;
        WithSender([&](CMediaSender& s) { in = s.IsLoggedIn(); });
        return in;
    }));
    uint16_t session = 0;
    ASSERT_TRUE(WithSender([&](CMediaSender& s) { session = s.GetSessionID(); }));
    Order(true, second, "pub-2", "tok2");
    EXPECT_TRUE(Remembered("pub-2"));
    EXPECT_TRUE(WithSender([&](CMediaSender& s) {
        EXPECT_EQ(session, s.GetSessionID()) << "the open session was restarted";
        EXPECT_EQ("pub-2", s.GetStreamId());
    }));
    EXPECT_EQ(1u, Logins(first, true).size());
    EXPECT_TRUE(Logins(second, true).empty());
}

TEST_F(SignallingSide, AFailedReceiveAnswerIsAskedAgainAndRecvOffStopsTheReceiver) {
    Joined();
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 1));
    Answer(3, true, first, "av-501");
    // The connection's own tick may come first; either asks again.
    impl->OnOneSecondTimer();
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 2)) << "the failed stream was not asked for again";
    EXPECT_TRUE(LoggedLine("start to reconnect receiver: srcuserid:501, meidatype:1, mediaid:0"));
    EXPECT_TRUE(WithReceiver([](CMediaReceiver& r) { EXPECT_EQ(1, r.GetReconnectState()) << "not connecting"; }));

    Answer(0, true, first, "av-501");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !Logins(first, false).empty(); }));
    EXPECT_EQ("av-501", Logins(first, false)[0].stream);
    EXPECT_EQ("sub", Logins(first, false)[0].token);
    // Logged in (the login answer is handled on another thread than the platform's answers).
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        bool in = false;
        WithReceiver([&](CMediaReceiver& r) { in = r.IsLoggedIn() && r.GetReconnectState() == 2; });
        return in;
    }));

    // recv off from a stream server: stopped, and no longer connecting.
    Answer(0, false, first, "av-501");
    EXPECT_TRUE(WithReceiver([](CMediaReceiver& r) {
        EXPECT_EQ(0, r.GetSessionID());
        EXPECT_EQ(0, r.GetReconnectState());
    }));
    impl->OnOneSecondTimer();
    EXPECT_EQ(2u, server.Count("SS", 18002)) << "a stopped stream was asked for";
}

// The media server's login answer is still being handled when the platform turns the stream off:
// the stopped receiver must not count as connected afterwards.
TEST_F(SignallingSide, ALateMediaLoginAnswerLeavesAStoppedReceiverStopped) {
    Joined();
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 1));
    CMediaReceiver* receiver = nullptr;
    ASSERT_TRUE(WithReceiver([&](CMediaReceiver& r) { receiver = &r; }));
    config.Arm();
    Answer(0, true, first, "av-501");
    ASSERT_TRUE(config.WaitEntered()) << "the login answer was not handled";

    // recv off while the answer is under way (the receiver lives on: recv off only stops it).
    log.Clear();
    const std::string off = R"({"business":"SS","id":18003,"result":0,"user_id":"501","media_type":1,)"
                            R"("media_id":"0","recv":0,"stream_server":")" +
                            first.AddrLink("UDP") + R"(","stream_id":"av-501","subscribe_token":"sub"})";
    ASSERT_TRUE(server.Push(off));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return LoggedLine("Stop stmid="); }));
    config.LetGo();
    Sync();
    EXPECT_EQ(0, receiver->GetReconnectState()) << "the stopped receiver counts as connected";
    EXPECT_EQ(0, receiver->GetSessionID());
    impl->OnOneSecondTimer();
    EXPECT_EQ(1u, server.Count("SS", 18002)) << "a stopped stream was asked for";
}

TEST_F(SignallingSide, NoTickWorkWhileConnectingNorOutsideAGroup) {
    // Logged in, not in a group, on a signalling server: the tick leaves failed streams alone.
    LoggedIn();
    ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, &config));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    impl->OnMediaRecvOperateResult_Zbp(1, "501", MEDIA_TYPE_AUDIO, "0", true, "", "", "");
    impl->OnOneSecondTimer();
    EXPECT_FALSE(LoggedLine("start to reconnect receiver"));
    ASSERT_EQ(avcore::ZBP_PORT_OK, conn->JoinGroup("g1"));
    ASSERT_TRUE(listener.WaitFor("join 0"));
    impl->OnOneSecondTimer();
    EXPECT_TRUE(LoggedLine("start to reconnect receiver: srcuserid:501"));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 1));

    // While the connection only connects, nothing either.
    ASSERT_EQ(S_OK, conn->Logout());
    ASSERT_TRUE(listener.WaitFor("logout 0"));
    server.SetLoginReply({0, "", "", "", true});
    log.Clear();
    ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return conn->GetCurrentStatus() == 1; }));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    impl->OnMediaRecvOperateResult_Zbp(1, "501", MEDIA_TYPE_AUDIO, "0", true, "", "", "");
    impl->OnOneSecondTimer();
    EXPECT_FALSE(LoggedLine("start to reconnect receiver"));
}

TEST_F(SignallingSide, ALogoutTearsEverythingDownALeaveOnlyWithCodeZero) {
    Joined();
    Order(true, first, "pub-1", "ptok");
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    impl->OnLeaveGroupResult(avcore::ZbpPortErrCode(1));
    EXPECT_EQ(1u, impl->ReceiverCount());
    EXPECT_TRUE(Remembered("pub-1"));
    impl->OnLeaveGroupResult(avcore::ZBP_PORT_OK);
    EXPECT_EQ(0u, impl->ReceiverCount());
    EXPECT_FALSE(impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", nullptr));

    impl->CheckAllocNetResource();
    Order(true, first, "pub-1", "ptok");
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    impl->OnLogouted(avcore::ZbpPortErrCode(7));
    EXPECT_EQ(0u, impl->ReceiverCount());
    EXPECT_FALSE(impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", nullptr)) << "the order outlived the logout";
    EXPECT_EQ(0u, impl->AudioListenHandle());
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(0, s.GetSessionID()); }));
    EXPECT_TRUE(Logins(first, true).empty());
}

// The connection tells the processor of a logout with its lock held; the processor then ends
// live media sessions while the connection's tick runs on an executor thread.
TEST_F(SignallingSide, ALogoutEndsLiveStreamsWhileTheTickRuns) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) Joined();
        else {
            InGroup();
            ASSERT_TRUE(zmtest::WaitUntil([&] { return impl->AudioListenHandle() != 0; }));
        }
        LiveStreams();
        if (HasFatalFailure()) return;
        WhileTicking([&] { EXPECT_EQ(S_OK, conn->Logout()); });
        ASSERT_TRUE(listener.WaitFor("logout 0"));
        EXPECT_EQ(0u, impl->ReceiverCount());
        EXPECT_FALSE(WithSender([](CMediaSender&) {})) << "the sender outlived the logout";
        EXPECT_EQ(0u, impl->AudioListenHandle());
    }
}

// The server goes away with live streams; ticks keep finding the reconnect due until the client
// gives up (a tick logs out and tells the listeners on the executor thread), and the
// application logs out as well.
TEST_F(SignallingSide, GivingUpADueReconnectEndsLiveStreams) {
    Joined();
    LiveStreams();
    if (HasFatalFailure()) return;
    // Undecided at first (0): the reconnect stays due and every tick asks again.
    listener.reconnectAnswer = 0;
    server.Drop(server.LastSession());
    ASSERT_TRUE(WaitStatus(0));
    WhileTicking([&] {
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            size_t asked = 0;
            for (const auto& e : listener.Events()) asked += e == "reconnect?";
            return asked >= 20;
        }));
        listener.reconnectAnswer = 2;
        ASSERT_TRUE(listener.WaitFor("logout 0"));
        EXPECT_EQ(S_OK, conn->Logout());
    });
    // The test's listener hears first; the processor's teardown follows on the executor thread.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return impl->ReceiverCount() == 0 && !WithSender([](CMediaSender&) {}); }))
        << "the streams outlived the logout";
}

TEST_F(SignallingSide, GatewayOrdersAreAnsweredOnlyWhenTheSenderExists) {
    zmpeer::FakeGateway gateway{stack, 4321};
    ASSERT_TRUE(gateway.Start());
    gateway.SetLoginReply({0, "", 0});
    const _GUID group = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    ASSERT_EQ(S_OK, conn->LoginOldGw(group, "user7", 12345, 4321, gateway.AddrLink().c_str()));
    ASSERT_TRUE(listener.WaitFor("login 0"));
    ASSERT_EQ(0, conn->GetServerType());
    ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, &config));
    EXPECT_EQ(std::string(conn->GetCurrentGroupId().c_str()) + ";user7", impl->BuildClientToken());
    // The orders go to the signalling session: media sessions reach the gateway's server too.
    const uint16_t signalling = gateway.LastSession();
    ASSERT_NE(0, signalling);

    const auto order = [&](int send, int channel) {
        ASSERT_TRUE(gateway.Push(zmpeer::FakeGateway::BuildCommand(
            8705, {{"MediaID", "1"}, {"MediaType", "2"}, {"Send", std::to_string(send)},
                   {"ChannelID", std::to_string(channel)}, {"ChannelCheckCode", "88"}}),
            signalling));
    };
    order(1, 77);
    // Logged at the end of the handling.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return LoggedLine(" mediasender has been removed, bMediaType 2, strMediaId 1"); }));
    SendChannelInfo remembered;
    ASSERT_TRUE(impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", &remembered));
    EXPECT_EQ(77u, remembered.dwChannelId);
    EXPECT_EQ("", remembered.strStreamId) << "the old gateway keeps no stream-server data";

    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(77u, s.GetChannelId()); }));
    order(1, 78);
    ASSERT_TRUE(gateway.WaitForCount(8706, 1));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(78u, s.GetChannelId()) << "not renewed"; }));
    order(0, 78);
    ASSERT_TRUE(gateway.WaitForCount(8706, 2));
    const auto answers = gateway.CommandsOf(8706);
    ASSERT_EQ(2u, answers.size()) << "the order without a sender was answered";
    EXPECT_EQ("1", answers[0].fields.at("Send"));
    EXPECT_EQ("0", answers[1].fields.at("Send"));
    EXPECT_EQ("1", answers[0].fields.at("MediaID"));
    EXPECT_FALSE(impl->FindSendChannelInfo(MEDIA_TYPE_VIDEO, "1", nullptr));
    EXPECT_TRUE(WithSender([](CMediaSender& s) { EXPECT_EQ(0, s.GetSessionID()); }));

    // A receive answer with recv off from the old gateway only resets the connect state.
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    EXPECT_TRUE(WithReceiver([](CMediaReceiver& r) { EXPECT_EQ(1, r.GetReconnectState()); }));
    impl->OnMediaRecvOperateResult_Gw(0, "501", MEDIA_TYPE_AUDIO, "0", 5, 6, true);
    uint16_t session = 0;
    EXPECT_TRUE(WithReceiver([&](CMediaReceiver& r) { session = r.GetSessionID(); }));
    ASSERT_NE(0, session) << "the gateway answer started nothing";
    impl->OnMediaRecvOperateResult_Gw(0, "501", MEDIA_TYPE_AUDIO, "0", 5, 6, false);
    EXPECT_TRUE(WithReceiver([&](CMediaReceiver& r) {
        EXPECT_EQ(session, r.GetSessionID()) << "stopped";
        EXPECT_EQ(0, r.GetReconnectState());
    }));
}

TEST_F(SignallingSide, TheReporterLivesFromTheLoginToTheEndOfTheMediaProcessor) {
    DeviceHwParam hw{};
    std::snprintf(hw.szCpuInfo, sizeof(hw.szCpuInfo), "%s", "cpu-x");
    fakeav::SetHardware(hw);
    Joined();
    ASSERT_NE(nullptr, zbp_port::CZbpMds::m_pZbpMds);
    EXPECT_EQ(static_cast<IZbpMds*>(zbp_port::CZbpMds::m_pZbpMds), impl->Mds());
    EXPECT_TRUE(LoggedLine("InitializeZbpMds, Succ"));
    ASSERT_TRUE(server.WaitForCount("MDS", 22001, 1));
    EXPECT_NE(std::string::npos, server.MessagesOf("MDS", 22001)[0].text.find(R"("cpuInfo":"cpu-x")"));
    EXPECT_EQ(std::vector<std::string>{"AVEnv SetZbpMds reporter"}, fakeav::Order("AVEnv SetZbpMds"));

    // An order of the statistics service moves a received stream to another server.
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 6));
    Answer(0, true, first, "av-501");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !Logins(first, false).empty(); }));
    ASSERT_TRUE(server.Push(R"({"business":"MDS","id":22000,"msg":{"msgType":1133,"msgSeq":31,"msgData":)"
                            R"({"streamId":"av-501","toServer":")" +
                            second.AddrLink("UDP") + R"("}}})"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !Logins(second, false).empty(); }));
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        for (const auto& m : server.MessagesOf("MDS", 22001))
            if (m.text.find(R"("msgType":1134,"msgSeq":31)") != std::string::npos) return true;
        return false;
    }));

    // A logout (with the moved stream live) keeps the reporter; the end of the media processor
    // ends it.
    ASSERT_EQ(S_OK, conn->Logout());
    ASSERT_TRUE(listener.WaitFor("logout 0"));
    EXPECT_EQ(static_cast<IZbpMds*>(zbp_port::CZbpMds::m_pZbpMds), impl->Mds());
    InGroup();
    // The processor hears of the join after the test's listener: wait until it has opened its ports.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return impl->VideoListenHandle(MULTIAVMP_VIDEO_PORTS - 1) != 0; }));
    avmp->Release();
    avmp = nullptr;
    impl = nullptr;
    EXPECT_EQ(nullptr, zbp_port::CZbpMds::m_pZbpMds);
    EXPECT_EQ((std::vector<std::string>{"AVEnv SetZbpMds reporter", "AVEnv SetZbpMds none"}),
              fakeav::Order("AVEnv SetZbpMds"));
    // The connection no longer offers the service's orders to the destroyed reporter.
    ASSERT_TRUE(server.Push(R"({"business":"MDS","id":22000,"msg":{"msgType":1131,"msgSeq":32,"msgData":{}}})"));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return LoggedLine("not process data:{\"business\":\"MDS\""); }));
}

}  // namespace
