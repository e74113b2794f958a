// The data-container adaptor over the conference core started from a bundle folder of the
// test's own: the start-up and its failures, the application step, the pass-throughs that
// change what they are given or that the core answers from its tables, the log-in cache saved
// into the configuration store, and the in-meeting messages of the writer as the session
// manager receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/records/RecordConverters.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStateController.h"
#include "platform/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/RecordingSessionManager.h"
#include "tests/support/TestSupport.h"

namespace {

// The bundle and the data folder of the process: the main bundle and the user defaults take
// their folders once, on first use.
class BundleFolders : public ::testing::Environment {
public:
    void SetUp() override {
        bundle = std::make_unique<zmtest::TempDir>();
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_BUNDLE_DIR", bundle->str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
    }
    void TearDown() override {
        bundle.reset();
        data.reset();
    }
    std::unique_ptr<zmtest::TempDir> bundle;
    std::unique_ptr<zmtest::TempDir> data;
};

BundleFolders* g_folders = static_cast<BundleFolders*>(::testing::AddGlobalTestEnvironment(new BundleFolders));

std::vector<std::string> g_console;
void KeepConsoleLine(const char* line) { g_console.push_back(line); }

std::filesystem::path BundleConfig() { return g_folders->bundle->path() / "config.xml"; }

// The adaptor over a container it started from the bundle's configuration; documents and data
// in folders of the test. Released at the end, with the room and caches forgotten.
class ContainerAdaptor : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        m_hadDocuments = old != nullptr;
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        g_folders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        a.setStr_localDirPath(data.str() + "/");
        g_console.clear();
        zmplatform::ConsoleSetSink(&KeepConsoleLine);
    }
    void TearDown() override {
        FWSetFailingStartSteps(0);
        zmplatform::ConsoleSetSink(nullptr);
        c.GetStateController()->setCurState(ConfState_None);
        c.SetLoginInfoToCache(LoginParam());
        c.SetLoginNetworkParamToCache(NetworkParam());
        c.GetCurrentRoomInfo() = RoomInfo();
        c.ClearRoomList();
        a.releaseDataContainer();
        if (m_hadDocuments)
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
        else
            ::unsetenv("ZM_DOCUMENTS_DIR");
    }

    bool Logged(const std::string& text) const {
        for (const std::string& line : g_console)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    CConfDataContainer& c = CConfDataContainer::getInstance();
    zmtest::TempDir docs;
    zmtest::TempDir data;

private:
    bool m_hadDocuments = false;
    std::string m_oldDocuments;
};

// ---- start-up ----

TEST_F(ContainerAdaptor, StartUpAnswersWhetherTheCoreStartedAndMakesTheSubAdaptors) {
    // Without the configuration nothing starts and the properties stay as they were.
    std::filesystem::remove(BundleConfig());
    const auto before = a.config();
    EXPECT_FALSE(a.initDataContainer());
    EXPECT_FALSE(c.IsInited());
    EXPECT_EQ(before, a.config());

    // With it: the core runs and the four sub-adaptors reach its objects.
    g_folders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
    ASSERT_TRUE(a.initDataContainer());
    EXPECT_TRUE(c.IsInited());
    ASSERT_NE(nullptr, a.config());
    ASSERT_NE(nullptr, a.userMgr());
    ASSERT_NE(nullptr, a.msgWriter());
    ASSERT_NE(nullptr, a.onlineMgr());
    EXPECT_EQ(c.GetConfConfig(), a.config()->confConfig());
    EXPECT_EQ(&c.GetUserManager(), a.userMgr()->userMgr());
    EXPECT_EQ(&c.GetMsgProcessor(), a.msgWriter()->confMsgWriter());
    EXPECT_EQ(c.GetOnlineManager(), a.onlineMgr()->onlineMgr());
    EXPECT_FALSE(a.str_appLanCodeString().empty());

    // A second run makes new sub-adaptors over the same objects, but for presence, whose
    // component has one adaptor.
    const auto first = a.config();
    const auto presence = a.onlineMgr();
    ASSERT_TRUE(a.initDataContainer());
    EXPECT_NE(first, a.config());
    EXPECT_EQ(c.GetConfConfig(), a.config()->confConfig());
    EXPECT_EQ(presence, a.onlineMgr());
}

TEST_F(ContainerAdaptor, AFailedStartAnswersNoNamesTheStepAndLeavesNeutralSubAdaptors) {
    const struct {
        const char* name;
        std::function<void()> breakIt;
        const char* step;
    } cases[] = {
        {"configuration that does not parse",
         [] { g_folders->bundle->WriteFile("config.xml", "<root><DefaultServerList>"); }, "PreInit failed"},
        {"framework that does not start", [] { FWSetFailingStartSteps(FW_STEP_NETWORK); }, "Init failed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        g_console.clear();
        k.breakIt();
        EXPECT_FALSE(a.initDataContainer());
        FWSetFailingStartSteps(0);
        g_folders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        EXPECT_FALSE(c.IsInited());
        EXPECT_TRUE(Logged(k.step));
        ASSERT_NE(nullptr, a.config());
        ASSERT_NE(nullptr, a.userMgr());
        ASSERT_NE(nullptr, a.msgWriter());
        ASSERT_NE(nullptr, a.onlineMgr());
        SysParamObj sys;
        EXPECT_FALSE(a.config()->ReadSysParam(&sys));
        EXPECT_EQ(0u, a.userMgr()->getOnlineCount());
        EXPECT_EQ(static_cast<int32_t>(E_FAIL), a.msgWriter()->writeCloseVoteWithID(1, 2));
        EXPECT_EQ(static_cast<int32_t>(E_FAIL), a.onlineMgr()->destroy());
    }
    // The same adaptor starts once the fault is gone.
    EXPECT_TRUE(a.initDataContainer());
}

TEST_F(ContainerAdaptor, ReleaseLeavesNoAdaptorOverTheGonePresenceComponentAndTheCoreStartsAgain) {
    ASSERT_TRUE(a.initDataContainer());
    ASSERT_NE(nullptr, a.onlineMgr()->onlineMgr());
    // Presence adaptors held elsewhere, one from before a second start.
    const auto presence = a.onlineMgr()->paasOnlineAdaptor();
    ASSERT_TRUE(a.initDataContainer());
    const auto second = a.onlineMgr()->paasOnlineAdaptor();
    ASSERT_NE(nullptr, presence->paasOnline());
    ASSERT_NE(nullptr, second->paasOnline());
    a.releaseDataContainer();
    EXPECT_EQ(nullptr, presence->paasOnline());
    EXPECT_EQ(nullptr, second->paasOnline());
    EXPECT_FALSE(c.IsInited());
    ASSERT_NE(nullptr, a.onlineMgr());
    EXPECT_EQ(nullptr, a.onlineMgr()->onlineMgr());
    EXPECT_EQ(static_cast<int32_t>(E_FAIL), a.onlineMgr()->destroy());
    // The configuration stays readable; a second release does nothing.
    SysParamObj sys;
    EXPECT_TRUE(a.config()->ReadSysParam(&sys));
    a.releaseDataContainer();
    ASSERT_TRUE(a.initDataContainer());
    EXPECT_EQ(c.GetOnlineManager(), a.onlineMgr()->onlineMgr());
}

TEST_F(ContainerAdaptor, AFailedSecondStartStillLetsThePresenceAdaptorsGoAtTheRelease) {
    // The core runs; a second start fails before reaching the framework. The presence
    // component is still the running core's, and the adaptors made from it must let go of it
    // when the release frees it.
    ASSERT_TRUE(a.initDataContainer());
    const auto presence = a.onlineMgr()->paasOnlineAdaptor();
    ASSERT_NE(nullptr, presence->paasOnline());
    g_folders->bundle->WriteFile("config.xml", "<root><DefaultServerList>");
    EXPECT_FALSE(a.initDataContainer());
    g_folders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
    a.releaseDataContainer();
    EXPECT_FALSE(c.IsInited());
    EXPECT_EQ(nullptr, presence->paasOnline());
    ASSERT_TRUE(a.initDataContainer());
    EXPECT_EQ(c.GetOnlineManager(), a.onlineMgr()->onlineMgr());
}

TEST_F(ContainerAdaptor, ReleaseAfterThePresenceComponentWasMadeAgainLeavesTheGoneOneAlone) {
    // As the room road's fakes do: the component released and made again behind the adaptor.
    ASSERT_TRUE(a.initDataContainer());
    const auto stale = a.onlineMgr();
    c.ReleaseOnlineManagerComponent();
    ASSERT_EQ(1, c.InitOnlineManagerComponent());
    a.releaseDataContainer();
    EXPECT_FALSE(c.IsInited());
    EXPECT_NE(stale, a.onlineMgr());
    ASSERT_TRUE(a.initDataContainer());
    EXPECT_EQ(c.GetOnlineManager(), a.onlineMgr()->onlineMgr());
}

TEST_F(ContainerAdaptor, PropertiesReadFromAnotherThreadDuringStartsAndReleasesAreWholeAdaptors) {
    // A screen thread reads the sub-adaptors while the main thread starts and releases the
    // core: each read gives an adaptor (or none before the first start), never a torn one.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto config = a.config();
            const auto users = a.userMgr();
            const auto online = a.onlineMgr();
            if (config != nullptr && config->confConfig() != nullptr && config->confConfig() != c.GetConfConfig())
                torn.fetch_add(1);
            if (users != nullptr && users->userMgr() != nullptr && users->userMgr() != &c.GetUserManager())
                torn.fetch_add(1);
            if (online == nullptr && config != nullptr) torn.fetch_add(1);
            if (a.str_localDirPath().empty()) torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(a.initDataContainer());
        a.setStr_localDirPath(data.str() + "/");
        a.releaseDataContainer();
    }
    // The reader has had its turn at least once before it stops.
    while (reads.load() == 0) std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(0, torn.load());
}

TEST_F(ContainerAdaptor, AppStepFollowsTheConferenceState) {
    ASSERT_TRUE(a.initDataContainer());
    const std::map<int, int32_t> steps = {
        {ConfState_None, 0},      {ConfState_Login, 1},     {ConfState_SelectRoom, 2},
        {ConfState_LoginFrontServer, 0}, {ConfState_StartupRoom, 3}, {ConfState_MainRoom, 4},
        {ConfState_GroupRoom, 0}, {ConfState_SwitchGroup, 0}, {ConfState_SwitchMain, 0},
    };
    for (const auto& [state, step] : steps) {
        c.GetStateController()->setCurState(state);
        EXPECT_EQ(step, a.getAppStep()) << "state " << state;
    }
}

// ---- pass-throughs ----

TEST_F(ContainerAdaptor, VideoParametersWithoutASizeAreRefusedButLoseTheirAutoAdjust) {
    ASSERT_TRUE(a.initDataContainer());
    const struct {
        int32_t width, height;
    } sizes[] = {{0, 480}, {640, 0}, {0, 0}};
    for (const auto& s : sizes) {
        VideoParamObj param;
        param.nWidth = s.width;
        param.nHeigth = s.height;
        param.bAutoAdjust = true;
        EXPECT_FALSE(a.applyVideoParam(&param)) << s.width << "x" << s.height;
        EXPECT_FALSE(param.bAutoAdjust);
    }
    EXPECT_FALSE(a.applyVideoParam(nullptr));
}

TEST_F(ContainerAdaptor, RoomFileListIsAppendedToTheGivenList) {
    ASSERT_TRUE(a.initDataContainer());
    for (uint32_t i = 1; i <= 2; ++i) {
        WFILELISTITEM item;
        item.guidFile.Data1 = i;
        std::wcscpy(item.strFileDisplayName, i == 1 ? L"a.pdf" : L"b.pdf");
        c.AddRoomFile(item);
    }
    std::vector<std::shared_ptr<FileListItemObj>> files;
    a.getRooFilemList(&files);
    a.getRooFilemList(&files);
    ASSERT_EQ(4u, files.size());
    const char* names[] = {"a.pdf", "b.pdf", "a.pdf", "b.pdf"};
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(names[i], files[i]->strFileDisplayName);
    a.getRooFilemList(nullptr);
}

TEST_F(ContainerAdaptor, CurrentRoomByIdRemembersTheNodeIdInTheUserDefaults) {
    ASSERT_TRUE(a.initDataContainer());
    a.setCurrentRoomInfoByID(0x100000000ull + 77, "node-77");
    EXPECT_EQ(77u, c.GetCurrentRoomInfo().dwRoomID);
    EXPECT_EQ("node-77", c.GetCurrentRoomInfo().strRoomNodeID);
    EXPECT_EQ("node-77", zmplatform::UserDefaults::standard().text(ConfDataContainerAdaptor::kLastRoomNodeIDKey));
}

TEST_F(ContainerAdaptor, AMissingRecordLeavesTheCoresRoomGroupRoomAndLoginCache) {
    ASSERT_TRUE(a.initDataContainer());
    // Each case starts from the same room, group room and caches.
    const auto fill = [&] {
        RoomInfo room;
        room.dwRoomID = 900;
        room.strRoomName = "Room A";
        c.SetCurrentRoomInfo(room);
        GroupRoomInfo group;
        group.dwRoomID = 31;
        group.strToken = "tok-31";
        std::list<uint32_t> rooms;
        for (const GroupRoomInfo& known : c.GetGroupRoomList()) rooms.push_back(known.dwRoomID);
        c.DelGroupRoom(rooms);
        c.AddGroupRoom({group});
        LoginParam login;
        login.strLastUserName = "alice";
        c.SetLoginInfoToCache(login);
        NetworkParam network;
        network.bSetServerPort = 1;
        network.dwServerPort = 4321;
        c.SetLoginNetworkParamToCache(network);
    };

    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"setCurrentRoomInfo", [&] { a.setCurrentRoomInfo(nullptr); }},
        {"updateGroupRoomInfo", [&] { a.updateGroupRoomInfo(nullptr); }},
        {"setLoginParamToCache", [&] { a.setLoginParamToCache(nullptr); }},
        {"setLoginNetworkParamToCache", [&] { a.setLoginNetworkParamToCache(nullptr); }},
        {"addGroupRoom with a missing element", [&] { a.addGroupRoom({nullptr}); }},
    };
    for (const auto& k : calls) {
        SCOPED_TRACE(k.name);
        fill();
        k.call();
        EXPECT_EQ(900u, c.GetCurrentRoomInfo().dwRoomID);
        EXPECT_EQ("Room A", c.GetCurrentRoomInfo().strRoomName);
        EXPECT_EQ(1u, c.GetGroupRoomList().size());
        if (!c.GetGroupRoomList().empty()) EXPECT_EQ("tok-31", c.GetGroupRoomList().front().strToken);
        LoginParam cached;
        c.GetLoginInfoFromCache(&cached);
        EXPECT_EQ("alice", cached.strLastUserName);
        NetworkParam cachedNet;
        c.GetLoginNetworkParamFromCache(&cachedNet);
        EXPECT_EQ(4321u, cachedNet.dwServerPort);
    }
    // The getters and appliers answer false for a missing record.
    EXPECT_FALSE(a.getCurrentRoomInfo(nullptr));
    EXPECT_FALSE(a.getRoomConfig(nullptr));
    EXPECT_FALSE(a.applyNetParam(nullptr));
    EXPECT_FALSE(a.applyAudioParam(nullptr));
    EXPECT_FALSE(a.applyCameraParem(nullptr, 0));
}

TEST_F(ContainerAdaptor, UnknownBreakoutRoomsAnswerFalseAndChangeNothing) {
    ASSERT_TRUE(a.initDataContainer());
    auto known = std::make_shared<GroupRoomInfoObj>();
    known->dwRoomID = 31;
    known->strTheme = "Team 31";
    a.addGroupRoom({known});
    ASSERT_EQ(1u, c.GetGroupRoomList().size());
    GroupRoomInfoObj record;
    EXPECT_TRUE(a.getGroupRoomInfo(31, &record));
    EXPECT_TRUE(a.getGroupRoomInfo(0x100000000ull + 31, &record));  // the low 32 bits name the room
    EXPECT_FALSE(a.getGroupRoomInfo(31, nullptr));  // a missing record answers false, as the other getters
    EXPECT_FALSE(a.getGroupRoomInfo(77, &record));
    EXPECT_FALSE(a.readySwitchGroupRoom(77));
    EXPECT_FALSE(a.readySwitchMainRoom());
    EXPECT_FALSE(a.isGroupRoomMode());
    a.delGroupRoom({77});
    EXPECT_EQ(1u, c.GetGroupRoomList().size());
    a.delGroupRoom({0x100000000ull + 31});
    EXPECT_TRUE(c.GetGroupRoomList().empty());
}

// ---- the log-in cache into the configuration ----

TEST_F(ContainerAdaptor, NetworkRecordWithoutProxyKeepsTheCachedProxyCredentials) {
    // The log-in screen's record may carry no proxy: the cached proxy user and password, which
    // the log-in later saves into the configuration, stay.
    ASSERT_TRUE(a.initDataContainer());
    NetworkParam cached;
    cached.bUserProxy = 1;
    cached.strProxyAddr = "proxy.example";
    std::snprintf(cached.Proxy.szUser, sizeof cached.Proxy.szUser, "%s", "proxy-user");
    std::snprintf(cached.Proxy.szPassword, sizeof cached.Proxy.szPassword, "%s", "proxy-pass");
    c.SetLoginNetworkParamToCache(cached);

    NetworkParamObj record;
    record.Proxy = nullptr;
    record.bUserProxy = true;
    record.strProxyAddr = "proxy.example";
    record.bSetServerPort = true;
    record.dwServerPort = 5555;
    a.setLoginNetworkParamToCache(&record);
    NetworkParam now;
    c.GetLoginNetworkParamFromCache(&now);
    EXPECT_EQ(5555u, now.dwServerPort);
    EXPECT_STREQ("proxy-user", now.Proxy.szUser);
    EXPECT_STREQ("proxy-pass", now.Proxy.szPassword);
}


TEST_F(ContainerAdaptor, LoginCacheIsSavedOnlyForTheMatchingKindOfLogin) {
    ASSERT_TRUE(a.initDataContainer());
    const struct {
        const char* name;
        bool anonymous;
        bool onLogin;
        bool saved;
    } cases[] = {
        {"account login, saved at login", false, true, true},
        {"anonymous join, saved at login", true, true, false},
        {"anonymous join, saved at start-up", true, false, true},
        {"account login, saved at start-up", false, false, false},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string user = "user-" + std::to_string(++n);
        LoginParam login;
        login.bLoginWithUnRegister = k.anonymous ? 1 : 0;
        login.strLastUserName = user;
        login.strUserPassword = "secret-" + user;
        login.bSaveUserPassword = 1;
        c.SetLoginInfoToCache(login);
        NetworkParam network;
        network.bSetServerPort = 1;
        network.dwServerPort = 2000 + n;
        std::snprintf(network.Proxy.szPassword, sizeof network.Proxy.szPassword, "secret-proxy-%d", n);
        c.SetLoginNetworkParamToCache(network);

        if (k.onLogin)
            a.saveLoginInfoCacheToConfigOnLoginAction();
        else
            a.saveLoginInfoCacheToConfigOnStartupAction();

        // What the store holds, as a second configuration object reads it.
        CConfConfig stored;
        const std::string config = BundleConfig().string();
        stored.SetConfigInfo(config.c_str(), (data.str() + "/").c_str());
        stored.LoadClientConfig();
        stored.LoadUserConfig();
        LoginParam readLogin;
        stored.ReadLoginParam(readLogin);
        NetworkParam readNet;
        stored.ReadNetParam(readNet);
        EXPECT_EQ(k.saved, readLogin.strLastUserName == user);
        EXPECT_EQ(k.saved, readNet.dwServerPort == static_cast<uint32_t>(2000 + n));
        if (k.saved) EXPECT_EQ("secret-" + user, readLogin.strUserPassword);
        const std::string file = zmtest::ReadFile(data.path() / "configData.xml");
        EXPECT_EQ(std::string::npos, file.find("secret-")) << "a password reached the store in clear";
    }
}

// ---- the message writer ----

class WriterOverContainer : public ContainerAdaptor {
protected:
    static constexpr uint16_t kSession = 7;
    void SetUp() override {
        ContainerAdaptor::SetUp();
        ASSERT_TRUE(a.initDataContainer());
        m_original = c.GetSessionManager();
        sessions.AddSession(kSession);
        c.SetSessionManager(&sessions);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
        c.GetMsgProcessor().SetSessionID(kSession);
        c.GetCallUserManager().Init();
        writer = a.msgWriter();
        ASSERT_NE(nullptr, writer);
    }
    void TearDown() override {
        c.GetCallUserManager().Init();
        c.GetMsgProcessor().Init(m_original);
        c.SetSessionManager(m_original);
        ContainerAdaptor::TearDown();
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& frame : sessions.Frames()) texts.push_back(zmtest::RecordingSessionManager::Text(frame));
        sessions.Clear();
        return texts;
    }
    static std::shared_ptr<CallUserInfoObj> Callee(const char* phone, const char* nick) {
        auto callee = std::make_shared<CallUserInfoObj>();
        callee->dwID = 99;  // the core's defaults decide, not the record's
        callee->strPhoneNumber = phone;
        callee->strNickName = nick;
        callee->callStatus = 801;
        return callee;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    zmtest::RecordingSessionManager sessions;
    std::shared_ptr<ConfMsgWriterAdaptor> writer;

private:
    ISessionManager2* m_original = nullptr;
};

TEST_F(WriterOverContainer, VoteResultsCarryTheQuestionsAndChoicesInOrder) {
    const struct {
        const char* name;
        ConfMsgWriterAdaptor::VoteResults results;
        bool giveup;
        std::vector<std::string> parts;
        std::vector<std::string> absent;
    } cases[] = {
        {"empty result", {}, false, {"<ID val=\"12\" />", "<Giveup val=\"0\" />"}, {"<Ret>"}},
        {"two questions",
         {std::make_shared<VoteItemResultObj>(VoteItemResultObj{0, {1, 2}}), nullptr,
          std::make_shared<VoteItemResultObj>(VoteItemResultObj{1, {0x100000003ll}})},
         false,
         {"<Ret><Item val=\"0\" /><Sel val=\"1\" /><Sel val=\"2\" /></Ret><Ret><Item val=\"1\" /><Sel val=\"3\" /></Ret>"},
         {}},
        {"given up", {std::make_shared<VoteItemResultObj>(VoteItemResultObj{0, {1}})}, true, {"<Giveup val=\"1\" />"},
         {"<Ret>"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(0, writer->writeVoteWithResult(k.results, k.giveup, 0x100000000ull + 5, 6, 0x100000000ull + 12));
        const auto texts = Texts();
        ASSERT_EQ(1u, texts.size());
        // The answer goes from its voter to the vote's owner, not the other way round.
        EXPECT_TRUE(Has(texts[0], "<SrcUserID val=\"5\" /><DstUserID val=\"6\" />")) << texts[0];
        for (const auto& part : k.parts) EXPECT_TRUE(Has(texts[0], part)) << texts[0];
        for (const auto& part : k.absent) EXPECT_FALSE(Has(texts[0], part)) << texts[0];
    }
}

TEST_F(WriterOverContainer, InvitationRegistersTheCalleeWithThePhoneDefaultsAndHangUpRemovesIt) {
    EXPECT_EQ(0, writer->writeCallInvitation({Callee("5550100", "Bob"), nullptr}));
    auto texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(Has(texts[0], "<CallType val=\"1\" />")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "<CalleeNum val=\"5550100\" />")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "<CalleeNickName val=\"Bob\" />")) << texts[0];
    std::map<uint32_t, CallUserInfo> calls;
    c.GetCallUserManager().GetAllCallPhone(calls);
    ASSERT_EQ(1u, calls.size());
    const CallUserInfo& call = calls.begin()->second;
    EXPECT_NE(0u, call.dwID);  // a call id of its own, not the record's
    EXPECT_NE(99u, call.dwID);
    EXPECT_EQ("Bob", call.strNickName);
    EXPECT_EQ(2, call.bSex);
    EXPECT_EQ("5550100", call.strPhoneNumber);
    EXPECT_EQ(CallUserInfo::CALL_NONE, call.callStatus);
    EXPECT_EQ(0u, call.dwUserID);
    EXPECT_EQ(0u, call.dwVirtualUserID);
    EXPECT_EQ(1, call.bVirtualUser);
    EXPECT_EQ(1, call.bOp);

    EXPECT_EQ(0, writer->writeHangup({Callee("5550100", "")}));
    texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(Has(texts[0], "<ReqCallList><CalleeNum val=\"5550100\" /></ReqCallList>")) << texts[0];
    calls.clear();
    c.GetCallUserManager().GetAllCallPhone(calls);
    EXPECT_TRUE(calls.empty());

    // Several numbers in one invitation each stay registered (under one id only the last would),
    // and the hang-up of the same numbers removes them all.
    const ConfMsgWriterAdaptor::Callees several{Callee("5550101", "Ann"), Callee("5550102", "Cy")};
    EXPECT_EQ(0, writer->writeCallInvitation(several));
    Texts();
    for (const auto& callee : several) {
        CallUserInfo kept;
        EXPECT_TRUE(c.GetCallUserManager().GetCallUserByPhone(callee->strPhoneNumber, kept)) << callee->strPhoneNumber;
    }
    EXPECT_EQ(0, writer->writeHangup(several));
    Texts();
    calls.clear();
    c.GetCallUserManager().GetAllCallPhone(calls);
    EXPECT_TRUE(calls.empty());

    // A call the gateway listed is kept under call id 0 (the call list carries no id): hanging up a
    // number that has no call here still writes the hang-up, and leaves that other call alone.
    CallUserInfo listed("5550199");
    listed.dwID = 0;
    c.GetCallUserManager().CoverCallUser(listed);
    EXPECT_EQ(0, writer->writeHangup({Callee("5550103", "Di")}));
    texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(Has(texts[0], "<CalleeNum val=\"5550103\" />")) << texts[0];
    CallUserInfo kept;
    EXPECT_TRUE(c.GetCallUserManager().GetCallUserByPhone("5550199", kept));
    EXPECT_TRUE(c.GetCallUserManager().IsHaveCallPhone());
    c.GetCallUserManager().DelCallUser(listed);
    calls.clear();

    // Nothing to call: refused, nothing registered or sent.
    EXPECT_EQ(static_cast<int32_t>(E_POINTER), writer->writeCallInvitation({nullptr}));
    EXPECT_EQ(static_cast<int32_t>(E_POINTER), writer->writeHangup({}));
    EXPECT_TRUE(Texts().empty());
    c.GetCallUserManager().GetAllCallPhone(calls);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WriterOverContainer, ClosingAMediaShareAlwaysWritesStateZero) {
    for (uint8_t state : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        insideOnMediaShareState share;
        share.dwStateUserID = 0x100000000ll + 44;
        share.bAudioShareID = 2;
        share.bVideoShareID = 3;
        share.bMediaShareState = state;
        EXPECT_EQ(0, writer->writeCloseMediaShareWithState(&share));
        const auto texts = Texts();
        ASSERT_EQ(1u, texts.size());
        EXPECT_TRUE(Has(texts[0], "<UserID val=\"44\" /><MediaShareState val=\"0\" /><AudioShareID val=\"2\" />"
                                  "<VideoShareID val=\"3\" />"))
            << texts[0];
    }
    EXPECT_EQ(static_cast<int32_t>(E_POINTER), writer->writeCloseMediaShareWithState(nullptr));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WriterOverContainer, ClosingAVoteNamesTheVoteAndItsSender) {
    EXPECT_EQ(0, writer->writeCloseVoteWithID(12, 5));
    const auto texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(Has(texts[0], "<SrcUserID val=\"5\" />")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "<ID val=\"12\" />")) << texts[0];
}

}  // namespace
