// The conference data container: start and stop over the real framework, address links,
// network caches, rooms, files, group rooms and the group-room switches.
#include <gtest/gtest.h>

#include <cwchar>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "CoreTestLog.h"
#include "framecore/base/WAddress.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/support/StandaloneSessionManager.h"
#include "tests/support/TestSupport.h"

namespace {

// Names the tests resolve; every other name fails, and the network is never asked.
std::map<std::string, std::string>& Names() {
    static std::map<std::string, std::string> names;
    return names;
}

bool TestLookup(const char* host, sockaddr_storage* out) {
    auto it = Names().find(host);
    if (it == Names().end())
        return false;
    std::memset(out, 0, sizeof(*out));
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    v4->sin_family = AF_INET;
    return inet_pton(AF_INET, it->second.c_str(), &v4->sin_addr) == 1;
}

// A session manager that knows one session and notes what it is asked.
class NotingSessionManager : public zmtest::StandaloneSessionManager {
public:
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t session, SESSIONINFO* info) override {
        if (session != knownSession || info == nullptr) return E_FAIL;
        info->dwRemoteIP = remoteIP;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override {
        closed.push_back(session);
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t ip) override {
        prefer.push_back(ip);
        return S_OK;
    }
    uint16_t knownSession = 0;
    uint32_t remoteIP = 0;
    std::vector<uint16_t> closed;
    std::vector<uint32_t> prefer;
};

// The container over a documents folder and a config.xml of the test's own, with the test's
// name lookup. Each test leaves the single container as it found it.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        WBASELIB::SetHostLookup(&TestLookup);
        Names() = {{"meet.example", "192.0.2.10"}, {"backup.example", "192.0.2.11"}, {"proxy.example", "192.0.2.7"}};
    }
    void TearDown() override {
        c.ExitRoom();
        c.SetSessionManager(nullptr);
        c.SetLoginSessionID(0);
        c.SetMainSessionID(0);
        c.SetMainRoomSessionID(0);
        c.SetLocalUserID(0);
        c.SetLoginInfoToCache(LoginParam{});
        c.SetLoginNetworkParamToCache(NetworkParam{});
        WBASELIB::SetHostLookup(nullptr);
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }
    // PreInit with a config.xml listing these default servers.
    int PreInit(const std::vector<std::string>& servers) {
        std::string xml = "<root><DefaultServerList>";
        for (const std::string& s : servers) xml += "<Server>" + s + "</Server>";
        xml += "</DefaultServerList></root>";
        const auto path = data.WriteFile("config.xml", xml);
        return c.PreInit(path.c_str(), data.str().c_str());
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    NotingSessionManager sessions;   // outlives TearDown's ExitRoom
    zmtest::TempDir docs;
    zmtest::TempDir data;
    coretest::CapturedDesktopLog log;

private:
    std::string m_oldDocuments;
};

RoomInfo Room(uint32_t id, const char* node, const char* name) {
    RoomInfo r;
    r.dwRoomID = id;
    r.strRoomNodeID = node;
    r.strRoomName = name;
    return r;
}

GroupRoomInfo Group(uint32_t id, const char* node, const char* addr, const char* theme = "group") {
    GroupRoomInfo g;
    g.dwRoomID = id;
    g.strRoomSrvNodeID = node;
    g.strSrvAddr = addr;
    g.strTheme = theme;
    g.strToken = "token-" + std::to_string(id);
    return g;
}

}  // namespace

TEST_F(ContainerTest, StartsAndStopsTwiceInOneProcess) {
    ASSERT_EQ(1, PreInit({"meet.example"}));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(1, c.Init("", data.str().c_str())) << round;
        EXPECT_TRUE(c.IsInited());
        EXPECT_TRUE(FWIsFrameWorkInitialized());
        EXPECT_NE(nullptr, c.GetSessionManager());
        EXPECT_NE(nullptr, c.GetNetwork());
        EXPECT_NE(nullptr, c.GetSessionMsgHandler());
        EXPECT_NE(nullptr, c.GetSessionEventProcessor(false));
        EXPECT_NE(nullptr, c.GetRolePermissionEngine());
        EXPECT_EQ(1, c.Init("", data.str().c_str())) << "already started";
        c.Release();
        EXPECT_FALSE(c.IsInited());
        EXPECT_FALSE(FWIsFrameWorkInitialized());
        EXPECT_EQ(nullptr, c.GetSessionManager());
        EXPECT_EQ(nullptr, c.GetSessionEventProcessor(false));
    }
    c.Release();  // not started: nothing happens
    EXPECT_EQ(nullptr, c.GetRolePermissionEngine()) << "released with the container";
    c.InitRolePermission(std::make_shared<std::list<RoleInfo>>(), nullptr);
    ASSERT_NE(nullptr, c.GetRolePermissionEngine()) << "made again on the room's roles";
    EXPECT_TRUE(c.GetRolePermissionEngine()->IsRolePermissionEngineCompleted());
}

TEST_F(ContainerTest, AFailedStartLeavesNothingRunning) {
    ASSERT_EQ(1, PreInit({"meet.example"}));
    FWSetFailingStartSteps(FW_STEP_NETWORK);
    EXPECT_EQ(0, c.Init("", data.str().c_str()));
    FWSetFailingStartSteps(0);
    EXPECT_FALSE(c.IsInited());
    EXPECT_FALSE(FWIsFrameWorkInitialized());

    PFN_SessionManagerMaker maker = FWSetSessionManagerMaker(nullptr);
    EXPECT_EQ(0, c.Init("", data.str().c_str()));
    FWSetSessionManagerMaker(maker);
    EXPECT_FALSE(c.IsInited());
    EXPECT_FALSE(FWIsFrameWorkInitialized()) << "the framework started without session manager is stopped again";
    EXPECT_EQ(nullptr, c.GetNetwork());

    ASSERT_EQ(1, c.Init("", data.str().c_str())) << "a later start works";
    c.Release();
}

TEST_F(ContainerTest, PreInitFailsWithoutAClientConfiguration) {
    EXPECT_EQ(0, c.PreInit((data.path() / "missing.xml").c_str(), data.str().c_str()));
}

TEST_F(ContainerTest, AddressLinksNameEveryServerWithItsPort) {
    ASSERT_EQ(1, PreInit({"meet.example", "", "nowhere.example", "backup.example"}));
    struct Case {
        const char* what;
        uint8_t setAddr;
        const char* last;
        uint8_t setPort;
        uint32_t port;
        int make;  // 0 MakeLoginAddrLink, 1 MakeLoginDomain, 2 MakeDefaultLoginDomain
        bool result;
        const char* link;
    } cases[] = {
        {"named last server, unresolved", 1, "meet.example", 0, 0, 0, true,
         "TCP:meet.example:1089;"},
        {"the set port", 1, "meet.example", 1, 2000, 0, true,
         "TCP:meet.example:2000;"},
        {"no last server", 1, "", 0, 0, 0, false, ""},
        {"default servers, named", 0, "", 0, 0, 0, true,
         "TCP:meet.example:1089;TCP:nowhere.example:1089;TCP:backup.example:1089;"},
        {"last server resolved", 1, "meet.example", 1, 443, 1, true,
         "TCP:192.0.2.10:443;"},
        {"last server that does not resolve", 1, "nowhere.example", 0, 0, 1, false,
         "kept"},
        {"default servers resolved, the unresolvable skipped", 0, "", 0, 0, 1, true,
         "TCP:192.0.2.10:1089;TCP:192.0.2.11:1089;"},
        {"default domain with a set address keeps the link", 1, "", 0, 0,
         2, true, "kept"},
    };
    for (const Case& k : cases) {
        LoginParam login;
        login.bSetServerAddr = k.setAddr;
        login.strLastServerAddr = k.last;
        login.strLoginAddrLink = "kept";
        NetworkParam net;
        net.bSetServerPort = k.setPort;
        net.dwServerPort = k.port;
        const bool made = k.make == 0   ? c.MakeLoginAddrLink(&login, &net)
                          : k.make == 1 ? c.MakeLoginDomain(&login, &net)
                                        : c.MakeDefaultLoginDomain(&login, &net);
        EXPECT_EQ(k.result, made) << k.what;
        EXPECT_EQ(k.link, login.strLoginAddrLink) << k.what;
    }
    EXPECT_FALSE(c.MakeLoginAddrLink(nullptr, nullptr));
    EXPECT_FALSE(c.MakeLoginDomain(nullptr, nullptr));

    // None resolves: an empty link and 0.
    Names().clear();
    LoginParam login;
    NetworkParam net;
    EXPECT_FALSE(c.MakeDefaultLoginDomain(&login, &net));
    EXPECT_EQ("", login.strLoginAddrLink);
    EXPECT_TRUE(log.Has("DNSToIPString:strLastServerAddr error!:nowhere.example.\n"));
}

TEST_F(ContainerTest, ManyDefaultServersAreAllKept) {
    std::vector<std::string> servers;
    for (int i = 0; i < 80; ++i) {
        servers.push_back("server-" + std::to_string(i) + ".example");
        Names()[servers.back()] = "198.51.100." + std::to_string(i + 1);
    }
    ASSERT_EQ(1, PreInit(servers));
    LoginParam login;
    NetworkParam net;
    ASSERT_TRUE(c.MakeDefaultLoginDomain(&login, &net));
    EXPECT_GT(login.strLoginAddrLink.size(), 1024u);
    EXPECT_NE(std::string::npos, login.strLoginAddrLink.find("TCP:198.51.100.80:1089;"));
}

TEST_F(ContainerTest, NetworkCacheEmptiesTheLinkOnlyWhenThePortChanges) {
    LoginParam login;
    login.strLoginAddrLink = "TCP:meet.example:1089;";
    c.SetLoginInfoToCache(login);
    NetworkParam net;
    net.bUserProxy = 0;
    net.Proxy.nType = 0x4003;
    net.strProxyAddr = "proxy.example";
    c.SetLoginNetworkParamToCache(net);
    LoginParam cached;
    c.GetLoginInfoFromCache(&cached);
    EXPECT_EQ("TCP:meet.example:1089;", cached.strLoginAddrLink) << "same port";
    NetworkParam back;
    c.GetLoginNetworkParamFromCache(&back);
    EXPECT_EQ(CConfDataContainer::kNoProxyType, back.Proxy.nType) << "no proxy in use";
    EXPECT_EQ("proxy.example", back.strProxyAddr);

    net.bUserProxy = 1;
    net.Proxy.nPort = 3128;
    c.SetLoginNetworkParamToCache(net);
    c.GetLoginNetworkParamFromCache(&back);
    EXPECT_EQ(0x4003u, back.Proxy.nType) << "a proxy in use keeps its type";
    c.GetLoginInfoFromCache(&cached);
    EXPECT_EQ("TCP:meet.example:1089;", cached.strLoginAddrLink) << "another proxy, same port";

    net.dwServerPort = 2000;
    c.SetLoginNetworkParamToCache(net);
    c.GetLoginInfoFromCache(&cached);
    EXPECT_EQ("", cached.strLoginAddrLink) << "another port";
    c.SetLoginInfoToCache(login);
    net.bSetServerPort = 1;
    c.SetLoginNetworkParamToCache(net);
    c.GetLoginInfoFromCache(&cached);
    EXPECT_EQ("", cached.strLoginAddrLink) << "the port switched on";
}

TEST_F(ContainerTest, AProxyNameIsResolvedOrNothingChanges) {
    ASSERT_EQ(1, PreInit({"meet.example"}));
    ASSERT_EQ(1, c.Init("", data.str().c_str()));
    NetworkParam net;
    net.bUserProxy = 1;
    net.Proxy.nType = 0x4003;
    net.strProxyAddr = "proxy.example";
    EXPECT_TRUE(c.SetProxy(net));
    NetworkParam back;
    c.GetLoginNetworkParamFromCache(&back);
    EXPECT_STREQ("192.0.2.7", back.Proxy.szHost);

    net.strProxyAddr = "192.0.2.99";
    EXPECT_TRUE(c.SetProxy(net));
    c.GetLoginNetworkParamFromCache(&back);
    EXPECT_STREQ("192.0.2.99", back.Proxy.szHost);

    for (const char* bad : {"nowhere.example", "2001:db8:85a3:8d3:1319:8a2e:370:7348"}) {
        net.strProxyAddr = bad;
        net.Proxy.nPort = 9999;
        EXPECT_FALSE(c.SetProxy(net)) << bad;
        c.GetLoginNetworkParamFromCache(&back);
        EXPECT_STREQ("192.0.2.99", back.Proxy.szHost) << bad;
        EXPECT_NE(9999, back.Proxy.nPort) << bad;
    }
    c.Release();
    net.strProxyAddr = "proxy.example";
    EXPECT_FALSE(c.SetProxy(net)) << "no socket layer before Init";
}

TEST_F(ContainerTest, ThePreferredAddressIsTheLoginSessionsServer) {
    NetworkParam net;
    EXPECT_EQ(1, c.ApplyNetParam(net)) << "no session manager";
    sessions.knownSession = 7;
    sessions.remoteIP = 0x0A02000C;
    c.SetSessionManager(&sessions);
    EXPECT_EQ(1, c.ApplyNetParam(net));
    EXPECT_TRUE(sessions.prefer.empty()) << "no login session";
    c.SetLoginSessionID(8);
    EXPECT_EQ(1, c.ApplyNetParam(net));
    EXPECT_TRUE(sessions.prefer.empty()) << "no information on the session";
    c.SetLoginSessionID(7);
    EXPECT_EQ(1, c.ApplyNetParam(net));
    net.bPreferLoginIP = 0;
    EXPECT_EQ(1, c.ApplyNetParam(net));
    EXPECT_EQ((std::vector<uint32_t>{0x0A02000C, 0}), sessions.prefer);
    c.CloseLoginSession();
    c.CloseLoginSession();
    EXPECT_EQ((std::vector<uint16_t>{7}), sessions.closed) << "closed once";
    EXPECT_EQ(0, c.GetLoginSessionID());
}

TEST_F(ContainerTest, CurrentRoomComesFromTheRoomListOrOnlyTakesTheIds) {
    ASSERT_EQ(1, PreInit({"meet.example"}));
    RoomInfo listed = Room(10, "node-a", "Listed");
    listed.wRoomAppID = 33;
    c.AddRoomListInfo({listed, Room(11, "node-b", "Other")});
    ASSERT_EQ(1, c.SetCurrentRoomID(10, "node-a"));
    EXPECT_EQ("Listed", c.GetCurrentRoomInfo().strRoomName);
    EXPECT_EQ(33, c.GetCurrentRoomInfo().wRoomAppID);

    ASSERT_EQ(1, c.SetCurrentRoomID(10, "node-b")) << "an id listed under another node";
    EXPECT_EQ(10u, c.GetCurrentRoomInfo().dwRoomID);
    EXPECT_EQ("node-b", c.GetCurrentRoomInfo().strRoomNodeID);
    EXPECT_EQ("Listed", c.GetCurrentRoomInfo().strRoomName) << "the other fields stay";

    EXPECT_EQ(0, c.SetCurrentRoomInfo(Room(0, "node-c", "No id")));
    EXPECT_EQ("node-b", c.GetCurrentRoomInfo().strRoomNodeID);
    ASSERT_EQ(1, c.SetCurrentRoomInfo(Room(12, "node-c", "Given")));
    EXPECT_EQ(11, c.GetCurrentRoomInfo().wRoomAppID) << "the configuration's room application id";
    c.ExitRoom();
    EXPECT_EQ("Given", c.GetCurrentRoomInfo().strRoomName) << "ExitRoom keeps the current room";
    EXPECT_LE(2u, c.GetRoomList().size()) << "and the room list";
}

TEST_F(ContainerTest, RoomFilesAndGroupRoomsActOnTheFirstEntryOfAnId) {
    _GUID a{1, 0, 0, {}}, b{2, 0, 0, {}}, folder{3, 0, 0, {}};
    auto item = [](const _GUID& guid, const wchar_t* name) {
        WFILELISTITEM entry;
        entry.guidFile = guid;
        std::wcsncpy(entry.strFileDisplayName, name, 1039);
        return entry;
    };
    c.AddRoomFile(item(a, L"a.txt"));
    c.AddRoomFile(item(b, L"b.txt"));
    c.AddRoomFile(item(a, L"again.txt"));
    ASSERT_EQ(2u, c.GetRoomFileList().size());
    c.RenameRoomFile(a, L"renamed.txt");
    c.MoveFile(b, folder);
    c.RenameRoomFile(folder, L"unknown");
    EXPECT_EQ(std::wstring(L"renamed.txt"), c.GetRoomFileList().front().strFileDisplayName);
    EXPECT_EQ(folder, c.GetRoomFileList().back().guidParent);
    c.DelRoomFile(a);
    c.DelRoomFile(folder);
    ASSERT_EQ(1u, c.GetRoomFileList().size());
    EXPECT_EQ(b, c.GetRoomFileList().front().guidFile);

    c.AddGroupRoom({Group(1, "n1", "TCP:10.0.0.1:1089", "first"), Group(2, "n2", "a2"), Group(1, "x", "y", "dup")});
    GroupRoomInfo got;
    ASSERT_TRUE(c.GetGroupRoomInfo(1, &got));
    EXPECT_EQ("first", got.strTheme);
    EXPECT_FALSE(c.GetGroupRoomInfo(9, &got));
    EXPECT_FALSE(c.GetGroupRoomInfo(1, nullptr));
    GroupRoomInfo update = Group(2, "n2-new", "a2-new", "ignored");
    c.UpdateGroupRoomInfo(update);
    c.UpdateGroupRoomInfo(Group(5, "n5", "a5"));
    ASSERT_TRUE(c.GetGroupRoomInfo(2, &got));
    EXPECT_EQ("n2-new", got.strRoomSrvNodeID);
    EXPECT_EQ("a2-new", got.strSrvAddr);
    EXPECT_EQ("group", got.strTheme) << "only token, address and node change";
    EXPECT_TRUE(c.GetGroupRoomInfo(5, &got)) << "an unknown one is appended";
    c.DelGroupRoom({1, 7});
    ASSERT_TRUE(c.GetGroupRoomInfo(1, &got));
    EXPECT_EQ("dup", got.strTheme) << "one removed per id";

    c.ExitRoom();
    EXPECT_TRUE(c.GetRoomFileList().empty());
    EXPECT_TRUE(c.GetGroupRoomList().empty());
}

TEST_F(ContainerTest, IntoAGroupRoomAndBack) {
    c.SetSessionManager(&sessions);
    c.SetLocalUserID(1001);
    RoomInfo main = Room(88, "node-main", "Main room");
    main.strRoomSrvNodeID = "srv-main";
    main.strToken = "main-token";
    main.dwRoomUserID = 1001;
    c.SetCurrentRoomInfo(main);
    c.GetCurrentRoomSrvInfo().strAVAddr = "av-main";
    RoomUserInfo user;
    user.dwUserID = 1001;
    for (uint8_t id : {4, 1}) {
        VideoChannel channel;
        channel.bID = id;
        user.vclMgr.AddChannel(channel);
    }
    c.GetUserManager().AddUser(user);
    c.GetAudioEnergy()->AddUser(user);
    c.AddGroupRoom({Group(501, "srv-g", "TCP:10.0.0.5:1089", "Breakout"), Group(502, "", "addr"),
                    Group(503, "node", "")});
    RolePermissionEngine* mainEngine = c.GetRolePermissionEngine();
    c.InitTranslate({}, true);
    TranslateEngine* mainTranslate = c.GetTranslateEngine();

    EXPECT_EQ(0, c.ReadySwitchGroupRoom(501)) << "no main session";
    c.SetMainSessionID(40);
    c.SetLoginSessionID(30);
    for (uint32_t refused : {9u, 502u, 503u}) EXPECT_EQ(0, c.ReadySwitchGroupRoom(refused)) << refused;
    EXPECT_EQ(0, c.ReadySwitchMainRoom()) << "not in a group room";

    ASSERT_EQ(1, c.ReadySwitchGroupRoom(501));
    EXPECT_TRUE(c.IsInGroupRoom());
    EXPECT_EQ(0, c.GetMainSessionID());
    EXPECT_EQ(40, c.GetMainRoomSessionID()) << "the main session stays open, kept";
    EXPECT_EQ(0, c.GetLoginSessionID());
    EXPECT_EQ((std::vector<uint16_t>{30}), sessions.closed) << "the login session is closed";
    const RoomInfo& group = c.GetCurrentRoomInfo();
    EXPECT_EQ(501u, group.dwRoomID);
    EXPECT_EQ("Breakout", group.strRoomName);
    EXPECT_EQ("token-501", group.strToken);
    EXPECT_EQ("srv-g", group.strRoomSrvNodeID);
    EXPECT_EQ(1001u, group.dwRoomUserID);
    ASSERT_EQ(1u, group.lsService.size());
    EXPECT_EQ("TCP:10.0.0.5:1089", group.lsService.front().strSrvAddr);
    EXPECT_EQ("main-token", c.GetSavedMainRoomInfo().strToken);
    EXPECT_EQ("av-main", c.GetSavedMainRoomSrvInfo().strAVAddr);
    EXPECT_EQ(0u, c.GetUserManager().GetUserCount());
    EXPECT_TRUE(c.GetAudioEnergy()->GetUsers().empty()) << "the level monitor forgets the main room";
    EXPECT_EQ((std::vector<uint32_t>{1, 4}), CAvDeviceManager::GetInstance().GetOldVideoChannel())
        << "the local user's channels are the old ones";
    EXPECT_EQ(1u, c.GetMainRoomUserManager().GetUserCount());
    EXPECT_EQ(1001u, c.GetMainRoomUserManager().GetLocalUserID());
    EXPECT_NE(mainEngine, c.GetRolePermissionEngine());
    EXPECT_NE(mainTranslate, c.GetTranslateEngine());
    EXPECT_EQ(0, c.ReadySwitchGroupRoom(501)) << "already in a group room";
    EXPECT_EQ(1, c.SwitchGroupRoom(nullptr));
    EXPECT_EQ(0, c.SwitchMainRoom(nullptr));

    c.SetMainSessionID(41);  // the group room's own session
    c.GetCurrentRoomSrvInfo().strAVAddr = "av-group";
    c.GetAudioEnergy()->AddUser(user);
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    EXPECT_FALSE(c.IsInGroupRoom());
    EXPECT_TRUE(c.GetAudioEnergy()->GetUsers().empty()) << "nor the group room's users";
    EXPECT_EQ((std::vector<uint16_t>{30, 41}), sessions.closed);
    EXPECT_EQ(40, c.GetMainSessionID()) << "the kept session is the main session again";
    EXPECT_EQ(0, c.GetMainRoomSessionID());
    EXPECT_EQ("Main room", c.GetCurrentRoomInfo().strRoomName);
    EXPECT_EQ("main-token", c.GetCurrentRoomInfo().strToken);
    EXPECT_EQ("av-main", c.GetCurrentRoomSrvInfo().strAVAddr);
    EXPECT_EQ(mainEngine, c.GetRolePermissionEngine());
    EXPECT_EQ(mainTranslate, c.GetTranslateEngine());
    EXPECT_EQ(1, c.SwitchMainRoom(nullptr));
    EXPECT_TRUE(log.Has("Starting ReadyFromGrouRoom,GroupRoomID = 501.\n"));
    EXPECT_TRUE(log.Has("Starting ReadySwitchMainRoom,MainRoomID = 88.\n"));

    // Into the group room again and back: the same session is kept, the engines come back.
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(501));
    EXPECT_EQ(40, c.GetMainRoomSessionID());
    EXPECT_EQ(0, c.GetMainSessionID());
    EXPECT_EQ(501u, c.GetCurrentRoomInfo().dwRoomID);
    EXPECT_EQ("main-token", c.GetSavedMainRoomInfo().strToken);
    EXPECT_NE(mainEngine, c.GetRolePermissionEngine());
    c.SetMainSessionID(42);
    ASSERT_EQ(1, c.ReadySwitchMainRoom());
    EXPECT_EQ(40, c.GetMainSessionID());
    EXPECT_EQ(0, c.GetMainRoomSessionID());
    EXPECT_EQ((std::vector<uint16_t>{30, 41, 42}), sessions.closed) << "the kept session stays open";
    EXPECT_EQ(88u, c.GetCurrentRoomInfo().dwRoomID);
    EXPECT_EQ(mainEngine, c.GetRolePermissionEngine());
    EXPECT_EQ(mainTranslate, c.GetTranslateEngine());
}

TEST_F(ContainerTest, ExitRoomFromAGroupRoomTakesTheMainRoomsEnginesBack) {
    c.SetSessionManager(&sessions);
    c.SetCurrentRoomInfo(Room(88, "node-main", "Main room"));
    c.AddGroupRoom({Group(501, "srv-g", "addr")});
    c.SetMainSessionID(40);
    c.InitRolePermission(std::make_shared<std::list<RoleInfo>>(), nullptr);
    RolePermissionEngine* mainEngine = c.GetRolePermissionEngine();
    ASSERT_EQ(1, c.ReadySwitchGroupRoom(501));
    c.SetMainSessionID(41);
    c.OnUpdateUserPermission(5, "Chat", 0);
    c.ExitRoom();
    EXPECT_FALSE(c.IsInGroupRoom());
    EXPECT_EQ((std::vector<uint16_t>{41, 40}), sessions.closed);
    EXPECT_EQ(mainEngine, c.GetRolePermissionEngine());
    EXPECT_EQ(0, c.GetMainSessionID());
    EXPECT_EQ(0, c.GetMainRoomSessionID());
    EXPECT_TRUE(log.Has("Finished to exit room.\n"));
}
