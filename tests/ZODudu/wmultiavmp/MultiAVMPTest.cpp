// The media processor made through the framework's factory, with the real signalling connection
// in a group on the fake signalling server (or logged in to the fake gateway) and the device
// fakes; the framework's session manager scripts the UDP listens, so no media session opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MediaTestSupport.h"
#include "MultiAVMPFixture.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/WMultiAVMPModule.h"
#include "peers/fakecomponents/FakeEncSources.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace wmultiavmp;
using avmptest::ListenManager;

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);

class MultiAVMPTest : public avmptest::MultiAVMPFixture {
protected:
    MultiAVMPTest() : MultiAVMPFixture(&ListenManager::Make) {}

    // The sender of the key and a field of it, read under the manager's lock.
    template <class F>
    bool WithSender(uint8_t type, const char* id, F f) {
        CManagerGuard<CMediaSenderManager> g(impl->Senders());
        CMediaSender* s = impl->Senders().FindMediaSender(type, id);
        if (s) f(*s);
        return s != nullptr;
    }
    template <class F>
    bool WithReceiver(const char* user, uint8_t type, const char* id, F f) {
        CManagerGuard<CMediaReceiverManager> g(impl->Receivers());
        CMediaReceiver* r = impl->Receivers().FindMediaReceiver(user, type, id);
        if (r) f(*r);
        return r != nullptr;
    }

    fakeav::FakeVideoEncSource camera, camera2;
    fakeav::FakeAudioEncSource microphone;
    zmpeer::FakeGateway gateway{stack, 4321};  // started by the tests that use it
};

TEST_F(MultiAVMPTest, SourcesBecomeSendersOnlyForKnownTypesAndOnce) {
    Ready();
    EXPECT_EQ(kPointer, avmp->AddSource2(7, "1", nullptr, 1)) << "a null source first";
    EXPECT_EQ(kFail, avmp->AddSource2(3, "1", &camera, 1));
    EXPECT_EQ(0u, impl->SenderCount());
    EXPECT_EQ(1, camera.refs.load()) << "nothing kept of a refused source";

    // A camera as the audio source answers no audio encoder interface: no sender.
    EXPECT_EQ(kFail, avmp->AddSource(MEDIA_TYPE_AUDIO, "0", &camera));
    EXPECT_TRUE(LoggedLine("ERR:CMultiAVMPImpl::AddSource Query Audio Enc Source Fail!"));
    EXPECT_EQ(1, camera.refs.load());

    ASSERT_EQ(S_OK, avmp->AddSource2(MEDIA_TYPE_VIDEO, "1", &camera, 5));
    EXPECT_EQ(S_OK, avmp->AddSource2(MEDIA_TYPE_VIDEO, "1", &camera2, 0)) << "a second add succeeds";
    EXPECT_TRUE(LoggedLine("AddSource,has been added,MediaType = 2,MediaID = 1"));
    EXPECT_EQ(1, camera2.refs.load()) << "the second source is not kept";
    EXPECT_TRUE(WithSender(MEDIA_TYPE_VIDEO, "1", [&](CMediaSender& s) {
        EXPECT_EQ(static_cast<IUnknown*>(&camera), s.GetSourceObject()) << "the first sender was replaced";
        EXPECT_EQ(SESSIONTYPE_1, s.GetSessionType()) << "channel type 5 is taken as UDP";
        EXPECT_EQ("user7", s.m_srcUserId);
        EXPECT_TRUE(s.GetClientVersion()) << "the signalling server speaks the TLV form";
    }));

    // The fake audio source answers no audio device: stream id 0, and still a sender.
    ASSERT_EQ(S_OK, avmp->AddSource2(MEDIA_TYPE_AUDIO, "0", &microphone, 0));
    EXPECT_TRUE(LoggedLine("AddSource Query Audio Device Fail"));
    EXPECT_TRUE(WithSender(MEDIA_TYPE_AUDIO, "0", [&](CMediaSender& s) {
        EXPECT_EQ(0u, s.m_localStmId);
        EXPECT_EQ(SESSIONTYPE_0, s.GetSessionType());
    }));
    EXPECT_EQ(2u, impl->SenderCount());

    EXPECT_EQ(S_OK, avmp->RemoveSource(MEDIA_TYPE_VIDEO, "1"));
    EXPECT_EQ(S_OK, avmp->RemoveSource(MEDIA_TYPE_VIDEO, "1")) << "an unknown key is no error";
    EXPECT_EQ(1, camera.refs.load()) << "the removed sender let its source go";
    EXPECT_EQ(S_OK, avmp->RemoveAllSource());
    EXPECT_EQ(0u, impl->SenderCount());
    EXPECT_EQ(1, microphone.refs.load());
}

TEST_F(MultiAVMPTest, ReceiveRequestsGoToThePlatformOncePerStream) {
    Ready();
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_VIDEO, "1", 3));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 1));
    EXPECT_EQ(kFail, avmp->StartRecvMedia("501", MEDIA_TYPE_VIDEO, "1", 3));
    EXPECT_EQ(kFail, avmp->StartRecvMedia2("501", 3, "1", 3, 1));
    EXPECT_TRUE(LoggedLine("StartRecvMedia MediaType[3]"));

    // The screen share: no device gives it a stream id; it is asked for like any stream.
    ASSERT_EQ(S_OK, avmp->StartRecvMedia2("501", MEDIA_TYPE_SCREEN, "0", 0, 0));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 2));
    const auto requests = server.MessagesOf("SS", 18002);
    ASSERT_EQ(2u, requests.size()) << "the refused requests went out";
    EXPECT_NE(std::string::npos, requests[1].text.find(R"("media_type":0)")) << requests[1].text;
    EXPECT_NE(std::string::npos, requests[1].text.find(R"("user_id":"501")")) << requests[1].text;
    EXPECT_NE(std::string::npos, requests[1].text.find(R"("group_id":"g1")")) << requests[1].text;
    EXPECT_TRUE(WithReceiver("501", MEDIA_TYPE_SCREEN, "0", [&](CMediaReceiver& r) {
        EXPECT_EQ(0u, r.m_localStmId);
        EXPECT_EQ(SESSIONTYPE_0, r.GetSessionType());
        EXPECT_EQ(1, r.GetReconnectState()) << "connecting until the answer comes";
    }));
    EXPECT_EQ(2u, impl->ReceiverCount());

    // Stopping asks the platform to stop; an unknown stream is no error and asks nothing.
    EXPECT_EQ(S_OK, avmp->StopRecvMedia("501", MEDIA_TYPE_VIDEO, "1"));
    EXPECT_EQ(S_OK, avmp->StopRecvMedia("501", MEDIA_TYPE_VIDEO, "1"));
    EXPECT_EQ(S_OK, avmp->StopRecvMedia("501", MEDIA_TYPE_SCREEN, "0"));
    ASSERT_TRUE(server.WaitForCount("SS", 18002, 4));
    const auto all = server.MessagesOf("SS", 18002);
    ASSERT_EQ(4u, all.size());
    EXPECT_NE(std::string::npos, all[2].text.find(R"("recv":0)")) << all[2].text;
    EXPECT_EQ(0u, impl->ReceiverCount());
}

TEST_F(MultiAVMPTest, PauseChangesGoToTheGatewayOnlyWhenTheyChangeSomething) {
    ASSERT_TRUE(gateway.Start());
    gateway.SetLoginReply({0, "", 0});
    const _GUID group = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    ASSERT_EQ(S_OK, conn->LoginOldGw(group, "user7", 12345, 4321, gateway.AddrLink().c_str()));
    ASSERT_TRUE(listener.WaitFor("login 0"));
    ASSERT_EQ(0, conn->GetServerType());
    ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, nullptr));

    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_VIDEO, "1", 2));
    for (bool pause : {true, true, false, false})
        EXPECT_EQ(S_OK, avmp->PauseRecvMedia("501", MEDIA_TYPE_VIDEO, "1", pause));
    EXPECT_EQ(S_OK, avmp->PauseRecvMedia("502", MEDIA_TYPE_VIDEO, "1", true)) << "unknown stream";
    // A later request in the same session marks the end of what the pauses sent.
    ASSERT_EQ(S_OK, avmp->StopRecvMedia("501", MEDIA_TYPE_VIDEO, "1"));
    ASSERT_TRUE(gateway.WaitForCount(8703, 2));
    const auto pauses = gateway.CommandsOf(8707);
    ASSERT_EQ(2u, pauses.size());
    EXPECT_EQ("1", pauses[0].fields.at("Pause"));
    EXPECT_EQ("0", pauses[1].fields.at("Pause"));
    EXPECT_EQ("501", pauses[0].fields.at("SrcUserID"));
    EXPECT_EQ("user7", pauses[0].fields.at("FrontUserID"));
}

TEST_F(MultiAVMPTest, DataSinksReachTheStreamsTheUserIdNames) {
    Ready();
    mediatest::DataSinkFake all, own, remote;
    // "0": the default of every stream made later.
    ASSERT_EQ(S_OK, avmp->SetDataSink("0", 9, 0, "", &all));
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 4));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("00", MEDIA_TYPE_AUDIO, "0", 5));
    auto unitsOf = [](mediatest::DataSinkFake& s) {
        std::lock_guard<std::mutex> g(s.m);
        return s.units.size();
    };
    std::vector<uint8_t> frame = fakeav::AudioUnitV1(2, 1, 100, std::vector<uint8_t>(40, 7));
    auto writeBoth = [&] {
        EXPECT_EQ(S_OK, avmp->WriteMediaSample("501", MEDIA_TYPE_AUDIO, "0", frame.data(), uint32_t(frame.size())));
        EXPECT_EQ(S_OK, avmp->WriteMediaSample("00", MEDIA_TYPE_AUDIO, "0", frame.data(), uint32_t(frame.size())));
    };
    camera.Produce(100);
    writeBoth();
    EXPECT_EQ(3u, unitsOf(all));
    EXPECT_EQ(9u, all.units[0].userData);

    // The own user id reaches senders only.
    ASSERT_EQ(S_OK, avmp->SetDataSink("user7", 10, MEDIA_TYPE_VIDEO, "1", &own));
    ASSERT_EQ(S_OK, avmp->SetDataSink("user7", 10, MEDIA_TYPE_AUDIO, "0", &own));
    camera.Produce(100);
    writeBoth();
    EXPECT_EQ(1u, unitsOf(own));
    EXPECT_EQ(5u, unitsOf(all));

    // "00" is an ordinary remote user id.
    ASSERT_EQ(S_OK, avmp->SetDataSink("00", 11, MEDIA_TYPE_AUDIO, "0", &remote));
    writeBoth();
    EXPECT_EQ(1u, unitsOf(remote));
    EXPECT_EQ(11u, remote.units[0].userData);
    EXPECT_EQ(6u, unitsOf(all));
    EXPECT_EQ(1u, unitsOf(own));

    // A null sink is handed on like any other.
    ASSERT_EQ(S_OK, avmp->SetDataSink("0", 0, 0, "", nullptr));
    camera.Produce(100);
    writeBoth();
    EXPECT_EQ(6u, unitsOf(all));
    EXPECT_EQ(1u, unitsOf(remote));
}

// A camera that runs a step of the test when a sender first registers with it: the moment a new
// sender was made (with the default sink of that moment) but is not yet in the manager.
class CameraWithHook : public fakeav::FakeVideoEncSource {
public:
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) override {
        if (hook) std::exchange(hook, nullptr)();
        return FakeVideoEncSource::AddDataSink(sink, userData);
    }
    std::function<void()> hook;
};

TEST_F(MultiAVMPTest, ADefaultSinkTakenAwayWhileASourceIsAddedIsNotKept) {
    Ready();
    mediatest::DataSinkFake old;
    CameraWithHook hooked;
    ASSERT_EQ(S_OK, avmp->SetDataSink("0", 3, 0, "", &old));
    // The caller takes its sink away, on a thread of its own, while the sender of another caller
    // is being made.
    std::atomic<bool> taken{false};
    std::thread other;
    hooked.hook = [&] {
        other = std::thread([&] {
            EXPECT_EQ(S_OK, avmp->SetDataSink("0", 0, 0, "", nullptr));
            taken = true;
        });
        for (int i = 0; i < 2000 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(taken.load()) << "SetDataSink waited for a source taking a new sender's sink";
    };
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &hooked));
    if (other.joinable()) other.join();
    ASSERT_EQ(1u, impl->SenderCount());
    hooked.Produce(100);
    {
        std::lock_guard<std::mutex> g(old.m);
        EXPECT_TRUE(old.units.empty()) << "the new sender kept the sink its caller had taken away";
    }
    EXPECT_EQ(0u, hooked.SinkCount()) << "the sender still captures for a sink that is gone";
    EXPECT_EQ(S_OK, avmp->RemoveSource(MEDIA_TYPE_VIDEO, "1"));  // before the camera and the sink go
}

TEST_F(MultiAVMPTest, UnknownStreamsAndNullRecordsGetAClearResult) {
    Ready();
    const VideoMaxParam param{640, 360, 15, 500000};
    uint8_t sample[16] = {};
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        const char* line;  // null: no line looked for
    };
    const std::vector<Case> cases = {
        {"EnableSend", [&] { return avmp->EnableSend(2, "9", true); }, kFail,
         "ERR:CMultiAVMPImpl::EnableSend MediaID[9] Not Exist."},
        {"EnableWinSizeAdaptive", [&] { return avmp->EnableWinSizeAdaptive(2, "9", true); }, kFail,
         "EnableWinSizeAdaptive Fail,MediaType = 2,MediaID = 9,Enable = 1"},
        {"SetVideoSourceMaxParam", [&] { return avmp->SetVideoSourceMaxParam("9", &param); }, kFail,
         "ERR:CMultiAVMPImpl::SetVideoSourceMaxParam MediaID[9] Not Exist."},
        {"SetVideoSourceMaxParam null", [&] { return avmp->SetVideoSourceMaxParam("1", nullptr); }, kPointer,
         nullptr},
        {"WriteMediaSample", [&] { return avmp->WriteMediaSample("5", 1, "0", sample, 16); }, kFail,
         "ERR:CMultiAVMPImpl::WriteMediaSample FindReceiver(5,1,0) Fail!"},
        {"SimulationLogin", [&] { return avmp->SimulationLogin("5", 1, "0"); }, kFail,
         "ERR:CMultiAVMPImpl::SimulationLogin FindReceiver(5,1,0) Fail"},
        {"GetQosState null", [&] { return avmp->GetQosState(nullptr); }, kPointer, nullptr},
        {"StopRecvMedia", [&] { return avmp->StopRecvMedia("5", 1, "0"); }, S_OK, nullptr},
        {"PauseRecvMedia", [&] { return avmp->PauseRecvMedia("5", 1, "0", true); }, S_OK, nullptr},
        {"GetFirstViewStats", [&] { return avmp->GetFirstViewStats("nope"); }, S_OK, nullptr},
        {"RerequestRecvMedia", [&] { return avmp->RerequestRecvMedia("nope", "TCP:127.0.0.1:1"); }, S_OK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.call());
        if (c.line) EXPECT_TRUE(LoggedLine(c.line));
    }
    uint32_t values[5] = {1, 2, 3, 4, 5};
    avmp->ReportSendQosInfo(2, "9", &values[0], &values[1], &values[2]);
    avmp->ReportRecvQosInfo("5", 1, "0", &values[0], &values[1], &values[2], &values[3], &values[4]);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), std::vector<uint32_t>(values, values + 5));

    // Known streams take the settings.
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    EXPECT_EQ(S_OK, avmp->EnableSend(MEDIA_TYPE_VIDEO, "1", false));
    EXPECT_EQ(S_OK, avmp->EnableWinSizeAdaptive(MEDIA_TYPE_VIDEO, "1", true));
    EXPECT_EQ(S_OK, avmp->SetVideoSourceMaxParam("1", &param));
    EXPECT_TRUE(LoggedLine("SetVideoSourceMaxParam MediaID[1] w[640] h[360] fr[15] br[500000 bps]."));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("5", MEDIA_TYPE_AUDIO, "0", 1));
    EXPECT_EQ(S_OK, avmp->SimulationLogin("5", MEDIA_TYPE_AUDIO, "0"));
    EXPECT_TRUE(WithReceiver("5", MEDIA_TYPE_AUDIO, "0", [](CMediaReceiver& r) {
        avqos_transfer::AVQosState s;
        EXPECT_TRUE(r.GetQosState(&s)) << "the simulated login made the QoS client";
    }));
    EXPECT_EQ(S_FALSE, avmp->WriteMediaSample("5", MEDIA_TYPE_AUDIO, "0", sample, 3)) << "the receiver's result";
}

TEST_F(MultiAVMPTest, LossSummaryStartsFromZero) {
    Ready();
    MULTIAV_QOSSTATE state;
    std::memset(&state, 0x55, sizeof state);
    ASSERT_EQ(S_OK, avmp->GetQosState(&state));
    EXPECT_EQ(0, state.nUpMaxLostRate);
    EXPECT_EQ(0, state.nUpMinLostRate);
    EXPECT_EQ(0, state.nUpAvgLostRate);
    EXPECT_EQ(0, state.nDownMaxLostRate);
    EXPECT_EQ(0, state.nDownMinLostRate);
    EXPECT_EQ(0, state.nDownAvgLostRate);
}

TEST_F(MultiAVMPTest, ListenPortsSkipTakenOnesAndOpenOnce) {
    ListenManager::taken = {10000};
    Ready();  // in a group already: Initialize opens the ports
    const uint32_t audioHandle = impl->AudioListenHandle();
    ASSERT_NE(0u, audioHandle);
    EXPECT_EQ(10001, ListenManager::PortOf(audioHandle));
    for (int i = 0; i < MULTIAVMP_VIDEO_PORTS; ++i)
        EXPECT_EQ(10002 + i, ListenManager::PortOf(impl->VideoListenHandle(i))) << "video " << i;
    const size_t tried = ListenManager::Tried();
    EXPECT_EQ(6u, tried);

    // Opening again with everything open takes nothing.
    impl->OnJoinGroupResult(avcore::ZBP_PORT_OK);
    EXPECT_EQ(tried, ListenManager::Tried());

    // Sessions share the first video socket and the audio one; with reuse off they get none,
    // and the sockets stay open.
    EXPECT_EQ(audioHandle, impl->GetReuseUdpPort(MEDIA_TYPE_AUDIO));
    int index = -1;
    EXPECT_EQ(impl->VideoListenHandle(0), impl->GetReuseUdpPort(MEDIA_TYPE_VIDEO, &index));
    EXPECT_EQ(0, index);
    EXPECT_EQ(0u, impl->GetReuseUdpPort(MEDIA_TYPE_SCREEN));
    EXPECT_EQ(S_OK, avmp->EnableReuseUdpPort(false));
    EXPECT_EQ(0u, impl->GetReuseUdpPort(MEDIA_TYPE_AUDIO));
    EXPECT_EQ(0u, impl->GetReuseUdpPort(MEDIA_TYPE_VIDEO));
    EXPECT_EQ(5u, ListenManager::Open());
    EXPECT_TRUE(ListenManager::Removed().empty());
    EXPECT_EQ(S_OK, avmp->EnableReuseUdpPort(true));

    // A logout clears every stream and closes the five sockets; the next login opens new ones.
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    ASSERT_EQ(S_OK, avmp->StartRecvMedia("501", MEDIA_TYPE_AUDIO, "0", 1));
    mediatest::DataSinkFake sink;
    ASSERT_EQ(S_OK, avmp->SetDataSink("0", 1, 0, "", &sink));
    ASSERT_EQ(S_OK, conn->Logout());
    ASSERT_TRUE(listener.WaitFor("logout 0"));
    EXPECT_EQ(0u, impl->SenderCount());
    EXPECT_EQ(0u, impl->ReceiverCount());
    EXPECT_EQ(0u, impl->AudioListenHandle());
    EXPECT_EQ(5u, ListenManager::Removed().size());
    EXPECT_EQ(0u, ListenManager::Open());
    EXPECT_EQ(1, camera.refs.load());

    LoggedIn();
    EXPECT_NE(0u, impl->AudioListenHandle());
    EXPECT_NE(audioHandle, impl->AudioListenHandle());
    EXPECT_EQ(10001, ListenManager::PortOf(impl->AudioListenHandle()));
    EXPECT_EQ(5u, ListenManager::Open());
    // The default sink was dropped with the streams.
    ASSERT_EQ(S_OK, avmp->AddSource(MEDIA_TYPE_VIDEO, "1", &camera));
    camera.Produce(100);
    EXPECT_TRUE(sink.units.empty());
}

TEST_F(MultiAVMPTest, EveryPortTakenLeavesTheSessionsTheirOwnSockets) {
    for (uint32_t p = MULTIAVMP_FIRST_UDP_PORT; p < MULTIAVMP_END_UDP_PORT; ++p)
        ListenManager::taken.insert(uint16_t(p));
    Ready();
    EXPECT_EQ(0u, impl->AudioListenHandle());
    for (int i = 0; i < MULTIAVMP_VIDEO_PORTS; ++i) EXPECT_EQ(0u, impl->VideoListenHandle(i));
    EXPECT_EQ(size_t(MULTIAVMP_END_UDP_PORT - MULTIAVMP_FIRST_UDP_PORT), ListenManager::Tried())
        << "each port is tried once";
    EXPECT_TRUE(LoggedLine("ERR Create Audio Udp Listen Port Failed"));
    EXPECT_TRUE(LoggedLine("CheckAllocNetResource Create Video Udp Listen Port Failed"));
    EXPECT_EQ(0u, impl->GetReuseUdpPort(MEDIA_TYPE_AUDIO));
    EXPECT_EQ(0u, impl->GetReuseUdpPort(MEDIA_TYPE_VIDEO));
}

TEST_F(MultiAVMPTest, InitializeNeedsAConnectionAndASessionManager) {
    EXPECT_EQ(kPointer, avmp->Initialize(nullptr, audio, video, vnc, nullptr));
    // A factory without a session manager.
    zbptest::TestFactory bare{nullptr, nullptr};
    int32_t result = 1;
    FRAMEWORKSDK::INonDelegatingUnknown* made = CMultiAVMPImpl::CreateInstance(nullptr, &bare, &result);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(S_OK, result);
    auto* other = static_cast<CMultiAVMPImpl*>(made);
    other->NonDelegatingAddRef();
    EXPECT_EQ(kPointer, other->Initialize(conn.get(), nullptr, nullptr, nullptr, nullptr));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(kPointer, other->NonDelegatingQueryInterface(IID_IMultiAVMP, nullptr));
    EXPECT_EQ(S_OK, other->NonDelegatingQueryInterface(IID_IMultiAVMP, &out));
    EXPECT_EQ(static_cast<IMultiAVMP*>(other), out);
    static_cast<IMultiAVMP*>(out)->Release();
    other->NonDelegatingRelease();

    // Without a factory or a result there is no object.
    EXPECT_EQ(nullptr, CMultiAVMPImpl::CreateInstance(nullptr, nullptr, &result));
    EXPECT_EQ(kFail, result);
    EXPECT_EQ(nullptr, CMultiAVMPImpl::CreateInstance(nullptr, factory, nullptr));
}

TEST(WMultiAVMPModule, EntryTableAndModuleLife) {
    ComponentDll table{};
    EXPECT_EQ(E_POINTER, ZMDll_WMultiAVMP(nullptr));
    table.cbSize = 32;
    EXPECT_EQ(E_FAIL, ZMDll_WMultiAVMP(&table));
    EXPECT_EQ(nullptr, table.CreateComponent);
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(S_OK, ZMDll_WMultiAVMP(&table));
    const ComponentTemplate* templates = nullptr;
    int32_t count = 0;
    ASSERT_EQ(S_OK, table.GetComponentObject(&templates, &count));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("MultiAVMP", templates[0].m_pszName);
    EXPECT_STREQ("ZbpConnection", templates[1].m_pszName);

    // The first component binds the module's logger; once nothing lives (the framework object
    // included), the module lets it go and ends the session executor threads.
    zmtest::TempDir home;
    mediatest::SessionManagerFake sessions;
    ::setenv("ZM_DOCUMENTS_DIR", home.str().c_str(), 1);
    const PFN_SessionManagerMaker previous = FWSetSessionManagerMaker(&ListenManager::Make);
    ASSERT_EQ(S_OK, table.CanUnloadNow()) << "nothing lives: whatever an earlier test bound is let go";
    EXPECT_EQ(nullptr, wmultiavmp::g_mediaLog.Mgr());
    IComponentFactory* f = nullptr;
    ASSERT_EQ(S_OK, FWInitFrameWorkFromPath(false, L"", nullptr, &f));
    void* p = nullptr;
    ASSERT_EQ(S_OK, f->CreateComponent(CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, &p));
    EXPECT_NE(nullptr, wmultiavmp::g_mediaLog.Mgr()) << "the ZMAVNet logger was not bound";
    ASSERT_TRUE(CSessionExecutorCenter::GetInstance().CheckInit(&sessions));
    EXPECT_EQ(S_FALSE, table.CanUnloadNow()) << "a component lives";
    EXPECT_NE(nullptr, wmultiavmp::g_mediaLog.Mgr());
    static_cast<IMultiAVMP*>(p)->Release();
    FWReleaseFrameWork();
    EXPECT_EQ(S_OK, table.CanUnloadNow());
    EXPECT_EQ(nullptr, wmultiavmp::g_mediaLog.Mgr());
    EXPECT_FALSE(CSessionExecutorCenter::GetInstance().IsInitialized());
    FWSetSessionManagerMaker(previous);
    ::unsetenv("ZM_DOCUMENTS_DIR");
}

}  // namespace
