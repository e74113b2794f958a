#include "Classes/MeetingInside/MeetingInsideService/AVService.h"

#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/audio/AudioSession.h"

using namespace zmplatform;

namespace {

std::shared_ptr<AVService>& SharedAV() {
    static auto* shared = new std::shared_ptr<AVService>();  // lives as long as the process
    return *shared;
}

void DebugPrint(const std::string& line) { ConsoleWrite(line); }

// The core's audio parameters with both volumes set, applied.
void ApplyVolumes(std::optional<int32_t> play, std::optional<int32_t> capture) {
    auto& container = ConfDataContainerAdaptor::getInstance();
    AudioParamObj param;
    if (auto config = container.config()) config->ReadAudioParam(&param);
    if (play) param.nPlayVolume = *play;
    if (capture) param.nCapVolume = *capture;
    container.applyAudioParam(&param);
}

}  // namespace

std::shared_ptr<AVService> AVService::sharedInstance() {
    auto& shared = SharedAV();
    if (!shared) {
        shared.reset(new AVService());
        shared->init();
    }
    return shared;
}

void AVService::destory() {
    auto& shared = SharedAV();
    if (!shared) return;
    std::shared_ptr<AVService> gone = std::move(shared);
    ApplyVolumes(100, 100);
    gone->completeSubjects();
    gone->m_hasInFiveSeconds = false;
    gone->m_namedTimers.cancel("in_five_second_time_out");
    gone->m_untilFreed.dispose();
    gone->m_callCenter->setCallEventHandler(nullptr);
    gone->stopTimer();
}

AVService::AVService() : m_audioDevice(AudioDeviceAdaptor::init()), m_callCenter(CallCenter::make()) {}

AVService::~AVService() {
    m_untilFreed.dispose();
    if (m_callCenter) m_callCenter->setCallEventHandler(nullptr);
}

void AVService::init() {
    if (m_audioDevice) {
        bool mute = false;
        if (m_audioDevice->getCapMute(&mute) == 0) disableMicrophone = mute;
        m_audioDevice->configAudioDeviceNotify(weak_from_this());
    }
    bindViewModel();
    std::weak_ptr<AVService> weak = weak_from_this();
    m_callCenter->setCallEventHandler([weak](const PhoneCall& call) {
        if (auto self = weak.lock()) self->handleCallEvent(call.callState);
    });
}

void AVService::completeSubjects() {
    updateUserInfoSignal.sendCompleted();
    changeVideoStateSignal.sendCompleted();
    changeAudioStateSignal.sendCompleted();
    userDataStateSingle.sendCompleted();
    videoPollingSignal.sendCompleted();
    howlAudioSignal.sendCompleted();
    addLocalVideoSignal.sendCompleted();
    closeLocalVideoSignal.sendCompleted();
    switchLocalVideoSignal.sendCompleted();
    updateLocalVideoSingle.sendCompleted();
    updateVideoListSingle.sendCompleted();
    startVideoCaptureSessionRunning.sendCompleted();
    stopVideoCaptureSessionRunning.sendCompleted();
}

void AVService::bindViewModel() {
    std::weak_ptr<AVService> weak = weak_from_this();
    auto networking = ZMNetworking::shareInstance();
    m_lastReceive = networking->networkSettingReceive.get();
    m_untilFreed.add(networking->networkSettingReceive.signal().subscribe([weak](bool allowed) {
        // The participant list is the main thread's: a change made elsewhere is handled there.
        if (DispatchQueue::main().isCurrent()) {
            if (auto self = weak.lock()) self->receiveSettingChanged(allowed);
            return;
        }
        DispatchQueue::main().async([weak, allowed] {
            if (auto self = weak.lock()) self->receiveSettingChanged(allowed);
        });
    }));

    auto& hub = meetingInsideManager::instance();
    m_untilFreed.add(hub.signalUserVideoState.signal().subscribe([weak](const std::shared_ptr<insideOnUserVideoState>& e) {
        auto self = weak.lock();
        if (self && e) self->userVideoState(*e);
    }));
    m_untilFreed.add(hub.signalVideoPollStateNotify.signal().subscribe([weak](const std::shared_ptr<VideoPollingStateObj>& e) {
        auto self = weak.lock();
        if (!self || !e || !receiveAllowed()) return;
        auto polled = UsersService::shareInstance().queryUserByUserId(e->current_user);
        auto info = polled ? polled->userInfo() : nullptr;
        e->mediaID = info && info->nDefVideoDevID > 0 ? static_cast<uint64_t>(info->nDefVideoDevID) : 0;
        self->videoPollingSignal.sendNext(e);
    }));
    m_untilFreed.add(hub.signalUserAudioState.signal().subscribe([weak](const std::shared_ptr<insideUserAudioState>& e) {
        auto self = weak.lock();
        if (!self || !e) return;
        const auto id = static_cast<uint64_t>(e->dwStateUserID);
        if (id != localUserId()) self->addOrRemoveAudioData(id, e->bAudioState);
        self->changeAudioStateSignal.sendNext(e);
    }));
    m_untilFreed.add(hub.signalUserEnter.signal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>& user) {
        auto self = weak.lock();
        if (self && user) self->userEntered(*user);
    }));
    m_untilFreed.add(hub.signalUserLeave.signal().subscribe([weak](const std::optional<uint64_t>& id) {
        auto self = weak.lock();
        if (self && id) self->userLeft(*id);
    }));
    m_untilFreed.add(hub.signalUserUpdateInfo.signal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>& user) {
        auto self = weak.lock();
        if (self && user) self->updateUserInfoSignal.sendNext(user);
    }));
    m_untilFreed.add(hub.signalUserDataState.signal().subscribe([weak](const std::shared_ptr<insideOnUserDataState>& e) {
        auto self = weak.lock();
        if (self && e && e->bDataState == 2 && static_cast<uint64_t>(e->dwStateUserID) == localUserId())
            self->userDataStateSingle.sendNext(Unit{});
    }));
    m_untilFreed.add(hub.signalEnableOnlineInvitation.signal().subscribe(
        [](const std::shared_ptr<insideOnEnableOnlineInvitationObj>& e) {
            auto users = ConfDataContainerAdaptor::getInstance().userMgr();
            if (!e || !users || e->dwDstUserID != localUserId()) return;
            RoomUserInfoObj local;
            if (!users->getLocalUser(&local)) return;
            local.bEnableOnlineInvitation = e->bEnableOnlineInvitation;
            users->modifyUser(local.dwUserID, &local);
        }));
}

bool AVService::receiveAllowed() { return ZMNetworking::shareInstance()->networkSettingReceive.get(); }

uint64_t AVService::localUserId() {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users ? users->getLocalUserID() : 0;
}

void AVService::userVideoState(const insideOnUserVideoState& event) {
    auto user = UsersService::shareInstance().queryUserByUserId(static_cast<uint64_t>(event.dwStateUserID));
    auto map = user ? user->videoChannelMap() : nullptr;
    if (!map) return;
    const uint64_t id = user->userInfo()->dwUserID;
    const bool local = id == localUserId();
    for (const auto& [channelId, channel] : *map) {
        if (!channel) continue;
        if (!receiveAllowed()) return;
        if (channel->bState == 1) continue;
        if (local && displayingLocalVideo) {
            localCameraType = 0;
            displayingLocalVideo = false;
        }
        changeVideoStateSignal.sendNext(VideoState{id, channel->bID, channel->bState});
        if (channel->bState == 2 && user->isMainSpeaker()) userDataStateSingle.sendNext(Unit{});
    }
}

void AVService::userEntered(const RoomUserInfoObj& user) {
    if (auto map = user.vclMgr ? user.vclMgr->getChannelMap() : nullptr) {
        for (const auto& [channelId, channel] : *map) {
            if (!receiveAllowed()) break;
            if (channel && channel->bState == 2) changeVideoStateSignal.sendNext(VideoState{user.dwUserID, channel->bID, 2});
        }
    }
    if (user.audioChannel && user.audioChannel->bState == 2) addOrRemoveAudioData(user.dwUserID, 2);
}

void AVService::userLeft(uint64_t userId) {
    RoomUserInfoObj user;
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    if (users && users->getUser(userId, &user)) {
        if (auto map = user.vclMgr ? user.vclMgr->getChannelMap() : nullptr)
            for (const auto& [channelId, channel] : *map)
                if (channel) changeVideoStateSignal.sendNext(VideoState{userId, channel->bID, 0});
    }
    addOrRemoveAudioData(userId, 0);
}

// Only changes count: turning receiving off takes every remote video down and closes the local
// one; turning it on brings back the open channels and reopens a local presenter's video.
void AVService::receiveSettingChanged(bool allowed) {
    if (m_lastReceive == allowed) return;
    m_lastReceive = allowed;
    auto users = UsersService::shareInstance().usersList();  // a copy: opening may change the list
    for (const auto& user : users) {
        if (!user) continue;
        auto map = user->videoChannelMap();
        if (!map) continue;
        const bool local = user->isLocalUser();
        const uint64_t id = user->userInfo() ? user->userInfo()->dwUserID : 0;
        for (const auto& [channelId, channel] : *map) {
            if (!channel) continue;
            if (allowed) {
                if (channel->bState != 2 && !(local && user->isMainSpeaker())) continue;
                if (local && user->isMainSpeaker())
                    user->openUserVideo();
                else
                    changeVideoStateSignal.sendNext(VideoState{id, channel->bID, 2});
            } else if (channel->bState == 2) {
                if (local) {
                    displayingLocalVideo = false;
                    user->closeUserVideo();
                } else {
                    changeVideoStateSignal.sendNext(VideoState{id, channel->bID, 0});
                }
            }
        }
    }
}

void AVService::startSilence() {
    if (m_audioDevice) m_audioDevice->setPlayMute(true);
    ApplyVolumes(0, std::nullopt);
}

void AVService::stopSilence() {
    if (m_audioDevice) m_audioDevice->setPlayMute(false);
    ApplyVolumes(100, std::nullopt);
}

std::shared_ptr<VideoParamObj> AVService::videoParam() const {
    auto param = std::make_shared<VideoParamObj>();
    if (auto config = ConfDataContainerAdaptor::getInstance().config()) config->ReadVideoParam(param.get(), 0);
    param->videoModel = 3;
    return param;
}

void AVService::applyVideoParam(VideoParamObj* param) {
    if (param) ConfDataContainerAdaptor::getInstance().applyVideoParam(param);
}

void AVService::addOrRemoveAudioData(uint64_t userId, uint64_t state) {
    if (auto user = UsersService::shareInstance().queryUserByUserId(userId)) {
        if (state == 2) {
            m_receiveAudios.push_back(user);
        } else {
            std::erase(m_receiveAudios, user);
        }
        return;
    }
    if (state == 2) return;
    for (auto it = m_receiveAudios.begin(); it != m_receiveAudios.end(); ++it) {
        auto info = *it ? (*it)->userInfo() : nullptr;
        if (info && info->dwUserID == userId) {
            m_receiveAudios.erase(it);
            return;
        }
    }
}

void AVService::pauseReceiveAllAudio(bool pause) {
    auto media = MultiAVMPAdaptor::init();
    if (!media) return;
    for (const auto& user : m_receiveAudios) {
        auto info = user ? user->userInfo() : nullptr;
        if (!info) continue;
        media->pauseRecvMedia(static_cast<uint32_t>(info->dwUserID), 1,
                              info->audioChannel ? info->audioChannel->bID : 0, pause);
    }
}

void AVService::handleCallEvent(int64_t callState) {
    std::weak_ptr<AVService> weak = weak_from_this();
    auto pauseOnMain = [weak](bool pause) {
        DispatchQueue::main().async([weak, pause] {
            if (auto self = weak.lock()) self->pauseReceiveAllAudio(pause);
        });
    };
    switch (callState) {
    case kCallStateDialing:
        m_isCallStateDialing = true;
        pauseOnMain(true);
        break;
    case kCallStateIncoming:
        m_isCallStateDialing = true;
        m_telephoneInterupt = true;
        pauseOnMain(true);
        break;
    case kCallStateConnected:
        if (m_isCallStateDialing.exchange(false)) startTimer();
        break;
    case kCallStateDisconnected:
        m_isCallStateDialing = false;
        stopTimer();
        pauseOnMain(false);
        break;
    default:
        break;
    }
}

void AVService::startTimer() {
    std::weak_ptr<AVService> weak = weak_from_this();
    const uint64_t count = ++m_talkCount;
    m_timeQueue.async([weak, count] {
        auto self = weak.lock();
        if (!self) return;
        self->m_timer.cancel();
        // Each call is counted from 0.
        self->m_seconds = 0;
        self->m_timer = DispatchTimer::start(DispatchQueue::global(), 0, 1000, [weak, count] {
            DispatchQueue::main().async([weak, count] {
                auto service = weak.lock();
                // A tick of a count stopped (or restarted) since it fired counts nothing.
                if (service && service->m_talkCount.load() == count) service->calculateTalkTime();
            });
        });
    });
}

void AVService::stopTimer() {
    std::weak_ptr<AVService> weak = weak_from_this();
    ++m_talkCount;
    m_timeQueue.async([weak] {
        if (auto self = weak.lock()) self->m_timer.cancel();
    });
}

void AVService::calculateTalkTime() {
    const uint64_t seconds = ++m_seconds;
    DebugPrint("\n seconds = " + std::to_string(seconds));
    if (seconds > kNoInternetSeconds && !NetworkConfigUtils::isEnableInterNet()) {
        stopTimer();
        MeetingRoomService::shareInstance()->networkIsNotAvailabeleSignal.sendNext(Unit{});
    } else if (seconds > kCellularSeconds && NetworkConfigUtils::isEnableWWAN()) {
        stopTimer();
        MeetingRoomService::shareInstance()->exitMeetingRoomSubject.sendNext(Unit{});
    }
}

void AVService::audioSessionInterrupted(uint32_t state) {
    if (!m_telephoneInterupt) needResumeAudioDevice = true;
    if (state == kAudioSessionBeginInterruption) {
        DebugPrint("interrupt begin");
        if (m_audioDevice) m_audioDevice->stopAudioDevice();
    } else if (state == kAudioSessionEndInterruption) {
        DebugPrint("interrupt end");
        m_telephoneInterupt = false;
        if (m_audioDevice) m_audioDevice->startAudioDevice(0, 0);
    }
}

void AVService::startAudioDevice() {
    if (!needResumeAudioDevice || m_isCallStateDialing) return;
    needResumeAudioDevice = false;
    if (m_audioDevice) m_audioDevice->stopAudioDevice();
    ConfDataContainerAdaptor::getInstance().startAudioDevices();
    if (MeetingRoomService::shareInstance()->isSlience()) startSilence();
}

void AVService::handleHowlChanged(int32_t level) {
    std::weak_ptr<AVService> weak = weak_from_this();
    DispatchQueue::main().async([weak, level] {
        if (auto self = weak.lock()) self->howlChangedOnMain(level);
    });
}

void AVService::howlChangedOnMain(int32_t level) {
    if (level < 0 || level > 100) return;
    if (level <= kHowlWatchLevel) {
        m_howlAudioTimeStart.reset();
        return;
    }
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    RoomUserInfoObj local;
    if (!users || !users->getLocalUser(&local)) return;
    if (!local.audioChannel || local.audioChannel->bState != 2) {
        m_howlAudioTimeStart.reset();
        return;
    }
    const uint64_t now = WBASELIB::GetTickCount64();
    if (m_howlAudioTimeStart) {
        if (level <= kHowlAtOnceLevel && now - *m_howlAudioTimeStart <= kHowlRepeatMs) return;
    } else {
        m_howlAudioTimeStart = now;
        if (level <= kHowlAtOnceLevel) return;
    }
    if (m_hasInFiveSeconds) return;
    ZMAppGlobalVariables::shareInstance().setHowlCloseAudio(true);
    howlAudioSignal.sendNext(Unit{});
    m_howlAudioTimeStart.reset();
    m_hasInFiveSeconds = true;
    std::weak_ptr<AVService> weak = weak_from_this();
    m_namedTimers.start("in_five_second_time_out", kHowlHoldOffMs, false, [weak] {
        DebugPrint("==>5S timeout");
        if (auto self = weak.lock()) self->m_hasInFiveSeconds = false;
    });
}

int32_t AVService::handleDelayDetectCallBack(uint64_t state, int32_t delay) {
    DebugPrint("回音:" + std::to_string(state) + " ,delay:" + std::to_string(delay));
    return 0;
}
