// The data container's meeting components over the fake components: creation and log-in, the
// whiteboard's access mode, the meeting tunnel, screen sharing, teardown and the configuration
// channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AvDeviceTestSupport.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "framecore/base/WTime.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/IConfEventCallback.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "platform/MainLoop.h"

namespace {

using avtest::AvDeviceTest;
using fakeav::Calls;
using fakeav::Journals;

std::string Ptr(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// Records the component results that reach the main thread.
class ResultRecorder : public IConfEventCallback {
public:
    void OnFileServerLoginResult(int r) override { calls.push_back("fileserver " + std::to_string(r)); }
    void OnJoinMeetingResult(int r) override { calls.push_back("join " + std::to_string(r)); }
    std::vector<std::string> calls;
};

// A whiteboard listener that is never called by the fakes.
class SilentBoardNotify : public multiwhiteboard::IMultiWhiteBoardNotify {
public:
    void OnConnectFail() override {}
    void OnLoginRep(uint16_t) override {}
    void OnLogout(uint32_t) override {}
    void OnGetDocRep() override {}
    void OnCloseAllWB() override {}
    void OnAddWB(uint32_t, uint32_t, uint32_t, const char*, int32_t) override {}
    void OnInitWB(uint32_t, multiwhiteboard::WBData*) override {}
    void OnWBReady(uint32_t) override {}
    void OnActiveWB(uint32_t) override {}
    void OnCloseWB(uint32_t) override {}
    void OnSetTotalPage(uint32_t, int32_t) override {}
    void OnSetScrollPosition(uint32_t, tagPOINT) override {}
    void OnSetWBBkColor(uint32_t, int32_t, uint32_t) override {}
    void OnSetCurZoom(uint32_t, int32_t) override {}
    void OnSetRotateAngle(uint32_t, int32_t) override {}
    void OnSetCurPage(uint32_t, int32_t) override {}
    void OnMessage(uint32_t, int32_t, const char*) override {}
    void OnAction(uint32_t, const char*) override {}
    void OnSetIndicator(uint32_t, tagPOINT) override {}
    void OnWillRecvFile(uint32_t, const _GUID*) override {}
    void OnRecvFileProgress(uint32_t, const _GUID*, int32_t) override {}
    void OnRecvSubFileComplete(uint32_t, const _GUID*, uint32_t, multiwhiteboard::WBGraphicsObj*) override {}
    void OnRecvFileComplete(uint32_t, const _GUID*) override {}
    void OnStopRecvFile(uint32_t, const _GUID*) override {}
    void OnCanSendFile(uint32_t, const _GUID*) override {}
    void OnSendFileProgress(uint32_t, const _GUID*, int32_t) override {}
    void OnSendFileComplete(uint32_t, const _GUID*) override {}
    void OnWBFileConvertProgress(uint32_t, int32_t) override {}
    void OnWBFileConvertComplete(uint32_t) override {}
    void OnAddWBObject(uint32_t, int32_t, multiwhiteboard::WBGraphicsObj*) override {}
    void OnModifyWBObject(uint32_t, int32_t, multiwhiteboard::WBGraphicsObj*) override {}
    void OnRemoveWBObject(uint32_t, int32_t, uint32_t) override {}
};

// A shared media file's source.
class FakeShareSource : public IMediaShareSource {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT Stop() override {
        ++stops;
        return S_OK;
    }
    int refs = 1;
    int stops = 0;
};

class ComponentsTest : public AvDeviceTest {
protected:
    void TearDown() override {
        c.StopVncHost();
        c.DestroyComponent();
        c.UpdateMeetingOnlineStatus(false);
        AvDeviceTest::TearDown();
    }
    // Started, fakes registered, the online manager made over them, a local user.
    void StartRoom(uint32_t localID = 7) {
        Start();
        // The client configuration outlives a test: back to the defaults.
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config = RoomConfig{};
        client.TerminalType = ClientConfig{}.TerminalType;
        c.GetConfConfig()->WriteClientConfig(client);
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        AddLocalUser(localID);
        RoomSrvInfo& srv = c.GetCurrentRoomSrvInfo();
        srv.guidAV = _GUID{0xA0, 0, 0, {}};
        srv.dwAVCheckCode = 31;
        srv.wAVAppID = 32;
        srv.strAVAddr = "TCP:10.0.0.1:1089;";
        srv.guidVNC = _GUID{0xB0, 0, 0, {}};
        srv.dwVNCCheckCode = 41;
        srv.wVNCAppID = 42;
        srv.strVNCAddr = "TCP:10.0.0.2:1089;";
        srv.guidWBDoc = _GUID{0xC0, 0, 0, {}};
        srv.dwWBDocCheckCode = 51;
        srv.wWBDocAppID = 52;
        srv.strWBDocAddr = "TCP:10.0.0.3:1089;";
        srv.wFileSrvAppID = 61;
        srv.strFileSrvAddr = "TCP:10.0.0.4:1089;";
        c.GetCurrentRoomInfo().dwRoomID = 900;
        c.GetCurrentRoomInfo().dwRoomUserID = 77;
        c.GetCurrentRoomInfo().strRoomNodeID = "room-node";
        c.GetLocalDomainInfo().strLocalNodeID = "user-node";
    }
    // Enters the meeting tunnel of that type (1 platform, 2 gateway).
    void EnterTunnel(int type) {
        c.GetConfigChannel().Set("zbp.login.enable", "true");
        c.GetConfigChannel().Set("zbp.ss.enable", "true");
        c.GetCurrentRoomSrvInfo().bSupportZBP = type == 1 ? 1 : 0;
        ASSERT_TRUE(c.UpdateMeetingOnlineStatus(true));
        ASSERT_EQ(type, c.GetTunnelType());
    }
    // The configuration data folder (with its "/").
    std::string Data() const { return data.str() + "/"; }
};

TEST_F(ComponentsTest, CreateComponentMakesTheMediaComponentWhenAudioVideoOrTheTerminalNeedIt) {
    struct Case {
        bool audio, video;
        int32_t terminal;
        bool media, renders;
    };
    const Case cases[] = {
        {true, true, 3, true, true},
        {false, false, 3, false, false},
        {false, false, 6, true, false},
        {false, true, 3, true, true},
    };
    StartRoom();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "audio " << k.audio << " video " << k.video << " terminal " << k.terminal);
        const size_t made = Journals("MultiAVMP").size();
        const size_t narrowed = Calls("ZbpConnection", 0, "QueryInterface").size();
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableAudio = k.audio;
        client.config.bEnableVideo = k.video;
        client.TerminalType = k.terminal;
        c.GetConfConfig()->WriteClientConfig(client);
        EXPECT_EQ(1, c.CreateComponent());
        ASSERT_EQ(k.media, c.GetMultiAVMP() != nullptr);
        ASSERT_EQ(k.media ? made + 1 : made, Journals("MultiAVMP").size());
        EXPECT_EQ(k.renders, c.GetRemoteVideoRenderManager() != nullptr);
        EXPECT_EQ(k.renders, c.GetVNCRenderManager() != nullptr);
        if (k.media) {
            const std::string init = "Initialize connection " + Ptr(av.GetAudioDevice()) + " " +
                                     Ptr(c.GetRemoteVideoRenderManager()) + " " + Ptr(c.GetVNCRenderManager()) + " none";
            EXPECT_EQ(std::vector<std::string>{init}, Calls("MultiAVMP", made, "Initialize"));
            EXPECT_EQ(narrowed + 1, Calls("ZbpConnection", 0, "QueryInterface").size())
                << "the tunnel's connection, narrowed";
        }
        c.DestroyComponent();
    }
}

TEST_F(ComponentsTest, AMediaComponentThatDoesNotInitialiseIsReleased) {
    StartRoom();
    fakeav::Locked([](fakeav::Settings& s) { s.media.initialize = E_FAIL; });
    EXPECT_EQ(1, c.CreateComponent());
    EXPECT_EQ(nullptr, c.GetMultiAVMP());
    ASSERT_EQ(1u, Journals("MultiAVMP").size());
    EXPECT_TRUE(Journals("MultiAVMP")[0].destroyed);
    EXPECT_TRUE(log.Has("Initialize videomp failed."));

    fakeav::Locked([](fakeav::Settings& s) {
        s.media.initialize = S_OK;
        s.create["MultiAVMP"] = E_FAIL;
    });
    EXPECT_EQ(1, c.CreateComponent());
    EXPECT_EQ(nullptr, c.GetMultiAVMP());
    EXPECT_TRUE(log.Has("Create videomp component failed."));
}

TEST_F(ComponentsTest, ReplacingTheAudioDeviceForgetsTheUsersMixerSources) {
    StartRoom();
    Audio({L"mic"}, {L"speaker"});
    GiveMedia();
    RoomUserInfo remote;
    remote.dwUserID = 20;
    c.GetUserManager().AddUser(remote);
    ASSERT_NE(0u, c.StartRecvUserAudio(20));
    c.CreateComponent();   // a new audio device for the room
    EXPECT_EQ(0u, StoredUser(20).audioChannel.dwSourceID);
    c.StartRecvUserAudio(20);
    EXPECT_TRUE(Calls("AudioDevice", 1, "RemoveSource").empty())
        << "an id of the old device is not removed from the new one";
}

TEST_F(ComponentsTest, FileComponentInitialisesWithTheCacheFolderAndLogsIn) {
    StartRoom();
    LoginParam login;
    login.strLastUserName = "user\xC3\xA9";
    login.strLastNickName = "nick";
    login.nUserLoginType = 3;
    login.strUserPassword = "pw";
    login.strRoomPassword = "rpw";
    login.token = "tok";
    struct Case {
        uint8_t unregistered;
        std::string name;
        uint32_t type;
    };
    for (const Case& k : {Case{0, "user\xC3\xA9", 3}, Case{1, "nick", 0}}) {
        SCOPED_TRACE(k.name);
        fakeav::Reset();
        login.bLoginWithUnRegister = k.unregistered;
        c.SetLoginInfoToCache(login);
        EXPECT_EQ(1, c.InitFileComponent());
        const std::string cache = Data() + "~zmf.tmp/";
        EXPECT_EQ((std::vector<std::string>{"Initialize sessions " + cache + " " + cache, "Logout",
                                            "Login 61 TCP:10.0.0.4:1089; room-node 3 900 " + std::to_string(k.type) +
                                                " user-node " + k.name + " pw rpw tok notify"}),
                  Calls("FileManager2"));
    }
}

TEST_F(ComponentsTest, FileComponentFailuresLogNoOneIn) {
    StartRoom();
    fakeav::Locked([](fakeav::Settings& s) { s.files.initialize = E_FAIL; });
    EXPECT_EQ(0, c.InitFileComponent()) << "no log-in result will come";
    EXPECT_EQ(nullptr, c.GetFileManager());
    EXPECT_TRUE(Calls("FileManager2", 0, "Login").empty());
    EXPECT_TRUE(Journals("FileManager2")[0].destroyed);

    fakeav::Reset();
    fakeav::Locked([](fakeav::Settings& s) { s.create["FileManager2"] = E_FAIL; });
    EXPECT_EQ(0, c.InitFileComponent());
    EXPECT_TRUE(log.Has("CConfDataContainer::InitFileComponent failed2."));

    fakeav::Reset();
    fakeav::Locked([](fakeav::Settings& s) { s.files.login = E_FAIL; });
    EXPECT_EQ(0, c.InitFileComponent()) << "a refused Login";

    fakeav::Reset();
    c.GetUserManager().Clear();
    c.SetLocalUserID(0);
    EXPECT_EQ(0, c.InitFileComponent()) << "no local user";
    EXPECT_TRUE(Calls("FileManager2", 0, "Login").empty());
}

TEST_F(ComponentsTest, TheFileServerLoginResultReachesTheMainLoop) {
    zmplatform::MainLoop loop;
    StartRoom();
    ResultRecorder results;
    CommonMsgHandler handler(&results);
    fakeav::Locked([](fakeav::Settings& s) { s.files.loginReport = 3; });
    EXPECT_EQ(1, c.InitFileComponent());
    EXPECT_TRUE(results.calls.empty()) << "not before the main loop runs";
    loop.RunUntilIdle();
    EXPECT_EQ(std::vector<std::string>{"fileserver 3"}, results.calls);
}

TEST_F(ComponentsTest, WhiteboardIsMadeOnlyWithAFileManagerAndTheWhiteboardOn) {
    StartRoom();
    EXPECT_EQ(1, c.InitWBComponent()) << "no file manager";
    EXPECT_TRUE(Journals("MultiWhiteBoard").empty());

    ASSERT_EQ(1, c.InitFileComponent());
    Room([](RoomConfig& room) { room.bEnableWB = 0; });
    EXPECT_EQ(1, c.InitWBComponent()) << "whiteboard off";
    EXPECT_TRUE(Journals("MultiWhiteBoard").empty());
    EXPECT_EQ(nullptr, c.GetWhiteBoard());

    Room([](RoomConfig& room) { room.bEnableWB = 1; });
    EXPECT_EQ(1, c.InitWBComponent());
    ASSERT_NE(nullptr, c.GetWhiteBoard());
    EXPECT_NE(nullptr, c.GetWBGraphicsHelper()) << "the real helper over the whiteboard";
    EXPECT_EQ((std::vector<std::string>{"Initialize sessions files", "SetDefaultConvertDocOutType 2"}),
              Calls("MultiWhiteBoard"));

    fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.initialize = 1; });
    EXPECT_EQ(0, c.InitWBComponent());
    fakeav::Locked([](fakeav::Settings& s) { s.create["MultiWhiteBoard"] = E_FAIL; });
    EXPECT_EQ(0, c.InitWBComponent());
    EXPECT_EQ(nullptr, c.GetWhiteBoard());
}

TEST_F(ComponentsTest, CreateWhiteBoardOpensTheRoomDocumentAndSetsTheAccessMode) {
    StartRoom(7);
    ASSERT_EQ(1, c.InitFileComponent());
    ASSERT_EQ(1, c.InitWBComponent());
    SilentBoardNotify notify;
    const size_t before = Calls("MultiWhiteBoard").size();
    EXPECT_EQ(c.GetWhiteBoard(), c.CreateWhiteBoard(nullptr)) << "no notify: the whiteboard as it is";
    ASSERT_EQ(before, Calls("MultiWhiteBoard").size());

    EXPECT_EQ(c.GetWhiteBoard(), c.CreateWhiteBoard(&notify));
    std::vector<std::string> calls = Calls("MultiWhiteBoard");
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    EXPECT_EQ((std::vector<std::string>{"Destroy", "Create 2 192 7 51 52 TCP:10.0.0.3:1089; " + Data() + " notify",
                                        "SetAccessMode 0"}),
              calls);

    fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.create = 1; });
    EXPECT_EQ(nullptr, c.CreateWhiteBoard(&notify)) << "the whiteboard's failure is 1";
    EXPECT_EQ("Create", Calls("MultiWhiteBoard").back().substr(0, 6)) << "no access mode after a failure";
}

TEST_F(ComponentsTest, WhiteboardAccessModeFollowsTheLocalUsersRoleAndTheRoom) {
    struct Case {
        const char* who;
        uint8_t dataState, right, mark, roomSave;
        uint32_t mode;
    };
    const Case cases[] = {
        {"presenter without right", 2, 1, 0, 0, 0xFFFF},
        {"chair without annotation", 0, 3, 0, 0, 4},
        {"attender annotating, saving off", 0, 2, 2, 0, 1},
        {"attender annotating, saving on", 0, 2, 2, 1, 5},
        {"attender", 0, 2, 0, 0, 0},
    };
    StartRoom(7);
    ASSERT_EQ(1, c.InitFileComponent());
    ASSERT_EQ(1, c.InitWBComponent());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.who);
        local.bDataState = k.dataState;
        local.bUserRight = k.right;
        local.bWBMarkState = k.mark;
        StoreLocalUser();
        c.GetCurrentRoomInfo().bEnableSaveWB = k.roomSave;
        c.UpdateWBAccessMode();
        EXPECT_EQ("SetAccessMode " + std::to_string(k.mode), Calls("MultiWhiteBoard").back());
    }
}

TEST_F(ComponentsTest, EnteringTheMeetingPicksTheTunnelType) {
    struct Case {
        const char* login;
        const char* share;
        uint8_t support;
        int type;
    };
    const Case cases[] = {
        {"true", "true", 1, 1},
        {"true", "false", 1, 2},
        {"true", "true", 0, 2},
        {nullptr, nullptr, 1, 2},
    };
    StartRoom();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.login ? k.login : "-") << " " << (k.share ? k.share : "-") << " "
                                        << int(k.support));
        c.GetConfigChannel().Clear();
        if (k.login) c.GetConfigChannel().Set("zbp.login.enable", k.login);
        if (k.share) c.GetConfigChannel().Set("zbp.ss.enable", k.share);
        c.GetCurrentRoomSrvInfo().bSupportZBP = k.support;
        EXPECT_TRUE(c.UpdateMeetingOnlineStatus(true));
        EXPECT_EQ(k.type, c.GetTunnelType());
        EXPECT_EQ(k.type == 1, c.IsSupportZbp());
    }
    const std::vector<std::string> joins = Calls("MeetingTunnel", 0, "JoinMeeting");
    ASSERT_FALSE(joins.empty());
    EXPECT_EQ("JoinMeeting 1 000000a0 0 0 0 (empty)", joins.back()) << "the platform tunnel takes only the GUID";
    const std::vector<std::string> gateway = Calls("MeetingTunnel", 1, "JoinMeeting");
    ASSERT_FALSE(gateway.empty());
    EXPECT_EQ("JoinMeeting 2 000000a0 77 31 32 TCP:10.0.0.1:1089;", gateway[0]) << "the gateway tunnel takes all";
}

TEST_F(ComponentsTest, LeavingUnregistersAndLeavesTheTunnel) {
    StartRoom();
    EnterTunnel(2);
    EXPECT_TRUE(c.UpdateMeetingOnlineStatus(false));
    EXPECT_EQ(0, c.GetTunnelType());
    EXPECT_EQ((std::vector<std::string>{"AddNotify 2 notify", "JoinMeeting 2 000000a0 77 31 32 TCP:10.0.0.1:1089;",
                                        "RmvNotify 2 notify", "LeaveMeeting 2"}),
              Calls("MeetingTunnel", 1));
}

TEST_F(ComponentsTest, WithoutOnlineManagerOrTunnelTheStatusIsNotUpdated) {
    Start();
    EXPECT_FALSE(c.UpdateMeetingOnlineStatus(true)) << "no online manager";
    EXPECT_EQ(0, c.GetTunnelType());
    ASSERT_EQ(1, c.InitOnlineManagerComponent());
    EXPECT_EQ(0, c.InitOnlineManagerComponent()) << "made once";
    fakeav::Locked([](fakeav::Settings& s) { s.online.tunnel = false; });
    EXPECT_FALSE(c.UpdateMeetingOnlineStatus(true));
    EXPECT_EQ(0, c.GetTunnelType());
    EXPECT_TRUE(log.Has("CConfDataContainer::UpdateMeetingOnlineStatus meetingTunnel is null."));
}

TEST_F(ComponentsTest, AnOnlineManagerThatDoesNotInitialiseIsDestroyed) {
    Start();
    fakeav::Locked([](fakeav::Settings& s) { s.online.initialize = 5; });
    EXPECT_EQ(0, c.InitOnlineManagerComponent());
    EXPECT_EQ(nullptr, c.GetOnlineManager());
    EXPECT_EQ((std::vector<std::string>{"Initialize web", "Destroy"}), Calls("OnlineManager"));
    EXPECT_TRUE(Journals("OnlineManager")[0].destroyed);
}

TEST_F(ComponentsTest, ATunnelStateReachesTheMainLoopAsAJoinResult) {
    zmplatform::MainLoop loop;
    StartRoom();
    ResultRecorder results;
    CommonMsgHandler handler(&results);
    fakeav::Locked([](fakeav::Settings& s) { s.online.joinState = 50001; });
    EnterTunnel(1);
    EXPECT_TRUE(results.calls.empty());
    loop.RunUntilIdle();
    EXPECT_EQ(std::vector<std::string>{"join 50001"}, results.calls);
}

// A join the tunnel does not answer fails on the main loop once its time-out passes, the tunnel
// left, and an answer coming after that is dropped; an answered or left join, or one replaced
// by a later join, never times out.
TEST_F(ComponentsTest, AnUnansweredTunnelJoinFailsAfterItsTimeOut) {
    struct Case {
        const char* what;
        int32_t joinState;                         // the tunnel's answer (-1 none)
        std::function<void(CConfDataContainer&)> then;  // after the join, before the clock passes
        std::vector<std::string> early;            // join results before the time-out
        std::vector<std::string> results;          // and after it
        size_t leaves;                             // LeaveMeeting calls on the gateway tunnel
    };
    using R = std::vector<std::string>;
    const std::vector<Case> cases = {
        {"no answer", -1, nullptr, R{}, R{"join 30"}, 1},
        {"answered", 0, nullptr, R{"join 0"}, R{"join 0"}, 0},
        {"refused", 301, nullptr, R{"join 301"}, R{"join 301"}, 0},
        {"left before the time-out", -1, [](CConfDataContainer& c) { c.UpdateMeetingOnlineStatus(false); }, R{}, R{}, 1},
        {"joined again", -1, [](CConfDataContainer& c) { c.UpdateMeetingOnlineStatus(true); }, R{}, R{"join 30"}, 1},
        // The presence component (and its tunnels) gone: nothing is left to time out.
        {"online manager released", -1, [](CConfDataContainer& c) { c.ReleaseOnlineManagerComponent(); }, R{}, R{}, 0},
    };
    WBASELIB::TestClock::Install(true);
    zmplatform::MainLoop loop;
    StartRoom();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fakeav::Locked([&](fakeav::Settings& s) { s.online.joinState = k.joinState; });
        const size_t leavesBefore = Calls("MeetingTunnel", 1, "LeaveMeeting").size();
        ResultRecorder results;
        CommonMsgHandler handler(&results);
        EnterTunnel(2);
        if (k.then) k.then(c);
        loop.RunUntilIdle();
        WBASELIB::TestClock::Advance(CConfDataContainer::kMeetingJoinTimeoutMs - 1);
        loop.RunUntilIdle();
        EXPECT_EQ(k.early, results.calls) << "nothing times out early";
        WBASELIB::TestClock::Advance(1);
        loop.RunUntilIdle();
        EXPECT_EQ(k.results, results.calls);
        // Once more past it: a time-out fires once.
        WBASELIB::TestClock::Advance(CConfDataContainer::kMeetingJoinTimeoutMs);
        loop.RunUntilIdle();
        EXPECT_EQ(k.results, results.calls);
        if (k.results == R{"join 30"}) {
            // The tunnel's answer, late: the join has failed already.
            c.GetMeetingTunnelNotify().OnTunnelStateChanged(onlinemanager::ErrCode(0));
            loop.RunUntilIdle();
            EXPECT_EQ(k.results, results.calls) << "no second, contrary result";
        }
        EXPECT_EQ(k.leaves, Calls("MeetingTunnel", 1, "LeaveMeeting").size() - leavesBefore);
        c.UpdateMeetingOnlineStatus(false);
        if (c.GetOnlineManager() == nullptr) {
            ASSERT_EQ(1, c.InitOnlineManagerComponent());
        }
        loop.RunUntilIdle();
    }
    WBASELIB::TestClock::Uninstall();
}

TEST_F(ComponentsTest, TheHostSharesThroughItsOwnSessionOrTheMediaComponent) {
    StartRoom(7);
    Room([](RoomConfig&) {});
    c.CreateComponent();
    VNCHostConfig config;
    WBASE_NOTIFY notify{};
    EnterTunnel(2);
    ASSERT_NE(nullptr, c.StartVncHostEx(&config, &notify));
    EXPECT_EQ((std::vector<std::string>{"Initialize sessions notify media audio",
                                        "StartHost 176 7 41 42 TCP:10.0.0.2:1089; config"}),
              Calls("VncHostMP", 0));

    EnterTunnel(1);
    ASSERT_NE(nullptr, c.StartVncHostEx(&config, &notify));
    EXPECT_TRUE(Journals("VncHostMP")[0].destroyed) << "the running host is stopped first";
    EXPECT_EQ("StopHost", Calls("VncHostMP", 0).back());
    EXPECT_EQ((std::vector<std::string>{"Initialize sessions notify media audio", "StartHostZbp config"}),
              Calls("VncHostMP", 1));
    EXPECT_EQ(std::vector<std::string>{"AddSource2 0 0 source 0"}, Calls("MultiAVMP", 0, "AddSource2"));

    c.StopVncHost();
    EXPECT_EQ(nullptr, c.GetVncHost());
    EXPECT_TRUE(Journals("VncHostMP")[1].destroyed);
    EXPECT_EQ("RemoveSource 0 0", Calls("MultiAVMP", 0, "RemoveSource").back());
}

TEST_F(ComponentsTest, TunnelViewGivesUpAfterThreeRefusedRenders) {
    StartRoom();
    c.CreateComponent();
    EnterTunnel(1);
    VNCViewConfig_S config;
    WBASE_NOTIFY notify{};
    fakeav::Locked([](fakeav::Settings& s) { s.screen.refuseAddRender = 3; });
    EXPECT_EQ(nullptr, c.StartVncViewEx(20, &config, &notify));
    EXPECT_EQ(3u, Calls("VNCRenderManager", 0, "AddRender2").size());
    EXPECT_TRUE(Calls("MultiAVMP", 0, "StartRecvMedia2").empty()) << "no reception started";
    EXPECT_TRUE(log.Has("AddRender fails three times, interrupts receiving screen sharing 20."));

    fakeav::Locked([](fakeav::Settings& s) { s.screen.refuseAddRender = 2; });
    EXPECT_EQ(nullptr, c.StartVncViewEx(21, &config, &notify)) << "no viewer component in tunnel mode";
    EXPECT_EQ(6u, Calls("VNCRenderManager", 0, "AddRender2").size());
    EXPECT_EQ(std::vector<std::string>{"StartRecvMedia2 21 0 0 1 0"}, Calls("MultiAVMP", 0, "StartRecvMedia2"));
    EXPECT_TRUE(Journals("VncViewMP").empty());

    c.StopVncView();
    const std::vector<std::string> stops = Calls("MultiAVMP", 0, "StopRecvMedia");
    ASSERT_LE(2u, stops.size());
    EXPECT_EQ((std::vector<std::string>{"StopRecvMedia 21 0 0", "StopRecvMedia 21 1 253"}),
              std::vector<std::string>(stops.end() - 2, stops.end()));
    EXPECT_EQ(std::vector<std::string>{"RemoveRender 1"}, Calls("VNCRenderManager", 0, "RemoveRender"));
    EXPECT_EQ(0u, c.GetVncViewUserID());
}

TEST_F(ComponentsTest, StopVncViewHandsTheViewerToTheDeferredReleaseThread) {
    StartRoom(7);
    c.CreateComponent();
    EnterTunnel(2);
    VNCViewConfig_S config;
    config.rcView[2] = 640;
    config.rcView[3] = 480;
    config.nZoomPercent = 100;
    WBASE_NOTIFY notify{};
    ASSERT_NE(nullptr, c.StartVncViewEx(20, &config, &notify));
    EXPECT_EQ((std::vector<std::string>{"Initialize sessions 0", "StartView 176 7 20 41 42 TCP:10.0.0.2:1089; 100"}),
              Calls("VncViewMP", 0));
    c.StopVncView();
    EXPECT_EQ(nullptr, c.GetVncView());
    EXPECT_EQ(0u, c.GetVncViewUserID());
    ASSERT_TRUE(zmtest::WaitUntil([] { return Journals("VncViewMP")[0].destroyed; }));
    EXPECT_EQ((std::vector<std::string>{"Initialize sessions 0", "StartView 176 7 20 41 42 TCP:10.0.0.2:1089; 100",
                                        "SetConfig 0 0 0 0", "StopView other thread"}),
              Calls("VncViewMP", 0));
    EXPECT_EQ(std::vector<std::string>{"StopRecvMedia 20 1 253"}, Calls("MultiAVMP", 0, "StopRecvMedia"));
}

TEST_F(ComponentsTest, AViewerRestartsOnItsBadDataEventWithTheScreenAudio) {
    StartRoom(7);
    Audio({L"mic"}, {L"speaker"});
    c.CreateComponent();
    VNCViewConfig_S config;
    config.nZoomPercent = 100;
    ASSERT_NE(nullptr, c.StartVncView(20, 0, &config));
    ASSERT_EQ(1u, Journals("VncViewMP").size());
    c.OnVNCViewChangeNotify(20, &config, 5);
    c.OnVNCViewChangeNotify(20, nullptr, VNC_EVENT_VIEWER_BADDATA);
    EXPECT_EQ(1u, Journals("VncViewMP").size()) << "other kinds and a missing configuration do nothing";

    config.nZoomPercent = 150;
    c.OnVNCViewChangeNotify(20, &config, VNC_EVENT_VIEWER_BADDATA);
    ASSERT_NE(nullptr, c.GetVncView());
    ASSERT_EQ(2u, Journals("VncViewMP").size());
    EXPECT_EQ("SetConfig 0 0 0 0", Calls("VncViewMP", 0)[2]) << "the running viewer is stopped";
    EXPECT_EQ("Initialize sessions 207", Calls("VncViewMP", 1)[0]) << "the viewer notify record of the core";
    EXPECT_EQ("StartView 176 7 20 41 42 TCP:10.0.0.2:1089; 150", Calls("VncViewMP", 1)[1]);
    const std::vector<std::string> sources = Calls("AudioDevice", 1, "AddSource");
    ASSERT_EQ(1u, sources.size());
    const std::vector<std::string> recv = Calls("MultiAVMP", 0, "StartRecvMedia");
    ASSERT_EQ(1u, recv.size());
    EXPECT_EQ("StartRecvMedia 20 1 253 1", recv[0]);
    EXPECT_EQ(20u, c.GetVncViewUserID());

    c.StopVncView();
    EXPECT_EQ(std::vector<std::string>{"RemoveSource 1"}, Calls("AudioDevice", 1, "RemoveSource"))
        << "the screen audio's mixer source goes with the view";
}

TEST_F(ComponentsTest, ALateViewChangeAfterTheViewStoppedStartsNoViewer) {
    StartRoom(7);
    Audio({L"mic"}, {L"speaker"});
    c.CreateComponent();
    EnterTunnel(2);
    VNCViewConfig_S config;
    WBASE_NOTIFY notify{};
    ASSERT_NE(nullptr, c.StartVncViewEx(20, &config, &notify));
    // The viewer's restart request is still queued for the main thread when the user stops
    // watching; its configuration pointer belongs to the viewer that is being released.
    c.StopVncView();
    c.OnVNCViewChangeNotify(20, &config, VNC_EVENT_VIEWER_BADDATA);
    EXPECT_EQ(nullptr, c.GetVncView()) << "the stopped view stays stopped";
    EXPECT_EQ(1u, Journals("VncViewMP").size());
    EXPECT_TRUE(Calls("MultiAVMP", 0, "StartRecvMedia").empty());
    EXPECT_TRUE(Calls("AudioDevice", 1, "AddSource").empty());

    ASSERT_NE(nullptr, c.StartVncViewEx(21, &config, &notify));
    c.OnVNCViewChangeNotify(20, &config, VNC_EVENT_VIEWER_BADDATA);
    EXPECT_EQ(2u, Journals("VncViewMP").size()) << "an event of the earlier user's viewer";
    EXPECT_EQ(21u, c.GetVncViewUserID());
}

TEST_F(ComponentsTest, ASecondEntryOverAnotherTunnelLeavesTheFirst) {
    StartRoom();
    EnterTunnel(1);
    // A room whose servers lack platform support (a group room) is entered over the gateway.
    EnterTunnel(2);
    EXPECT_EQ((std::vector<std::string>{"AddNotify 1 notify", "JoinMeeting 1 000000a0 0 0 0 (empty)",
                                        "RmvNotify 1 notify", "LeaveMeeting 1"}),
              Calls("MeetingTunnel", 0))
        << "no join result of the first tunnel reaches the room any more";
    EnterTunnel(2);
    EXPECT_TRUE(Calls("MeetingTunnel", 1, "LeaveMeeting").empty()) << "the same tunnel is only joined again";
}

TEST_F(ComponentsTest, MediaForwardsKeepTheirArgumentsApart) {
    StartRoom();
    Audio({L"mic"}, {L"speaker"});
    c.CreateComponent();
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string journal;
    };
    const Case cases[] = {
        {"StartRecvVideo (user, render, media id)", [&] { return c.StartRecvVideo(20, 5, 3); }, "StartRecvMedia 20 2 3 5"},
        {"StopRecvVideo (user, media id)", [&] { return c.StopRecvVideo(20, 3); }, "StopRecvMedia 20 2 3"},
        {"InitAudioSource", [&] { return c.InitAudioSource() == 1; }, "AddSource 1 0 source"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t before = Calls("MultiAVMP", 0).size();
        EXPECT_TRUE(k.call());
        const std::vector<std::string> calls = Calls("MultiAVMP", 0);
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ(k.journal, calls.back());
    }
    fakeav::Locked([](fakeav::Settings& s) { s.media.addSource = E_FAIL; });
    EXPECT_EQ(0, c.InitAudioSource());
    EXPECT_TRUE(log.Has("add audio device failed."));
    c.DestroyComponent();
    EXPECT_FALSE(c.StartRecvVideo(20, 5, 3)) << "no media component";
    EXPECT_FALSE(c.StopRecvVideo(20, 3));
    EXPECT_EQ(1, c.InitAudioSource());
}

TEST_F(ComponentsTest, VideoParametersFollowTheCameraOrientationBeforeTheyAreApplied) {
    StartRoom();
    struct Case {
        bool vertical;
        bool remote;
        int32_t width, height;
    };
    const Case cases[] = {
        {true, false, 480, 640},
        {true, true, 480, 640},
        {false, false, 640, 480},
        {false, true, 640, 480},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "vertical " << k.vertical << " remote " << k.remote);
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.bCameraVerticalMode = k.vertical;
        c.GetConfConfig()->WriteClientConfig(client);
        VideoParam param;
        param.nWidth = k.vertical ? 640 : 480;
        param.nHeigth = k.vertical ? 480 : 640;
        if (k.remote)
            c.ApplyRemoteVideoParam(&param, 0);
        else
            c.ApplyVideoParam(&param, 0);
        EXPECT_EQ(k.width, param.nWidth);
        EXPECT_EQ(k.height, param.nHeigth);
    }
    EXPECT_FALSE(c.ApplyVideoParam(nullptr, 0));
    EXPECT_FALSE(c.ApplyRemoteVideoParam(nullptr, 0));
}

TEST_F(ComponentsTest, StopMediaShareStopsAndDropsTheSource) {
    StartRoom(7);
    c.CreateComponent();
    c.StopMediaShare();   // nothing shared: nothing happens
    EXPECT_TRUE(Calls("MultiAVMP", 0, "RemoveSource").empty());
    FakeShareSource source;
    c.SetMediaShareSource(&source, 3);
    EXPECT_EQ(3, c.GetMediaShareState());
    c.StopMediaShare();
    EXPECT_EQ((std::vector<std::string>{"RemoveSource 2 240", "RemoveSource 1 240"}),
              Calls("MultiAVMP", 0, "RemoveSource"));
    EXPECT_EQ(1, source.stops);
    EXPECT_EQ(1, source.refs) << "the container's reference is given back";
    EXPECT_EQ(0, c.GetMediaShareState());
}

TEST_F(ComponentsTest, DestroyComponentReleasesInOrderAndKeepsHostHelperWebAndOnline) {
    StartRoom(7);
    Audio({L"mic"}, {L"speaker"});
    c.CreateComponent();
    ASSERT_EQ(1, c.InitFileComponent());
    ASSERT_EQ(1, c.InitWBComponent());
    EnterTunnel(2);
    VNCViewConfig_S view;
    VNCHostConfig host;
    WBASE_NOTIFY notify{};
    ASSERT_NE(nullptr, c.StartVncViewEx(20, &view, &notify));
    ASSERT_NE(nullptr, c.StartVncHostEx(&host, &notify));
    FakeShareSource source;
    c.SetMediaShareSource(&source, 1);

    const long from = static_cast<long>(fakeav::Order().size());
    c.DestroyComponent();
    std::vector<std::string> order = fakeav::Order();
    order.erase(order.begin(), order.begin() + from);
    auto at = [&](const std::string& line) {
        return std::find(order.begin(), order.end(), line) - order.begin();
    };
    const std::vector<std::string> steps = {
        "VncViewMP SetConfig 0 0 0 0",   "MultiAVMP RemoveSource 2 240", "AudioDevice StopAudioDevice",
        "MultiAVMP RemoveAllSource",     "MultiAVMP destroyed",          "VideoRenderManager destroyed",
        "VNCRenderManager destroyed",    "FileManager2 Logout",          "FileManager2 destroyed",
        "MultiWhiteBoard Destroy",
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i]);
        ASSERT_LT(at(steps[i]), static_cast<long>(order.size()));
        if (i > 0) {
            EXPECT_LT(at(steps[i - 1]), at(steps[i]));
        }
    }
    EXPECT_EQ(nullptr, c.GetMultiAVMP());
    EXPECT_EQ(nullptr, c.GetFileManager());
    EXPECT_EQ(nullptr, c.GetWhiteBoard());
    EXPECT_EQ(nullptr, c.GetAudioDevice());
    EXPECT_NE(nullptr, c.GetVncHost());
    EXPECT_FALSE(Journals("VncHostMP")[0].destroyed);
    EXPECT_NE(nullptr, c.GetWBGraphicsHelper());
    EXPECT_NE(nullptr, c.GetWebRequest());
    EXPECT_NE(nullptr, c.GetOnlineManager());
}

TEST_F(ComponentsTest, ExitRoomDestroysTheComponentsAndLeavesTheTunnel) {
    StartRoom();
    c.CreateComponent();
    EnterTunnel(2);
    c.ExitRoom();
    EXPECT_EQ(nullptr, c.GetMultiAVMP());
    EXPECT_EQ(0, c.GetTunnelType());
    EXPECT_EQ("LeaveMeeting 2", Calls("MeetingTunnel", 1).back());
}

TEST_F(ComponentsTest, ConfigChannelRefusesMissingKeysAndStartsOnce) {
    ConfigChannel channel;
    EXPECT_EQ(0, channel.Init(nullptr));
    EXPECT_EQ(0, channel.Init(&c)) << "no factory before the container starts";
    Start();
    ASSERT_EQ(1, channel.Init(&c));
    EXPECT_EQ(1, channel.Init(&c)) << "a second Init";
    EXPECT_EQ(1, c.GetConfigChannel().Init(&c)) << "the container's channel started with it";

    char buffer[32] = {};
    uint32_t length = sizeof(buffer);
    bool flag = false;
    struct Refused {
        const char* what;
        int result;
    };
    const Refused refused[] = {
        {"Set empty key", channel.Set("", "v")},
        {"Set no key", channel.Set(nullptr, "v")},
        {"Set no value", channel.Set("a.b", nullptr)},
        {"Get empty key", channel.Get("", buffer, &length)},
        {"Get no buffer", channel.Get("a.b", nullptr, &length)},
        {"GetBool no result", channel.GetBool("a.b", nullptr)},
        {"GetBool empty key", channel.GetBool("", &flag)},
        {"LocalSet empty key", channel.LocalSet("", nullptr, 0, "v")},
        {"LocalGet no buffer", channel.LocalGet("a.b", nullptr, &length)},
        {"SetPropInquiryInterface none", channel.SetPropInquiryInterface(nullptr)},
    };
    for (const Refused& r : refused) EXPECT_EQ(0, r.result) << r.what;
    EXPECT_FALSE(log.Has("ConfigChannel::Set ,v.")) << "an empty key writes nothing";
    length = sizeof(buffer);
    EXPECT_EQ(0, channel.Get("a.b", buffer, &length)) << "nothing was stored";

    EXPECT_NE(0, channel.Set("zbp.login.enable", "true"));
    EXPECT_NE(0, channel.GetBool("zbp.login.enable", &flag));
    EXPECT_TRUE(flag);
    length = sizeof(buffer);
    EXPECT_NE(0, c.GetConfigChannel().Get("zbp.login.enable", buffer, &length)) << "one centre behind both";
    EXPECT_STREQ("true", buffer);
    EXPECT_NE(0, channel.Clear());
    EXPECT_EQ(0, channel.GetBool("zbp.login.enable", &flag));
}

}  // namespace
