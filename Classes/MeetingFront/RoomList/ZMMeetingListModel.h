// The base view model of the screens that list rooms or meetings and enter one with a tap (the
// room list, the home page, the booking-detail page): the join road from a list and its cancel.
//
// A join (joinMeetingCommand, input a room record of which roomId and nodeID are read):
//   1. no internet: fails with "noInternetTip"; the presence client reconnecting: fails with
//      "paasReconnectingTips" (message boxes); nothing else happens;
//   2. joinMeetingWay 1; the cached login parameters get nUserLoginType 1 and nJoinType 0;
//   3. stage A, the network features, subscribed on a background lane; when it completes,
//      stage B, the front service's room start-up (roomId, nodeID, roomListContainLoginRoomID as
//      it was before this join, no password), connected on the main thread (the conference core
//      lives there); both stages are multicast connections held in one CompositeDisposable that
//      the end of the join (completion, error, cancel) disposes. When the model is gone by the
//      time stage A completes, stage B is not connected: the join completes and joinMeetingWay
//      becomes -1;
//   4. stage B's values (start-up steps, -1 / -2 password requests) are passed on; its failure
//      clears isLoading and asks the room list to relogin; its completion enters the meeting
//      unless joinMeetingWay is 3 (the starter opens the meeting itself), then sets
//      joinMeetingWay -1.
// A failure of stage A leaves joinMeetingWay at 1 (the owning view model resets it).
// cancelJoinMeetingCommand cuts a running join off, cancels the start-up in the core, sets the
// meeting step 1 (stored), asks the room list to relogin on a private server unless
// joinMeetingWay is 3, and sets joinMeetingWay -1 and startMeetingNow NO.
//
// Everything the model reads or calls outside itself goes through MeetingListEnvironment; the
// default one is the app's (the front service, the data container, the router), so tests may
// put in another. The room list screen installs its relogin with setRoomListRelogin.
//
// Threads: the commands execute on the main thread; stage A runs on a background lane and its
// end (completion or failure) is taken back to the main thread, so that every value, error and
// completion of a join reaches its subscribers there. No lock but the environment's install slot
// (a leaf, never held while calling out).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ZMViewModel.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Signal.h"

class LoginParamObj;
class TagRoomInfoObj;

// What the list join reads and calls around it. Main thread unless said otherwise.
class MeetingListEnvironment {
public:
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Signal = zmplatform::rx::Signal<T>;

    virtual ~MeetingListEnvironment() = default;

    virtual bool isEnableInterNet() = 0;
    virtual bool isPaasOnlineReconnecting() = 0;
    virtual bool bPublicLogin() = 0;
    virtual void getCachedLoginParam(LoginParamObj* param) = 0;
    virtual void saveLoginParam2Cache(LoginParamObj* param) = 0;
    // The meeting step of the current login-server record, then loginInfoDidChange.
    virtual void setMeetingStep(uint64_t step) = 0;
    virtual void cancelStartup() = 0;
    virtual void startupSuccess() = 0;
    virtual void inputMeetingPassword(const std::string& password) = 0;
    virtual bool openRoute(const std::string& route) = 0;
    // Asks the live room list screen, when there is one, to sign in again.
    virtual void reloginRoomList() = 0;
    // Sends when the user dismisses the meeting-language choice during a start-up.
    virtual Signal<Unit> cancelMeetingSignal() = 0;

    // ---- the stages (cold) ----
    virtual Signal<Unit> fetchNetFeature() = 0;  // A: subscribe from any thread
    virtual Signal<int64_t> joinMeeting(int64_t roomId, const std::string& nodeId, bool containLoginRoomID,
                                        const std::optional<std::string>& password) = 0;  // B: main thread

    // The app's (made on first use).
    static std::shared_ptr<MeetingListEnvironment> app();
    // The one the view models made from now on use (null: the app's).
    static void install(std::shared_ptr<MeetingListEnvironment> environment);
    static std::shared_ptr<MeetingListEnvironment> current();
};

class ZMMeetingListModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using RoomRef = std::shared_ptr<TagRoomInfoObj>;
    using JoinCommand = zmplatform::rx::Command<RoomRef, int64_t>;
    using CancelCommand = zmplatform::rx::Command<Unit, Unit>;

    static constexpr int64_t kWayNone = -1;
    static constexpr int64_t kWayList = 1;
    static constexpr int64_t kWayStarterOpens = 3;
    static constexpr int64_t kPublicPasswordMax = 16;
    static constexpr int64_t kPrivatePasswordMax = 64;

    ~ZMMeetingListModel() override;

    // After the base: maxPasswordLength (fixed from now on), roomListContainLoginRoomID NO,
    // isLoading YES.
    void initialize() override;
    // Makes the two commands. A subclass calls it first thing in its own; an owner that uses
    // this class without a subclass calls it itself. A second call does nothing.
    virtual void bindViewModel();

    int64_t maxPasswordLength() const { return m_maxPasswordLength; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading) { m_isLoading = loading; }
    bool isRoomListContainLoginRoomID() const { return m_containLoginRoomID; }
    void setRoomListContainLoginRoomID(bool contain) { m_containLoginRoomID = contain; }

    const std::shared_ptr<JoinCommand>& joinMeetingCommand() const { return m_join; }
    const std::shared_ptr<CancelCommand>& cancelJoinMeetingCommand() const { return m_cancel; }

    // The meeting screen: meeting step 2, the start-up told it is up, "/push/MainViewModel".
    void enterMeetingRoom(uint64_t roomId);
    // The room password the user typed: into the cached parameters, and the start-up goes on.
    void continueStartupMeetingRoom(const std::string& password);

    MeetingListEnvironment& environment() const { return *m_env; }

    // What the room list screen does when asked to relogin (empty: nothing); any thread.
    static void setRoomListRelogin(std::function<void()> relogin);
    static void reloginRoomListIfAny();

private:
    zmplatform::rx::Signal<int64_t> Join(const RoomRef& room);
    void Cancel();

    std::shared_ptr<MeetingListEnvironment> m_env;
    std::shared_ptr<JoinCommand> m_join;
    std::shared_ptr<CancelCommand> m_cancel;
    int64_t m_maxPasswordLength = kPrivatePasswordMax;
    bool m_isLoading = true;
    bool m_containLoginRoomID = false;
    bool m_bound = false;
};
