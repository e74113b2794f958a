#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsSearchViewController.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"
#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingInside/ContactCall/ContactCallEnvironment.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallView.h"
#include "Classes/MeetingInside/ContactCall/ZMJoinMeetingViewModel.h"
#include "Classes/MeetingInside/ContactCall/ZMNotificationManager.h"
#include "Classes/MeetingInside/ContactCall/ZMShakeSoundManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/ZMCountdownTimer.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/RoomRecords.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

std::string CallText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

void CallTip(const std::string& text) { ZMAppHUD::showHUDAddTo(nullptr, text); }

// An invite code text as the 32-bit number the invitation carries; nullopt for anything but
// a decimal number in range.
std::optional<int32_t> InviteCodeOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

ZMContactCallViewModel::~ZMContactCallViewModel() {
    m_bindings.dispose();
    if (m_createTimeOut) MainLoop::Main().CancelTimer(m_createTimeOut);
}

void ZMContactCallViewModel::initialize() {
    ZMViewModel::initialize();
    m_env = ContactCallEnvironment::current();
    initData();
    bindViewModel();
}

void ZMContactCallViewModel::initData() {
    m_receiveRejectNum = 0;
    m_inviting = false;
    m_adding = false;
    LoginParamObj param;
    m_env->getCachedLoginParam(&param);
    m_createUserName = param.strLastNickName.value_or(std::string());
    if (m_createUserName.empty()) m_createUserName = param.strLastUserName.value_or(std::string());
    m_createRoomName = m_createUserName + CallText("instantMeetingRoomNameSuffix");
}

void ZMContactCallViewModel::bindViewModel() {
    m_userOnlineAdaptor = m_env->userOnlineAdaptor();
    m_joinMeetingViewModel = ZMViewModel::create<ZMJoinMeetingViewModel>();
    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    if (m_userOnlineAdaptor) {
        // The presence events come on the presence client's threads: everything is handed to
        // the main queue before any state is read.
        m_bindings.add(m_userOnlineAdaptor->OnInviteIncomeEvents.signal().subscribe(
            [weak](const std::tuple<uint64_t, int64_t, std::shared_ptr<InviteDataObj>>& e) {
                DispatchQueue::main().async([weak, e] {
                    if (auto self = weak.lock()) self->OnInviteIncome(std::get<0>(e), std::get<1>(e), std::get<2>(e));
                });
            }));
        m_bindings.add(m_userOnlineAdaptor->OnInviteAcceptedEvents.signal().subscribe(
            [weak](const std::tuple<int64_t, int64_t>&) {
                DispatchQueue::main().async([weak] {
                    if (auto self = weak.lock()) self->OnInviteAccepted();
                });
            }));
        m_bindings.add(m_userOnlineAdaptor->OnInviteRejectedEvents.signal().subscribe(
            [weak](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                const uint64_t reason = std::get<2>(e);
                DispatchQueue::main().async([weak, reason] {
                    if (auto self = weak.lock()) self->OnInviteRejected(reason);
                });
            }));
        m_bindings.add(m_userOnlineAdaptor->OnAbandonInviteEvents.signal().subscribe(
            [weak](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                const int64_t inviter = std::get<0>(e);
                const uint64_t reason = std::get<2>(e);
                DispatchQueue::main().async([weak, inviter, reason] {
                    if (auto self = weak.lock()) self->OnAbandonInvite(inviter, reason);
                });
            }));
    }
    auto none = [](const Unit&) { return rx::Signal<Unit>::empty(); };
    m_cancel = std::make_shared<UnitCommand>([weak, none](const Unit& u) {
        if (auto self = weak.lock()) self->Cancel();
        return none(u);
    });
    m_reject = std::make_shared<UnitCommand>([weak, none](const Unit& u) {
        if (auto self = weak.lock()) self->Reject();
        return none(u);
    });
    m_accept = std::make_shared<UnitCommand>([weak, none](const Unit& u) {
        if (auto self = weak.lock()) self->Accept();
        return none(u);
    });
}

void ZMContactCallViewModel::setCallName(std::string name) {
    m_callName = std::move(name);
    m_callNameSubject.sendNext(m_callName);
}

// ---- outgoing ----

void ZMContactCallViewModel::createInstantMeetingWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user) {
    if (!user) return;
    createInstantMeetingWithRoomName(m_createRoomName, kVerifyMode, UserList{user});
}

void ZMContactCallViewModel::createInstantMeetingWithGroupInfoObj(const std::shared_ptr<tagGroupInfoObj>& group) {
    if (!group) return;
    createInstantMeetingWithRoomName(m_createRoomName, kVerifyMode, group->name, group->userList);
}

void ZMContactCallViewModel::createInstantMeetingWithUserList(const UserList& users) {
    createInstantMeetingWithRoomName(m_createRoomName, kVerifyMode, users);
}

void ZMContactCallViewModel::createInstantMeetingWithRoomName(const std::string& roomName, uint32_t verifyMode,
                                                              const UserList& users) {
    createInstantMeetingWithRoomName(roomName, verifyMode, std::string(), users);
}

void ZMContactCallViewModel::createInstantMeetingWithRoomName(const std::string& roomName, uint32_t verifyMode,
                                                              const std::string& groupName, const UserList& users) {
    if (!m_env || m_destroyed) return;
    if (!m_env->isEnableInterNet()) {
        m_joinMeetingViewModel->viewModel()->errors().sendNext(
            ZMError::zm_defaultErrorWithDescription(CallText("noInternetTip"), ZMError::kMessageBox));
        return;
    }
    if (isPaasOnlineReconnecting() || m_inviting) return;
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    for (const auto& user : users) {
        if (!user) continue;
        ids.push_back(user->ID);
        names.push_back(user->nickname);
    }
    if (ids.empty()) {
        debugPrint("a call without invitees is not started");
        return;
    }
    m_inviting = true;
    // Nothing of the previous call is abandoned by this one's cancel.
    m_userids.clear();
    tagCreateInstantRoomInfoObj request;
    request.roomName = roomName;
    request.verifyMode = static_cast<int32_t>(verifyMode);
    request.meetingTemplate = kMeetingTemplate;
    request.meetingType = kMeetingType;
    request.userList = ids;

    auto joined = [&names] {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
        return out;
    };
    m_contactCallType = kOutgoing;
    if (ids.size() > 1) {
        m_contactCallObj = kSeveralInvitees;
        m_callGroupName = groupName;
        m_callManyPeoplesName = joined();
    } else {
        m_contactCallObj = kOneCounterpart;
        m_callGroupName.clear();
        m_callManyPeoplesName.clear();
        setCallName(joined());
    }
    showCallVC();

    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    m_createTaskId = m_env->createInstantMeeting(
        request, [weak, ids](uint32_t taskId, std::shared_ptr<tagInstantRoomDetailInfoObj> reply) {
            // The facade answers on the main thread; a reply from elsewhere is moved there.
            DispatchQueue::main().async([weak, ids, taskId, reply] {
                if (auto self = weak.lock()) self->OnCreated(taskId, reply, ids);
            });
        });
    // A reply that never comes: the facade drops the request after its time-out.
    if (m_createTimeOut) MainLoop::Main().CancelTimer(m_createTimeOut);
    const int64_t task = m_createTaskId;
    m_createTimeOut = MainLoop::Main().PostDelayed(m_env->requestTimeOutMs() + 1, [weak, task] {
        if (auto self = weak.lock()) self->OnCreateTimedOut(task);
    });
}

void ZMContactCallViewModel::OnCreateTimedOut(int64_t taskId) {
    m_createTimeOut = 0;
    if (!m_inviting || taskId != m_createTaskId) return;
    m_env->cancelTask(taskId);
    m_inviting = false;
    CallTip(CallText("callInvitationFailure"));
    inviteReponseDealwith();
}

void ZMContactCallViewModel::OnCreated(int64_t, const std::shared_ptr<tagInstantRoomDetailInfoObj>& reply,
                                       const std::vector<int64_t>& ids) {
    // A reply for a call that was cancelled or given up on meanwhile is not ours any more.
    if (!m_inviting) return;
    if (m_createTimeOut) MainLoop::Main().CancelTimer(m_createTimeOut);
    m_createTimeOut = 0;
    const int64_t code = reply && reply->rep ? reply->rep->nCode : 0;
    if (code != 1 || !reply->info) {
        const std::string text = code == kCustomErrorCode
                                     ? ZMCommonString::getErrorMsgStringByErrorCode(true, kCustomErrorCode)
                                     : CallText("callInvitationFailure");
        CallTip(text);
        m_inviting = false;
        inviteReponseDealwith();
        return;
    }
    const std::optional<int32_t> inviteCode = InviteCodeOf(reply->info->inviteCode);
    if (!inviteCode) {
        debugPrint("instant meeting without a usable invite code: \"" + reply->info->inviteCode + "\"");
        CallTip(CallText("callInvitationFailure"));
        m_inviting = false;
        inviteReponseDealwith();
        return;
    }
    auto data = std::make_shared<InviteDataObj>();
    data->inviteCode = *inviteCode;
    std::shared_ptr<tagUserInfoObj> account = m_env->userInfoObj();
    data->roomCompanyId = static_cast<int32_t>(account ? account->companyId : 0);
    data->calloutType = 1;
    data->roomCreateTime = static_cast<int32_t>(reply->info->meetingCreateTime);
    data->inviter->userId = static_cast<int32_t>(reply->info->creatorId);
    data->inviter->userName = m_createUserName;
    const int64_t result = m_env->inviteUsers(m_userOnlineAdaptor, ids, data);
    if (result < 0) {
        CallTip(CallText("serverConnectionFailedPleaseTryAgainLater"));
        inviteReponseDealwith();
    } else {
        m_callingCountDownEnd = true;
        m_receiveRejectNum = 0;
        m_inviteNum = static_cast<int64_t>(ids.size());
        m_userids = ids;
        m_inviteId = static_cast<uint64_t>(result);
        m_inviteDataObj = data;
    }
    m_inviting = false;
}

// ---- in-meeting adds ----

void ZMContactCallViewModel::addMeetingUserWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user) {
    if (!user) return;
    addMeetingUserWithUserList(UserList{user});
}

void ZMContactCallViewModel::addMeetingUserWithUserList(const UserList& users) {
    if (!m_env || m_destroyed) return;
    if (!m_env->isEnableInterNet()) {
        m_joinMeetingViewModel->viewModel()->errors().sendNext(
            ZMError::zm_defaultErrorWithDescription(CallText("noInternetTip"), ZMError::kMessageBox));
        return;
    }
    if (isPaasOnlineReconnecting() || m_adding) return;
    std::vector<int64_t> ids;
    for (const auto& user : users)
        if (user) ids.push_back(user->ID);
    if (ids.empty()) return;
    m_adding = true;
    RoomInfoObj room;
    m_env->getCurrentRoomInfo(&room);
    CallTip(CallText("inviteSended"));
    const int64_t code = m_env->roomInviteCode();
    const uint64_t companyId = room.dwCompanyID;
    const uint64_t roomUserId = room.dwRoomUserID;
    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    m_env->addInstantMeetingUser(
        static_cast<int32_t>(room.dwRealRoomID), ids,
        [weak, ids, code, companyId, roomUserId](uint32_t, std::shared_ptr<tagRespondInfoObj>) {
            DispatchQueue::main().async([weak, ids, code, companyId, roomUserId] {
                auto self = weak.lock();
                if (!self) return;
                // The web result is not looked at: the invitation goes out in any case.
                auto data = std::make_shared<InviteDataObj>();
                data->inviteCode = static_cast<int32_t>(code);
                data->roomCompanyId = static_cast<int32_t>(companyId);
                data->inviter->userId = static_cast<int32_t>(roomUserId);
                data->inviter->userName = self->m_createUserName;
                self->m_inviteDataObj = data;
                const int64_t id = self->m_env->inviteUsers(self->m_userOnlineAdaptor, ids, data);
                if (id >= 1) self->m_inviteId = static_cast<uint64_t>(id);
                self->m_adding = false;
            });
        });
}

// ---- incoming ----

void ZMContactCallViewModel::OnInviteIncome(uint64_t inviterUserId, int64_t inviteId,
                                            const std::shared_ptr<InviteDataObj>& data) {
    if (m_destroyed || !data) return;
    if (inviteId < 0) {
        debugPrint("invitation with a negative id ignored");
        return;
    }
    std::shared_ptr<tagUserInfoObj> account = m_env->userInfoObj();
    if (account && static_cast<uint64_t>(account->userId) == inviterUserId) return;  // the user's own account
    if (inviterUserId == m_inviterUserId) return;                                     // the inviter being handled
    if (data->inviteCode == 0) {
        debugPrint("invitation without an invite code ignored");
        return;
    }
    const bool inMeeting = m_env->isOnMeetingRoom();
    if (inMeeting && m_env->roomInviteCode() == data->inviteCode) return;  // the meeting the user is in
    if (inMeeting && m_env->isDoNotDisturbInMeeting()) return;
    const std::string inviterName = data->inviter ? data->inviter->userName : std::string();
    ZMNotificationManager::sendLocalNotificationWithTitle(inviterName + CallText("inviteYouToJoinTheMeeting"), "", {});
    if (inMeeting) {
        if (!m_inviteAlert) {
            m_inviterUserId = inviterUserId;
            m_inviteId = static_cast<uint64_t>(inviteId);
            m_inviteDataObj = data;
            m_contactCallType = kIncoming;
            shakeSoundPlay();
            showInmeetingInviteIncomeAlert(inviterName);
            return;
        }
    } else if (!m_contactCallView) {
        m_inviterUserId = inviterUserId;
        m_inviteId = static_cast<uint64_t>(inviteId);
        m_inviteDataObj = data;
        m_contactCallType = kIncoming;
        m_contactCallObj = kOneCounterpart;
        setCallName(inviterName);
        showCallVC();
        return;
    }
    // Busy: the newcomer is turned away, the current call goes on.
    if (inviterUserId != m_inviterUserId)
        m_env->acceptInvite(m_userOnlineAdaptor, inviterUserId, static_cast<uint64_t>(inviteId), false);
}

void ZMContactCallViewModel::showInmeetingInviteIncomeAlert(const std::string& inviterName) {
    auto alert = UIAlertController::alertControllerWithTitle(CallText("invite"), inviterName + CallText("inviteYouToJoinTheMeeting"),
                                                             UIAlertControllerStyle::Alert);
    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    auto answer = UIAlertAction::actionWithTitle(CallText("answer"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_inviteAlert.reset();
        self->m_accept->execute(Unit());
        self->resetValue();
    });
    answer->setTitleTextColor(zm_rgbByHexString("108979"));
    auto refuse = UIAlertAction::actionWithTitle(CallText("refuse"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        self->m_inviteAlert.reset();
        self->m_reject->execute(Unit());
        self->resetValue();
    });
    refuse->setTitleTextColor(zm_rgbByHexString("E77A7A"));
    alert->addAction(answer);
    alert->addAction(refuse);
    if (UIViewController* top = zmext::zm_currentController()) top->presentViewController(alert, true);
    m_inviteAlert = alert;
}

// ---- answers ----

void ZMContactCallViewModel::Cancel() {
    m_callingCountDownEnd = false;
    inviteReponseDealwith();
    if (m_inviting) {
        m_env->cancelTask(m_createTaskId);
        m_inviting = false;
        if (m_createTimeOut) MainLoop::Main().CancelTimer(m_createTimeOut);
        m_createTimeOut = 0;
    }
    if (!m_userids.empty()) m_env->abandonInvite(m_userOnlineAdaptor, m_inviteId, m_userids);
}

void ZMContactCallViewModel::Reject() {
    m_env->acceptInvite(m_userOnlineAdaptor, m_inviterUserId, m_inviteId, false);
    inviteReponseDealwith();
}

void ZMContactCallViewModel::Accept() {
    const bool sent = m_env->acceptInvite(m_userOnlineAdaptor, m_inviterUserId, m_inviteId, true);
    std::shared_ptr<InviteDataObj> data = m_inviteDataObj;
    inviteReponseDealwith();
    if (!sent || !data) return;
    const bool inMeeting = m_env->isOnMeetingRoom();
    const bool waitForRelogin = inMeeting && !m_env->bPublicLogin();
    if (inMeeting) {
        m_env->exitMeetingRoom();
        if (waitForRelogin) {
            std::weak_ptr<ZMContactCallViewModel> weak =
                std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
            m_privateJoin = NotificationCenter::defaultCenter().addObserver(
                kPrivateJoinNotification, nullptr, DispatchQueue::main(), [weak](const Notification&) {
                    if (auto self = weak.lock()) self->onMeetingPrivateJoinMeeting();
                });
        }
    }
    removeCalledWindowSubViews();
    FillJoin(data);
    if (waitForRelogin) return;
    const int64_t way = m_env->joinMeetingWay();
    if (way == 1) {
        m_env->setJoinMeetingWay(KALDOJoinMeetingViewModel::kWayCall);
        m_env->cancelStartupRoom();
    } else if (way == KALDOJoinMeetingViewModel::kWayByNumber) {
        m_joinMeetingViewModel->viewModel()->cancelJoinMeeting()->execute(Unit());
    }
    ExecuteJoin();
}

void ZMContactCallViewModel::FillJoin(const std::shared_ptr<InviteDataObj>& data) {
    const auto& join = m_joinMeetingViewModel->viewModel();
    join->roomID = std::to_string(data->inviteCode);
    join->roomPwd.clear();
    join->nickName = m_createUserName;
}

void ZMContactCallViewModel::ExecuteJoin() {
    m_joinMeetingViewModel->viewModel()->callJoinMeetingCommand()->execute(Unit());
}

void ZMContactCallViewModel::onMeetingPrivateJoinMeeting() {
    m_privateJoin.reset();
    ExecuteJoin();
}

// ---- events of the user's own invitations ----

void ZMContactCallViewModel::OnInviteAccepted() {
    if (m_destroyed) return;
    if (m_env->isOnMeetingRoom()) {
        if (m_inviteAlert) inviteReponseDealwith();
        return;
    }
    if (!m_callingCountDownEnd) return;
    m_callingCountDownEnd = false;
    std::shared_ptr<InviteDataObj> data = m_inviteDataObj;
    inviteReponseDealwith();
    removeCalledWindowSubViews();
    if (!data) return;
    FillJoin(data);
    ExecuteJoin();
}

void ZMContactCallViewModel::OnInviteRejected(uint64_t reason) {
    if (m_destroyed || reason == kServerTimeOutReason) return;
    ++m_receiveRejectNum;
    if (m_receiveRejectNum == m_inviteNum && m_contactCallView) {
        m_callingCountDownEnd = false;
        CallTip(CallText("inviteeReject"));
        inviteReponseDealwith();
    }
}

void ZMContactCallViewModel::OnAbandonInvite(int64_t inviterUserId, uint64_t reason) {
    if (m_destroyed || reason == kServerTimeOutReason) return;
    if (inviterUserId <= 0 || static_cast<uint64_t>(inviterUserId) != m_inviterUserId) return;
    if (reason == kWithdrawnReason) CallTip(CallText("callHungUp"));
    inviteReponseDealwith();
}

// ---- ring and teardown ----

void ZMContactCallViewModel::shakeSoundPlay() {
    if (m_contactCallType == kOutgoing || !m_env->isOnMeetingRoom()) {
        m_shakeSoundManager = std::make_shared<ZMShakeSoundManager>();
        m_shakeSoundManager->startPlaySound();
    }
    if (m_contactCallType == kIncoming) ZMShakeSoundManager::startShake();
    // A countdown still running belongs to a call that was not torn down: it ends silently.
    m_countdownTimer = std::make_shared<ZMCountdownTimer>();
    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    m_countdownTimer->startWithBlock([weak](bool finished) {
        if (auto self = weak.lock()) self->countdownTimerCallBackBlock(finished);
    });
}

void ZMContactCallViewModel::inviteReponseDealwith() {
    if (m_countdownTimer) m_countdownTimer->countdownFinished();
}

void ZMContactCallViewModel::countdownTimerCallBackBlock(bool) {
    if (m_contactCallType == kOutgoing) {
        if (m_shakeSoundManager) m_shakeSoundManager->stopPlaySound();
    } else {
        if (m_shakeSoundManager) m_shakeSoundManager->stopPlaySound();
        ZMShakeSoundManager::stopShake();
    }
    m_shakeSoundManager.reset();
    std::weak_ptr<ZMContactCallViewModel> weak = std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this());
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->m_inviteAlert && self->m_env->isOnMeetingRoom()) {
            std::shared_ptr<UIAlertController> alert = std::move(self->m_inviteAlert);
            self->m_inviteAlert.reset();
            if (alert->presentingViewController() && !alert->isBeingDismissed())
                alert->presentingViewController()->dismissViewController(true);
            self->resetValue();
            return;
        }
        if (self->m_contactCallView) {
            self->m_contactCallView->removeFromSuperview();
            self->m_contactCallView.reset();
        }
        if (self->m_callingCountDownEnd) {
            self->m_env->abandonInvite(self->m_userOnlineAdaptor, self->m_inviteId, self->m_userids);
            CallTip(CallText("userHasNoResponse"));
            self->m_callingCountDownEnd = false;
        }
        self->resetValue();
    });
}

void ZMContactCallViewModel::showCallVC() {
    if (UIWindow* key = UIApplication::sharedApplication().keyWindow()) key->endEditing(true);
    if (m_contactCallView) m_contactCallView->removeFromSuperview();
    m_contactCallView = ZMContactCallView::showContactCallViewWithViewModel(
        std::static_pointer_cast<ZMContactCallViewModel>(shared_from_this()));
}

void ZMContactCallViewModel::removeCalledWindowSubViews() {
    UIViewController* current = zmext::zm_currentController();
    if (current) {
        if (dynamic_cast<UIAlertController*>(current) || dynamic_cast<ContactsSearchViewController*>(current)) {
            if (UIViewController* presenter = current->presentingViewController()) presenter->dismissViewController(false);
        } else if (auto* contacts = dynamic_cast<ContactsViewController*>(current)) {
            contacts->didClickCloseBtn();
        }
    }
    UIWindow* key = UIApplication::sharedApplication().keyWindow();
    if (!key) return;
    const std::vector<std::shared_ptr<UIView>> subviews = key->subviews();
    std::shared_ptr<ProgressHUD> hud = ZMAppHUD::hud();
    for (const auto& view : subviews) {
        if (dynamic_cast<ContactSheetView*>(view.get()) || dynamic_cast<MeetingRoomLoadingView*>(view.get()) ||
            (hud && view == hud))
            view->removeFromSuperview();
    }
}

bool ZMContactCallViewModel::isPaasOnlineReconnecting() {
    if (!m_env->isPaasOnlineReconnecting()) return false;
    m_joinMeetingViewModel->viewModel()->errors().sendNext(
        ZMError::zm_defaultErrorWithDescription(CallText("paasReconnectingTips"), ZMError::kMessageBox));
    return true;
}

void ZMContactCallViewModel::destory() {
    if (AppDelegateFlags::shared()->contactCallViewModel.get() == this) AppDelegateFlags::shared()->contactCallViewModel.reset();
    inviteReponseDealwith();
    m_userOnlineAdaptor.reset();
    m_bindings.dispose();
    m_privateJoin.reset();
    m_destroyed = true;
}
