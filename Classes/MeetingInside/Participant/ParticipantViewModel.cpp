#include "Classes/MeetingInside/Participant/ParticipantViewModel.h"

#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/ParticipantUsage.h"
#include "Classes/records/AppShell.h"
#include "platform/reactive/SignalOperators.h"

namespace rx = zmplatform::rx;

ParticipantViewModel::~ParticipantViewModel() {
    debugPrint("ParticipantViewModel dealloc  ++++");
    m_subscriptions.dispose();
    m_userChatState.sendCompleted();
}

void ParticipantViewModel::initialize() {
    ZMViewModel::initialize();
    std::weak_ptr<ParticipantViewModel> weak = std::static_pointer_cast<ParticipantViewModel>(shared_from_this());
    m_subscriptions.add(willAppearSignal().signal().subscribe([](const Unit&) {
        participant::PostUsage("attendees_list_load");
    }));
    m_subscriptions.add(willDisappearSignal().signal().subscribe([weak](const Unit&) {
        if (auto self = weak.lock()) self->m_isInConfParterView = false;
        participant::PostUsage("attendees_list_back");
    }));
    m_entrance = 0;
}

void ParticipantViewModel::subscribeMeetingInside() {
    if (m_subscribed) return;
    m_subscribed = true;
    std::weak_ptr<ParticipantViewModel> weak = std::static_pointer_cast<ParticipantViewModel>(shared_from_this());
    meetingInsideManager& hub = meetingInsideManager::instance();
    using InfoPtr = std::shared_ptr<RoomUserInfoObj>;
    auto enter = [weak](const InfoPtr& user) {
        if (auto self = weak.lock()) self->OnUserEnter(user);
    };
    m_subscriptions.add(hub.signalUserOnline.signal().subscribe(enter));
    m_subscriptions.add(hub.signalUserEnter.signal().subscribe(enter));
    m_subscriptions.add(UsersService::shareInstance().userLeaveDataDeleteSubject().signal().subscribe(
        [weak](const uint64_t& id) {
            if (auto self = weak.lock()) self->OnUserLeave(id);
        }));
    m_subscriptions.add(hub.signalUserAVInfoState.signal().subscribe([weak](const uint64_t& id) {
        if (auto self = weak.lock()) self->OnUserUpdateByUserID(id);
    }));
    m_subscriptions.add(
        hub.signalUserVideoState.signal().subscribe([weak](const std::shared_ptr<insideOnUserVideoState>& s) {
            auto self = weak.lock();
            if (self && s) self->OnUserUpdateByUserID(static_cast<uint64_t>(s->dwStateUserID));
        }));
    m_subscriptions.add(
        hub.signalUserAudioState.signal().subscribe([weak](const std::shared_ptr<insideUserAudioState>& s) {
            auto self = weak.lock();
            if (self && s) self->OnUserUpdateByUserID(static_cast<uint64_t>(s->dwStateUserID));
        }));
    m_subscriptions.add(hub.signalUserUpdateInfo.signal().subscribe([weak](const InfoPtr& user) {
        if (auto self = weak.lock()) self->OnUserUpdateInfo(user);
    }));
    m_subscriptions.add(hub.signalUserRight.signal().subscribe([weak](const std::shared_ptr<insideOnUserRight>& r) {
        auto self = weak.lock();
        if (self && r) self->OnUserRight(static_cast<uint64_t>(r->dwUserID), r->bUserRight);
    }));
    m_subscriptions.add(
        hub.signalUserDataState.signal().subscribe([weak](const std::shared_ptr<insideOnUserDataState>& s) {
            auto self = weak.lock();
            if (self && s) self->onUserDataState(static_cast<uint64_t>(s->dwStateUserID), s->bDataState);
        }));
    auto roomChat = [weak](const bool& enabled) {
        auto self = weak.lock();
        if (self && !enabled) self->chatBecameImpossible();
    };
    m_subscriptions.add(hub.signalRoomEnableP2PChat.signal().subscribe(roomChat));
    m_subscriptions.add(hub.signalRoomEnablePubChat.signal().subscribe(roomChat));
    m_subscriptions.add(
        hub.signalUserEnableChat.signal().subscribe([weak](const std::shared_ptr<insideOnUserEnableChat>& r) {
            auto self = weak.lock();
            if (!self || !r || r->bEnableChat) return;
            auto local = UsersService::shareInstance().localUser();
            auto info = local ? local->userInfo() : nullptr;
            if (info && static_cast<uint64_t>(r->dwUserID) == info->dwUserID) self->chatBecameImpossible();
        }));
}

void ParticipantViewModel::chatBecameImpossible() {
    if (m_chatViewModel) m_userChatState.sendNext(Unit());
}

void ParticipantViewModel::initCommandWithSelectViewMode(std::shared_ptr<BaseUser> user) {
    m_selectUser = std::move(user);
    std::weak_ptr<ParticipantViewModel> weak = std::static_pointer_cast<ParticipantViewModel>(shared_from_this());
    m_cellDidSelect = std::make_shared<SelectCommand>([weak](const Unit&) {
        return rx::Signal<Unit>::create([weak](const rx::Subscriber<Unit>& s) {
            auto self = weak.lock();
            if (self && self->m_entrance != 0) {
                auto info = self->m_selectUser ? self->m_selectUser->userInfo() : nullptr;
                if (self->m_chatViewModel && info) {
                    self->m_chatViewModel->setChatToUserID(info->dwUserID);
                    self->m_chatViewModel->setInsertIndex(0);
                }
                s.sendNext(Unit());
            } else if (self) {
                s.sendNext(Unit());
                participant::PostUsage("attendees_menu_load");
            }
            s.sendCompleted();
            return rx::Disposable();
        });
    });
}

void ParticipantViewModel::selectUserSheetMainSpeakerAction() {
    if (m_selectUser) {
        if (m_selectUser->isMainSpeaker())
            m_selectUser->cancelUserMainSpeaker();
        else
            m_selectUser->awardUserMainSpeaker();
    }
    participant::PostUsage("attendees_menu_allowpresent");
    m_selectUser = nullptr;
}

void ParticipantViewModel::OnUserEnter(const std::shared_ptr<RoomUserInfoObj>& user) { m_userEnter.sendNext(user); }
void ParticipantViewModel::OnUserLeave(uint64_t userId) { m_userLeave.sendNext(userId); }
void ParticipantViewModel::OnUserUpdateByUserID(uint64_t userId) { m_userUpdate.sendNext(userId); }

void ParticipantViewModel::OnUserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user) {
    if (user) m_userUpdate.sendNext(user->dwUserID);
}

void ParticipantViewModel::OnUserRight(uint64_t userId, uint8_t) { m_userUpdate.sendNext(userId); }

void ParticipantViewModel::onUserDataState(uint64_t userId, uint8_t bDataState) {
    m_userUpdate.sendNext(userId);
    m_userDataState.sendNext({userId, bDataState});
}
