// The view model of the join-by-room-number screen: the input checks, the cached login
// parameters and the current room, then the join chain over the front service, held at the
// update gate until no update is pending, then "/push/MainViewModel".
//
// The chain (each stage a cold signal of the front service, connected only when its
// predecessor completed; all connections in one CompositeDisposable):
//   S1 entrance configuration -> S2 server addresses -> S4 local features -> S5 network features
//   -> (signed out on a server with platform login: S3 room sample info -> S7 user verification
//       -> S8 anonymous platform authorisation -> S9 platform login ->) S6 room start-up
//   -> S10 update check, then the update gate on onUpdateInfo.
// S4 and S10 are subscribed on a background lane; the stages after S4 are connected on the
// main thread again (the login stages and the core's start-up live there).
//
// Errors that end the join: S2, S3, S5, S6, S7, S8, S9, and S1 when the login server was public
// at the start. S1 failing on a private server goes on with S2; S4 failing goes on with S5; an
// update check that fails, or ends without an answer, lets the join enter as without an update.
// Dismissing the meeting-language choice during S6 (the front service's onCancelMeetingSubject)
// cancels the join as cancelJoinMeeting does.
//
// Everything the view model reads or calls outside itself goes through JoinMeetingEnvironment;
// the default one is the app's (the front service, the data container, the app's flags, the
// router), so tests may put in another.
//
// Threads: the commands execute on the main thread; the update gate delivers there. No lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/foundation/Value.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Signal.h"
#include "platform/reactive/Subject.h"

class LoginParamObj;
namespace zmplatform {
class UserDefaults;
}

// What the join reads and calls around it. Main thread unless said otherwise.
class JoinMeetingEnvironment {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Signal = zmplatform::rx::Signal<T>;

    virtual ~JoinMeetingEnvironment() = default;

    // ---- checks and flags ----
    virtual bool isEnableInterNet() = 0;
    virtual bool isLogOut() = 0;
    virtual bool isPaasOnlineReconnecting() = 0;
    virtual bool isSupportZBPLogin() = 0;
    virtual bool bLoginByURL() = 0;
    virtual uint64_t serverType() = 0;
    virtual uint64_t meetingStep() = 0;

    // ---- parameters, room, marks ----
    virtual void getCachedLoginParam(LoginParamObj* param) = 0;
    virtual void saveLoginParam2Cache(LoginParamObj* param) = 0;
    virtual void setCurrentRoomInfo(uint64_t roomId, const std::string& nodeId) = 0;
    virtual void clearMark() = 0;
    virtual void cancelStartup() = 0;
    virtual void startupSuccess() = 0;
    // The current login-server record's lastRoomID, lastNickName and meetingStep 2, then
    // loginInfoDidChange.
    virtual void recordEntered(const std::string& roomId, const std::string& nickName) = 0;
    virtual bool openRoute(const std::string& route) = 0;
    virtual void postEvent(const std::string& event) = 0;
    // Pushes the settings screen (plain style, usage events "before_join").
    virtual void pushSettings() = 0;
    // The front service's kept values the screen shows and writes.
    virtual std::string lastRoomID() = 0;
    virtual std::optional<std::string> lastRoomPwd() = 0;
    virtual void setLastRoomPwd(const std::string& password) = 0;
    virtual std::string lastNickName() = 0;
    virtual std::string lastUserName() = 0;
    // On the service and on its current login-server record.
    virtual void setLastNickName(const std::string& name) = 0;
    // The room password the start-up asked for.
    virtual void inputMeetingPwd(const std::string& password) = 0;
    // Where the screen keeps its switches.
    virtual zmplatform::UserDefaults& userDefaults() = 0;
    // Sends when the user dismisses the meeting-language choice during a join.
    virtual Signal<Unit> cancelMeetingSignal() = 0;

    // ---- the stages (cold) ----
    virtual Signal<Unit> requestEntranceConfig() = 0;                       // S1
    virtual Signal<Unit> fetchServerAddr() = 0;                             // S2
    virtual Signal<Unit> fetchMeetingRoomSampleInfo(const std::string& roomId) = 0;  // S3
    virtual Signal<Unit> fetchLocalFeature() = 0;                           // S4
    virtual Signal<Unit> fetchNetFeature() = 0;                             // S5
    virtual Signal<int64_t> joinMeeting(const std::string& roomId, const std::string& roomPwd,
                                        const std::string& nickName, bool isBeforeLogin) = 0;  // S6
    virtual Signal<Unit> verifyUser() = 0;                                  // S7
    virtual Signal<Unit> fetchAnonymousPaasAuthInfo() = 0;                  // S8
    virtual Signal<uint64_t> loginPaas() = 0;                               // S9
    virtual Signal<zmplatform::Value::Dict> checkUpdate() = 0;              // S10
    // The call join's one stage.
    virtual Signal<int64_t> joinMeetingById(int64_t roomId, const std::string& nodeId,
                                            const std::optional<std::string>& password) = 0;

    // The app's (made on first use).
    static std::shared_ptr<JoinMeetingEnvironment> app();
    // The one the view models made from now on use (null: the app's).
    static void install(std::shared_ptr<JoinMeetingEnvironment> environment);
    static std::shared_ptr<JoinMeetingEnvironment> current();
};

class KALDOJoinMeetingViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using JoinCommand = zmplatform::rx::Command<Unit, int64_t>;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    using UpdateInfo = std::optional<zmplatform::Value::Dict>;

    static constexpr int64_t kWayNone = -1;
    static constexpr int64_t kWayByNumber = 0;
    static constexpr int64_t kWayCall = 3;

    void initialize() override;

    std::string roomID;
    std::string roomPwd;
    std::string nickName;

    const std::shared_ptr<JoinCommand>& joinMeetingCommand() const { return m_join; }
    const std::shared_ptr<JoinCommand>& callJoinMeetingCommand() const { return m_callJoin; }
    const std::shared_ptr<UnitCommand>& cancelJoinMeeting() const { return m_cancel; }
    const std::shared_ptr<UnitCommand>& go2SettingCommand() const { return m_settings; }
    // The update result between the chain and the screen (null when there is none).
    zmplatform::rx::BehaviorSubject<UpdateInfo>& onUpdateInfo();

    // The last step of a join: 0 by room number, 1 a call join.
    void enterMeetingRoom(int flag);

    // The node id a join gives the room: empty when the parameters name a server address,
    // "1" on a private server (type 2), else empty.
    static std::string nodeIdFor(bool setServerAddr, uint64_t serverType);
    // A text that holds nothing but white space and line breaks (or nothing).
    static bool isBlank(const std::string& text);
    // Whether an update result says a new version is waiting ("hasNewVersion": true, a number
    // other than 0, or a text such as "YES", "true" or "1").
    static bool hasNewVersion(const zmplatform::Value::Dict& info);

    JoinMeetingEnvironment& environment() const { return *m_env; }

private:
    zmplatform::rx::Signal<int64_t> JoinByNumber();
    zmplatform::rx::Signal<int64_t> CallJoin();
    // The first failing input check, if any.
    std::optional<zmplatform::Error> CheckInput() const;
    // Fills, caches and makes current the parameters of a join; the room's node id.
    void PrepareLogin(bool callJoin, bool signedOut);

    std::shared_ptr<JoinMeetingEnvironment> m_env;
    std::shared_ptr<JoinCommand> m_join, m_callJoin;
    std::shared_ptr<UnitCommand> m_cancel, m_settings;
    std::unique_ptr<zmplatform::rx::BehaviorSubject<UpdateInfo>> m_updateInfo;
    zmplatform::rx::CompositeDisposable m_watches;
};
