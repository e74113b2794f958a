// The render manager adaptor over the fake render managers: render events fired on a render
// thread reach the target on the main loop, the binding follows the core, rectangles are cut
// towards zero, an unbound adaptor does nothing, and adaptors destroyed while a render thread
// fires get no message.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"

namespace {

using avadaptortest::MeetingMediaFixture;
using RenderAdaptorTest = MeetingMediaFixture;
using zmplatform::Value;

// A target that keeps the messages it got, and on which thread.
struct MessageSink {
    void On(const Value& message) {
        messages.push_back(message);
        onThread.push_back(std::this_thread::get_id());
        if (adaptorGone.load()) ++afterGone;
    }
    std::vector<Value> messages;
    std::vector<std::thread::id> onThread;
    std::atomic<bool> adaptorGone{false};
    std::atomic<int> afterGone{0};
};

uint64_t Add(VideoRenderManagerAdaptor& adaptor, const std::shared_ptr<MessageSink>& sink) {
    return adaptor.addRender(reinterpret_cast<void*>(0x10), sink,
                             VideoRenderManagerAdaptor::Action(&MessageSink::On));
}

TEST_F(RenderAdaptorTest, FirstPictureEventReachesTheTargetOnTheMainLoopWithTheRenderID) {
    Media();
    VideoRenderManagerAdaptor adaptor;
    ASSERT_TRUE(adaptor.setForRemoteRenderManager());
    auto sink = std::make_shared<MessageSink>();
    const uint64_t id = Add(adaptor, sink);
    ASSERT_NE(0u, id);
    EXPECT_EQ(std::vector<std::string>{"AddRender 5 callback 200"}, fakeav::Calls("VideoRenderManager", 0, "AddRender"));

    const uint64_t event = (uint64_t{1} << 32) | 4097;
    ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", static_cast<uint32_t>(id), event));
    EXPECT_TRUE(sink->messages.empty()) << "posted, not delivered on the render thread";
    loop.RunUntilIdle();
    ASSERT_EQ(1u, sink->messages.size());
    const Value& m = sink->messages[0];
    EXPECT_EQ(200u, m["nMsgID"].asUInt());
    EXPECT_EQ(4097u, m["wParam"].asUInt()) << "the low 32 bits of the event";
    EXPECT_EQ(id, m["lParam"].asUInt());
    EXPECT_EQ(0u, m["dwReserved"].asUInt());
    EXPECT_EQ(std::this_thread::get_id(), sink->onThread[0]);

    // Another message id is not a render message.
    EXPECT_EQ(0, VideoRenderManagerAdaptor::RenderCallback(201, 4097, static_cast<int64_t>(id), 0, 1));
    loop.RunUntilIdle();
    EXPECT_EQ(1u, sink->messages.size());
}

TEST_F(RenderAdaptorTest, TheBindingFollowsTheCoreOnEveryRead) {
    Media();
    VideoRenderManagerAdaptor adaptor;
    IVideoRenderManager* remote = c.GetRemoteVideoRenderManager();
    IVideoRenderManager* local0 = c.GetLocalRenderManager(0);
    ASSERT_NE(nullptr, local0);
    ASSERT_NE(remote, local0);

    EXPECT_EQ(nullptr, adaptor.videoRenderManager()) << "unbound until a binding call";
    EXPECT_TRUE(adaptor.setLocalRenderManagerWithIndex(0));
    EXPECT_EQ(remote, adaptor.videoRenderManager()) << "index 0 means the remote manager";

    // The core makes its managers again (a room left and entered): the adaptor follows.
    c.DestroyComponent();
    EXPECT_EQ(nullptr, adaptor.videoRenderManager());
    Media();
    EXPECT_EQ(c.GetRemoteVideoRenderManager(), adaptor.videoRenderManager());

    // A negative index binds nothing and never re-binds.
    EXPECT_FALSE(adaptor.setLocalRenderManagerWithIndex(-1));
    EXPECT_EQ(nullptr, adaptor.videoRenderManager());
    EXPECT_EQ(0u, Add(adaptor, std::make_shared<MessageSink>()));
}

TEST_F(RenderAdaptorTest, AnUnboundAdaptorAnswersZeroAndCallsNothing) {
    Media();
    VideoRenderManagerAdaptor adaptor;
    Mark();
    uint64_t size = 7;
    VideoRender_StateObj state;
    const std::vector<int64_t> results = {
        static_cast<int64_t>(Add(adaptor, std::make_shared<MessageSink>())),
        adaptor.removeRender(1),
        adaptor.pauseRender(1, true),
        adaptor.setDisplayMode(1, 3),
        adaptor.setRenderPos(1, zmplatform::CGRectMake(1, 2, 3, 4)),
        adaptor.show(1, true),
        adaptor.showText(1, "name"),
        adaptor.write(1, nullptr, 0),
        adaptor.getState(1, &state),
        adaptor.readLastFrame(1, nullptr, &size),
        adaptor.setRawDataCallback(1, {}, {}),
    };
    EXPECT_EQ(std::vector<int64_t>(results.size(), 0), results);
    EXPECT_TRUE(Since({"VideoRenderManager ", "VideoDevice "}).empty());
}

TEST_F(RenderAdaptorTest, RenderRectanglesAreCutTowardsZero) {
    Media();
    VideoRenderManagerAdaptor adaptor;
    ASSERT_TRUE(adaptor.setForRemoteRenderManager());
    const uint64_t id = Add(adaptor, std::make_shared<MessageSink>());
    struct Case {
        zmplatform::CGRect rect;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {zmplatform::CGRectMake(10.7, 20.2, 100.5, 50.5), "10 20 111 70"},
        {zmplatform::CGRectMake(-10.7, -0.5, 5.2, 0.4), "-10 0 -5 0"},
        {zmplatform::CGRectMake(0, 0, 1920.999, 1080.001), "0 0 1920 1080"},
        // A layout gone wrong: past the 32-bit bounds they are held there, what is no number is 0.
        {zmplatform::CGRectMake(1e300, -1e300, 0, 0), "2147483647 -2147483648 2147483647 -2147483648"},
        {zmplatform::CGRectMake(std::nan(""), 5, 10, std::nan("")), "0 5 0 0"},
        {zmplatform::CGRectMake(2147483000.0, 0, 1000.0, 0), "2147483000 0 2147483647 0"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(0, adaptor.setRenderPos(id, k.rect));
        EXPECT_EQ("SetRenderPos " + std::to_string(id) + " " + k.sent,
                  fakeav::Calls("VideoRenderManager", 0, "SetRenderPos").back());
    }
}

// A render left behind by a destroyed adaptor keeps its notify record; a new adaptor made in the
// same memory does not get its messages.
TEST_F(RenderAdaptorTest, ARenderOfAGoneAdaptorDoesNotReachAnAdaptorAtTheSameAddress) {
    Media();
    alignas(VideoRenderManagerAdaptor) unsigned char storage[sizeof(VideoRenderManagerAdaptor)];
    auto* first = new (storage) VideoRenderManagerAdaptor();
    ASSERT_TRUE(first->setForRemoteRenderManager());
    auto firstSink = std::make_shared<MessageSink>();
    const uint64_t left = Add(*first, firstSink);
    first->~VideoRenderManagerAdaptor();

    auto* second = new (storage) VideoRenderManagerAdaptor();
    ASSERT_TRUE(second->setForRemoteRenderManager());
    auto secondSink = std::make_shared<MessageSink>();
    const uint64_t own = Add(*second, secondSink);
    ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", static_cast<uint32_t>(left), 4097));
    ASSERT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", static_cast<uint32_t>(own), 4097));
    loop.RunUntilIdle();
    EXPECT_TRUE(firstSink->messages.empty());
    ASSERT_EQ(1u, secondSink->messages.size());
    EXPECT_EQ(own, secondSink->messages[0]["lParam"].asUInt());
    second->~VideoRenderManagerAdaptor();
}

// Adaptors destroyed one by one on the main thread while a render thread keeps firing at their
// renders: no message reaches a target once its adaptor is gone (and, under the sanitizers,
// nothing touches a destroyed adaptor).
TEST_F(RenderAdaptorTest, AdaptorsDestroyedWhileARenderThreadFiresGetNoMessage) {
    Media();
    constexpr int kAdaptors = 8;
    std::vector<std::unique_ptr<VideoRenderManagerAdaptor>> adaptors;
    std::vector<std::shared_ptr<MessageSink>> sinks;
    std::vector<uint32_t> ids;
    for (int i = 0; i < kAdaptors; ++i) {
        adaptors.push_back(std::make_unique<VideoRenderManagerAdaptor>());
        ASSERT_TRUE(adaptors.back()->setForRemoteRenderManager());
        sinks.push_back(std::make_shared<MessageSink>());
        ids.push_back(static_cast<uint32_t>(Add(*adaptors.back(), sinks.back())));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> fired{0};
    std::thread render([&] {
        while (!stop.load())
            for (uint32_t id : ids)
                if (fakeav::RunRenderEvent("VideoRenderManager", id, 4097)) ++fired;
    });
    bool firing = true;
    for (int i = 0; i < kAdaptors; ++i) {
        // Messages of this adaptor reach it, one more is on its way, then it goes.
        const int before = fired.load();
        firing = zmtest::WaitUntil([&] {
            loop.RunUntilIdle();
            return fired.load() >= before + kAdaptors;
        }) && firing;
        EXPECT_TRUE(fakeav::RunRenderEvent("VideoRenderManager", ids[i], 4097));
        adaptors[i].reset();
        sinks[i]->adaptorGone = true;
        loop.RunUntilIdle();
    }
    stop = true;
    render.join();
    loop.RunUntilIdle();
    EXPECT_TRUE(firing);
    int delivered = 0;
    for (const auto& sink : sinks) {
        EXPECT_EQ(0, sink->afterGone.load());
        delivered += static_cast<int>(sink->messages.size());
    }
    EXPECT_GT(delivered, 0);
}

}  // namespace
