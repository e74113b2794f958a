// The sign-in, platform-login and join stages of the sign-in and join chains, as cold signals:
// the account, SMS-code and open-id logins and the SMS code request; the platform
// authentication info, the room's sample info, the core's user verification and the presence
// login; the join by room number and the join from a room list over the room start-up state.
//
// What the stages read and write of the front service, the web-API facade, the conference
// core's start-up state, the presence client and the screens goes through a FrontLoginHost.
// Every web request carries its own time-out callback (the facade's per-request callback), so
// a time-out fails only the operation whose request it was.
//
// Threads: the stages live on the main thread, where the core's start-up reports, the web
// answers and the presence client's OnOnline and OnOffline (moved there by the host) arrive.
// No lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Classes/records/BindInfoObj.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/Error.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/Signal.h"

// What the stages need around them. Main thread unless said otherwise.
class FrontLoginHost {
public:
    using TimedOut = std::function<void()>;
    template <class R>
    using Answer = std::function<void(std::shared_ptr<R>)>;

    virtual ~FrontLoginHost() = default;

    // ---- the clock and the front service ----
    virtual double wallClockNow() = 0;  // seconds since 1970
    virtual bool bLoginByURL() = 0;
    virtual bool bPublicLogin() = 0;
    virtual bool openByLinkMD5() = 0;
    virtual bool isCascadeServer() = 0;
    virtual bool isSupportZBPLogin() = 0;
    virtual std::optional<std::string> lastRoomPwd() = 0;
    virtual void getCachedLoginParam(LoginParamObj* param) = 0;
    virtual void saveLoginParam2Cache(LoginParamObj* param) = 0;
    virtual void saveLoginInfoCacheToConfigOnLoginAction() = 0;
    virtual void saveLoginInfoCacheToConfigOnStartupAction() = 0;
    virtual void clearMark() = 0;
    virtual void setLastUserNameDefault(const std::string& name) = 0;  // "configLastUserName"
    virtual void setShowSettingUserInfoView(bool show) = 0;
    virtual void setLoginUserId(int64_t userId) = 0;
    virtual void setBindInfo(const BindInfoObj& info) = 0;
    virtual std::shared_ptr<tagUserInfoObj> userInfoObj() = 0;  // never null
    virtual void setPaasAuthInfo(std::shared_ptr<tagPaasAuthInfoObj> info) = 0;
    virtual std::shared_ptr<tagPaasAuthInfoObj> paasAuthInfo() = 0;
    virtual std::string zbpAccessAddress() = 0;  // "MeetingFrontURL"["ZBP_ACCESS"]
    virtual std::string deviceId() = 0;
    virtual void setMeetingType(uint64_t type) = 0;
    virtual void setCurrentRoomCompanyId(uint64_t companyId) = 0;

    // ---- the web-API facade: each answer on the main thread, or timedOut for that request ----
    // accepted NO with the refusal's error info and code.
    virtual void accessUser(const std::string& user, const std::string& password, const std::string& grantType,
                            std::function<void(bool accepted, std::map<std::string, std::string> errInfo,
                                               int64_t errorCode)> back,
                            TimedOut timedOut) = 0;
    virtual void accessOpenId(const std::string& openId, const std::string& token, bool thridPartyType,
                              std::function<void(bool accepted)> back, TimedOut timedOut) = 0;
    // null for no user info; timedOut may be empty (a time-out then ends nothing)
    virtual void queryUserInfo(Answer<tagUserInfoObj> back, TimedOut timedOut) = 0;
    virtual std::string accountAuthentication() = 0;
    virtual void checkMobileAvailable(const std::string& mobile, Answer<tagMobileAvailableObj> back,
                                      TimedOut timedOut) = 0;
    virtual void queryMobileCodeWithLogin(const std::string& mobile, Answer<tagRespondInfoObj> back,
                                          TimedOut timedOut) = 0;
    virtual void queryRegisterPaasAuthInfo(Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) = 0;
    virtual void queryAnonymousPaasAuthInfo(int32_t userId, Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) = 0;
    virtual void queryMeetingRoomSampleInfo(int32_t roomId, Answer<tagRoomSampleInfoObj> back, TimedOut timedOut) = 0;
    // The verification's bound: timedOut runs when no state 11 came within the facade's
    // request time-out. The returned function cancels it.
    virtual std::function<void()> startVerifyTimeOut(TimedOut timedOut) = 0;

    // ---- the core's room start-up state (the host makes the adaptor with the delegate) ----
    virtual void initStartupRoomAction(std::weak_ptr<StartupRoomStateDelegate> delegate) = 0;
    virtual void startupMeetingRoom() = 0;
    virtual void startupMeetingRoomWhenUserSelectedRoom() = 0;
    virtual void startupMeetingRoomWhenInputRoomPassWord() = 0;
    virtual void startupSuccess() = 0;
    virtual void cancelStartup() = 0;
    virtual void veriyfyUser() = 0;
    virtual int64_t localUserId() = 0;
    virtual void setCurrentRoomInfoById(int64_t roomId, const std::string& nodeId) = 0;
    virtual void setCurrentRoomOnlyId(int64_t roomId) = 0;
    virtual bool roomEnableMultiLanguage() = 0;
    // The local user's source language when it is an interpreter.
    virtual std::optional<std::string> interpreterSourceLanguage() = 0;
    virtual void writeReceiveLanguage(const std::string& language) = 0;
    // The join history: (record id, join value) pairs; signed out = the app delegate's isLogOut.
    virtual std::vector<std::pair<int64_t, std::string>> joinHistory() = 0;
    virtual bool isLogOut() = 0;
    virtual void deleteJoinMeetingDropdownId(int64_t id) = 0;
    virtual void postMeetingNotFound() = 0;  // "kNotificationMeetingNotFind"
    // Shows the receive-language chooser; exactly one handler runs later.
    virtual void showLanguageChooser(std::function<void()> onSelect, std::function<void()> onDismiss) = 0;
    virtual void sendCancelMeeting() = 0;  // nil on onCancelMeetingSubject

    // ---- the presence client ----
    // OnOnline and OnOffline reach online and offline on the main thread (the presence client
    // raises them on a thread of its own), until the returned function is called (any thread).
    // paasLogin answers NO when the client did not start the login.
    virtual bool paasLogin(const PaasLoginParamObj& param, bool force) = 0;
    virtual std::function<void()> observePresence(std::function<void()> online,
                                                  std::function<void(uint64_t)> offline) = 0;
    virtual bool isOtherAccountInMeeting() = 0;
    virtual bool hasContactCallViewModel() = 0;
    virtual void makeContactCallViewModel() = 0;
};

class FrontLoginStages : public StartupRoomStateDelegate, public std::enable_shared_from_this<FrontLoginStages> {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Signal = zmplatform::rx::Signal<T>;

    static constexpr uint64_t kAccountConflict = 36;
    static constexpr int64_t kVerifiedState = 11;
    static constexpr int64_t kPasswordFirst = -1;
    static constexpr int64_t kPasswordAgain = -2;

    explicit FrontLoginStages(std::shared_ptr<FrontLoginHost> host);

    // NO when the device clock is before 1 August 2017, local midnight.
    bool zm_checkHTTPSTime();
    // A late answer after the login failed on its time-out, or was disposed, records nothing.
    Signal<Unit> zm_loginWithUserName(const std::string& user, const std::string& password, bool accountLogin);
    // These two fail with 674 "TimeOutHint" when the request under way times out; an answer
    // after that (or after a dispose) changes nothing and asks for nothing more.
    Signal<Unit> zm_loginWithOpenID(const std::string& openId, const std::string& token, uint64_t loginType);
    Signal<Unit> zm_obtainMobileCode(const std::string& mobile);

    // Store the answer, whatever it says, and complete; an answer coming after the fetch ended
    // (timed out, disposed) is dropped, so it cannot replace what a newer fetch stored.
    Signal<Unit> zm_fetchRegisterPaasAuthInfo();
    Signal<Unit> zm_fetchAnonymousPaasAuthInfo();
    // A late answer after the lookup ended writes no company or meeting type.
    Signal<Unit> zm_fetchMeetingRoomSampleInfoWithRoomID(const std::string& roomId);
    Signal<Unit> zm_veriyfyUser();
    // Sends 36 and stays open on an account conflict the caller may overrule.
    Signal<uint64_t> zm_loginPaasWithRegister(bool registered, bool force);
    // The presence login parameters as the stage fills them.
    PaasLoginParamObj paasLoginParam(bool registered);

    // Values: start-up states, -1 / -2 password requests.
    Signal<int64_t> zm_joinMeetingWithRoomID(const std::string& roomId, const std::string& roomPwd,
                                             const std::string& nickName, bool isBeforeLogin);
    Signal<int64_t> zm_joinMeetingWithRoomID(int64_t roomId, const std::string& nodeId, bool containLoginRoomID,
                                             const std::optional<std::string>& password);
    void zm_initLoginAction();
    void zm_inputMeetingPwd(const std::string& password);
    void zm_startupSuccess();
    void zm_cancelStartup();

    // The start-up state's delegate: tells the joins observing it.
    void OnActionResult(int64_t result) override;
    void OnState(int64_t state) override;
    void OnSessionCreateFailed() override;
    void OnSessionClosed() override;
    void OnUserCancel() override;
    bool InputRoomPassword() override;
    bool OnNeedUpdate(bool force, const std::string& version, const std::vector<std::string>& urls) override;

    zmplatform::rx::EventStream<int64_t> OnActionResultEvents;
    zmplatform::rx::EventStream<int64_t> OnStateEvents;
    zmplatform::rx::EventStream<> OnSessionCreateFailedEvents;
    zmplatform::rx::EventStream<> OnSessionClosedEvents;
    zmplatform::rx::EventStream<> InputRoomPasswordEvents;

private:
    void SelectLanguageIfNeed(const zmplatform::rx::Subscriber<int64_t>& s);
    void ListJoinFailed(const zmplatform::rx::Subscriber<int64_t>& s, int64_t code);

    std::shared_ptr<FrontLoginHost> m_host;
};

namespace frontlogin {
// The error the refusal of an account login reports (domain "MeetingFrontErrorDomain", 669).
zmplatform::Error AccountRefusal(const std::map<std::string, std::string>& errInfo, int64_t errorCode,
                                 bool accountLogin, bool publicServer);
// "0" when the "iOS" terminal group is 0, "2" otherwise (also when missing).
std::string MutexTerminal(const std::map<std::string, int64_t>& terminalInfo);
// The room number as an integer; none for a text that is not one.
std::optional<int64_t> RoomNumber(const std::string& text);
}  // namespace frontlogin
