// The web-API facade over the real web client and the fake web API on 127.0.0.1, with the
// conference core started beside the fake front server for the private-server login: start-up
// of the client's configuration, the request catalogue with its refusals, filing and
// time-outs on the frozen test clock, and the private login's answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/MeetingManager/requests/RecordRequests.h"
#include "framecore/base/WTime.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "platform/MainLoop.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using meetingmanager::RequestParam;
namespace api = meetingmanager::RequestApiUrl;

// The main bundle and the user defaults take their folders on first use: one of each for the
// process.
class FacadeFolders : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("ZM_BUNDLE_DIR", bundle.str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
    }
    zmtest::TempDir bundle;
    zmtest::TempDir data;
};
FacadeFolders* const g_folders = static_cast<FacadeFolders*>(::testing::AddGlobalTestEnvironment(new FacadeFolders));

std::string WorkingCopy() { return zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml"; }

std::string FrontUrlPlist(const std::string& version, const std::string& home) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>MeetingFrontURL</key><dict>"
           "<key>Version</key><string>" + version + "</string><key>INTERFACE_HOMEPAGE</key><string>" + home +
           "</string></dict></dict></plist>\n";
}

// An API-address file of that version; marker goes into the channel code so that a copy can
// be told from another of the same version.
std::string AddressFile(const std::string& base, const std::string& version, const std::string& marker = "CH01") {
    std::map<std::string, std::string> interfaces;
    for (const std::string* key :
         {&api::QUERY_MOBILE_CODE, &api::CHECK_MOBILE_CODE, &api::QUERY_DEMO, &api::CREATE_USER, &api::CREATE_USER_V2,
          &api::CHECK_MOBILE_AVAILABLE, &api::CREATE_BIND_INFO, &api::QUERY_USER_LEVEL, &api::QUERY_MEETING_FUNCTION,
          &api::QUERY_REMIND_MESSAGE, &api::QUERY_USER_INFO, &api::EDIT_USER_INFO, &api::QUERY_MEETING_SCHEDULE_PAGE,
          &api::QUERY_ALL_MEETING_ROOM, &api::QUERY_ALL_MANAGER_MEETING_ROOM, &api::CREATE_MEETING_ROOM,
          &api::EDIT_MEETING_ROOM, &api::REMOVE_MEETING_ROOM, &api::QUERY_MEETING_ROOM_INFO,
          &api::QUERY_MEETING_ROOM_SAMPLE_INFO, &api::JOIN_MEETING_RECORD, &api::QUERY_REGISTER_PAAS_AUTH_INFO,
          &api::QUERY_ANONYMOUS_PAAS_AUTH_INFO, &api::INSTANT_MEETING, &api::ADD_INSTANT_MEETING_USER,
          &api::QUERY_COMPANY_USERS, &api::QUERY_COMPANY_DEPARTMENTS, &api::QUERY_DEPARTMENTS_USERS, &api::GROUPS,
          &api::REPORT_PRODUCT_LOG, &api::REPORT_PRODUCT_LOG_OPEN, &api::RECORD_TASK_LIST,
          &api::RECORD_SHARE_TASK_LIST, &api::RECORD_SHARE})
        interfaces[*key] = base + "/api/" + *key;
    std::string xml = zmtest::MeetingMgrConfigXml("client-id", "client-s3cret", {{api::QUERY_TOKEN, base + "/oauth/token"}},
                                                  interfaces,
                                                  {{0, "xx-other"}, {1028, "zh-tw"}, {1033, "en-us"}, {2052, "zh-cn"}},
                                                  marker);
    const std::string tag = "<ConfigVersion>1</ConfigVersion>";
    xml.replace(xml.find(tag), tag.size(), "<ConfigVersion>" + version + "</ConfigVersion>");
    return xml;
}

constexpr const char* kOk = R"({"resCode":1,"resMessage":"ok"})";

// What a completion was handed.
struct Seen {
    int calls = 0;
    uint32_t taskId = 0;
    bool record = false;
    std::string type;  // the record's class, "access" for the logins
    int64_t code = 0;  // rep->nCode, or the login's error code
    bool ok = false;   // the login's success flag

    template <class R>
    WebRequestBack<R> back() {
        return [this](uint32_t id, std::shared_ptr<R> r) {
            ++calls;
            taskId = id;
            record = r != nullptr;
            type = r ? typeid(*r).name() : "";
            if (r) {
                if constexpr (requires { r->rep; }) {
                    code = r->rep->nCode;
                } else {
                    code = r->nCode;
                }
            }
        };
    }
    AccessUserBack access() {
        return [this](uint32_t id, bool success, int64_t error) {
            ++calls;
            taskId = id;
            type = "access";
            ok = success;
            code = error;
        };
    }
};

// The conference state events posted to the hub (event, step).
class PostedEvents : public MsgHandler {
public:
    int handleMsg(void* msg) override {
        const auto* r = static_cast<const MsgMgrRecord*>(msg);
        if (r != nullptr && r->nMsgID == MSGMGR_CONF_STATE) events.push_back(static_cast<int>(r->wParam));
        return 0;
    }
    int Count(int event) const {
        int n = 0;
        for (int e : events) n += e == event;
        return n;
    }
    std::vector<int> events;
};
constexpr int kCancelLoginEvent = 22;

class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        zmplatform::ReachabilityManager::setShared(reachability);
        AppDelegateFlags::shared()->isLogOut = false;
        ASSERT_TRUE(sides.StartContainer(zmpeer::kLocalServerConfig));
        ASSERT_TRUE(servers.Start(sides, false));
        web.SetFallback([](const zmtest::RecordedRequest&) { return zmtest::ScriptedReply{200, kOk}; });
        g_folders->bundle.WriteFile("meetingMgrCfg.xml", AddressFile(web.BaseUrl(), "1"));
        g_folders->bundle.WriteFile("MeetingFrontURL.plist", FrontUrlPlist("1", "http://home.test/"));
        std::error_code ignored;
        fs::remove(WorkingCopy(), ignored);
        zmplatform::UserDefaults::standard().set("MeetingFrontURL", zmplatform::Value());
        UsePublicServer();
        f.setRequestTimeOut(MeetingFrontManager::kDefaultTimeOut);
        f.setTimeOutBlock(nullptr);
        MsgMgr::getInstance()->addMsgHandler(&posted);
    }

    void TearDown() override {
        MsgMgr::getInstance()->removeMsgHandler(&posted);
        f.loginout();
        f.exit();
        // Time-out checks still armed find nothing once loginout dropped their entries.
        WBASELIB::TestClock::Advance(60 * 60 * 1000);
        loop.RunUntilIdle();
        if (auto adaptor = f.loginServerAction()) adaptor->cancelLogin();
        loop.RunUntilIdle();
        zmpeer::EndRoad(sides, servers, &loop);
        web.Stop();
        zmplatform::ReachabilityManager::setShared(nullptr);
        AppDelegateFlags::setShared(nullptr);
        WBASELIB::TestClock::Uninstall();
    }

    void UsePublicServer() { MeetingFrontService::instance().resetServerAddrToDefault(); }
    void UsePrivateServer() {
        MeetingFrontService::instance().updateCurrentServerAddr("127.0.0.1", std::to_string(sides.Port(0)));
        zmpeer::CacheRoomLogin(sides.c, sides.Link(0));
    }

    // Starts the web client and logs "alice" in, so that requests needing a token go out.
    void StartSignedIn() {
        f.initManager();
        ASSERT_TRUE(f.isReady());
        // Every login of the catalogue gets a token, so that the token requests do not leave the
        // client without one.
        web.SetReply("/oauth/token", zmtest::ScriptedReply{200, zmtest::TokenReplyJson("A1", "R1")});
        Seen login;
        ASSERT_NE(f.accessUser("alice", "pw", "password", login.access()), 0);
        ASSERT_TRUE(Pump([&] { return login.calls == 1; }));
        ASSERT_TRUE(login.ok);
        web.ClearRequests();
    }

    // Runs the main loop until pred holds, waiting in real time (bounded) between turns; the test
    // clock does not move.
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Lets the web client finish with a task: its answer delivered or dropped.
    bool TaskGone(uint32_t id) {
        return Pump([&] { return !f.pMeetingMgr()->GetErrorInfo(id).has_value(); });
    }
    void AdvanceSeconds(double s) {
        WBASELIB::TestClock::Advance(static_cast<uint64_t>(s * 1000));
        loop.RunUntilIdle();
    }

    zmplatform::MainLoop loop;
    std::shared_ptr<zmplatform::FakeReachability> reachability =
        std::make_shared<zmplatform::FakeReachability>(zmplatform::kReachabilityViaWiFi);
    zmpeer::ContainerSides sides;
    zmpeer::RoomServers servers;
    zmtest::FakeWebApi web;
    MeetingFrontManager& f = MeetingFrontManager::instance();
    PostedEvents posted;
};

// ---- start-up ----

struct StartCase {
    const char* name;
    const char* storedVersion;  // nullptr: no stored table
    const char* expectHome;     // the stored table's address afterwards
    std::string working;        // "" none; else the working copy's text before
    std::string bundleFile;     // the bundle's address file ("" the fixture's)
    std::string expectMarker;   // whose copy is there afterwards, by channel code
    const char* language;
    std::string expectLanguage;
    std::string plist = "";  // the bundle's front-URL list: "" the fixture's, "-" none, else this text
};

TEST_F(Facade, InitManagerKeepsWhatIsCurrentAndReplacesWhatIsNot) {
    const std::string base = web.BaseUrl();
    const std::string garbage = "<root><ConfigVersion>1";
    const std::vector<StartCase> cases = {
        {"nothing stored", nullptr, "http://home.test/", "", "", "BUNDLE", "zh-Hant-TW", "zh-tw"},
        {"same versions", "1", "http://stored.test/", AddressFile(base, "1", "WORKING"), "", "WORKING", "en-GB", "en-us"},
        {"other versions", "0", "http://home.test/", AddressFile(base, "0", "WORKING"), "", "BUNDLE", "zh-Hans-CN",
         "zh-cn"},
        {"unreadable working copy", "1", "http://stored.test/", garbage, "", "BUNDLE", "fr-FR", "xx-other"},
        {"both unreadable", "1", "http://stored.test/", garbage + "<!--W-->", garbage, "<!--W-->", "en-GB", ""},
        // A bundle file that does not read never takes the place of a working copy that does.
        {"unreadable bundle file", "1", "http://stored.test/", AddressFile(base, "0", "WORKING"), garbage, "WORKING",
         "en-GB", "en-us"},
        // Without a readable front-URL list in the bundle the stored table stays.
        {"no bundle list", "0", "http://stored.test/", "", "", "BUNDLE", "en-GB", "en-us", "-"},
        {"unreadable bundle list", "0", "http://stored.test/", "", "", "BUNDLE", "en-GB", "en-us", "<plist><dict>"},
        {"bundle list without the table", "0", "http://stored.test/", "", "", "BUNDLE", "en-GB", "en-us",
         "<plist version=\"1.0\"><dict><key>Other</key><string>x</string></dict></plist>"},
    };
    const char* before = std::getenv("ZM_PREFERRED_LANGUAGES");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    for (const StartCase& k : cases) {
        SCOPED_TRACE(k.name);
        g_folders->bundle.WriteFile("meetingMgrCfg.xml", k.bundleFile.empty() ? AddressFile(base, "1", "BUNDLE") : k.bundleFile);
        std::error_code gone;
        fs::remove(g_folders->bundle.path() / "MeetingFrontURL.plist", gone);
        if (k.plist != "-")
            g_folders->bundle.WriteFile("MeetingFrontURL.plist",
                                        k.plist.empty() ? FrontUrlPlist("1", "http://home.test/") : k.plist);
        zmplatform::UserDefaults& defaults = zmplatform::UserDefaults::standard();
        if (k.storedVersion) {
            zmplatform::Value table;
            table.set("Version", zmplatform::Value(std::string(k.storedVersion)));
            table.set("INTERFACE_HOMEPAGE", zmplatform::Value(std::string("http://stored.test/")));
            defaults.set("MeetingFrontURL", table);
        } else {
            defaults.set("MeetingFrontURL", zmplatform::Value());
        }
        std::error_code ignored;
        fs::remove(WorkingCopy(), ignored);
        if (!k.working.empty()) {
            fs::create_directories(zmplatform::DocumentsDirectory());
            std::ofstream(WorkingCopy()) << k.working;
        }
        ::setenv("ZM_PREFERRED_LANGUAGES", k.language, 1);

        f.initManager();

        EXPECT_EQ(defaults.value("MeetingFrontURL")["INTERFACE_HOMEPAGE"].asText(), k.expectHome);
        EXPECT_NE(zmtest::ReadFile(WorkingCopy()).find(k.expectMarker), std::string::npos) << zmtest::ReadFile(WorkingCopy());
        if (!k.expectLanguage.empty()) {
            std::string language;
            meetingmanager::CMeetingMgrDataContainer::GetInstance()->GetAcceptLanguage(&language);
            EXPECT_EQ(language, k.expectLanguage);
            EXPECT_TRUE(f.isReady());
        }
    }
    if (kept) ::setenv("ZM_PREFERRED_LANGUAGES", kept->c_str(), 1);
    else ::unsetenv("ZM_PREFERRED_LANGUAGES");
}

// The working copy holds the client secret: whoever writes it, only the owner may read it, and
// a copy kept from before (written by an earlier version, say) is narrowed to the owner too.
TEST_F(Facade, TheWorkingCopyIsWrittenWholeForItsOwnerOnly) {
    const std::string base = web.BaseUrl();
    struct Case {
        const char* before;  // the working copy's version before ("" none)
        const char* marker;  // whose copy is there afterwards
    } cases[] = {{"", "CH01"}, {"0", "CH01"}, {"1", "KEPT"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before);
        std::error_code ignored;
        fs::remove(WorkingCopy(), ignored);
        if (*k.before) {
            fs::create_directories(zmplatform::DocumentsDirectory());
            std::ofstream(WorkingCopy()) << AddressFile(base, k.before, "KEPT");
            fs::permissions(WorkingCopy(), fs::perms(0644));
        }
        f.initManager();
        struct stat st {};
        ASSERT_EQ(::stat(WorkingCopy().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(zmtest::ReadFile(WorkingCopy()), AddressFile(base, "1", k.marker));
    }
}

TEST_F(Facade, ConfigVersionReadsAtMost255BytesAndEmptyForBadFiles) {
    zmtest::TempDir dir;
    const std::string longVersion(300, 'v');
    struct Case {
        const char* name;
        std::string text;
        std::string version;
    } cases[] = {
        {"plain", "<root><ConfigVersion>7.1</ConfigVersion></root>", "7.1"},
        {"long", "<root><ConfigVersion>" + longVersion + "</ConfigVersion></root>", std::string(255, 'v')},
        {"no root", "<other><ConfigVersion>7</ConfigVersion></other>", ""},
        {"no version", "<root/>", ""},
        {"not xml", "ConfigVersion 7", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(f.getConfigXMLVersion(dir.WriteFile("cfg.xml", k.text).string()), k.version);
    }
    EXPECT_EQ(f.getConfigXMLVersion(dir.str() + "/missing.xml"), "");
}

// A web client that could not start refuses every request instead of filing it.
TEST_F(Facade, RequestsBeforeTheClientStartedAnswerZeroAndSendNothing) {
    std::shared_ptr<MeetingFrontManager> fresh = MeetingFrontManager::create();
    Seen seen;
    EXPECT_EQ(fresh->queryUserInfo(seen.back<tagUserInfoObj>()), 0);
    EXPECT_EQ(fresh->accessUser("alice", "pw", "password", seen.access()), 0);

    // A client that was started, then given an address file it cannot load.
    f.initManager();
    ASSERT_TRUE(f.isReady());
    g_folders->bundle.WriteFile("meetingMgrCfg.xml", "<nothing/>");
    std::ofstream(WorkingCopy(), std::ios::trunc) << "<nothing/>";
    f.initManager();
    EXPECT_FALSE(f.isReady());
    EXPECT_EQ(f.queryUserInfo(seen.back<tagUserInfoObj>()), 0);
    EXPECT_EQ(f.pCallBack()->count(), 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.RunUntilIdle();
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(web.Requests().empty());
}

// ---- the catalogue ----

struct Row {
    int number;
    unsigned marks;  // 1 P, 2 L, 4 N
    const std::string* key;
    std::function<int64_t(MeetingFrontManager&, Seen&)> issue;
    // The parameters the Part's builder makes from the row's arguments; the path below the
    // key's address when the row passes an id to the operation itself.
    std::function<void(RequestParam&)> expected;
    std::string pathTail;
    const char* record;  // the record class's name, "access" for the logins
};

constexpr unsigned P = 1, L = 2, N = 4;

std::shared_ptr<EditRoomInfoParamObj> Room() {
    auto r = std::make_shared<EditRoomInfoParamObj>();
    r->roomID = 901;
    r->roomName = "Weekly";
    r->verifyModel = 2;
    r->maxUserCount = 30;
    r->isEnableRoomPassword = 1;
    r->roomPassword = "rp1";
    r->isAllowToChair = 1;
    r->chairPassword = "cp1";
    return r;
}

template <class R>
const char* Name() {
    return typeid(R).name();
}

std::vector<Row> Catalogue() {
    auto instant = std::make_shared<tagCreateInstantRoomInfoObj>();
    instant->roomName = "Now";
    instant->verifyMode = 1;
    instant->meetingType = 3;
    instant->meetingTemplate = 4;
    instant->password = "ip";
    instant->chairPassword = "icp";
    instant->userList = {5, 6};
    auto group = std::make_shared<tagCreateGroupInfoObj>();
    group->groupName = "Team";
    group->type = "Group";
    group->userList = {7, 8};
    auto edit = std::make_shared<tagEditGroupInfoObj>();
    edit->groupName = "Team2";
    edit->groupID = 21;
    edit->userList = {9};
    auto log = std::make_shared<tagProductLogParamObj>();
    log->userName = "alice";
    log->productName = "app";
    log->userId = 5;
    log->logName = "log.zip";
    const std::vector<uint32_t> five6{5, 6}, seven8{7, 8}, nine{9}, one2{1, 2}, three{3};
    using T = MeetingFrontManager;
    return {
        {1, P | N, &api::QUERY_MOBILE_CODE, [](T& f, Seen& s) { return f.queryMobileCodeWithRegister("13800000001", 1, s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryMobileCodeWithRegister("13800000001", 1); }, "", Name<tagRespondInfoObj>()},
        {2, P | N, &api::QUERY_MOBILE_CODE, [](T& f, Seen& s) { return f.queryMobileCodeWithLogin("13800000002", s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryMobileCodeWithLogin("13800000002"); }, "", Name<tagRespondInfoObj>()},
        {3, P | N, &api::CHECK_MOBILE_CODE, [](T& f, Seen& s) { return f.checkMobileCode("13800000003", "4321", s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForCheckMobileCode("13800000003", "4321"); }, "", Name<tagRespondInfoObj>()},
        {4, P | N, &api::CREATE_USER, [](T& f, Seen& s) { return f.regUser("zoe", "pw1", "Zoe", "138", "ACME", s.back<tagProductInfoObj>()); },
         [](RequestParam& p) { p.BuildForRegUser("zoe", "pw1", "Zoe", "138", "ACME"); }, "", Name<tagProductInfoObj>()},
        {5, P | N, &api::CREATE_USER_V2, [](T& f, Seen& s) { return f.regUserV2("Ann", "ACME", "139", "9911", s.back<tagProductInfoObj>()); },
         [](RequestParam& p) { p.BuildForRegUserV2("139", "9911", "Ann", "ACME"); }, "", Name<tagProductInfoObj>()},
        {6, P | N, &api::CREATE_BIND_INFO, [](T& f, Seen& s) { return f.bindUser(7, "openid", 2, "tok", s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForBindUserInfo(7, "openid", 2, "tok"); }, "", Name<tagRespondInfoObj>()},
        {7, P | N, &api::CHECK_MOBILE_AVAILABLE, [](T& f, Seen& s) { return f.checkMobileAvailable("140", s.back<tagMobileAvailableObj>()); },
         [](RequestParam& p) { p.BuildForCheckMobileAVailable("140", false); }, "", Name<tagMobileAvailableObj>()},
        {8, 0, &api::QUERY_TOKEN, [](T& f, Seen& s) { return f.accessUser("bob", "pw2", "password", s.access()); },
         [](RequestParam& p) { p.BuildForAccessUser("bob", "pw2", "password"); }, "", "access"},
        {9, P, &api::QUERY_TOKEN, [](T& f, Seen& s) { return f.accessUser("openid", "tok", 1, s.access()); },
         [](RequestParam& p) { p.BuildForThirdLogin(1, "openid", "tok"); }, "", "access"},
        {10, N, &api::QUERY_MEETING_FUNCTION, [](T& f, Seen& s) { return f.queryUserFunction(s.back<tagUserFunctionObj>()); },
         nullptr, "", Name<tagUserFunctionObj>()},
        {11, P | N, &api::QUERY_USER_LEVEL, [](T& f, Seen& s) { return f.queryUserRight(s.back<tagUserLevelObj>()); },
         nullptr, "", Name<tagUserLevelObj>()},
        {12, P | N, &api::QUERY_REMIND_MESSAGE, [](T& f, Seen& s) { return f.queryRemindMessage(s.back<tagRemindMessageObj>()); },
         nullptr, "", Name<tagRemindMessageObj>()},
        {13, N, &api::QUERY_USER_INFO, [](T& f, Seen& s) { return f.queryUserInfo(s.back<tagUserInfoObj>()); },
         nullptr, "", Name<tagUserInfoObj>()},
        {14, P | N, &api::EDIT_USER_INFO, [](T& f, Seen& s) { return f.editUserInfo("/u1", 1, "nick", "tel", "mob", "e@x", "addr", s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForEditUserInfo("/u1", 1, "nick", "tel", "mob", "e@x", "addr"); }, "", Name<tagRespondInfoObj>()},
        {15, L | N, &api::QUERY_ALL_MEETING_ROOM, [](T& f, Seen& s) { return f.queryAllMeetingRoomWithCount(20, s.back<tagRoomListObj>()); },
         [](RequestParam& p) { p.BuildForSearchMeetingRoom("", 0, 20); }, "", Name<tagRoomListObj>()},
        {16, P | L | N, &api::QUERY_ALL_MANAGER_MEETING_ROOM, [](T& f, Seen& s) { return f.queryAllManagerMeetingRoomWithCount(30, s.back<tagRoomListObj>()); },
         [](RequestParam& p) { p.BuildForSearchMeetingRoom("", 0, 30); }, "", Name<tagRoomListObj>()},
        {17, P | N, &api::CREATE_MEETING_ROOM, [](T& f, Seen& s) { return f.createMeetingRoom(Room().get(), s.back<tagRoomDetailInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryCreateMeetingRoom("Weekly", 2, 30, 1, "rp1", 1, "cp1"); }, "", Name<tagRoomDetailInfoObj>()},
        {18, P | N, &api::EDIT_MEETING_ROOM, [](T& f, Seen& s) { return f.editMeetingRoom(Room().get(), s.back<tagRoomDetailInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryEditMeetingRoom(901, "Weekly", 2, 30, 1, "rp1", 1, "cp1"); }, "", Name<tagRoomDetailInfoObj>()},
        {19, P | N, &api::REMOVE_MEETING_ROOM, [](T& f, Seen& s) { return f.removeMeetingRoom(902, s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryRemoveMeetingRoom(902); }, "", Name<tagRespondInfoObj>()},
        {20, P | N, &api::QUERY_MEETING_ROOM_INFO, [](T& f, Seen& s) { return f.queryMeetingRoomInfo(903, s.back<tagRoomDetailInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryQueryMeetingRoomInfo(903); }, "", Name<tagRoomDetailInfoObj>()},
        {21, P | N, &api::QUERY_DEMO, [](T& f, Seen& s) { return f.queryDemoRoomInfo(s.back<tagDemoRoomInfoObj>()); },
         nullptr, "", Name<tagDemoRoomInfoObj>()},
        {22, N, &api::QUERY_REGISTER_PAAS_AUTH_INFO, [](T& f, Seen& s) { return f.queryRegisterPaasAuthInfo(s.back<tagPaasAuthInfoObj>()); },
         nullptr, "", Name<tagPaasAuthInfoObj>()},
        {23, N, &api::QUERY_ANONYMOUS_PAAS_AUTH_INFO, [](T& f, Seen& s) { return f.queryAnonymousPaasAuthInfoWithUserID(55, s.back<tagPaasAuthInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryAnonymousPaasAuthInfo(55); }, "", Name<tagPaasAuthInfoObj>()},
        {24, N, &api::QUERY_MEETING_ROOM_SAMPLE_INFO, [](T& f, Seen& s) { return f.queryMeetingRoomSampleInfo(904, s.back<tagRoomSampleInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryQueryMeetingRoomInfo(904); }, "", Name<tagRoomSampleInfoObj>()},
        {25, N, &api::INSTANT_MEETING, [instant](T& f, Seen& s) { return f.createInstantMeeting(instant.get(), s.back<tagInstantRoomDetailInfoObj>()); },
         [five6](RequestParam& p) { p.BuildForCreateInstantMeetingRoom("Now", 1, five6, 3, 4, "ip", "icp"); }, "", Name<tagInstantRoomDetailInfoObj>()},
        {26, N, &api::INSTANT_MEETING, [](T& f, Seen& s) { return f.queryAllInstantMeeting(2, s.back<tagInstantRoomListObj>()); },
         [](RequestParam& p) { p.BuildForQueryAllInstantMeeting(static_cast<meetingmanager::InstantMeetingType>(2)); }, "", Name<tagInstantRoomListObj>()},
        {27, N, &api::ADD_INSTANT_MEETING_USER, [](T& f, Seen& s) { return f.addInstantMeetingUser(77, {5, 6}, s.back<tagRespondInfoObj>()); },
         [five6](RequestParam& p) { p.BuildForAddInstantMeetingUser(five6); }, "77", Name<tagRespondInfoObj>()},
        {28, N, &api::GROUPS, [](T& f, Seen& s) { return f.queryCollectionUser(1, s.back<tagOnlineUserListObj>()); },
         [](RequestParam& p) { p.BuildForQueryGroupInfo(meetingmanager::QueryContactGroupCollection); }, "", Name<tagOnlineUserListObj>()},
        {29, N, &api::GROUPS, [](T& f, Seen& s) { return f.queryGroupInfo(2, s.back<tagGroupListObj>()); },
         [](RequestParam& p) { p.BuildForQueryGroupInfo(meetingmanager::QueryContactGroupGroup); }, "", Name<tagGroupListObj>()},
        {30, N, &api::GROUPS, [](T& f, Seen& s) { return f.queryGroupUser(12, s.back<tagOnlineUserListObj>()); },
         [](RequestParam& p) { p.BuildForQueryGroupUser(12); }, "", Name<tagOnlineUserListObj>()},
        {31, N, &api::GROUPS, [group](T& f, Seen& s) { return f.createUserGroup(group.get(), s.back<tagRespondInfoObj>()); },
         [seven8](RequestParam& p) { p.BuildForCreateUserGroup("Team", seven8, "Group"); }, "", Name<tagRespondInfoObj>()},
        {32, N, &api::GROUPS, [](T& f, Seen& s) { return f.removeUserGroup(13, s.back<tagRespondInfoObj>()); },
         nullptr, "13", Name<tagRespondInfoObj>()},
        {33, N, &api::GROUPS, [edit](T& f, Seen& s) { return f.modifyUserGroup(edit.get(), s.back<tagRespondInfoObj>()); },
         [nine](RequestParam& p) { p.BuildForModifyUserGroup(21, "Team2", nine); }, "", Name<tagRespondInfoObj>()},
        {34, N, &api::GROUPS, [](T& f, Seen& s) { return f.addGroupUser(14, {5, 6}, s.back<tagRespondInfoObj>()); },
         [five6](RequestParam& p) { p.BuildForAddGroupUser(14, five6); }, "", Name<tagRespondInfoObj>()},
        {35, N, &api::GROUPS, [](T& f, Seen& s) { return f.removeGroupUser(15, {7, 8}, s.back<tagRespondInfoObj>()); },
         [seven8](RequestParam& p) { p.BuildForRemoveGroupUser(15, seven8); }, "", Name<tagRespondInfoObj>()},
        {36, N, &api::QUERY_COMPANY_USERS, [](T& f, Seen& s) { return f.queryExternalUser(s.back<tagOnlineUserListObj>()); },
         nullptr, "", Name<tagOnlineUserListObj>()},
        {37, N, &api::QUERY_COMPANY_DEPARTMENTS, [](T& f, Seen& s) { return f.queryDeptInfo(s.back<tagDeptListObj>()); },
         nullptr, "", Name<tagDeptListObj>()},
        {38, N, &api::QUERY_DEPARTMENTS_USERS, [](T& f, Seen& s) { return f.queryDeptUser(16, s.back<tagOnlineUserListObj>()); },
         nullptr, "16", Name<tagOnlineUserListObj>()},
        {39, N, &api::QUERY_COMPANY_USERS, [](T& f, Seen& s) { return f.queryCompanyUser(2, 25, s.back<tagPageUserListObj>()); },
         [](RequestParam& p) { p.BuildForQueryCompanyUser(2, 25); }, "", Name<tagPageUserListObj>()},
        {40, N, &api::QUERY_MEETING_SCHEDULE_PAGE, [](T& f, Seen& s) { return f.queryScheduleList("weekly", 7, 1, 10, s.back<tagScheduleListObj>()); },
         [](RequestParam& p) { p.BuildForSearchSchedule("weekly", 7, 1, 10); }, "", Name<tagScheduleListObj>()},
        {41, N, &api::RECORD_TASK_LIST, [](T& f, Seen& s) { return f.QueryRecordFile(3, s.back<tagPageRecordFileListObj>()); },
         [](RequestParam& p) { p.BuildForQueryRecordFile(3, 7); }, "", Name<tagPageRecordFileListObj>()},
        {42, N, &api::RECORD_SHARE_TASK_LIST, [](T& f, Seen& s) { return f.QueryRecordShareFile(4, s.back<tagPageRecordFileListObj>()); },
         [](RequestParam& p) { p.BuildForQueryRecordFile(4, 7); }, "", Name<tagPageRecordFileListObj>()},
        {43, N, &api::RECORD_SHARE, [](T& f, Seen& s) { return f.ShareRecordFile(8, {1, 2}, {3}, s.back<tagRespondInfoObj>()); },
         [one2, three](RequestParam& p) { p.BuildForShareRecordFile(8, one2, three); }, "", Name<tagRespondInfoObj>()},
        {44, N, &api::REPORT_PRODUCT_LOG, [log](T& f, Seen& s) { return f.reportProductLog(log.get(), s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) {
             meetingmanager::ProductLogParam l;
             l.userName = "alice";
             l.productName = "app";
             l.userId = 5;
             l.logName = "log.zip";
             p.BuildForReportProductLog(l);
         },
         "", Name<tagRespondInfoObj>()},
        {45, N, &api::JOIN_MEETING_RECORD, [](T& f, Seen& s) { return f.reportJoinMeeting("900", s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForReportJoinMeeting("900"); }, "", Name<tagRespondInfoObj>()},
        {46, N, &api::JOIN_MEETING_RECORD, [](T& f, Seen& s) { return f.queryJoinMeeting(10, s.back<tagJoinMeetingInfoObj>()); },
         [](RequestParam& p) { p.BuildForQueryJoinMeeting(10); }, "", Name<tagJoinMeetingInfoObj>()},
        {47, N, &api::JOIN_MEETING_RECORD, [](T& f, Seen& s) { return f.deleteJoinMeeting(3, s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForRemoveJoinMeeting(3); }, "", Name<tagRespondInfoObj>()},
        {48, N, &api::JOIN_MEETING_RECORD, [](T& f, Seen& s) { return f.deleteAllJoinMeeting(s.back<tagRespondInfoObj>()); },
         [](RequestParam& p) { p.BuildForClearJoinMeeting(); }, "", Name<tagRespondInfoObj>()},
    };
}

// Every request: refused as its marks say on a private server, signed out and offline (the
// no-network completion before the method returns); otherwise sent as the Part's builder makes
// it, and answered with a record of its class.
TEST_F(Facade, EveryRequestIsRefusedOrSentAsItsRowSays) {
    StartSignedIn();
    const std::vector<Row> rows = Catalogue();
    ASSERT_EQ(rows.size(), 48u);
    enum Condition { kPrivate, kSignedOut, kOffline };
    for (const Row& row : rows) {
        SCOPED_TRACE("row " + std::to_string(row.number));
        for (Condition c : {kPrivate, kSignedOut, kOffline}) {
            if (c == kPrivate && row.number == 8) continue;  // the private login, below
            SCOPED_TRACE(c == kPrivate ? "private server" : c == kSignedOut ? "signed out" : "offline");
            if (c == kPrivate) UsePrivateServer();
            if (c == kSignedOut) AppDelegateFlags::shared()->isLogOut = true;
            if (c == kOffline) reachability->setStatus(zmplatform::kReachabilityNotReachable);
            Seen seen;
            const int64_t answer = row.issue(f, seen);
            const Seen atReturn = seen;
            UsePublicServer();
            AppDelegateFlags::shared()->isLogOut = false;
            reachability->setStatus(zmplatform::kReachabilityViaWiFi);
            if (c == kPrivate && (row.marks & P)) {
                EXPECT_EQ(answer, 0);
            } else if (c == kSignedOut && (row.marks & L)) {
                EXPECT_EQ(answer, -1);
            } else if (c == kOffline && (row.marks & N)) {
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(atReturn.calls, 1);
                EXPECT_EQ(atReturn.taskId, MeetingFrontManager::kNoNetwork);
                EXPECT_FALSE(atReturn.record);
            } else {
                EXPECT_GT(answer, 0);
                ASSERT_TRUE(Pump([&] { return seen.calls == 1; }));
                continue;
            }
            loop.RunUntilIdle();
            if (!(c == kOffline && (row.marks & N))) EXPECT_EQ(seen.calls, 0);
            EXPECT_EQ(f.pCallBack()->count(), 0u);
        }

        web.ClearRequests();
        Seen seen;
        const int64_t id = row.issue(f, seen);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(Pump([&] { return seen.calls == 1; }));
        EXPECT_EQ(seen.taskId, static_cast<uint32_t>(id));
        EXPECT_EQ(seen.type, row.record);
        const std::vector<zmtest::RecordedRequest> sent = web.Requests();
        ASSERT_EQ(sent.size(), 1u);
        RequestParam p;
        if (row.expected) row.expected(p);
        const std::string path = row.number >= 8 && row.number <= 9 ? "/oauth/token" : "/api/" + *row.key;
        const std::string target = sent[0].path + (sent[0].query.empty() ? "" : "?" + sent[0].query);
        EXPECT_EQ(target.substr(0, path.size()), path) << target;
        EXPECT_NE(target.find(p.urlSuffix + row.pathTail), std::string::npos) << target << " expected " << p.urlSuffix;
        // The form goes as the body, or as the query of a request without one.
        const zmtest::RecordedRequest& r = sent[0];
        EXPECT_TRUE(r.body == p.formText || r.body == p.jsonText || (r.body.empty() && r.query == p.formText))
            << "sent " << r.body << " ? " << r.query << "; expected " << p.formText << " or " << p.jsonText;
    }
}

// With several reasons at once the refusals are tested P, then L, then N.
TEST_F(Facade, RefusalsAreTestedPrivateThenSignedOutThenOffline) {
    StartSignedIn();
    UsePrivateServer();
    AppDelegateFlags::shared()->isLogOut = true;
    reachability->setStatus(zmplatform::kReachabilityNotReachable);
    Seen managed, all, function;
    EXPECT_EQ(f.queryAllManagerMeetingRoomWithCount(10, managed.back<tagRoomListObj>()), 0);
    EXPECT_EQ(f.queryAllMeetingRoomWithCount(10, all.back<tagRoomListObj>()), -1);
    EXPECT_EQ(f.queryUserFunction(function.back<tagUserFunctionObj>()), 0);
    EXPECT_EQ(managed.calls + all.calls, 0);
    EXPECT_EQ(function.calls, 1);
    EXPECT_EQ(function.taskId, MeetingFrontManager::kNoNetwork);
    EXPECT_EQ(f.pCallBack()->count(), 0u);
    UsePublicServer();
}

// The edit screen's placeholder stands for "unchanged": sent as "", and the caller sees "".
TEST_F(Facade, ThePlaceholderPasswordGoesAsEmptyOnlyWhenWhole) {
    StartSignedIn();
    const std::string placeholder = MeetingFrontManager::kUnchangedPassword;
    struct Case {
        const char* name;
        std::string room, chair, sentRoom, sentChair;
    } cases[] = {
        {"both placeholders", placeholder, placeholder, "", ""},
        {"containing it", "x" + placeholder, placeholder + "y", "x" + placeholder, placeholder + "y"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        web.ClearRequests();
        EditRoomInfoParamObj room = *Room();
        room.roomPassword = k.room;
        room.chairPassword = k.chair;
        Seen seen;
        ASSERT_GT(f.editMeetingRoom(&room, seen.back<tagRoomDetailInfoObj>()), 0);
        EXPECT_EQ(room.roomPassword, k.sentRoom);
        EXPECT_EQ(room.chairPassword, k.sentChair);
        ASSERT_TRUE(Pump([&] { return seen.calls == 1; }));
        RequestParam p;
        p.BuildForQueryEditMeetingRoom(901, "Weekly", 2, 30, 1, k.sentRoom, 1, k.sentChair);
        ASSERT_EQ(web.Requests().size(), 1u);
        const zmtest::RecordedRequest sent = web.Requests()[0];
        EXPECT_TRUE(sent.body == p.jsonText || sent.body == p.formText) << sent.body;
    }
    // Creating a room takes the texts as they are.
    web.ClearRequests();
    EditRoomInfoParamObj room = *Room();
    room.chairPassword = placeholder;
    Seen seen;
    ASSERT_GT(f.createMeetingRoom(&room, seen.back<tagRoomDetailInfoObj>()), 0);
    EXPECT_EQ(room.chairPassword, placeholder);
}

TEST_F(Facade, MissingRequestRecordsSendNothing) {
    StartSignedIn();
    Seen seen;
    EXPECT_EQ(f.createMeetingRoom(nullptr, seen.back<tagRoomDetailInfoObj>()), 0);
    EXPECT_EQ(f.editMeetingRoom(nullptr, seen.back<tagRoomDetailInfoObj>()), 0);
    EXPECT_EQ(f.createInstantMeeting(nullptr, seen.back<tagInstantRoomDetailInfoObj>()), 0);
    EXPECT_EQ(f.createUserGroup(nullptr, seen.back<tagRespondInfoObj>()), 0);
    EXPECT_EQ(f.modifyUserGroup(nullptr, seen.back<tagRespondInfoObj>()), 0);
    EXPECT_EQ(f.reportProductLog(nullptr, seen.back<tagRespondInfoObj>()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.RunUntilIdle();
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(f.pCallBack()->count(), 0u);
}

// ---- filing and time-outs ----

TEST_F(Facade, AnAnswerAfterItsTimeOutCallsNothing) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO, zmtest::ScriptedReply{200, kOk, "application/json", 0, true});
    Seen seen;
    int timeOuts = 0;
    const int64_t id = f.queryUserInfo(seen.back<tagUserInfoObj>());
    ASSERT_GT(id, 0);
    f.setTimeOutBlock([&] { ++timeOuts; });
    ASSERT_TRUE(web.WaitForCount("/api/" + api::QUERY_USER_INFO, 1));

    AdvanceSeconds(14.9);
    EXPECT_EQ(timeOuts, 0);
    AdvanceSeconds(0.2);
    EXPECT_EQ(timeOuts, 1);
    web.ReleaseHeld();
    ASSERT_TRUE(Pump([&] { return web.HeldAnswered() == 1; }));
    ASSERT_TRUE(TaskGone(static_cast<uint32_t>(id)));
    AdvanceSeconds(60);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(timeOuts, 1);
}

TEST_F(Facade, ACancelledRequestStillTimesOutOnce) {
    StartSignedIn();
    Seen seen;
    int timeOuts = 0;
    const int64_t id = f.queryUserInfo(seen.back<tagUserInfoObj>());
    ASSERT_GT(id, 0);
    f.setTimeOutBlock([&] { ++timeOuts; });
    f.cancelTask(id);
    ASSERT_TRUE(TaskGone(static_cast<uint32_t>(id)));
    EXPECT_EQ(seen.calls, 0);
    AdvanceSeconds(15);
    EXPECT_EQ(timeOuts, 1);
    AdvanceSeconds(60);
    EXPECT_EQ(timeOuts, 1);
    EXPECT_EQ(seen.calls, 0);
}

// With several requests pending, each time-out reaches the callback its own caller set.
TEST_F(Facade, EachTimeOutCallsTheCallbackSetForItsRequest) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO, zmtest::ScriptedReply{200, kOk, "application/json", 0, true});
    web.SetReply("/api/" + api::QUERY_DEMO, zmtest::ScriptedReply{200, kOk, "application/json", 0, true});
    Seen first, second;
    std::vector<std::string> timeOuts;
    ASSERT_GT(f.queryUserInfo(first.back<tagUserInfoObj>()), 0);
    f.setTimeOutBlock([&] { timeOuts.push_back("user info"); });
    AdvanceSeconds(5);
    ASSERT_GT(f.queryDemoRoomInfo(second.back<tagDemoRoomInfoObj>()), 0);
    f.setTimeOutBlock([&] { timeOuts.push_back("demo room"); });

    AdvanceSeconds(10);
    EXPECT_EQ(timeOuts, (std::vector<std::string>{"user info"}));
    AdvanceSeconds(5);
    EXPECT_EQ(timeOuts, (std::vector<std::string>{"user info", "demo room"}));
    // The one set last is still what the facade reads.
    ASSERT_TRUE(f.timeOutBlock());
    f.timeOutBlock()();
    EXPECT_EQ(timeOuts.back(), "demo room");
    web.ReleaseHeld();
}

// A callback set again without a request of the caller's own (a caller clearing it once its
// answer came, say) is only the shared one: it does not take over a request filed earlier.
TEST_F(Facade, ACallbackSetWithoutANewRequestLeavesEarlierRequestsTheirOwn) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO, zmtest::ScriptedReply{200, kOk, "application/json", 0, true});
    Seen seen, quick;
    std::vector<std::string> timeOuts;
    ASSERT_GT(f.queryUserInfo(seen.back<tagUserInfoObj>()), 0);
    f.setTimeOutBlock([&] { timeOuts.push_back("user info"); });
    f.setTimeOutBlock(nullptr);
    f.setTimeOutBlock([&] { timeOuts.push_back("later"); });
    // Another request refused at once, its caller setting a callback all the same.
    reachability->setStatus(zmplatform::kReachabilityNotReachable);
    EXPECT_EQ(f.queryDemoRoomInfo(quick.back<tagDemoRoomInfoObj>()), 0);
    f.setTimeOutBlock([&] { timeOuts.push_back("refused"); });
    reachability->setStatus(zmplatform::kReachabilityViaWiFi);

    AdvanceSeconds(15);
    EXPECT_EQ(timeOuts, (std::vector<std::string>{"user info"}));
    EXPECT_EQ(seen.calls, 0);
    web.ReleaseHeld();
}

TEST_F(Facade, LogoutWithRequestsPendingRunsNothing) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO, zmtest::ScriptedReply{200, kOk, "application/json", 0, true});
    Seen a, b;
    int timeOuts = 0;
    const int64_t idA = f.queryUserInfo(a.back<tagUserInfoObj>());
    f.setTimeOutBlock([&] { ++timeOuts; });
    const int64_t idB = f.queryUserInfo(b.back<tagUserInfoObj>());
    f.setTimeOutBlock([&] { ++timeOuts; });
    ASSERT_GT(idA, 0);
    ASSERT_GT(idB, 0);
    ASSERT_TRUE(web.WaitForCount("/api/" + api::QUERY_USER_INFO, 2));
    f.loginout();
    web.ReleaseHeld();
    ASSERT_TRUE(Pump([&] { return web.HeldAnswered() == 2; }));
    ASSERT_TRUE(TaskGone(static_cast<uint32_t>(idA)));
    ASSERT_TRUE(TaskGone(static_cast<uint32_t>(idB)));
    AdvanceSeconds(60);
    EXPECT_EQ(a.calls + b.calls + timeOuts, 0);
}

// Requests filed from several threads at once while the main loop delivers: every request is
// answered once, to its own completion, and the table ends empty.
TEST_F(Facade, RequestsFromManyThreadsAreEachAnsweredOnce) {
    StartSignedIn();
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<Seen> seen(kThreads * kEach);
    std::vector<int64_t> ids(seen.size(), 0);
    std::atomic<int> issued{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const size_t k = static_cast<size_t>(t * kEach + i);
                ids[k] = f.queryUserInfo(seen[k].back<tagUserInfoObj>());
                f.setTimeOutBlock([] {});
                ++issued;
            }
        });
    // Answers arrive on this thread while the others still file.
    ASSERT_TRUE(Pump([&] {
        if (issued < kThreads * kEach) return false;
        for (const Seen& s : seen)
            if (s.calls != 1) return false;
        return true;
    }));
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < seen.size(); ++k) {
        EXPECT_GT(ids[k], 0);
        EXPECT_EQ(seen[k].taskId, static_cast<uint32_t>(ids[k]));
    }
    EXPECT_EQ(f.pCallBack()->count(), 0u);
}

// The login server is chosen on the main thread while another thread files requests that a
// private server refuses: the thread reads the choice without racing its change, and sees it.
TEST_F(Facade, RequestsFromOtherThreadsReadTheLoginServerWithoutRacingItsChange) {
    StartSignedIn();
    Seen refused, sent;
    int64_t id = -1;
    // The other thread is already running and learns of the change by a relaxed flag only, so
    // nothing orders its read after the change: a thread checker sees an unguarded read.
    std::atomic<bool> changed{false};
    std::thread other([&] {
        while (!changed.load(std::memory_order_relaxed)) std::this_thread::yield();
        id = f.queryUserRight(refused.back<tagUserLevelObj>());
    });
    UsePrivateServer();
    changed.store(true, std::memory_order_relaxed);
    other.join();
    EXPECT_EQ(id, 0);
    loop.RunUntilIdle();
    EXPECT_EQ(refused.calls, 0);
    EXPECT_TRUE(web.Requests().empty());

    UsePublicServer();
    std::thread onPublic([&] { id = f.queryUserRight(sent.back<tagUserLevelObj>()); });
    onPublic.join();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(Pump([&] { return sent.calls == 1; }));
}

TEST_F(Facade, TheAccountDataFollowTheLogin) {
    MeetingManagerAdaptor& account = MeetingManagerAdaptor::instance();
    f.initManager();
    f.loginout();
    EXPECT_EQ(account.getAccountAuthentication(), "");
    StartSignedIn();
    EXPECT_EQ(account.getAccountAuthentication(), "A1");
    EXPECT_EQ(account.getChannelCode(), "CH01");
    f.loginout();
    EXPECT_EQ(account.getAccountAuthentication(), "");
}

// The process's front service finds this facade for its stages by itself: an account user's
// network features take the company of the user info it answers.
TEST_F(Facade, TheProcessServicesStagesAskThisFacadeForTheUserInfo) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO,
                 zmtest::ScriptedReply{200, R"({"resCode":1,"resMessage":"ok","userInfo":{"userName":"alice",)"
                                            R"("userLevel":"1","userId":7,"sex":"0","displayName":"Alice",)"
                                            R"("depName":"","companyId":77}})"});
    MeetingFrontService& service = MeetingFrontService::instance();
    LoginParamObj account;
    account.nUserLoginType = 1;
    service.saveLoginParam2Cache(&account);
    bool ended = false;
    std::string error;
    service.zm_fetchNetFeature().subscribe([](const zmplatform::rx::Unit&) {},
                                           [&](const zmplatform::Error& e) {
                                               error = e.localizedDescription();
                                               ended = true;
                                           },
                                           [&] { ended = true; });
    ASSERT_TRUE(Pump([&] { return ended; }));
    EXPECT_EQ(web.Count("/api/" + api::QUERY_USER_INFO), 1u);
    EXPECT_NE(error, getCommonStringByKey("TimeOutHint"));
    ASSERT_TRUE(service.currentInfo());
    EXPECT_EQ(service.currentInfo()->lastCompanyId, "77");
    LoginParamObj guest;
    service.saveLoginParam2Cache(&guest);
}

TEST_F(Facade, ErrorInfoIsThereInsideTheCompletionOnly) {
    StartSignedIn();
    web.SetReply("/api/" + api::QUERY_USER_INFO,
                 zmtest::ScriptedReply{200, R"({"resCode":0,"resMessage":"bad","ErrorInfo":{"mobile":"taken"}})"});
    tagRespondErrorInfoObj inside, after;
    after.errInfo["kept"] = "yes";
    int64_t code = 0;
    int calls = 0;
    uint32_t taskId = 0;
    ASSERT_GT(f.queryUserInfo([&](uint32_t id, std::shared_ptr<tagUserInfoObj> r) {
        ++calls;
        taskId = id;
        code = r->rep->nCode;
        f.getErrorInfo(static_cast<int32_t>(id), &inside);
    }),
              0);
    ASSERT_TRUE(Pump([&] { return calls == 1; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(inside.errInfo, (std::map<std::string, std::string>{{"mobile", "taken"}}));
    f.getErrorInfo(static_cast<int32_t>(taskId), &after);
    EXPECT_EQ(after.errInfo, (std::map<std::string, std::string>{{"kept", "yes"}}));
}

// ---- the private-server login ----

struct LoginCase {
    const char* name;
    int result;      // the front server's log-in result
    bool ok;         // what the completion gets
    bool cancelled;  // whether the core's log-in is cancelled afterwards
};

// Against the fake front server: one answer per login, a cancel after 6145 and 6146 only, and
// no time-out of the web task once the login answered.
TEST_F(Facade, ThePrivateLoginAnswersOnceAndCancelsAfterItsTwoCodes) {
    f.initManager();
    ASSERT_TRUE(f.isReady());
    // The session layer's connection runs on real time: the clock moves with it here, and the
    // test moves it further for the time-outs.
    WBASELIB::TestClock::Install(false);
    const LoginCase cases[] = {
        {"success", 0, true, false},
        {"6146", 6146, false, true},
        {"6145", 6145, false, true},
        {"6147", 6147, false, false},
    };
    for (const LoginCase& k : cases) {
        SCOPED_TRACE(k.name);
        servers.front->SetReplies(30000, {"<cmd id=\"30001\" ver=\"1.0\"><Result val=\"" + std::to_string(k.result) +
                                          "\"/><LocalNodeID val=\"node-1\"/><LocalUserID val=\"1001\"/></cmd>"});
        UsePrivateServer();
        Seen seen;
        int cancelsBefore = -1;
        AccessUserBack inner = seen.access();
        int timeOuts = 0;
        const int64_t id = f.accessUser("alice", "pw", "password", [&](uint32_t t, bool ok, int64_t code) {
            cancelsBefore = posted.Count(kCancelLoginEvent);
            inner(t, ok, code);
        });
        f.setTimeOutBlock([&] { ++timeOuts; });
        EXPECT_GT(id, 0);
        ASSERT_TRUE(Pump([&] { return seen.calls == 1; })) << ::testing::PrintToString(servers.front->Received());
        loop.RunUntilIdle();
        EXPECT_EQ(seen.taskId, 1u);
        EXPECT_EQ(seen.ok, k.ok);
        EXPECT_EQ(seen.code, k.ok ? 0 : k.result);
        EXPECT_EQ(posted.Count(kCancelLoginEvent) - cancelsBefore, k.cancelled ? 1 : 0);

        // The login answered: a second answer, or the web task's time-out, calls nothing.
        f.OnActionResult(0);
        AdvanceSeconds(30);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(timeOuts, 0);
        UsePublicServer();
    }
    // Nothing pending: a cancelling code cancels nothing.
    loop.RunUntilIdle();
    const int before = posted.Count(kCancelLoginEvent);
    f.OnActionResult(6145);
    loop.RunUntilIdle();
    EXPECT_EQ(posted.Count(kCancelLoginEvent), before);
}

TEST_F(Facade, AnUpdateNoticeWithForceAnswersYesAndStartsNothing) {
    loop.RunUntilIdle();
    posted.events.clear();
    const size_t before = servers.front->Received().size();
    EXPECT_TRUE(f.OnNeedUpdate(true, "9.9", {"http://update.test/app"}));
    loop.RunUntilIdle();
    EXPECT_TRUE(posted.events.empty());
    EXPECT_EQ(servers.front->Received().size(), before);

    // No update needed: the front-server login starts (again).
    zmpeer::CacheRoomLogin(sides.c, sides.Link(0));
    EXPECT_TRUE(f.OnNotNeedUpdate());
    loop.RunUntilIdle();
    EXPECT_EQ(posted.events, (std::vector<int>{2}));
}

}  // namespace
