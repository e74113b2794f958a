#include "tests/peers/frontchain/FrontChain.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/Reachability.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace zmpeer {
namespace {

using zmplatform::Value;

// The process's folders, set before anything reads them and removed at exit (after whatever was
// first used later, such as the user defaults, has gone).
struct Folders {
    Folders() {
        ::setenv("ZM_BUNDLE_DIR", bundle.str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    }
    zmtest::TempDir bundle;
    zmtest::TempDir data;
    zmtest::TempDir docs;
};
Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// The API keys the road uses, each at "/api/<key>".
const char* const kApiKeys[] = {"OAUTH_GET_TOKEN",
                                "INTERFACE_QUERY_USERINFO",
                                "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO",
                                "INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO",
                                "INTERFACE_QUERY_MEETINGROOMINFO_NEW",
                                "INTERFACE_INSTANT_MEETING"};
constexpr char kAppKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kSecret[] = "front-chain-secret";
constexpr char kNetFeaturePath[] = "/zmapi/features/network";
constexpr char kUpdatePath[] = "/zmapi/client/update";
constexpr char kLocalFeaturePath[] = "/zmapi/features/local";

std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

zmtest::ScriptedReply Json(const Value& body) {
    zmtest::ScriptedReply reply;
    reply.body = body.toJson().value_or("{}");
    return reply;
}

Value Success() {
    Value ok;
    ok.set("resCode", Value(1));
    ok.set("resMessage", Value("success"));
    return ok;
}

std::string Describe(const zmplatform::Error& e) { return std::to_string(e.code()) + " " + e.localizedDescription(); }

}  // namespace

FrontChain::FrontChain(uint32_t boundMs) : m_boundMs(boundMs) { TheFolders(); }

FrontChain::~FrontChain() { Finish(); }

void FrontChain::WriteBundle() {
    Folders& f = TheFolders();
    f.bundle.WriteFile("config.xml",
                       "<root><Version>5.2.0</Version><ProductID>ZMM003</ProductID><ClientType>1</ClientType>"
                       "<TerminalType>3</TerminalType><FrontSrvAppID>" + std::to_string(kFrontAppID) +
                           "</FrontSrvAppID><EntranceSrvAppID>" + std::to_string(kEntranceAppID) +
                           "</EntranceSrvAppID><RoomAppID>" + std::to_string(kRoomAppID) +
                           "</RoomAppID><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>");
    f.bundle.WriteFile("Deployment.plist",
                       Plist(std::string("<key>AnalyticsAppKeyStandardRelease</key><string>edition-key</string>") +
                             "<key>PrivateServerAppKey</key><string>" + kAppKey + "</string>" +
                             "<key>PrivateServerOauthSecret</key><string>" + kSecret + "</string>" +
                             "<key>PublicServerOauthSecret</key><string>" + kSecret + "</string>" +
                             "<key>OauthKey</key><string>front-chain</string>"));
    f.bundle.WriteFile("MeetingFrontURL.plist",
                       Plist("<key>MeetingFrontURL</key><dict><key>Version</key><string>1</string></dict>"));
    const std::string base = web->BaseUrl();
    std::map<std::string, std::string> interfaces;
    for (const char* key : kApiKeys)
        if (std::string(key) != "OAUTH_GET_TOKEN") interfaces[key] = base + "/api/" + key;
    f.bundle.WriteFile("meetingMgrCfg.xml",
                       zmtest::MeetingMgrConfigXml("front-chain", kSecret, {{"OAUTH_GET_TOKEN", base + "/api/OAUTH_GET_TOKEN"}},
                                                   interfaces));
    // What an earlier road stored is forgotten: the fetched addresses and their file.
    zmplatform::UserDefaults::standard().set(MeetingFrontService::kMeetingFrontURLKey, Value());
    std::error_code ignored;
    std::filesystem::remove(zmplatform::DocumentsDirectory() + "/meetingMgrCfg.xml", ignored);
}

zmtest::ScriptedReply FrontChain::WebAnswer(const zmtest::RecordedRequest& request) {
    const std::string& path = request.path;
    // The configuration centre of a private server: the API addresses relative to it, the
    // platform's access server whole.
    if (path == "/zmapi/servers/addresses") {
        Value::Array results;
        for (const char* key : kApiKeys)
            results.push_back(Value(Value::Dict{{"type", key},
                                                {"addresses", Value::Array{Value(Value::Dict{{"url", std::string("/api/") + key}})}}}));
        results.push_back(Value(Value::Dict{
            {"type", "ZBP_ACCESS"},
            {"addresses", Value::Array{Value(Value::Dict{{"url", web->BaseUrl() + zmtest::kAccessPath}})}}}));
        results.push_back(Value(Value::Dict{
            {"type", "PRIVATE_CONFIG_LOCALFEATURES"},
            {"addresses", Value::Array{Value(Value::Dict{{"url", std::string(kLocalFeaturePath)}})}}}));
        results.push_back(Value(Value::Dict{
            {"type", "PRIVATE_CONFIG_CHECKUPDATE"},
            {"addresses", Value::Array{Value(Value::Dict{{"url", std::string(kUpdatePath)}})}}}));
        results.push_back(Value(Value::Dict{
            {"type", "PRIVATE_CONFIG_NETFEATURES"},
            {"addresses", Value::Array{Value(Value::Dict{{"url", std::string(kNetFeaturePath)}})}}}));
        return Json(Value(Value::Dict{{"result", results}}));
    }
    // The client is up to date.
    if (path == kUpdatePath) return Json(Value(Value::Dict{{"hasNewVersion", 0}}));
    // The device's features: one switch, whatever the device.
    if (path == kLocalFeaturePath)
        return Json(Value(Value::Dict{{"result", Value::Dict{
            {"isLatest", false},
            {"featureVersion", 1},
            {"features", Value::Dict{{"front-chain.local",
                                      Value::Array{Value(Value::Dict{{"conditions", Value::Dict{}}, {"value", "1"}})}}}}}}}));
    // The company's network features: the platform login, and the meeting's presence over it.
    if (path == kNetFeaturePath)
        return Json(Value(Value::Dict{{"result", Value::Array{Value(Value::Dict{{"code", "zbp.login.enable"}, {"value", "1"}}),
                                                              Value(Value::Dict{{"code", "zbp.ss.enable"}, {"value", "1"}})}}}));
    // The access server names the signalling server.
    if (path == zmtest::kAccessPath) return {200, zmtest::AccessAnswerJson(0, signalling->AddrLink())};
    if (path == "/api/OAUTH_GET_TOKEN") {
        if (request.body.find("username=alice") == std::string::npos ||
            request.body.find("password=alice-pass") == std::string::npos)
            return {400, R"({"error":"invalid_grant","error_description":"Bad credentials"})"};
        return {200, zmtest::TokenReplyJson("access-1", "refresh-1")};
    }
    if (path == "/api/INTERFACE_QUERY_USERINFO") {
        Value info;
        info.set("userName", Value("alice"));
        info.set("displayName", Value("Alice A"));
        info.set("userId", Value(static_cast<int64_t>(kAliceUserID)));
        info.set("companyId", Value(7001));
        info.set("userLevel", Value("1"));
        info.set("sex", Value("F"));
        info.set("depName", Value("R&D"));
        Value body = Success();
        body.set("userInfo", info);
        return Json(body);
    }
    if (path == "/api/INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO" || path == "/api/INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO") {
        Value result;
        result.set("appId", Value("front-chain"));
        result.set("token", Value(path.find("ANONYMOUS") != std::string::npos ? "guest-token" : "alice-token"));
        Value body = Success();
        body.set("result", result);
        return Json(body);
    }
    return Json(Success());
}

bool FrontChain::Start(std::string* error) {
    auto fail = [error](const char* why) {
        *error = why;
        return false;
    };
    m_started = true;
    zmplatform::ReachabilityManager::setShared(std::make_shared<zmplatform::FakeReachability>(zmplatform::kReachabilityViaWiFi));
    AppDelegateFlags::shared()->isLogOut = false;
    web = std::make_unique<zmtest::FakeWebApi>();
    if (web->port() == 0) return fail("the web fake did not start");
    web->SetFallback([this](const zmtest::RecordedRequest& r) { return WebAnswer(r); });
    stack = std::make_unique<SessionStack>();
    if (!stack->Ok()) return fail("the signalling fake's socket layer did not start");
    signalling = std::make_unique<FakeSignallingServer>(*stack);
    if (!signalling->Start()) return fail("the signalling fake did not start");
    signalling->SetLoginReply({0, "front-chain", "", ""});
    WriteBundle();

    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    a.setStr_localDirPath(TheFolders().data.str() + "/");
    if (!a.initDataContainer()) return fail("the container did not start from the bundle");
    if (!sides.AdoptStartedContainer()) return fail("the container's socket layer is not there");
    // The fakes of the pending modules, the container's real presence client kept.
    if (!UseFakeRoomComponents(sides.c, true)) return fail("the fake components could not be registered");
    if (!servers.Start(sides, false)) return fail("the front or room fake did not start");
    // The room's servers take the meeting's presence over the platform.
    std::string roomLogin = kRoomLoginReply;
    roomLogin.insert(roomLogin.find("<RoomInfo>"), "<SupportZBP val=\"1\"/>");
    servers.room->SetReplies(6501, {roomLogin, kRoomRoles});
    // The user's verification at the front server gives the guest its id.
    servers.front->SetReplies(30000, {"<cmd id=\"30001\" ver=\"1.0\"><Result val=\"0\"/><LocalNodeID val=\"node-1\"/>"
                                      "<LocalUserID val=\"" + std::to_string(kGuestUserID) + "\"/></cmd>"});
    entrance = std::make_unique<FakeConfServer>(sides.Server(0), kEntranceAppID);
    if (!entrance->Start()) return fail("the entrance fake did not start");
    // A private server whose configuration centre is the web fake.
    entrance->SetReplies(1000, {"<cmd id=\"1100\" ver=\"1.0\"><PlatformType val=\"zmeeting\"/><Version val=\"5.2\"/>"
                                "<ConfigCenterAddr val=\"" + web->BaseUrl() + "\"/></cmd>"});

    MeetingFrontManager& facade = MeetingFrontManager::instance();
    facade.setRequestTimeOut(MeetingFrontManager::kDefaultTimeOut);
    facade.initManager();
    if (!facade.isReady()) return fail("the web-API facade did not read the bundle's address file");
    InstallFrontServiceWebApiHooks(facade);
    // The platform login comes on with the network features and the access server's address.
    ConfigChannelAdapter::getInstance().clear();
    service = MeetingFrontService::make(zmplatform::UserDefaults::standard(), TheFolders().data.str());
    service->updateCurrentServerAddr("127.0.0.1", std::to_string(sides.Port(0)));
    return true;
}

void FrontChain::Finish() {
    if (!m_started) return;
    m_started = false;
    if (room) {
        room.reset();
        loop.RunUntilIdle();
    }
    if (service) service->zm_cancelStartup();
    FrontServiceStageHost::setWebApiHooks({});
    MeetingFrontManager::instance().loginout();
    MeetingFrontManager::instance().exit();
    loop.RunUntilIdle();
    service.reset();
    // The presence adaptors let go of the real presence client before the container frees it.
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    if (auto online = a.onlineMgr(); online && online->onlineMgr() != nullptr &&
                                     online->onlineMgr() == sides.c.GetOnlineManager())
        online->destroy();
    if (signalling) signalling->Stop();
    if (gateway) gateway->Stop();
    if (web) web->Stop();
    const bool running = sides.c.GetNetwork() != nullptr;
    if (running) sides.c.GetClientUpdate().Stop();
    if (entrance) entrance->Stop();
    if (running) EndRoad(sides, servers, &loop);
    a.releaseDataContainer();
    entrance.reset();
    loop.RunUntilIdle();
    ConfigChannelAdapter::getInstance().clear();
    signalling.reset();
    gateway.reset();
    stack.reset();
    web.reset();
    zmplatform::ReachabilityManager::setShared(nullptr);
    AppDelegateFlags::setShared(nullptr);
}

bool FrontChain::RoomNamesGateway(const FakeGateway::LoginReply& reply) {
    constexpr uint16_t kGatewayAppID = 3089;
    if (!stack) return false;
    gateway = std::make_unique<FakeGateway>(*stack, kGatewayAppID);
    gateway->SetLoginReply(reply);
    if (!gateway->Start()) return false;
    std::string roomLogin = kRoomLoginReply;
    roomLogin.insert(roomLogin.find("<RoomInfo>"),
                     "<SupportZBP val=\"1\"/><AVServer><AppID val=\"" + std::to_string(kGatewayAppID) +
                         "\"/><CheckCode val=\"7\"/><Addr val=\"" + gateway->AddrLink() + "\"/></AVServer>");
    servers.room->SetReplies(6501, {roomLogin, kRoomRoles});
    return true;
}

bool FrontChain::Settle(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_boundMs);
    for (;;) {
        loop.RunUntilIdle();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        if (onPump) onPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool FrontChain::Report(const std::string& name, bool ok, const std::string& error, double ms) {
    if (m_listener) m_listener(Stage{name, ok, error, ms});
    return ok;
}

template <class T>
bool FrontChain::Run(const std::string& name, const zmplatform::rx::Signal<T>& signal) {
    // Some stages end on a background lane: the end is written under the lock.
    struct End {
        std::mutex lock;
        bool ended = false, completed = false;
        std::string failure;
    };
    const auto begin = std::chrono::steady_clock::now();
    auto end = std::make_shared<End>();
    zmplatform::rx::Disposable handle = signal.subscribe(
        [](const T&) {},
        [end](const zmplatform::Error& e) {
            std::lock_guard<std::mutex> g(end->lock);
            end->failure = Describe(e);
            end->ended = true;
        },
        [end] {
            std::lock_guard<std::mutex> g(end->lock);
            end->ended = end->completed = true;
        });
    const bool settled = Settle([&] {
        std::lock_guard<std::mutex> g(end->lock);
        return end->ended;
    });
    if (!settled) handle.dispose();
    bool completed = false;
    std::string failure;
    {
        std::lock_guard<std::mutex> g(end->lock);
        completed = end->completed;
        failure = settled ? end->failure : "no end within " + std::to_string(m_boundMs) + " ms";
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    return Report(name, completed, failure, ms);
}

bool FrontChain::SignIn() {
    return SignInToPlatform() && Join(std::to_string(kRoomID), "Alice A");
}

bool FrontChain::Join(const std::string& number, const std::string& nickName) {
    // The join screen points the core at the typed number before the join.
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfoByID(kRoomID, "");
    return Run("join", service->zm_joinMeetingWithRoomID(number, "", nickName, false));
}

bool FrontChain::SignInToPlatform() {
    if (!Run("entrance", service->zm_requestEntranceConfig()) || !Run("addresses", service->zm_fetchServerAddr()) ||
        !Run("features", service->zm_fetchLocalFeature()) || !Run("update check", service->zm_checkUpdate()) ||
        !Run("account login", service->zm_loginWithUserName("alice", "alice-pass", true)))
        return false;
    // Signed in with an account: the company's network features, from the user info.
    LoginParamObj account;
    service->getCachedLoginParam(&account);
    account.nUserLoginType = 1;
    service->saveLoginParam2Cache(&account);
    if (!Run("network features", service->zm_fetchNetFeature()) ||
        !Run("platform identity", service->zm_fetchRegisterPaasAuthInfo()) ||
        !Run("platform login", service->zm_loginPaasWithRegister(true, false)))
        return false;
    return true;
}

bool FrontChain::JoinAnonymously() {
    LoginParamObj guest;
    service->getCachedLoginParam(&guest);
    guest.nUserLoginType = 2;
    guest.bLoginWithUnRegister = true;
    guest.strLastNickName = "Guest";
    service->saveLoginParam2Cache(&guest);
    service->userInfoObj()->userId = 0;
    // Without an account the network features are the room's company's.
    if (!Run("entrance", service->zm_requestEntranceConfig()) || !Run("addresses", service->zm_fetchServerAddr()) ||
        !Run("room sample info", service->zm_fetchMeetingRoomSampleInfoWithRoomID(std::to_string(kRoomID))) ||
        !Run("network features", service->zm_fetchNetFeature()) ||
        !Run("user verification", service->zm_veriyfyUser()) ||
        !Run("platform identity", service->zm_fetchAnonymousPaasAuthInfo()) ||
        !Run("platform login", service->zm_loginPaasWithRegister(false, false)))
        return false;
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfoByID(kRoomID, "");
    return Run("join", service->zm_joinMeetingWithRoomID(std::to_string(kRoomID), "", "Guest", true));
}

bool FrontChain::StartMeeting(std::shared_ptr<MeetingRoomStateDelegate> delegate) {
    const auto begin = std::chrono::steady_clock::now();
    room = std::make_unique<MeetingRoomStateAdaptor>();
    room->initWithUICallback(std::move(delegate));
    room->startMeetingRoom();
    auto heard = [this](uint16_t id) {
        for (const auto& r : servers.room->Requests())
            if (r.id == id) return true;
        return false;
    };
    const bool ok = Settle([&] { return heard(6517) && !servers.room->Sessions().empty(); });
    if (ok) m_meetingSession = servers.room->Sessions().back();
    return Report("meeting", ok, ok ? std::string() : "the room server heard no 6517",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
}

bool FrontChain::PushUserEnters(uint32_t id, const char* name) {
    return m_meetingSession != 0 && servers.room->Push(m_meetingSession, UserEnters(id, name));
}

bool FrontChain::PushUserLeaves(uint32_t id) {
    return m_meetingSession != 0 &&
           servers.room->Push(m_meetingSession, "<cmd id=\"6605\"><UserID val=\"" + std::to_string(id) + "\"/></cmd>");
}

bool FrontChain::LeaveMeeting() {
    if (!room) return false;
    const auto begin = std::chrono::steady_clock::now();
    room->exitMeetingRoom();
    // Out of the room and out of the meeting's presence on the platform.
    const bool ok = Settle([&] {
        for (const auto& r : servers.room->Requests())
            if (r.id == 6505) return signalling->Count("GS", 14102) > 0;
        return false;
    });
    return Report("leave", ok, ok ? std::string() : "the room server heard no 6505 or the platform no leave",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
}

std::vector<std::string> FrontChain::WebPaths() const {
    std::vector<std::string> out;
    if (web)
        for (const auto& r : web->Requests()) out.push_back(r.path);
    return out;
}

std::vector<std::string> FrontChain::ConfCommands() {
    std::vector<std::string> out;
    auto add = [&out](const char* name, FakeConfServer* server) {
        if (server == nullptr) return;
        for (const auto& r : server->Requests()) out.push_back(std::string(name) + " " + std::to_string(r.id));
    };
    add("entrance", entrance.get());
    add("front", servers.front.get());
    add("room", servers.room.get());
    return out;
}

std::vector<std::string> FrontChain::SignallingMessages() const {
    std::vector<std::string> out;
    if (signalling)
        for (const auto& m : signalling->Messages()) out.push_back(m.business + " " + std::to_string(m.id));
    return out;
}

}  // namespace zmpeer
