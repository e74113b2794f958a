// The in-meeting AV service: howling reports from the audio thread against the local user's
// audio and the 1.5 s and 5 s rules on the test clock, telephone calls from the call centre
// with the talk timer's limits, the receive setting taking videos down and back, received
// audio, bad call states and levels, and the teardown.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/audio/AudioSession.h"
#include "platform/net/Reachability.h"
#include "platform/telephony/CallCenter.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;
using zmplatform::CallCenter;
using zmplatform::FakeReachability;
using zmplatform::ReachabilityManager;
using zmplatform::rx::Unit;

class AVServiceTest : public inmeetingtest::InMeeting {
protected:
    void SetUp() override {
        reach = std::make_shared<FakeReachability>(zmplatform::kReachabilityViaWiFi);
        ReachabilityManager::setShared(reach);
        ZMNetworking::destroy();
        inmeetingtest::InMeeting::SetUp();
        RoomUserInfo& local = Seat(kLocal, "");
        local.audioChannel.bState = 2;
        SetLocal(kLocal);
        ZMAppGlobalVariables::shareInstance().setHowlCloseAudio(false);
    }
    void TearDown() override {
        inmeetingtest::InMeeting::TearDown();
        ZMNetworking::destroy();
        ReachabilityManager::setShared(nullptr);
    }
    void SetLocalAudio(uint8_t state) { c.GetUserManager().GetUserObj(kLocal)->audioChannel.bState = state; }

    // Reports each call event and waits until the service handled it and the timer queue ran
    // what it asked.
    void Call(const std::vector<const char*>& words) {
        for (const char* word : words) ASSERT_TRUE(CallCenter::report("call-1", CallCenter::stateOfWord(word)));
        av->callCenter()->drain();
        av->timeQueue().sync([] {});
    }
    // Runs the main loop until the talk timer counted n seconds (bounded).
    bool TickTo(uint64_t n) {
        return zmtest::WaitUntil([&] {
            loop.RunUntilIdle();
            return av->seconds() >= n;
        });
    }
    // Drives the talk timer second by second from tick `from` up to tick n, each counted once.
    void Ticks(uint64_t from, uint64_t n) {
        for (uint64_t i = from; i <= n; ++i) {
            ASSERT_TRUE(TickTo(i)) << "tick " << i;
            ASSERT_EQ(i, av->seconds()) << "one count per second of the call";
            if (i < n) Advance(1000);
        }
    }

    std::shared_ptr<FakeReachability> reach;
    std::shared_ptr<AVService> av = nullptr;
};

TEST_F(AVServiceTest, HowlingClosesTheMicrophoneByLevelRepeatAndHoldOff) {
    struct Step {
        uint64_t afterMs;
        int32_t level;
        int closings;  // howlAudioSignal sends so far
    };
    struct Row {
        const char* name;
        uint8_t localAudio;
        std::vector<Step> steps;
    };
    const std::vector<Row> rows = {
        {"50 then 60 within 1 s: nothing", 2, {{0, 50, 0}, {1000, 60, 0}}},
        {"60 two seconds after 50 closes", 2, {{0, 50, 0}, {2000, 60, 1}}},
        {"81 at once, a second 81 within 5 s nothing, after 5 s again", 2,
         {{0, 81, 1}, {4999, 81, 1}, {1, 81, 2}}},
        {"40 clears the start: a later 50 waits anew", 2,
         {{0, 50, 0}, {1000, 40, 0}, {1000, 50, 0}, {1000, 60, 0}, {600, 60, 1}}},
        {"microphone closed: nothing", 0, {{0, 81, 0}, {2000, 90, 0}}},
        {"levels outside 0..100 are ignored", 2, {{0, 101, 0}, {0, -5, 0}, {0, 1000, 0}}},
        {"80 waits, 100 acts at once", 2, {{0, 80, 0}, {0, 100, 1}}},
        {"a repeat exactly 1.5 s later waits, one just past acts", 2, {{0, 41, 0}, {1500, 41, 0}, {1, 41, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AVService::destory();
        av = AVService::sharedInstance();
        SetLocalAudio(row.localAudio);
        int closings = 0;
        av->howlAudioSignal.signal().subscribe([&](Unit) { ++closings; });
        for (const Step& step : row.steps) {
            Advance(step.afterMs);
            loop.RunUntilIdle();
            // Reported from the audio engine's thread; handled on the main loop.
            const int before = closings;
            std::thread engine([&] { av->handleHowlChanged(step.level); });
            engine.join();
            EXPECT_EQ(before, closings) << "handled on the main loop only";
            loop.RunUntilIdle();
            EXPECT_EQ(step.closings, closings) << "level " << step.level << " after " << step.afterMs;
        }
        EXPECT_EQ(closings > 0, ZMAppGlobalVariables::shareInstance().isHowlCloseAudio());
        ZMAppGlobalVariables::shareInstance().setHowlCloseAudio(false);
    }
}

// The report only changes state on the main loop: nothing happens before the loop runs.
TEST_F(AVServiceTest, HowlingReportsWaitForTheMainLoop) {
    av = AVService::sharedInstance();
    int closings = 0;
    av->howlAudioSignal.signal().subscribe([&](Unit) { ++closings; });
    std::thread engine([&] { av->handleHowlChanged(90); });
    engine.join();
    EXPECT_EQ(0, closings);
    EXPECT_FALSE(av->hasInFiveSeconds());
    loop.RunUntilIdle();
    EXPECT_EQ(1, closings);
    EXPECT_TRUE(av->hasInFiveSeconds());
    EXPECT_EQ(0, av->handleDelayDetectCallBack(3, 120));
}

TEST_F(AVServiceTest, ACallWithoutInternetPast240sReportsTheNetworkOnceAndStops) {
    av = AVService::sharedInstance();
    int unavailable = 0, exits = 0;
    untilEnd.add(MeetingRoomService::shareInstance()->networkIsNotAvailabeleSignal.signal().subscribe(
        [&](Unit) { ++unavailable; }));
    untilEnd.add(MeetingRoomService::shareInstance()->exitMeetingRoomSubject.signal().subscribe([&](Unit) { ++exits; }));
    reach->setStatus(zmplatform::kReachabilityNotReachable);
    ASSERT_NO_FATAL_FAILURE(Call({"dial"}));
    EXPECT_TRUE(av->isCallStateDialing());
    EXPECT_EQ(0u, av->seconds()) << "no timer before the call connects";
    ASSERT_NO_FATAL_FAILURE(Call({"connect"}));
    EXPECT_FALSE(av->isCallStateDialing());
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 240));
    EXPECT_EQ(0, unavailable);
    Advance(1000);
    ASSERT_TRUE(TickTo(241));
    EXPECT_EQ(1, unavailable);
    av->timeQueue().sync([] {});  // the stop has run
    Advance(5000);
    loop.RunUntilIdle();
    av->timeQueue().sync([] {});
    loop.RunUntilIdle();
    EXPECT_EQ(241u, av->seconds());
    EXPECT_EQ(1, unavailable);
    EXPECT_EQ(0, exits);
}

// A tick already under way when the count stops (the timer queue busy, so the stop has not
// reached the timer yet) counts nothing: the limit is reported once, and an ended call's last
// tick is not carried into the next call's count.
TEST_F(AVServiceTest, TicksUnderWayWhenTheCountStopsCountNothing) {
    av = AVService::sharedInstance();
    int unavailable = 0;
    untilEnd.add(MeetingRoomService::shareInstance()->networkIsNotAvailabeleSignal.signal().subscribe(
        [&](Unit) { ++unavailable; }));
    // Holds the timer queue until released; returns the release.
    auto holdTimerQueue = [&] {
        auto gate = std::make_shared<std::promise<void>>();
        auto held = std::make_shared<std::promise<void>>();
        av->timeQueue().async([open = gate->get_future().share(), held] {
            held->set_value();
            open.wait();
        });
        held->get_future().wait();
        return gate;
    };
    // Advances one second and runs the main loop until the tick that fired has been handled.
    auto nextTick = [&] {
        Advance(1000);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return loop.RunUntilIdle() > 0; }));
    };

    reach->setStatus(zmplatform::kReachabilityNotReachable);
    ASSERT_NO_FATAL_FAILURE(Call({"dial", "connect"}));
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 240));
    auto release = holdTimerQueue();
    ASSERT_NO_FATAL_FAILURE(nextTick());
    EXPECT_EQ(1, unavailable);
    ASSERT_NO_FATAL_FAILURE(nextTick());
    EXPECT_EQ(241u, av->seconds());
    EXPECT_EQ(1, unavailable) << "the limit is reported once";
    release->set_value();
    av->timeQueue().sync([] {});

    reach->setStatus(zmplatform::kReachabilityViaWiFi);
    ASSERT_NO_FATAL_FAILURE(Call({"dial", "connect"}));
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 10));
    release = holdTimerQueue();
    ASSERT_TRUE(CallCenter::report("call-1", CallCenter::stateOfWord("end")));
    av->callCenter()->drain();
    loop.RunUntilIdle();  // the resumed audio, so that the next task is the tick
    ASSERT_NO_FATAL_FAILURE(nextTick());
    EXPECT_EQ(10u, av->seconds()) << "the ended call counts no further";
    release->set_value();
    av->timeQueue().sync([] {});
    loop.RunUntilIdle();
    ASSERT_NO_FATAL_FAILURE(Call({"dial", "connect"}));
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 3));
}

TEST_F(AVServiceTest, AnAnsweredCallOnMobileDataLeavesTheMeetingPast300sAndEachCallCountsFromZero) {
    reach->setStatus(zmplatform::kReachabilityViaWWAN);
    av = AVService::sharedInstance();
    int unavailable = 0, exits = 0;
    untilEnd.add(MeetingRoomService::shareInstance()->networkIsNotAvailabeleSignal.signal().subscribe(
        [&](Unit) { ++unavailable; }));
    untilEnd.add(MeetingRoomService::shareInstance()->exitMeetingRoomSubject.signal().subscribe([&](Unit) { ++exits; }));

    // A first call, answered, talked for 100 s and ended.
    ASSERT_NO_FATAL_FAILURE(Call({"incoming"}));
    EXPECT_TRUE(av->isCallStateDialing());
    EXPECT_TRUE(av->telephoneInterupt());
    ASSERT_NO_FATAL_FAILURE(Call({"connect"}));
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 100));
    ASSERT_NO_FATAL_FAILURE(Call({"end"}));
    EXPECT_FALSE(av->isCallStateDialing());
    Advance(1000);
    loop.RunUntilIdle();
    av->timeQueue().sync([] {});
    loop.RunUntilIdle();
    EXPECT_EQ(100u, av->seconds()) << "the ended call's timer stopped";

    // A second one starts from 0 and leaves at its 301st second.
    ASSERT_NO_FATAL_FAILURE(Call({"dial", "connect"}));
    ASSERT_NO_FATAL_FAILURE(Ticks(1, 300));
    EXPECT_EQ(0, exits);
    Advance(1000);
    ASSERT_TRUE(TickTo(301));
    EXPECT_EQ(1, exits);
    EXPECT_EQ(0, unavailable);
}

// The media processor's receptions: each pause or resume noted as "<user> <type> <media> <0|1>".
class PausedMedia : public IMultiAVMP {
public:
    std::vector<std::string> pauses;

    HRESULT PauseRecvMedia(const char* user, uint8_t type, const char* media, bool pause) override {
        pauses.push_back(std::string(user) + " " + std::to_string(type) + " " + media + " " + (pause ? "1" : "0"));
        return S_OK;
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT GetQosState(MULTIAV_QOSSTATE*) override { return E_FAIL; }
    HRESULT Initialize(avcore::IZbpConnection*, IAudioDevice*, IVideoRenderManager*, IVideoRenderManager*,
                       IConfigCenter*) override { return E_FAIL; }
    HRESULT AddSource(uint8_t, const char*, IUnknown*) override { return E_FAIL; }
    HRESULT AddSource2(uint8_t, const char*, IUnknown*, CHANNELTYPE) override { return E_FAIL; }
    HRESULT RemoveSource(uint8_t, const char*) override { return E_FAIL; }
    HRESULT RemoveAllSource() override { return E_FAIL; }
    HRESULT EnableWinSizeAdaptive(uint8_t, const char*, bool) override { return E_FAIL; }
    HRESULT SetVideoSourceMaxParam(const char*, const VideoMaxParam*) override { return E_FAIL; }
    HRESULT EnableSend(uint8_t, const char*, bool) override { return E_FAIL; }
    HRESULT StartRecvMedia(const char*, uint8_t, const char*, uint32_t) override { return E_FAIL; }
    HRESULT StartRecvMedia2(const char*, uint8_t, const char*, uint32_t, CHANNELTYPE) override { return E_FAIL; }
    HRESULT StopRecvMedia(const char*, uint8_t, const char*) override { return E_FAIL; }
    HRESULT SetDataSink(const char*, uint64_t, uint8_t, const char*, IMediaDataSink*) override { return E_FAIL; }
    HRESULT EnableReuseUdpPort(bool) override { return E_FAIL; }
    HRESULT WriteMediaSample(const char*, uint8_t, const char*, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT SimulationLogin(const char*, uint8_t, const char*) override { return E_FAIL; }
    HRESULT GetFirstViewStats(const char*) override { return E_FAIL; }
    void ReportSendQosInfo(uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*) override {}
    void ReportRecvQosInfo(const char*, uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                           uint32_t*) override {}
    HRESULT RerequestRecvMedia(const char*, const char*) override { return E_FAIL; }
    HRESULT RerequestAllRecv() override { return E_FAIL; }
};

// A call being set up pauses every received audio, on the main loop; its end resumes them.
TEST_F(AVServiceTest, ACallPausesTheReceivedAudioOnTheMainLoopAndItsEndResumesIt) {
    PausedMedia media;
    c.SetMultiAVMP(&media);
    auto& users = UsersService::shareInstance();
    users.addUser(MakeUser({kLocal}));
    for (uint64_t id : {20, 21}) {
        auto user = MakeUser({id});
        user->audioChannel->bID = static_cast<uint8_t>(id - 16);
        users.addUser(user);
    }
    av = AVService::sharedInstance();
    av->addOrRemoveAudioData(20, 2);
    av->addOrRemoveAudioData(21, 2);
    ASSERT_NO_FATAL_FAILURE(Call({"incoming"}));
    EXPECT_TRUE(media.pauses.empty()) << "not on the call centre's queue";
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"20 1 4 1", "21 1 5 1"}), media.pauses);
    media.pauses.clear();
    ASSERT_NO_FATAL_FAILURE(Call({"end"}));
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"20 1 4 0", "21 1 5 0"}), media.pauses);
    c.SetMultiAVMP(nullptr);
}

// An interruption marks the audio devices for a restart unless a call interrupted; the restart
// waits while a call is being set up and silences a silent room again.
TEST_F(AVServiceTest, InterruptionsMarkTheAudioForARestartThatWaitsForTheCallAndKeepsSilence) {
    av = AVService::sharedInstance();
    av->audioSessionInterrupted(zmplatform::kAudioSessionBeginInterruption);
    EXPECT_TRUE(av->needResumeAudioDevice);
    ASSERT_NO_FATAL_FAILURE(Call({"dial"}));
    av->startAudioDevice();
    EXPECT_TRUE(av->needResumeAudioDevice) << "not while a call is being set up";
    ASSERT_NO_FATAL_FAILURE(Call({"end"}));
    MeetingRoomService::shareInstance()->setIsSlience(true);
    av->startAudioDevice();
    MeetingRoomService::shareInstance()->setIsSlience(false);
    EXPECT_FALSE(av->needResumeAudioDevice);
    AudioParamObj param;
    auto config = ConfDataContainerAdaptor::getInstance().config();
    ASSERT_TRUE(config && config->ReadAudioParam(&param));
    EXPECT_EQ(0, param.nPlayVolume) << "the silent room stays silent";

    // An incoming call's interruption: no restart is asked for, and its end clears the mark.
    av->needResumeAudioDevice = false;
    ASSERT_NO_FATAL_FAILURE(Call({"incoming"}));
    av->audioSessionInterrupted(zmplatform::kAudioSessionBeginInterruption);
    EXPECT_FALSE(av->needResumeAudioDevice);
    av->audioSessionInterrupted(zmplatform::kAudioSessionEndInterruption);
    EXPECT_FALSE(av->telephoneInterupt());
    av->audioSessionInterrupted(7);  // neither: only the mark
    EXPECT_TRUE(av->needResumeAudioDevice);
}

TEST_F(AVServiceTest, BadCallStatesChangeNothing) {
    av = AVService::sharedInstance();
    EXPECT_FALSE(CallCenter::report("call-1", 4));
    EXPECT_FALSE(CallCenter::report("call-1", -1));
    EXPECT_FALSE(CallCenter::report("", 0));
    EXPECT_EQ(-1, CallCenter::stateOfWord("hangup"));
    av->handleCallEvent(9);
    av->handleCallEvent(-3);
    EXPECT_FALSE(av->isCallStateDialing());
    EXPECT_FALSE(av->telephoneInterupt());
    // A connect without a call being set up starts nothing.
    ASSERT_NO_FATAL_FAILURE(Call({"connect"}));
    Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(0u, av->seconds());
}

TEST_F(AVServiceTest, ReceiveSettingOffTakesEveryVideoDownAndOnBringsThemBack) {
    auto& users = UsersService::shareInstance();
    users.addUser(MakeUser({kLocal, 2, 2, 1, {{1, 2}}}));
    users.addUser(MakeUser({20, 2, 0, 1, {{2, 2}}}));
    users.addUser(MakeUser({21, 3, 0, 1, {{3, 0}}}));
    av = AVService::sharedInstance();
    av->displayingLocalVideo = true;
    std::vector<std::string> wall;
    av->changeVideoStateSignal.signal().subscribe([&](const AVService::VideoState& s) {
        wall.push_back(std::to_string(std::get<0>(s)) + "/" + std::to_string(std::get<1>(s)) + "=" +
                       std::to_string(std::get<2>(s)));
    });
    av->closeLocalVideoSignal.signal().subscribe([&](Unit) { wall.push_back("close local"); });
    av->addLocalVideoSignal.signal().subscribe([&](std::optional<int64_t>) { wall.push_back("add local"); });
    const auto& receive = ZMNetworking::shareInstance()->networkSettingReceive;

    receive.set(false);
    EXPECT_EQ((std::vector<std::string>{"close local", "20/2=0"}), wall);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 0"}, Commands());
    EXPECT_FALSE(av->displayingLocalVideo);
    receive.set(false);  // no change: nothing
    EXPECT_EQ(2u, wall.size());

    wall.clear();
    std::thread writer([&] { receive.set(true); });  // the policy's writer
    writer.join();
    EXPECT_TRUE(wall.empty()) << "handled on the main loop";
    loop.RunUntilIdle();
    EXPECT_EQ((std::vector<std::string>{"add local", "20/2=2"}), wall);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 2"}, Commands());
}

TEST_F(AVServiceTest, ReceivedAudioListsKnownUsersOncePerEntryAndFallsBackToTheIdOnRemoval) {
    auto& users = UsersService::shareInstance();
    users.addUser(MakeUser({kLocal}));
    users.addUser(MakeUser({20}));
    av = AVService::sharedInstance();
    av->addOrRemoveAudioData(20, 2);
    av->addOrRemoveAudioData(20, 2);
    av->addOrRemoveAudioData(77, 2);  // unknown: added to nothing
    EXPECT_EQ(2u, av->receiveAudios().size());
    av->addOrRemoveAudioData(20, 0);
    EXPECT_TRUE(av->receiveAudios().empty()) << "a removal takes every entry of the user";
    av->addOrRemoveAudioData(20, 2);
    users.removeUserByUserId(20);
    av->addOrRemoveAudioData(20, 0);  // no longer listed: matched by id
    EXPECT_TRUE(av->receiveAudios().empty());
}

// Calls arriving on the call centre's queue while the service is torn down: the gone service
// counts nothing and leaves nothing running, the next one starts idle.
TEST_F(AVServiceTest, CallsRacingTheTeardownLeaveTheNextServiceIdle) {
    for (int round = 0; round < 50; ++round) {
        av = AVService::sharedInstance();
        auto centre = av->callCenter();
        std::weak_ptr<AVService> gone = av;
        for (const char* word : {"dial", "connect", "end", "incoming", "connect"})
            ASSERT_TRUE(CallCenter::report("call-1", CallCenter::stateOfWord(word)));
        av.reset();
        AVService::destory();
        centre->drain();
        loop.RunUntilIdle();
        Advance(1000);
        loop.RunUntilIdle();
        // The timer queue may still hold it for a moment.
        EXPECT_TRUE(zmtest::WaitUntil([&] { return gone.expired(); })) << "round " << round;
    }
    av = AVService::sharedInstance();
    Advance(1000);
    loop.RunUntilIdle();
    EXPECT_EQ(0u, av->seconds());
    EXPECT_FALSE(av->isCallStateDialing());
}

TEST_F(AVServiceTest, DestoryCompletesTheSubjectsRestoresTheVolumesAndTheNextServiceIsFresh) {
    av = AVService::sharedInstance();
    av->startSilence();
    AudioParamObj param;
    ASSERT_TRUE(c.GetConfConfig() != nullptr);
    auto config = ConfDataContainerAdaptor::getInstance().config();
    ASSERT_TRUE(config && config->ReadAudioParam(&param));
    EXPECT_EQ(0, param.nPlayVolume);
    int ended = 0;
    av->howlAudioSignal.signal().subscribe([](Unit) {}, nullptr, [&] { ++ended; });
    av->updateVideoListSingle.signal().subscribe([](Unit) {}, nullptr, [&] { ++ended; });
    av->stopVideoCaptureSessionRunning.signal().subscribe([](Unit) {}, nullptr, [&] { ++ended; });
    std::thread engine([&] { av->handleHowlChanged(90); });
    engine.join();
    loop.RunUntilIdle();
    ASSERT_TRUE(av->hasInFiveSeconds());

    AVService::destory();
    EXPECT_EQ(3, ended);
    EXPECT_FALSE(av->hasInFiveSeconds());
    ASSERT_TRUE(config->ReadAudioParam(&param));
    EXPECT_EQ(100, param.nPlayVolume);
    EXPECT_EQ(100, param.nCapVolume);
    auto fresh = AVService::sharedInstance();
    EXPECT_NE(av, fresh);
    EXPECT_EQ(0u, fresh->seconds());
    EXPECT_TRUE(fresh->receiveAudios().empty());
    EXPECT_EQ(0u, fresh->howlAudioSignal.subscriberCount()) << "no subscriber carried over";
}

// Hub events: each subject with its payload, a missing payload and an unknown user.
class HubEvents : public AVServiceTest {
protected:
    void SetUp() override {
        AVServiceTest::SetUp();
        auto& users = UsersService::shareInstance();
        users.addUser(MakeUser({kLocal, 2, 2, 1, {{1, 2}}}));
        auto attender = MakeUser({20, 2, 0, 1, {{2, 2}, {3, 1}}});
        attender->nDefVideoDevID = 3;
        users.addUser(attender);
        users.addUser(MakeUser({21, 2, 2, 1, {{4, 0}}}));
        av = AVService::sharedInstance();
        untilEnd.add(av->changeVideoStateSignal.signal().subscribe([this](const AVService::VideoState& v) {
            seen.push_back(std::to_string(std::get<0>(v)) + "/" + std::to_string(std::get<1>(v)) + "=" +
                           std::to_string(std::get<2>(v)));
        }));
        untilEnd.add(av->userDataStateSingle.signal().subscribe([this](Unit) { seen.push_back("data"); }));
        untilEnd.add(av->changeAudioStateSignal.signal().subscribe(
            [this](const std::shared_ptr<insideUserAudioState>& e) { seen.push_back("audio " + std::to_string(e->dwStateUserID)); }));
        untilEnd.add(av->updateUserInfoSignal.signal().subscribe(
            [this](const std::shared_ptr<RoomUserInfoObj>& u) { seen.push_back("info " + std::to_string(u->dwUserID)); }));
    }
    static std::shared_ptr<insideOnUserVideoState> Video(int64_t id) {
        auto e = std::make_shared<insideOnUserVideoState>();
        e->dwStateUserID = id;
        return e;
    }
    meetingInsideManager& hub = meetingInsideManager::instance();
    std::vector<std::string> seen;
};

TEST_F(HubEvents, VideoStatesShowOrRemoveChannelsWhileReceivingIsAllowed) {
    av->displayingLocalVideo = true;
    av->localCameraType = 1;
    struct Row {
        const char* name;
        std::shared_ptr<insideOnUserVideoState> event;
        std::vector<std::string> seen;
    };
    const std::vector<Row> rows = {
        {"a channel waiting for approval is skipped", Video(20), {"20/2=2"}},
        {"a closed channel of a presenter", Video(21), {"21/4=0"}},
        {"the local presenter's open channel", Video(kLocal), {"10/1=2", "data"}},
        {"an unknown user", Video(77), {}},
        {"no payload", nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        hub.signalUserVideoState.sendNext(row.event);
        EXPECT_EQ(row.seen, seen);
    }
    EXPECT_FALSE(av->displayingLocalVideo);
    EXPECT_EQ(0, av->localCameraType);

    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    seen.clear();
    hub.signalUserVideoState.sendNext(Video(20));
    EXPECT_TRUE(seen.empty()) << "receiving not allowed";
}

TEST_F(HubEvents, EnteringAndLeavingUsersBringTheirVideosAndAudio) {
    auto entering = MakeUser({30, 2, 0, 1, {{5, 2}, {6, 0}}});
    entering->audioChannel->bState = 2;
    UsersService::shareInstance().addUser(entering);  // the hub lists the user first
    RoomUserInfo& core = Seat(30, "");
    for (uint8_t id : {5, 6}) {
        VideoChannel channel;
        channel.bID = id;
        core.vclMgr.AddChannel(channel);
    }
    hub.signalUserEnter.sendNext(entering);
    EXPECT_EQ((std::vector<std::string>{"30/5=2"}), seen);
    ASSERT_EQ(1u, av->receiveAudios().size());

    seen.clear();
    hub.signalUserLeave.sendNext(uint64_t{30});
    EXPECT_EQ((std::vector<std::string>{"30/5=0", "30/6=0"}), seen);
    EXPECT_TRUE(av->receiveAudios().empty());

    seen.clear();
    auto audio = std::make_shared<insideUserAudioState>();
    audio->dwStateUserID = 20;
    audio->bAudioState = 2;
    hub.signalUserAudioState.sendNext(audio);
    auto localAudio = std::make_shared<insideUserAudioState>();
    localAudio->dwStateUserID = kLocal;
    localAudio->bAudioState = 2;
    hub.signalUserAudioState.sendNext(localAudio);
    EXPECT_EQ((std::vector<std::string>{"audio 20", "audio 10"}), seen);
    ASSERT_EQ(1u, av->receiveAudios().size()) << "the local user's own audio is not received";
    EXPECT_EQ(20u, av->receiveAudios()[0]->userInfo()->dwUserID);

    seen.clear();
    hub.signalUserEnter.sendNext(nullptr);
    hub.signalUserLeave.sendNext(std::nullopt);
    hub.signalUserAudioState.sendNext(nullptr);
    hub.signalUserUpdateInfo.sendNext(nullptr);
    hub.signalUserDataState.sendNext(nullptr);
    hub.signalVideoPollStateNotify.sendNext(nullptr);
    hub.signalEnableOnlineInvitation.sendNext(nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST_F(HubEvents, DataStatePollingUpdatesAndTheInvitationRight) {
    struct Row {
        int64_t user;
        uint8_t state;
        bool told;
    };
    for (const Row& row : {Row{kLocal, 2, true}, Row{kLocal, 1, false}, Row{20, 2, false}}) {
        seen.clear();
        auto e = std::make_shared<insideOnUserDataState>();
        e->dwStateUserID = row.user;
        e->bDataState = row.state;
        hub.signalUserDataState.sendNext(e);
        EXPECT_EQ(row.told, !seen.empty()) << row.user << " " << int(row.state);
    }

    std::vector<uint64_t> media;
    untilEnd.add(av->videoPollingSignal.signal().subscribe(
        [&](const std::shared_ptr<VideoPollingStateObj>& p) { media.push_back(p->mediaID); }));
    auto poll = std::make_shared<VideoPollingStateObj>();
    poll->current_user = 20;
    hub.signalVideoPollStateNotify.sendNext(poll);
    EXPECT_EQ(std::vector<uint64_t>{3}, media);

    seen.clear();
    hub.signalUserUpdateInfo.sendNext(MakeUser({21}));
    EXPECT_EQ(std::vector<std::string>{"info 21"}, seen);

    auto invitation = std::make_shared<insideOnEnableOnlineInvitationObj>();
    invitation->dwDstUserID = 20;
    invitation->bEnableOnlineInvitation = 1;
    hub.signalEnableOnlineInvitation.sendNext(invitation);
    EXPECT_EQ(0, c.GetUserManager().GetUserObj(kLocal)->bEnableOnlineInvitation) << "another user's right";
    invitation->dwDstUserID = kLocal;
    hub.signalEnableOnlineInvitation.sendNext(invitation);
    EXPECT_EQ(1, c.GetUserManager().GetUserObj(kLocal)->bEnableOnlineInvitation);
}

}  // namespace
