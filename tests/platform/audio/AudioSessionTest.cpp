#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioSession.h"

using namespace zmplatform;

TEST(AudioSession, ChangesAreLoggedAndFailuresLeaveTheStateAlone) {
    auto session = AudioSession::create();
    EXPECT_EQ(session->setCategory(AudioSessionCategory::PlayAndRecord,
                                   kAudioSessionMixWithOthers | kAudioSessionAllowBluetooth | kAudioSessionDefaultToSpeaker),
              0);
    EXPECT_EQ(session->setActive(true), 0);
    EXPECT_EQ(session->overrideOutputToSpeaker(true), 0);
    EXPECT_EQ(session->overrideOutputToSpeaker(false), 0);
    EXPECT_EQ(session->setPreferredIOBufferDuration(0.01), 0);
    EXPECT_EQ(session->setPreferredSampleRate(48000), 0);
    EXPECT_EQ(session->setPreferredSampleRate(1e6), -50);
    EXPECT_EQ(session->log(), (std::vector<std::string>{"category PlayAndRecord options 13", "active 1",
                                                         "override speaker", "override none",
                                                         "preferred buffer 0.01", "preferred rate 48000"}));
    EXPECT_EQ(session->category(), AudioSessionCategory::PlayAndRecord);
    EXPECT_EQ(session->categoryOptions(), 13u);

    session->clearLog();
    session->failOp(AudioSessionOp::SetActive, -12);
    session->failOp(AudioSessionOp::SetCategory, -13);
    EXPECT_EQ(session->setActive(false), -12);
    EXPECT_EQ(session->setCategory(AudioSessionCategory::Playback, 0), -13);
    EXPECT_TRUE(session->active());
    EXPECT_EQ(session->category(), AudioSessionCategory::PlayAndRecord);
    EXPECT_TRUE(session->log().empty());

    session->reset();
    EXPECT_FALSE(session->active());
    EXPECT_EQ(session->setActive(true), 0);
}

TEST(AudioSession, InjectedRouteChangesAndInterruptionsReachTheirListeners) {
    auto session = AudioSession::create();
    std::vector<uint32_t> reasonsA, reasonsB, states;
    const int a = session->addRouteChangeListener([&](uint32_t r) { reasonsA.push_back(r); });
    session->addRouteChangeListener([&](uint32_t r) {
        reasonsB.push_back(r);
        std::string route;
        session->routeName(&route);  // listeners may call back into the session
        EXPECT_EQ(route, "Headphones");
    });
    session->injectRouteChange(kAudioRouteChangeNewDeviceAvailable, "Headphones");
    session->removeRouteChangeListener(a);
    session->injectRouteChange(kAudioRouteChangeOldDeviceUnavailable);
    EXPECT_EQ(reasonsA, (std::vector<uint32_t>{1}));
    EXPECT_EQ(reasonsB, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(session->routeChangeListeners(), 1u);

    session->injectInterruption(kAudioSessionBeginInterruption);  // no listener yet: nobody hears it
    ASSERT_EQ(session->initialize([&](uint32_t s) { states.push_back(s); }), 0);
    session->injectInterruption(kAudioSessionBeginInterruption, kAudioSessionInterruptionShouldNotResume);
    session->injectInterruption(kAudioSessionEndInterruption);
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 0}));
    uint32_t type = 0;
    EXPECT_EQ(session->interruptionType(&type), 0);
    EXPECT_EQ(type, kAudioSessionInterruptionShouldResume);

    session->failOp(AudioSessionOp::RouteName, -3);
    std::string route = "kept";
    EXPECT_EQ(session->routeName(&route), -3);
    EXPECT_EQ(route, "kept");
}

TEST(AudioSession, ARemovedRouteListenerIsNotCalledOnceTheRemovalReturns) {
    // A route change reported on another thread while the listener's owner goes away: after
    // removeRouteChangeListener returns, the owner may be freed. Case false: the change is
    // with an earlier listener when the removal comes; case true: with the removed one itself.
    for (bool removedOneRunning : {false, true}) {
        auto session = AudioSession::create();
        std::atomic<bool> removing{false};
        std::atomic<bool> removed{false};
        std::atomic<bool> holding{false};
        std::atomic<int> late{0};
        auto hold = [&] {
            holding = true;
            const auto begin = std::chrono::steady_clock::now();
            while (!removing.load() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(2))
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the removal under way
        };
        session->addRouteChangeListener([&](uint32_t) {
            if (!removedOneRunning) hold();
        });
        const int id = session->addRouteChangeListener([&](uint32_t) {
            if (removedOneRunning) hold();
            if (removed.load()) ++late;
        });
        std::thread notifier([&] { session->injectRouteChange(kAudioRouteChangeOldDeviceUnavailable); });
        while (!holding.load()) std::this_thread::yield();
        removing = true;
        session->removeRouteChangeListener(id);
        removed = true;
        notifier.join();
        EXPECT_EQ(late.load(), 0) << removedOneRunning;
        EXPECT_EQ(session->routeChangeListeners(), 1u);
        // A listener may remove itself.
        int self = 0;
        self = session->addRouteChangeListener([&](uint32_t) { session->removeRouteChangeListener(self); });
        session->injectRouteChange(kAudioRouteChangeOverride);
        EXPECT_EQ(session->routeChangeListeners(), 1u);
    }
}

namespace {

// The record permission: the first question's answer comes on another thread after the request
// returned; a known answer comes at once on the caller's thread; an unanswered question calls
// nobody.
TEST(AudioSessionPermission, FirstAnswerArrivesLaterOnAnotherThreadKnownAnswersAtOnce) {
    auto session = zmplatform::AudioSession::create();
    struct Row {
        zmplatform::RecordPermission answer;
        bool granted;
    };
    for (const Row& row : {Row{zmplatform::RecordPermission::Denied, false}, Row{zmplatform::RecordPermission::Granted, true}}) {
        session->reset();
        session->setRecordPermissionAnswer(row.answer);
        std::atomic<int> calls{0};
        std::atomic<bool> granted{!row.granted};
        std::thread::id where;
        std::mutex lock;
        session->requestRecordPermission([&](bool g) {
            std::lock_guard<std::mutex> guard(lock);
            where = std::this_thread::get_id();
            granted = g;
            ++calls;
        });
        session->waitForRecordPermissionAnswers();
        EXPECT_EQ(1, calls.load());
        EXPECT_EQ(row.granted, granted.load());
        {
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_NE(std::this_thread::get_id(), where);
        }
        EXPECT_EQ(row.answer, session->recordPermission());

        bool atOnce = !row.granted;
        session->requestRecordPermission([&](bool g) { atOnce = g; });
        EXPECT_EQ(row.granted, atOnce) << "a known answer comes before the request returns";
    }
    session->reset();
    session->setRecordPermissionAnswer(zmplatform::RecordPermission::Undetermined);
    bool called = false;
    session->requestRecordPermission([&](bool) { called = true; });
    session->waitForRecordPermissionAnswers();
    EXPECT_FALSE(called);
    EXPECT_EQ(zmplatform::RecordPermission::Undetermined, session->recordPermission());
}

TEST(AudioSessionPermission, OutputPortsFollowTheRouteUnlessSet) {
    auto session = zmplatform::AudioSession::create();
    EXPECT_EQ(std::vector<std::string>{"Speaker"}, session->outputPortTypes());
    session->setOutputPortTypes({zmplatform::kAudioSessionPortBuiltInReceiver, zmplatform::kAudioSessionPortBluetoothHFP});
    EXPECT_EQ(2u, session->outputPortTypes().size());
    session->injectRouteChange(zmplatform::kAudioRouteChangeNewDeviceAvailable, zmplatform::kAudioSessionPortHeadphones);
    EXPECT_EQ(std::vector<std::string>{"Headphones"}, session->outputPortTypes());
}

}  // namespace
