// The state of an in-app call between users of one company who are online on the presence
// service, in both directions. The caller's side makes an instant meeting over the web API,
// invites the picked users over the presence connection, shows the calling screen and rings;
// the first acceptance joins the meeting. The callee's side shows the incoming-call screen (in
// a meeting: an alert), answers, and joins the same meeting by its invite code. Inside a meeting
// addMeetingUserWithUserList adds users to the current instant meeting and invites them, with
// no screen and no ring.
//
// One object for the app: the front service's presence login makes it (the maker its hook
// installs) and the application delegate's contactCallViewModel keeps it until destory, which
// the meeting list's log-out calls. ZMViewModel::create runs initialize: initData, then
// bindViewModel. A view model made otherwise (make<T>, a test's recording subclass) binds
// nothing and answers calls with nothing.
//
// Threads: everything runs on the main thread. The presence events come on the presence
// client's thread and are handed to the main queue before anything is read or changed; the
// web results come where the web facade delivers them (the main thread). The ring's
// countdown ticks on the main loop. No locks.
//
// Where the call's flow differs from a naive reading:
//   - a creation request whose reply never comes (the web facade drops it after its request
//     time-out) clears `inviting` when that time has passed, with the "callInvitationFailure"
//     tip, and ends the call: later calls are not dropped;
//   - a new call starts with empty `userids`, so a cancel before its invitation went out
//     abandons nothing (not the previous call's invitation again);
//   - the countdown's end closes an in-meeting alert whenever the user is in a meeting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/WebRecords.h"
#include "platform/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class ContactCallEnvironment;
class UserOnlineAdaptor;
class ZMContactCallView;
class ZMCountdownTimer;
class ZMJoinMeetingViewModel;
class ZMShakeSoundManager;
namespace zmplatform {
class UIAlertController;
}

class ZMContactCallViewModel : public ZMViewModel {
public:
    using Unit = zmplatform::rx::Unit;
    using UnitCommand = zmplatform::rx::Command<Unit, Unit>;
    using UserList = std::vector<std::shared_ptr<tagOnlineUserInfoObj>>;

    static constexpr int64_t kOutgoing = 0;
    static constexpr int64_t kIncoming = 1;
    static constexpr int64_t kOneCounterpart = 0;
    static constexpr int64_t kSeveralInvitees = 1;
    // Instant meetings made by a call: verify mode, template and type.
    static constexpr uint32_t kVerifyMode = 3;
    static constexpr int32_t kMeetingTemplate = 3;
    static constexpr uint64_t kMeetingType = 1;
    // The web reply code whose text is the custom error's.
    static constexpr int64_t kCustomErrorCode = 20820;
    // The presence server's own time-out, a refusal or withdrawal that counts for nothing.
    static constexpr uint64_t kServerTimeOutReason = 2;
    static constexpr uint64_t kWithdrawnReason = 0;
    // The notification the meeting list posts after the re-login that follows leaving a meeting
    // on a private server.
    static constexpr const char* kPrivateJoinNotification = "callOnMeetingPrivateJoinMeeting";

    ~ZMContactCallViewModel() override;

    void initialize() override;

    // ---- callers outside ----
    virtual void createInstantMeetingWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user);
    virtual void createInstantMeetingWithGroupInfoObj(const std::shared_ptr<tagGroupInfoObj>& group);
    void createInstantMeetingWithUserList(const UserList& users);
    void createInstantMeetingWithRoomName(const std::string& roomName, uint32_t verifyMode, const UserList& users);
    void createInstantMeetingWithRoomName(const std::string& roomName, uint32_t verifyMode,
                                          const std::string& groupName, const UserList& users);
    virtual void addMeetingUserWithUserList(const UserList& users);
    void addMeetingUserWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user);
    // Ends the call under way and lets go of the presence adaptor; the application delegate
    // forgets this object.
    void destory();

    // ---- the call screen and alert ----
    const std::shared_ptr<UnitCommand>& cancelCommand() const { return m_cancel; }
    const std::shared_ptr<UnitCommand>& rejectCallCommand() const { return m_reject; }
    const std::shared_ptr<UnitCommand>& acceptCallCommand() const { return m_accept; }
    // Ring, vibration and the 60-second countdown of the current call.
    void shakeSoundPlay();

    const std::string& callName() const { return m_callName; }
    void setCallName(std::string name);
    // Sends each new name line (the screen's label follows it).
    zmplatform::rx::Signal<std::string> callNameSignal() const { return m_callNameSubject.signal(); }
    const std::string& callGroupName() const { return m_callGroupName; }
    const std::string& callManyPeoplesName() const { return m_callManyPeoplesName; }
    int64_t contactCallType() const { return m_contactCallType; }
    int64_t contactCallObj() const { return m_contactCallObj; }

    // ---- state, for the screens and tests ----
    uint64_t inviterUserId() const { return m_inviterUserId; }
    uint64_t inviteId() const { return m_inviteId; }
    const std::shared_ptr<InviteDataObj>& inviteDataObj() const { return m_inviteDataObj; }
    const std::vector<int64_t>& userids() const { return m_userids; }
    int64_t inviteNum() const { return m_inviteNum; }
    int64_t receiveRejectNum() const { return m_receiveRejectNum; }
    bool isCallingCountDownEnd() const { return m_callingCountDownEnd; }
    bool isInviting() const { return m_inviting; }
    bool isAdding() const { return m_adding; }
    const std::string& createRoomName() const { return m_createRoomName; }
    const std::string& createUserName() const { return m_createUserName; }
    int64_t createInstantMeetingTaskId() const { return m_createTaskId; }
    const std::shared_ptr<ZMContactCallView>& contactCallView() const { return m_contactCallView; }
    const std::shared_ptr<zmplatform::UIAlertController>& inviteAlert() const { return m_inviteAlert; }
    const std::shared_ptr<ZMShakeSoundManager>& shakeSoundManager() const { return m_shakeSoundManager; }
    const std::shared_ptr<ZMCountdownTimer>& countdownTimer() const { return m_countdownTimer; }
    const std::shared_ptr<UserOnlineAdaptor>& userOnlineAdaptor() const { return m_userOnlineAdaptor; }
    const std::shared_ptr<ZMJoinMeetingViewModel>& joinMeetingViewModel() const { return m_joinMeetingViewModel; }

private:
    void initData();
    void bindViewModel();
    bool isPaasOnlineReconnecting();
    void inviteReponseDealwith();
    void countdownTimerCallBackBlock(bool finished);
    void resetValue() { m_inviterUserId = 0; }
    void showCallVC();
    void showInmeetingInviteIncomeAlert(const std::string& inviterName);
    void removeCalledWindowSubViews();
    void onMeetingPrivateJoinMeeting();

    void OnCreated(int64_t taskId, const std::shared_ptr<tagInstantRoomDetailInfoObj>& reply,
                   const std::vector<int64_t>& ids);
    void OnCreateTimedOut(int64_t taskId);
    void OnInviteIncome(uint64_t inviterUserId, int64_t inviteId, const std::shared_ptr<InviteDataObj>& data);
    void OnInviteAccepted();
    void OnInviteRejected(uint64_t reason);
    void OnAbandonInvite(int64_t inviterUserId, uint64_t reason);
    void Accept();
    void Cancel();
    void Reject();
    // Fills the join view model from the invitation and starts the join.
    void FillJoin(const std::shared_ptr<InviteDataObj>& data);
    void ExecuteJoin();
    void ShowError(const std::string& key);

    std::shared_ptr<ContactCallEnvironment> m_env;
    std::string m_callName, m_callGroupName, m_callManyPeoplesName;
    zmplatform::rx::Subject<std::string> m_callNameSubject;
    int64_t m_contactCallType = kOutgoing;
    int64_t m_contactCallObj = kOneCounterpart;
    std::shared_ptr<UnitCommand> m_cancel, m_reject, m_accept;
    std::shared_ptr<ZMShakeSoundManager> m_shakeSoundManager;
    std::shared_ptr<ZMCountdownTimer> m_countdownTimer;
    std::shared_ptr<UserOnlineAdaptor> m_userOnlineAdaptor;
    uint64_t m_inviterUserId = 0;
    uint64_t m_inviteId = 0;
    std::shared_ptr<InviteDataObj> m_inviteDataObj;
    std::vector<int64_t> m_userids;
    int64_t m_inviteNum = 0;
    int64_t m_receiveRejectNum = 0;
    bool m_callingCountDownEnd = false;
    std::shared_ptr<zmplatform::UIAlertController> m_inviteAlert;
    bool m_inviting = false;
    bool m_adding = false;
    std::string m_createRoomName, m_createUserName;
    std::shared_ptr<ZMContactCallView> m_contactCallView;
    std::shared_ptr<ZMJoinMeetingViewModel> m_joinMeetingViewModel;
    int64_t m_createTaskId = 0;
    zmplatform::LoopTimerId m_createTimeOut = 0;  // the creation's reply is given up on
    zmplatform::NotificationToken m_privateJoin;
    bool m_destroyed = false;
    zmplatform::rx::CompositeDisposable m_bindings;
};
