// The sign-in, platform and join stages over a scripted host: the web answers, the core's
// start-up reports and the presence client's events are played by the test, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontLoginStages.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace {

using Strings = std::vector<std::string>;
using ErrInfo = std::map<std::string, std::string>;

double LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t));
}

class FakeHost : public FrontLoginHost {
public:
    std::vector<std::string> calls;  // what the stages asked of the web service, the core and the presence client
    double now = LocalTime(2026, 3, 1);
    bool loginByURL = false, publicLogin = true, md5Link = false, cascade = false, zbp = true;
    std::optional<std::string> roomPwd;
    LoginParamObj cache;
    int clearMarks = 0;
    std::optional<std::string> lastUserNameDefault;
    std::optional<bool> showSettingUserInfoView;
    int64_t loginUserId = 0;
    BindInfoObj bind;
    std::shared_ptr<tagUserInfoObj> user = std::make_shared<tagUserInfoObj>();
    std::shared_ptr<tagPaasAuthInfoObj> auth;
    uint64_t meetingType = 0, roomCompany = 0;
    std::string authentication = "sms-auth";

    // pending web answers, by request
    std::function<void(bool, ErrInfo, int64_t)> accessBack;
    std::function<void(bool)> openIdBack;
    Answer<tagUserInfoObj> userInfoBack;
    Answer<tagMobileAvailableObj> mobileBack;
    Answer<tagRespondInfoObj> codeBack;
    Answer<tagPaasAuthInfoObj> authBack;
    Answer<tagRoomSampleInfoObj> sampleBack;
    std::map<std::string, TimedOut> timeOuts;  // each request's own
    bool verifyTimeOutCancelled = false;

    StartupRoomStateDelegate* startupDelegate = nullptr;
    int64_t localId = 0;
    bool multiLanguage = false;
    std::optional<std::string> interpreterSource;
    std::optional<std::string> receiveLanguage;
    std::vector<std::pair<int64_t, std::string>> history;
    bool logOut = false;
    std::function<void()> chooserSelect, chooserDismiss;
    int cancelMeetingSent = 0;

    bool paasStarts = true;
    std::optional<PaasLoginParamObj> paasParam;
    std::function<void()> online;
    std::function<void(uint64_t)> offline;
    bool otherInMeeting = false;
    int contactCallModels = 0;

    double wallClockNow() override { return now; }
    bool bLoginByURL() override { return loginByURL; }
    bool bPublicLogin() override { return publicLogin; }
    bool openByLinkMD5() override { return md5Link; }
    bool isCascadeServer() override { return cascade; }
    bool isSupportZBPLogin() override { return zbp; }
    std::optional<std::string> lastRoomPwd() override { return roomPwd; }
    void getCachedLoginParam(LoginParamObj* p) override {
        p->copyFrom(&cache);
        p->token = cache.token;
    }
    void saveLoginParam2Cache(LoginParamObj* p) override {
        cache.copyFrom(p);
        cache.token = p->token;
    }
    void saveLoginInfoCacheToConfigOnLoginAction() override { calls.push_back("saveOnLogin"); }
    void saveLoginInfoCacheToConfigOnStartupAction() override { calls.push_back("saveOnStartup"); }
    void clearMark() override { ++clearMarks; }
    void setLastUserNameDefault(const std::string& n) override { lastUserNameDefault = n; }
    void setShowSettingUserInfoView(bool s) override { showSettingUserInfoView = s; }
    void setLoginUserId(int64_t id) override { loginUserId = id; }
    void setBindInfo(const BindInfoObj& b) override { bind = b; }
    std::shared_ptr<tagUserInfoObj> userInfoObj() override { return user; }
    void setPaasAuthInfo(std::shared_ptr<tagPaasAuthInfoObj> a) override { auth = std::move(a); }
    std::shared_ptr<tagPaasAuthInfoObj> paasAuthInfo() override { return auth; }
    std::string zbpAccessAddress() override { return "tcp://127.0.0.1:7000"; }
    std::string deviceId() override { return "device-1"; }
    void setMeetingType(uint64_t t) override { meetingType = t; }
    void setCurrentRoomCompanyId(uint64_t c) override { roomCompany = c; }

    void accessUser(const std::string& u, const std::string& p, const std::string& grant,
                    std::function<void(bool, ErrInfo, int64_t)> back, TimedOut timedOut) override {
        calls.push_back("accessUser " + u + " " + p + " " + grant);
        accessBack = std::move(back);
        timeOuts["accessUser"] = std::move(timedOut);
    }
    void accessOpenId(const std::string& id, const std::string& token, bool third, std::function<void(bool)> back,
                      TimedOut timedOut) override {
        calls.push_back("accessOpenId " + id + " " + token + (third ? " YES" : " NO"));
        openIdBack = std::move(back);
        timeOuts["accessOpenId"] = std::move(timedOut);
    }
    void queryUserInfo(Answer<tagUserInfoObj> back, TimedOut timedOut) override {
        calls.push_back("queryUserInfo");
        userInfoBack = std::move(back);
        timeOuts["queryUserInfo"] = std::move(timedOut);
    }
    std::string accountAuthentication() override { return authentication; }
    void checkMobileAvailable(const std::string& m, Answer<tagMobileAvailableObj> back, TimedOut timedOut) override {
        calls.push_back("checkMobileAvailable " + m);
        mobileBack = std::move(back);
        timeOuts["checkMobileAvailable"] = std::move(timedOut);
    }
    void queryMobileCodeWithLogin(const std::string& m, Answer<tagRespondInfoObj> back, TimedOut timedOut) override {
        calls.push_back("queryMobileCodeWithLogin " + m);
        timeOuts["queryMobileCodeWithLogin"] = std::move(timedOut);
        codeBack = std::move(back);
    }
    void queryRegisterPaasAuthInfo(Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) override {
        calls.push_back("queryRegisterPaasAuthInfo");
        authBack = std::move(back);
        timeOuts["paasAuth"] = std::move(timedOut);
    }
    void queryAnonymousPaasAuthInfo(int32_t id, Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) override {
        calls.push_back("queryAnonymousPaasAuthInfo " + std::to_string(id));
        authBack = std::move(back);
        timeOuts["paasAuth"] = std::move(timedOut);
    }
    void queryMeetingRoomSampleInfo(int32_t id, Answer<tagRoomSampleInfoObj> back, TimedOut timedOut) override {
        calls.push_back("queryMeetingRoomSampleInfo " + std::to_string(id));
        sampleBack = std::move(back);
        timeOuts["sample"] = std::move(timedOut);
    }
    std::function<void()> startVerifyTimeOut(TimedOut timedOut) override {
        timeOuts["verify"] = std::move(timedOut);
        return [this] { verifyTimeOutCancelled = true; };
    }

    void initStartupRoomAction(std::weak_ptr<StartupRoomStateDelegate> d) override { startupDelegate = d.lock().get(); }
    void startupMeetingRoom() override { calls.push_back("StartupMeetingRoom"); }
    void startupMeetingRoomWhenUserSelectedRoom() override { calls.push_back("StartupMeetingRoomWhenUserSelectedRoom"); }
    void startupMeetingRoomWhenInputRoomPassWord() override { calls.push_back("StartupMeetingRoomWhenInputRoomPassWord"); }
    void startupSuccess() override { calls.push_back("StartupSuccess"); }
    void cancelStartup() override { calls.push_back("CancelStartup"); }
    void veriyfyUser() override { calls.push_back("VeriyfyUser"); }
    int64_t localUserId() override { return localId; }
    void setCurrentRoomInfoById(int64_t id, const std::string& node) override {
        calls.push_back("setCurrentRoomInfoByID " + std::to_string(id) + " " + node);
    }
    void setCurrentRoomOnlyId(int64_t id) override { calls.push_back("setCurrentRoomInfo " + std::to_string(id)); }
    bool roomEnableMultiLanguage() override { return multiLanguage; }
    std::optional<std::string> interpreterSourceLanguage() override { return interpreterSource; }
    void writeReceiveLanguage(const std::string& l) override { receiveLanguage = l; }
    std::vector<std::pair<int64_t, std::string>> joinHistory() override {
        calls.push_back("joinHistory");
        return history;
    }
    bool isLogOut() override { return logOut; }
    void deleteJoinMeetingDropdownId(int64_t id) override { calls.push_back("deleteJoinMeeting " + std::to_string(id)); }
    void postMeetingNotFound() override { calls.push_back("kNotificationMeetingNotFind"); }
    void showLanguageChooser(std::function<void()> select, std::function<void()> dismiss) override {
        calls.push_back("chooser");
        chooserSelect = std::move(select);
        chooserDismiss = std::move(dismiss);
    }
    void sendCancelMeeting() override { ++cancelMeetingSent; }

    bool paasLogin(const PaasLoginParamObj& p, bool force) override {
        calls.push_back(std::string("paasLogin") + (force ? " force" : ""));
        paasParam = p;
        return paasStarts;
    }
    std::function<void()> observePresence(std::function<void()> on, std::function<void(uint64_t)> off) override {
        online = std::move(on);
        offline = std::move(off);
        return [this] {
            online = nullptr;
            offline = nullptr;
        };
    }
    bool isOtherAccountInMeeting() override { return otherInMeeting; }
    bool hasContactCallViewModel() override { return contactCallModels > 0; }
    void makeContactCallViewModel() override { ++contactCallModels; }
};

// What a subscription saw.
template <class T>
struct Seen {
    std::vector<T> values;
    std::optional<zmplatform::Error> error;
    bool completed = false;
    zmplatform::rx::Disposable handle;
    bool open() const { return !error && !completed; }
};

template <class T>
std::shared_ptr<Seen<T>> Watch(const zmplatform::rx::Signal<T>& signal) {
    auto seen = std::make_shared<Seen<T>>();
    seen->handle = signal.subscribe([seen](const T& v) { seen->values.push_back(v); },
                                    [seen](const zmplatform::Error& e) { seen->error = e; },
                                    [seen] { seen->completed = true; });
    return seen;
}

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }
std::string CodeText(int64_t code) { return ZMCommonString::getErrorMsgStringByErrorCode(false, code); }

void ExpectError(const std::optional<zmplatform::Error>& error, int64_t code, const std::string& text,
                 std::optional<uint64_t> messageType) {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), MeetingFrontService::kErrorDomain);
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->localizedDescription(), text);
    auto it = error->userInfo().find(ZMError::kMessageTypeKey);
    if (messageType) {
        ASSERT_NE(it, error->userInfo().end());
        EXPECT_EQ(it->second.asUInt(), *messageType);
    } else {
        EXPECT_EQ(it, error->userInfo().end());
    }
}

template <class R>
std::shared_ptr<R> WithCode(int64_t code, const std::string& message = std::string()) {
    auto r = std::make_shared<R>();
    r->rep->nCode = code;
    r->rep->strMessage = message;
    return r;
}

class FrontLoginStagesTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FrontLoginStages> stages = std::make_shared<FrontLoginStages>(host);
};

// ---- login ----

TEST_F(FrontLoginStagesTest, ClockBeforeAugust2017RefusesTheLoginAndSendsNothing) {
    struct Case {
        double now;
        bool allowed;
    } cases[] = {
        {LocalTime(2017, 7, 31, 23, 59, 59), false},
        {LocalTime(1970, 1, 2), false},
        {LocalTime(2017, 8, 1), true},
        {LocalTime(2030, 1, 1), true},
    };
    for (const auto& c : cases) {
        host->now = c.now;
        host->calls.clear();
        EXPECT_EQ(stages->zm_checkHTTPSTime(), c.allowed);
        auto seen = Watch(stages->zm_loginWithUserName("alice", "pw", true));
        if (c.allowed) {
            EXPECT_FALSE(host->calls.empty());
        } else {
            ExpectError(seen->error, 669, Text("HTTPSInvalidError"), 0);
            EXPECT_TRUE(host->calls.empty());
        }
    }
}

TEST_F(FrontLoginStagesTest, AcceptedLoginFillsTheCacheCompletesBeforeTheUserInfoAndClearsTheLaunchFlag) {
    struct Case {
        bool accountLogin, md5Link, byUrl;
        const char* grant;
        const char* token;
    } cases[] = {
        {true, false, false, "password", ""},
        {true, true, false, "password_encrypt", ""},
        {false, true, true, "sms_code", "sms-auth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grant);
        host = std::make_shared<FakeHost>();
        stages = std::make_shared<FrontLoginStages>(host);
        host->md5Link = c.md5Link;
        host->loginByURL = c.byUrl;
        host->cache.strLastNickName = "old nick";
        host->cache.bRunFromCmdLine = true;
        host->cache.dwLoginRoomID = 9001;
        auto seen = Watch(stages->zm_loginWithUserName("alice", "secret", c.accountLogin));
        EXPECT_EQ(host->calls, Strings{std::string("accessUser alice secret ") + c.grant});
        EXPECT_EQ(host->cache.nUserLoginType, 1);
        EXPECT_TRUE(host->cache.bSaveUserPassword);
        EXPECT_EQ(host->cache.strLastNickName, std::string());
        EXPECT_EQ(host->showSettingUserInfoView, false);
        EXPECT_TRUE(seen->open());

        host->accessBack(true, {}, 0);
        EXPECT_TRUE(seen->completed);
        EXPECT_FALSE(host->cache.bRunFromCmdLine);
        EXPECT_EQ(host->lastUserNameDefault, "alice");
        Strings expected{std::string("accessUser alice secret ") + c.grant, "queryUserInfo"};
        if (!c.byUrl) expected.push_back("saveOnLogin");
        EXPECT_EQ(host->calls, expected);
        EXPECT_EQ(host->showSettingUserInfoView, false);  // the user info has not come yet

        auto info = WithCode<tagUserInfoObj>(1);
        info->userId = 42;
        info->displayName = "Alice A.";
        host->userInfoBack(info);
        EXPECT_EQ(host->cache.strLastNickName, "Alice A.");
        EXPECT_EQ(host->cache.token, c.token);
        EXPECT_EQ(host->loginUserId, 42);
        EXPECT_EQ(host->showSettingUserInfoView, true);
    }
}

TEST_F(FrontLoginStagesTest, LaunchFlagStaysWithoutALoginRoomAndUnknownUserInfoLeavesTheCache) {
    host->cache.bRunFromCmdLine = true;
    auto seen = Watch(stages->zm_loginWithUserName("alice", "secret", true));
    host->accessBack(true, {}, 0);
    EXPECT_TRUE(host->cache.bRunFromCmdLine);
    auto info = WithCode<tagUserInfoObj>(1);
    info->userId = -1;
    info->displayName = "nobody";
    host->userInfoBack(info);
    EXPECT_EQ(host->cache.strLastNickName, std::string());
    EXPECT_EQ(host->loginUserId, 0);
    EXPECT_EQ(host->showSettingUserInfoView, true);
}

TEST_F(FrontLoginStagesTest, RefusedLoginClearsTheMarkAndReportsByServerKind) {
    struct Case {
        ErrInfo errInfo;
        bool accountLogin, publicServer;
        std::string text;
        std::optional<uint64_t> messageType;
    } cases[] = {
        {{{"error", "invalid_grant"}}, true, true, Text("LoginUsernameOrPasswordErrorMsg"), 0},
        {{}, false, true, Text("VerificationCodeErrorMsg"), 0},
        {{{"error", "invalid_grant"}}, true, false, CodeText(20001), 0},
        {{{"error", "x"}, {"status", "invalid_user_status"}}, true, true, Text("UserNoLogin"), std::nullopt},
        {{{"a", "invalid_user_status"}}, false, false, Text("UserNoLogin"), std::nullopt},
    };
    for (const auto& c : cases) {
        host->publicLogin = c.publicServer;
        host->clearMarks = 0;
        auto seen = Watch(stages->zm_loginWithUserName("alice", "pw", c.accountLogin));
        host->accessBack(false, c.errInfo, 20001);
        ExpectError(seen->error, 669, c.text, c.messageType);
        EXPECT_EQ(host->clearMarks, 1);
        EXPECT_FALSE(host->lastUserNameDefault.has_value());
    }
}

// Each request carries its own time-out: a late one of another operation leaves this one alone.
TEST_F(FrontLoginStagesTest, ATimeOutFailsOnlyItsOwnOperation) {
    auto login = Watch(stages->zm_loginWithUserName("alice", "pw", true));
    auto paas = Watch(stages->zm_fetchRegisterPaasAuthInfo());
    host->timeOuts.at("paasAuth")();
    ExpectError(paas->error, 674, Text("TimeOutHint"), 0);
    EXPECT_TRUE(login->open());
    host->timeOuts.at("accessUser")();
    ExpectError(login->error, 669, Text("NetworkFailedMsg"), 0);
}

// An identity asked for by a fetch that has ended (timed out, or given up by its screen) is not
// taken when it comes late: it would replace the one a newer fetch stored, and the platform
// login would present another user's identity.
TEST_F(FrontLoginStagesTest, ALateIdentityOfAnEndedFetchIsNotTaken) {
    struct Case {
        const char* name;
        bool anonymousFirst;
        bool timeOut;  // else disposed
    } cases[] = {{"anonymous fetch timed out", true, true},
                 {"anonymous fetch given up", true, false},
                 {"registered fetch given up", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->auth.reset();
        auto first = Watch(c.anonymousFirst ? stages->zm_fetchAnonymousPaasAuthInfo()
                                            : stages->zm_fetchRegisterPaasAuthInfo());
        auto firstBack = host->authBack;
        if (c.timeOut) host->timeOuts.at("paasAuth")();
        else first->handle.dispose();

        auto second = Watch(c.anonymousFirst ? stages->zm_fetchRegisterPaasAuthInfo()
                                             : stages->zm_fetchAnonymousPaasAuthInfo());
        auto current = WithCode<tagPaasAuthInfoObj>(1);
        host->authBack(current);
        EXPECT_TRUE(second->completed);
        firstBack(WithCode<tagPaasAuthInfoObj>(1));
        EXPECT_EQ(host->auth, current);
        EXPECT_FALSE(first->completed);
    }
}

// A login or a room lookup the user was already told had failed (timed out) or had given up
// changes nothing when its answer comes late: no remembered user name or saved sign-in, no company
// written into whatever room is current by then.
TEST_F(FrontLoginStagesTest, ALateAnswerOfAnEndedLoginOrRoomLookupChangesNothing) {
    struct Case {
        const char* name;
        bool timeOut;  // else disposed
    } cases[] = {{"timed out", true}, {"given up", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->calls.clear();
        host->lastUserNameDefault.reset();
        host->roomCompany = 0;
        host->meetingType = 0;

        auto login = Watch(stages->zm_loginWithUserName("alice", "pw", true));
        if (c.timeOut) host->timeOuts.at("accessUser")();
        else login->handle.dispose();
        host->accessBack(true, {}, 0);
        EXPECT_FALSE(login->completed);
        EXPECT_FALSE(host->lastUserNameDefault.has_value());
        EXPECT_EQ(std::count(host->calls.begin(), host->calls.end(), "saveOnLogin"), 0)
            << ::testing::PrintToString(host->calls);

        auto sample = Watch(stages->zm_fetchMeetingRoomSampleInfoWithRoomID("123456"));
        if (c.timeOut) host->timeOuts.at("sample")();
        else sample->handle.dispose();
        auto answer = WithCode<tagRoomSampleInfoObj>(1);
        answer->companyId = 88;
        answer->meetingType = 3;
        host->sampleBack(answer);
        EXPECT_FALSE(sample->completed);
        EXPECT_EQ(host->roomCompany, 0u);
        EXPECT_EQ(host->meetingType, 0u);
    }
}

// The open-id login and the SMS code request end on the time-out of whichever of their requests
// is under way, instead of waiting for ever; a late answer then sends nothing more.
TEST_F(FrontLoginStagesTest, OpenIdLoginAndSmsCodeEndOnTheirRequestsTimeOut) {
    auto accepted = [this] { host->openIdBack(true); };
    auto available = [this] { host->mobileBack(WithCode<tagMobileAvailableObj>(1)); };
    struct Case {
        const char* name;
        bool sms;
        std::function<void()> before;  // answers that come in time
        const char* timingOut;
    } cases[] = {
        {"open-id access", false, [] {}, "accessOpenId"},
        {"open-id user info", false, accepted, "queryUserInfo"},
        {"mobile check", true, [] {}, "checkMobileAvailable"},
        {"code request", true, available, "queryMobileCodeWithLogin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->timeOuts.clear();
        host->calls.clear();
        auto seen = Watch(c.sms ? stages->zm_obtainMobileCode("13800000000")
                                : stages->zm_loginWithOpenID("open-1", "tok", BindInfoObj::kTypeWeChat));
        c.before();
        ASSERT_TRUE(host->timeOuts.count(c.timingOut)) << ::testing::PrintToString(host->calls);
        ASSERT_TRUE(host->timeOuts.at(c.timingOut));
        host->timeOuts.at(c.timingOut)();
        ExpectError(seen->error, 674, Text("TimeOutHint"), 0);
    }
    // A mobile check answered after its request timed out asks for no code.
    host->calls.clear();
    auto late = Watch(stages->zm_obtainMobileCode("13800000000"));
    host->timeOuts.at("checkMobileAvailable")();
    available();
    EXPECT_EQ(std::count(host->calls.begin(), host->calls.end(), "queryMobileCodeWithLogin 13800000000"), 0);
}

TEST_F(FrontLoginStagesTest, OpenIdLoginKeepsTheBindingAndFillsTheCacheFromTheUserInfo) {
    struct Case {
        uint64_t type;
        const char* flag;
    } cases[] = {{BindInfoObj::kTypeQQ, "NO"}, {BindInfoObj::kTypeWeChat, "YES"}, {7, "YES"}};
    for (const auto& c : cases) {
        host->calls.clear();
        auto refused = Watch(stages->zm_loginWithOpenID("oid", "tok", c.type));
        EXPECT_EQ(host->calls, Strings{std::string("accessOpenId oid tok ") + c.flag});
        host->openIdBack(false);
        ASSERT_TRUE(refused->error.has_value());
        EXPECT_EQ(refused->error->code(), 668);
        EXPECT_EQ(host->bind.type, c.type);
        EXPECT_EQ(host->bind.bindingOpenId, "oid");
        EXPECT_EQ(host->bind.bindingToken, "tok");
    }
    auto missing = Watch(stages->zm_loginWithOpenID("oid", "tok", 3));
    host->openIdBack(true);
    host->userInfoBack(nullptr);
    ASSERT_TRUE(missing->error.has_value());
    EXPECT_EQ(missing->error->code(), 668);

    auto ok = Watch(stages->zm_loginWithOpenID("oid", "tok", 3));
    host->openIdBack(true);
    auto info = WithCode<tagUserInfoObj>(1);
    info->userName = "bob";
    info->userPwd = "bobpw";
    info->displayName = "Bob";
    host->userInfoBack(info);
    EXPECT_TRUE(ok->completed);
    EXPECT_EQ(host->cache.strLastUserName, "bob");
    EXPECT_EQ(host->cache.strUserPassword, "bobpw");
    EXPECT_EQ(host->cache.strLastNickName, "Bob");
    EXPECT_EQ(host->cache.nUserLoginType, 1);
}

TEST_F(FrontLoginStagesTest, MobileCodeAnswers) {
    struct Case {
        int64_t check;
        std::optional<int64_t> send;
        bool completes;
        std::string text;
        uint64_t messageType;
    } cases[] = {
        {20825, std::nullopt, false, Text("MobileNotRegistered"), 0},
        {20826, std::nullopt, false, Text("MobileNotBind"), 2},
        {5, std::nullopt, false, Text("CodeSendFailed"), 2},
        {1, 3, false, "too many codes today", 2},
        {1, 1, true, "", 0},
    };
    for (const auto& c : cases) {
        host->calls.clear();
        auto seen = Watch(stages->zm_obtainMobileCode("13800000000"));
        host->mobileBack(WithCode<tagMobileAvailableObj>(c.check));
        if (c.send) {
            EXPECT_EQ(host->calls.back(), "queryMobileCodeWithLogin 13800000000");
            auto sent = std::make_shared<tagRespondInfoObj>();
            sent->nCode = *c.send;
            sent->strMessage = "too many codes today";
            host->codeBack(sent);
        } else {
            EXPECT_EQ(host->calls, Strings{"checkMobileAvailable 13800000000"});
        }
        if (c.completes)
            EXPECT_TRUE(seen->completed);
        else
            ExpectError(seen->error, 671, c.text, c.messageType);
    }
}

// ---- platform ----

TEST_F(FrontLoginStagesTest, PresenceLoginParametersAndMutexTerminal) {
    struct Case {
        std::map<std::string, int64_t> terminals;
        const char* mutex;
    } cases[] = {
        {{{"iOS", 0}}, "0"}, {{{"iOS", 1}}, "2"}, {{{"iOS", 7}, {"Android", 0}}, "2"}, {{}, "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(frontlogin::MutexTerminal(c.terminals), c.mutex);

    host->auth = std::make_shared<tagPaasAuthInfoObj>();
    host->auth->appId = "app";
    host->auth->token = "tk";
    host->auth->terminalInfo = {{"iOS", 0}};
    host->user->userId = 77;
    host->user->companyId = 5;
    auto seen = Watch(stages->zm_loginPaasWithRegister(true, false));
    ASSERT_TRUE(host->paasParam.has_value());
    const PaasLoginParamObj& p = *host->paasParam;
    EXPECT_EQ(p.appId, "app");
    EXPECT_EQ(p.token, "tk");
    EXPECT_EQ(p.userId, 77u);
    EXPECT_EQ(p.companyId, 5u);
    EXPECT_EQ(p.terminalType, 13);
    EXPECT_EQ(p.deviceId, "device-1");
    EXPECT_EQ(p.serverAddrLink, "tcp://127.0.0.1:7000");
    EXPECT_TRUE(p.bRegisterUser);
    EXPECT_EQ(p.mutexTerminal, "0");
    EXPECT_TRUE(seen->open());
}

TEST_F(FrontLoginStagesTest, PresenceLoginOutcomes) {
    host->cache.strLastUserName = "alice";
    struct Case {
        std::optional<uint64_t> offline;  // none: online
        bool otherInMeeting;
        bool stillOpen;
        std::string text;
    } cases[] = {
        {std::nullopt, false, false, ""},
        {36, false, true, ""},
        {36, true, false, ""},
        {12, false, false, Text("loginPaas_Error_12")},
    };
    for (const auto& c : cases) {
        host->otherInMeeting = c.otherInMeeting;
        auto seen = Watch(stages->zm_loginPaasWithRegister(true, false));
        if (c.offline)
            host->offline(*c.offline);
        else
            host->online();
        if (!c.offline) {
            EXPECT_TRUE(seen->completed);
        } else if (c.stillOpen) {
            EXPECT_EQ(seen->values, std::vector<uint64_t>{36});
            EXPECT_TRUE(seen->open());
            seen->handle.dispose();
            EXPECT_FALSE(host->offline);  // the observation ended with the subscription
        } else if (*c.offline == 36) {
            ASSERT_TRUE(seen->error.has_value());
            EXPECT_EQ(seen->error->code(), 669);
            std::string text = Text("accountIsCurrentlyInMeeting");
            if (text.find("%@") != std::string::npos || text.find("%s") != std::string::npos)
                EXPECT_NE(seen->error->localizedDescription().find("alice"), std::string::npos);
        } else {
            ExpectError(seen->error, 669, c.text, 0);
        }
    }
    host->paasStarts = false;
    auto refused = Watch(stages->zm_loginPaasWithRegister(false, true));
    ExpectError(refused->error, 669, Text("LoginFailedMsg"), 0);
    EXPECT_FALSE(host->online);
}

TEST_F(FrontLoginStagesTest, ContactCallViewModelMadeOnceAndOnlyWithPlatformLogin) {
    for (int i = 0; i < 2; ++i) {
        auto seen = Watch(stages->zm_loginPaasWithRegister(true, false));
        host->online();
        EXPECT_TRUE(seen->completed);
    }
    EXPECT_EQ(host->contactCallModels, 1);

    auto other = std::make_shared<FakeHost>();
    other->zbp = false;
    auto otherStages = std::make_shared<FrontLoginStages>(other);
    auto seen = Watch(otherStages->zm_loginPaasWithRegister(true, false));
    other->online();
    EXPECT_TRUE(seen->completed);
    EXPECT_EQ(other->contactCallModels, 0);
}

TEST_F(FrontLoginStagesTest, VerificationIgnoresStatesBefore11AndTakesTheLocalUserId) {
    host->localId = 314;
    auto seen = Watch(stages->zm_veriyfyUser());
    EXPECT_EQ(host->calls, Strings{"VeriyfyUser"});
    ASSERT_EQ(host->startupDelegate, stages.get());
    for (int64_t state : {0, 5, 10, 12}) stages->OnState(state);
    EXPECT_TRUE(seen->open());
    stages->OnState(11);
    EXPECT_TRUE(seen->completed);
    EXPECT_EQ(host->user->userId, 314);
    EXPECT_TRUE(host->verifyTimeOutCancelled);

    auto late = Watch(stages->zm_veriyfyUser());
    host->timeOuts.at("verify")();
    ExpectError(late->error, 674, Text("TimeOutHint"), 0);
}

TEST_F(FrontLoginStagesTest, AuthInfoAndRoomSampleInfo) {
    host->user->userId = 2048;
    auto anon = Watch(stages->zm_fetchAnonymousPaasAuthInfo());
    EXPECT_EQ(host->calls.back(), "queryAnonymousPaasAuthInfo 2048");
    auto answer = WithCode<tagPaasAuthInfoObj>(-1);
    host->authBack(answer);
    EXPECT_TRUE(anon->completed);
    EXPECT_EQ(host->auth, answer);  // kept whatever it says

    struct Case {
        std::string room;
        std::optional<int64_t> code;  // none: not asked
        uint64_t company;
    } cases[] = {
        {"123456", 1, 88},
        {"123456", 3, 0},
        {"12ab", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"99999999999", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        host->calls.clear();
        host->roomCompany = 0;
        host->user->companyId = 0;
        auto seen = Watch(stages->zm_fetchMeetingRoomSampleInfoWithRoomID(c.room));
        if (c.code) {
            EXPECT_EQ(host->calls, Strings{"queryMeetingRoomSampleInfo " + c.room});
            auto sample = WithCode<tagRoomSampleInfoObj>(*c.code);
            sample->companyId = 88;
            sample->meetingType = 2;
            host->sampleBack(sample);
        } else {
            EXPECT_TRUE(host->calls.empty());
        }
        EXPECT_TRUE(seen->completed);
        EXPECT_EQ(host->roomCompany, c.company);
        EXPECT_EQ(host->user->companyId, static_cast<int64_t>(c.company));
    }
}

// ---- join ----

TEST_F(FrontLoginStagesTest, PasswordRequestsAndTheTypedPassword) {
    struct Case {
        std::optional<std::string> remembered;
        bool publicServer;
        std::vector<std::function<void(FrontLoginStages&)>> reports;
        std::vector<int64_t> values;
        bool failed;
    };
    auto ask = [](FrontLoginStages& s) { EXPECT_TRUE(s.InputRoomPassword()); };
    auto needs = [](FrontLoginStages& s) { s.OnActionResult(8457); };
    Case cases[] = {
        {std::nullopt, true, {ask, ask, ask}, {-1, -2, -2}, false},
        {std::string(), true, {ask}, {-1}, false},
        {std::string("1234"), true, {ask, ask}, {-2, -2}, false},
        {std::nullopt, false, {needs, needs}, {-1, -1}, false},
        {std::string("1234"), false, {needs}, {-2}, false},
        {std::nullopt, true, {needs}, {}, true},
    };
    for (auto& c : cases) {
        host->roomPwd = c.remembered;
        host->publicLogin = c.publicServer;
        auto seen = Watch(stages->zm_joinMeetingWithRoomID("123456", "pw", "Alice", false));
        for (auto& report : c.reports) report(*stages);
        EXPECT_EQ(seen->values, c.values);
        if (c.failed) {
            ExpectError(seen->error, 668, CodeText(8457), 0);
            continue;
        }
        EXPECT_TRUE(seen->open());
        stages->zm_inputMeetingPwd("5678");
        EXPECT_EQ(host->cache.strRoomPassword, "5678");
        EXPECT_EQ(host->calls.back(), "StartupMeetingRoomWhenInputRoomPassWord");
        stages->OnState(3);
        stages->OnActionResult(0);
        EXPECT_TRUE(seen->completed);
        EXPECT_EQ(seen->values.back(), 3);
        EXPECT_EQ(host->calls.back(), "StartupSuccess");
    }
}

TEST_F(FrontLoginStagesTest, MeetingNotFoundRemovesTheHistoryEntryBeforeFailing) {
    struct Case {
        std::string room;
        bool logOut;
        Strings calls;
    } cases[] = {
        {"123456", false, {"joinHistory", "deleteJoinMeeting 12", "kNotificationMeetingNotFind"}},
        {"555", false, {"joinHistory", "deleteJoinMeeting 0", "kNotificationMeetingNotFind"}},
        {"123456", true, {"deleteJoinMeeting 123456", "kNotificationMeetingNotFind"}},
        {"12x", false, {"kNotificationMeetingNotFind"}},
    };
    host->history = {{10, "123456"}, {11, "777"}, {12, "123456"}, {13, "abc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        host->logOut = c.logOut;
        auto seen = Watch(stages->zm_joinMeetingWithRoomID(c.room, "", "Alice", false));
        host->calls.clear();
        stages->OnActionResult(8473);
        EXPECT_EQ(host->calls, c.calls);
        ExpectError(seen->error, 668, CodeText(8473), 0);
    }
}

TEST_F(FrontLoginStagesTest, JoinRefusalsAndHowTheStartUpBegins) {
    host->cascade = true;
    auto cascade = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", false));
    ExpectError(cascade->error, 668, Text("CascadeServerJoinMeetingFailed"), 1);
    EXPECT_TRUE(host->calls.empty());
    host->cascade = false;

    struct Case {
        bool beforeLogin, zbp;
        const char* start;
    } starts[] = {
        {true, true, "StartupMeetingRoomWhenUserSelectedRoom"},
        {true, false, "StartupMeetingRoom"},
        {false, true, "StartupMeetingRoom"},
    };
    for (const auto& c : starts) {
        host->zbp = c.zbp;
        host->calls.clear();
        auto seen = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", c.beforeLogin));
        EXPECT_EQ(host->calls, Strings{c.start});
        seen->handle.dispose();
    }

    for (auto report : {&FrontLoginStages::OnSessionCreateFailed, &FrontLoginStages::OnSessionClosed}) {
        auto seen = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", false));
        ((*stages).*report)();
        ExpectError(seen->error, 668, Text("RoomLoginFailedMsg"), 0);
    }

    // An anonymous URL login is reset before a failure is reported.
    host->loginByURL = true;
    host->cache.nUserLoginType = 2;
    auto url = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", false));
    stages->OnActionResult(4098);
    EXPECT_EQ(host->clearMarks, 1);
    ExpectError(url->error, 668, CodeText(4098), 0);
    EXPECT_TRUE(stages->OnNeedUpdate(true, "9", {}));
}

TEST_F(FrontLoginStagesTest, MultiLanguageRoomWaitsForTheReceiveLanguage) {
    host->multiLanguage = true;
    host->interpreterSource = "en";
    auto interpreter = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", false));
    stages->OnActionResult(0);
    EXPECT_TRUE(interpreter->completed);
    EXPECT_EQ(host->receiveLanguage, "en");

    host->interpreterSource.reset();
    for (bool select : {true, false}) {
        host->calls.clear();
        auto seen = Watch(stages->zm_joinMeetingWithRoomID("1", "", "A", false));
        stages->OnActionResult(0);
        EXPECT_EQ(host->calls, (Strings{"StartupMeetingRoom", "saveOnStartup", "chooser"}));
        EXPECT_TRUE(seen->open());
        if (select) {
            host->chooserSelect();
            EXPECT_TRUE(seen->completed);
            EXPECT_EQ(host->calls.back(), "StartupSuccess");
        } else {
            host->chooserDismiss();
            EXPECT_TRUE(seen->open());
            EXPECT_EQ(host->calls.back(), "CancelStartup");
            EXPECT_EQ(host->cancelMeetingSent, 1);
        }
    }
}

TEST_F(FrontLoginStagesTest, ListJoin) {
    auto seen = Watch(stages->zm_joinMeetingWithRoomID(int64_t{4321}, "7", false, std::nullopt));
    EXPECT_EQ(host->calls, (Strings{"setCurrentRoomInfoByID 4321 7", "StartupMeetingRoom"}));
    EXPECT_EQ(host->cache.dwLoginRoomID, 4321u);
    EXPECT_EQ(host->cache.strRoomPassword, std::string());
    EXPECT_EQ(host->cache.nUserLoginType, 1);
    stages->InputRoomPassword();
    stages->InputRoomPassword();
    stages->OnState(4);
    stages->OnActionResult(0);
    EXPECT_EQ(seen->values, (std::vector<int64_t>{-1, -2, 4}));
    EXPECT_TRUE(seen->completed);
    EXPECT_EQ(host->calls, (Strings{"setCurrentRoomInfoByID 4321 7", "StartupMeetingRoom", "saveOnLogin",
                                    "StartupSuccess"}));

    host->loginByURL = true;
    struct Case {
        std::function<void(FrontLoginStages&)> report;
        int64_t code;
        int clearMarks;
    } cases[] = {
        {[](FrontLoginStages& s) { s.OnSessionClosed(); }, 1, 1},
        {[](FrontLoginStages& s) { s.OnSessionCreateFailed(); }, 2, 1},
        {[](FrontLoginStages& s) { s.OnActionResult(8473); }, 8473, 0},
    };
    for (const auto& c : cases) {
        host->calls.clear();
        host->clearMarks = 0;
        auto failed = Watch(stages->zm_joinMeetingWithRoomID(int64_t{9}, "1", false, std::string("x")));
        EXPECT_EQ(host->calls, (Strings{"setCurrentRoomInfo 9", "StartupMeetingRoom"}));
        c.report(*stages);
        EXPECT_EQ(host->calls.back(), "CancelStartup");
        EXPECT_EQ(host->clearMarks, c.clearMarks);
        ExpectError(failed->error, 668, Text(CodeText(c.code)), 0);
    }
}

// The service's host reaches the screens' neighbours through what they installed, and does
// without them: no chooser cancels the start-up as a dismissal does.
TEST(FrontServiceLoginHostTest, NeighboursAreReachedThroughWhatTheScreensInstalled) {
    zmtest::TempDir dir;
    zmplatform::UserDefaults defaults(dir.str() + "/defaults.json");
    auto service = MeetingFrontService::make(defaults, dir.str());
    FrontServiceLoginHost host(*service);

    int dismissed = 0, selected = 0;
    host.deleteJoinMeetingDropdownId(12);  // nobody to tell: nothing happens
    host.showLanguageChooser([&] { ++selected; }, [&] { ++dismissed; });
    EXPECT_EQ(dismissed, 1);

    std::vector<int64_t> removed;
    std::function<void()> select;
    FrontServiceLoginHost::Neighbours installed;
    installed.deleteJoinMeetingDropdownId = [&](int64_t id) { removed.push_back(id); };
    installed.showLanguageChooser = [&](std::function<void()> onSelect, std::function<void()>) {
        select = std::move(onSelect);
    };
    FrontServiceLoginHost::setNeighbours(installed);
    host.deleteJoinMeetingDropdownId(12);
    host.showLanguageChooser([&] { ++selected; }, [&] { ++dismissed; });
    FrontServiceLoginHost::setNeighbours({});
    EXPECT_EQ(removed, std::vector<int64_t>{12});
    ASSERT_TRUE(select);
    select();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(dismissed, 1);

    host.setLastUserNameDefault("alice");
    EXPECT_EQ(defaults.text(MeetingFrontService::kLastUserNameKey), "alice");
}

// A login whose request could not go out (the web client is not started) fails at once as the
// network's failure, not as a refusal of the name or password.
TEST(FrontServiceLoginHostTest, ALoginThatCouldNotBeSentFailsAsTheNetworks) {
    zmtest::TempDir dir;
    zmplatform::UserDefaults defaults(dir.str() + "/defaults.json");
    auto service = MeetingFrontService::make(defaults, dir.str());
    ASSERT_FALSE(MeetingFrontManager::instance().isReady());
    for (const bool accountLogin : {true, false}) {
        SCOPED_TRACE(accountLogin ? "account" : "SMS code");
        auto seen = Watch(service->zm_loginWithUserName("alice", "alice-pass", accountLogin));
        ExpectError(seen->error, 669, Text("NetworkFailedMsg"), 0);
        EXPECT_NE(seen->error->localizedDescription(), Text(accountLogin ? "LoginUsernameOrPasswordErrorMsg"
                                                                         : "VerificationCodeErrorMsg"));
        EXPECT_EQ(defaults.text(MeetingFrontService::kLastUserNameKey), "");
    }
}

}  // namespace
