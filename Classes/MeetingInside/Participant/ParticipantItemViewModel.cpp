#include "Classes/MeetingInside/Participant/ParticipantItemViewModel.h"

#include <tuple>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Participant/ParticipantUsage.h"
#include "platform/reactive/SignalOperators.h"

namespace rx = zmplatform::rx;

namespace {

using UserPtr = std::shared_ptr<BaseUser>;
using InfoPtr = std::shared_ptr<RoomUserInfoObj>;

uint64_t IdOf(const UserPtr& user) {
    if (!user) return 0;
    InfoPtr info = user->userInfo();
    return info ? info->dwUserID : 0;
}

bool SameUser(const UserPtr& a, const UserPtr& b) {
    return a && b && a->userInfo() && b->userInfo() && IdOf(a) == IdOf(b);
}

// The row user's record now and at every change, following a replaced user.
rx::Signal<InfoPtr> RecordOf(const rx::Signal<UserPtr>& users) {
    return users
        .map([](const UserPtr& user) {
            if (!user) return rx::Signal<InfoPtr>::value(nullptr);
            return user->userInfoSignal();
        })
        .switchToLatest();
}

uint8_t AudioState(const BaseUser& user) {
    InfoPtr info = user.userInfo();
    return info && info->audioChannel ? info->audioChannel->bState : 0;
}

int32_t Id32(uint64_t id) { return static_cast<int32_t>(id); }

}  // namespace

rx::Signal<bool> ParticipantItemViewModel::enableSignal(bool video) const {
    rx::Signal<UserPtr> local = UsersService::shareInstance().localUserSignal().distinctUntilChanged();
    return rx::combineLatest(local, m_user.signal())
        .map([video](const std::tuple<UserPtr, UserPtr>& pair) {
            // A participant may always operate the own buttons.
            if (SameUser(std::get<0>(pair), std::get<1>(pair))) return true;
            RolePermissionManager& m = RolePermissionManager::shared();
            if (video) {
                auto helper = m.videoHelper();
                return helper != nullptr && helper->broadcastOtherVideo();
            }
            auto helper = m.audioHelper();
            return helper != nullptr && helper->broadcastOtherAudio();
        });
}

rx::Signal<bool> ParticipantItemViewModel::videoEnableSignal() const { return enableSignal(true); }
rx::Signal<bool> ParticipantItemViewModel::audioEnableSignal() const { return enableSignal(false); }

rx::Signal<bool> ParticipantItemViewModel::applyingEnableSignal() const {
    return UsersService::shareInstance()
        .localUserSignal()
        .map([](const UserPtr& local) { return local != nullptr && (local->isChair() || local->isMainSpeaker()); })
        .distinctUntilChanged();
}

// which: 0 camera, 1 microphone, 2 apply for presenter.
rx::Signal<bool> ParticipantItemViewModel::hiddenSignal(int which) const {
    return rx::combineLatest(RecordOf(m_user.signal()), m_entranceStyle.signal())
        .map([which](const std::tuple<InfoPtr, int64_t>& state) {
            if (std::get<1>(state) != 0) return true;
            RolePermissionManager& m = RolePermissionManager::shared();
            if (which == 0) {
                auto helper = m.videoHelper();
                return helper == nullptr || !helper->enable();
            }
            if (which == 1) {
                auto helper = m.audioHelper();
                return helper == nullptr || !helper->enable();
            }
            const InfoPtr& info = std::get<0>(state);
            auto helper = m.presenterHelper();
            const bool applying = info != nullptr && info->bDataState == 1;
            return !(applying && helper != nullptr && helper->isConfigOtherPresenter());
        });
}

rx::Signal<bool> ParticipantItemViewModel::videoButtonHidden() const { return hiddenSignal(0); }
rx::Signal<bool> ParticipantItemViewModel::audioButtonHidden() const { return hiddenSignal(1); }
rx::Signal<bool> ParticipantItemViewModel::applyPresenterButtonHidden() const { return hiddenSignal(2); }

ParticipantItemViewModel::ButtonCommand ParticipantItemViewModel::makeCommand(void (ParticipantItemViewModel::*run)()) {
    std::weak_ptr<ParticipantItemViewModel> weak =
        std::static_pointer_cast<ParticipantItemViewModel>(shared_from_this());
    return ButtonCommand([weak, run](const Unit&) {
        return rx::Signal<Unit>::create([weak, run](const rx::Subscriber<Unit>& s) {
            if (auto self = weak.lock()) ((*self).*run)();
            s.sendCompleted();
            return rx::Disposable();
        });
    });
}

const ParticipantItemViewModel::ButtonCommand& ParticipantItemViewModel::videoCommand() {
    if (!m_videoCommand) m_videoCommand.emplace(makeCommand(&ParticipantItemViewModel::runVideo));
    return *m_videoCommand;
}

const ParticipantItemViewModel::ButtonCommand& ParticipantItemViewModel::audioCommand() {
    if (!m_audioCommand) m_audioCommand.emplace(makeCommand(&ParticipantItemViewModel::runAudio));
    return *m_audioCommand;
}

const ParticipantItemViewModel::ButtonCommand& ParticipantItemViewModel::applyingPresenterCommand() {
    if (!m_applyingCommand) m_applyingCommand.emplace(makeCommand(&ParticipantItemViewModel::runApplyingPresenter));
    return *m_applyingCommand;
}

void ParticipantItemViewModel::runVideo() {
    MeetingHardwareManager& hardware = MeetingHardwareManager::instance();
    if (!hardware.checkCamera()) {
        hardware.setAccessToCamera(false);
        return;
    }
    UserPtr row = m_user.get();
    auto map = row ? row->videoChannelMap() : nullptr;
    auto helper = RolePermissionManager::shared().videoHelper();
    // Participants with several cameras are not operated from the list.
    if (row && map && map->size() == 1 && helper) {
        UserPtr local = UsersService::shareInstance().localUser();
        if (SameUser(row, local)) {
            switch (helper->broadcastOwnVideo()) {
                case 1:
                    if (local->isVideoOpen())
                        local->closeUserVideo();
                    else
                        local->openUserVideo();
                    break;
                case 2:
                    if (local->videoState() != 0)
                        local->closeUserVideo();
                    else
                        local->applyUserVideo();
                    break;
                default:
                    break;
            }
        } else if (row->videoState() == 2) {
            if (helper->stopBroadcastOtherVideo()) row->closeUserVideo();
        } else if (helper->broadcastOtherVideoWithOtherUserId(Id32(IdOf(row)))) {
            row->openUserVideo();
        }
    }
    participant::PostUsage("attendees_list_cam");
}

void ParticipantItemViewModel::runAudio() {
    MeetingHardwareManager& hardware = MeetingHardwareManager::instance();
    if (!hardware.checkMicphone()) {
        hardware.setAccessToMicrophone(false);
        return;
    }
    UserPtr row = m_user.get();
    auto helper = RolePermissionManager::shared().audioHelper();
    if (row && helper) {
        UserPtr local = UsersService::shareInstance().localUser();
        if (SameUser(row, local)) {
            switch (helper->broadcastOwnAudio()) {
                case 1:
                    if (AudioState(*local) != 0)
                        local->closeUserAudio();
                    else
                        local->openUserAudio();
                    break;
                case 2:
                    if (AudioState(*local) != 0)
                        local->closeUserAudio();
                    else
                        local->applyUserAudio();
                    break;
                default:
                    break;
            }
        } else if (AudioState(*row) == 2) {
            if (helper->stopBroadcastOtherAudio()) row->closeUserAudio();
        } else if (helper->broadcastOtherAudioWithOtherUserId(Id32(IdOf(row)))) {
            row->openUserAudio();
        }
    }
    participant::PostUsage("attendees_list_mic");
}

void ParticipantItemViewModel::runApplyingPresenter() {
    if (UserPtr row = m_user.get()) row->awardUserMainSpeaker();
}
