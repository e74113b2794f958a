// The in-meeting audio and video service: the subjects on which the meeting screens and the
// video wall tell each other about the local and remote videos, the local audio and video
// flags, the users whose audio is received, the telephone calls with their talk timer, the
// audio session's interruptions, the room's silence and howling (acoustic feedback) reports.
// One per meeting: sharedInstance makes it on first use, destory tears it down (every subject
// completed, play and capture volume back at 100) so that the next sharedInstance makes a
// fresh one.
//
// Howling: a level above 80 closes the microphone at once; a level from 41 to 80 only when it
// is reported again more than 1.5 s after the first report; a level of 40 or less starts the
// watch anew; nothing while the local user's audio is not open, and nothing for 5 s after a
// closing. Levels outside 0..100 are ignored.
//
// Hub events (meetingInsideManager, main thread): a user's video channels shown or removed on
// changeVideoStateSignal while receiving is allowed (channels waiting for approval skipped), an
// entering user's open channels shown and a leaving user's removed, received audio following
// the users' audio states, the local presenter told on userDataStateSingle, the polled user's
// camera filled into video polling, the local user's online-invitation right written to the
// core. An event without its payload is ignored.
//
// Talk timer: a connected call (dialled or answered) counts seconds from 0; past 240 without
// internet the meeting is told the network is not available, past 300 on mobile data the
// meeting is left; either ends the count.
//
// Threads and locks:
// - Hub events, the receive setting's changes (one made on another thread hops to the main
//   queue), howling and echo handling, the flags and the
//   subjects' own sends happen on the main thread. The audio engine's howling and echo
//   reports hop to the main queue before they touch anything.
// - The call centre calls handleCallEvent on its own queue; the call flags are atomics, and the
//   pausing and resuming of the received audio hops to the main queue (receiveAudios is the
//   main thread's).
// - The talk timer is started and stopped on the serial queue "com.timerQueue" (m_timer is
//   touched there only); its ticks run calculateTalkTime on the main queue. seconds is atomic.
//   A stop (or a new start) takes effect for the ticks at once: a tick that fired before the
//   timer queue cancelled the timer is dropped on the main queue, so a limit is reported once
//   and an ended call counts no further.
// - disableBroadcastVideo is atomic: the local video's frame queue reads it (see
//   broadcastVideoSwitch) while the main thread writes it.
// - No lock; nothing here calls out while holding one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/InMeetingRecords.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/telephony/CallCenter.h"

class AVService : public AudioDeviceDelegate, public std::enable_shared_from_this<AVService> {
public:
    using Unit = zmplatform::rx::Unit;
    // (user id, video channel id, channel state)
    using VideoState = std::tuple<uint64_t, uint64_t, uint64_t>;

    static constexpr int32_t kHowlWatchLevel = 40;
    static constexpr int32_t kHowlAtOnceLevel = 80;
    static constexpr uint64_t kHowlRepeatMs = 1500;
    static constexpr uint32_t kHowlHoldOffMs = 5000;
    static constexpr uint64_t kNoInternetSeconds = 240;
    static constexpr uint64_t kCellularSeconds = 300;

    static std::shared_ptr<AVService> sharedInstance();
    // Tears the current service down; the next sharedInstance makes a new one.
    static void destory();
    ~AVService() override;

    // ---- subjects ----
    const zmplatform::rx::Subject<std::shared_ptr<RoomUserInfoObj>> updateUserInfoSignal;
    const zmplatform::rx::Subject<VideoState> changeVideoStateSignal;
    // The hub's audio-state payload, passed on.
    const zmplatform::rx::Subject<std::shared_ptr<insideUserAudioState>> changeAudioStateSignal;
    const zmplatform::rx::Subject<Unit> userDataStateSingle;
    const zmplatform::rx::Subject<std::shared_ptr<VideoPollingStateObj>> videoPollingSignal;
    const zmplatform::rx::Subject<Unit> howlAudioSignal;
    // None from the meeting screen, 0 from the user model.
    const zmplatform::rx::Subject<std::optional<int64_t>> addLocalVideoSignal;
    const zmplatform::rx::Subject<Unit> closeLocalVideoSignal;
    // 0 front camera, 1 back camera.
    const zmplatform::rx::Subject<int64_t> switchLocalVideoSignal;
    const zmplatform::rx::Subject<Unit> updateLocalVideoSingle;
    const zmplatform::rx::Subject<Unit> updateVideoListSingle;
    const zmplatform::rx::Subject<Unit> startVideoCaptureSessionRunning;
    const zmplatform::rx::Subject<Unit> stopVideoCaptureSessionRunning;

private:
    const std::shared_ptr<std::atomic<bool>> m_broadcastOff = std::make_shared<std::atomic<bool>>(false);

public:
    // ---- flags (main thread) ----
    bool hasCamera = false;
    bool displayingLocalVideo = false;
    // Written on the main thread; the local camera's frame queue reads it for every frame
    // through broadcastVideoSwitch(), which stays readable after the service is gone.
    std::atomic<bool>& disableBroadcastVideo = *m_broadcastOff;
    std::shared_ptr<const std::atomic<bool>> broadcastVideoSwitch() const { return m_broadcastOff; }
    bool disableMicrophone = false;
    int64_t localCameraType = 0;
    uint64_t videoMaxWidth = 0;
    uint64_t videoMaxHeight = 0;
    bool needResumeAudioDevice = false;
    bool isCallStateDialing() const { return m_isCallStateDialing.load(); }
    bool telephoneInterupt() const { return m_telephoneInterupt.load(); }
    bool hasInFiveSeconds() const { return m_hasInFiveSeconds; }
    bool isWatchingHowl() const { return m_howlAudioTimeStart.has_value(); }
    uint64_t seconds() const { return m_seconds.load(); }
    const std::vector<std::shared_ptr<BaseUser>>& receiveAudios() const { return m_receiveAudios; }
    AudioDeviceAdaptor* audioDeviceAdaptor() const { return m_audioDevice.get(); }
    const std::shared_ptr<zmplatform::CallCenter>& callCenter() const { return m_callCenter; }
    zmplatform::DispatchQueue timeQueue() const { return m_timeQueue.queue(); }

    // ---- silence and video parameters ----
    void startSilence();
    void stopSilence();
    std::shared_ptr<VideoParamObj> videoParam() const;
    void applyVideoParam(VideoParamObj* param);

    // ---- received audio ----
    // State 2 lists the user (known to the participant service); any other state unlists it.
    void addOrRemoveAudioData(uint64_t userId, uint64_t state);

    // Pauses (or resumes) receiving the audio of every user in receiveAudios, through the
    // media processor's adaptor (nothing while the room has no processor; main thread).
    void pauseReceiveAllAudio(bool pause);

    // ---- telephone calls ----
    // One call event (any thread); a state outside the four is ignored.
    void handleCallEvent(int64_t callState);
    void startTimer();
    void stopTimer();
    // One tick of the talk timer (main thread).
    void calculateTalkTime();

    // ---- audio session ----
    // kAudioSessionBeginInterruption stops the audio device, kAudioSessionEndInterruption
    // starts it again; other values only mark the devices for a restart.
    void audioSessionInterrupted(uint32_t state);
    // Restarts the audio devices after an interruption, unless a call is being set up.
    void startAudioDevice();

    // ---- audio device reports (the audio engine's thread) ----
    void handleHowlChanged(int32_t level) override;
    int32_t handleDelayDetectCallBack(uint64_t state, int32_t delay) override;
    // The howling rules on the main thread (what handleHowlChanged hops to).
    void howlChangedOnMain(int32_t level);

private:
    AVService();
    void init();
    void bindViewModel();
    void receiveSettingChanged(bool allowed);
    static bool receiveAllowed();
    static uint64_t localUserId();
    void userVideoState(const insideOnUserVideoState& event);
    void userEntered(const RoomUserInfoObj& user);
    void userLeft(uint64_t userId);
    void completeSubjects();

    std::unique_ptr<AudioDeviceAdaptor> m_audioDevice;
    std::shared_ptr<zmplatform::CallCenter> m_callCenter;
    zmplatform::SerialQueue m_timeQueue{"com.timerQueue"};
    zmplatform::DispatchTimer m_timer;  // on m_timeQueue only
    zmplatform::NamedTimers m_namedTimers;
    std::atomic<bool> m_isCallStateDialing{false};
    std::atomic<bool> m_telephoneInterupt{false};
    std::atomic<uint64_t> m_seconds{0};
    // Bumped by every startTimer and stopTimer at the call (before the timer queue acts), so a
    // tick already on its way to the main queue knows its count has ended.
    std::atomic<uint64_t> m_talkCount{0};
    bool m_hasInFiveSeconds = false;
    std::optional<uint64_t> m_howlAudioTimeStart;  // tick-count ms
    std::vector<std::shared_ptr<BaseUser>> m_receiveAudios;
    std::optional<bool> m_lastReceive;
    zmplatform::rx::CompositeDisposable m_untilFreed;
};
