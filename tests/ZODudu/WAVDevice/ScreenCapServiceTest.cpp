// The screen capture service: one source shared by sinks at their own frame rates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/ScreenCapServiceImpl.h"
#include "framecore/base/WTime.h"
#include "platform/screen/ScreenCaptureSource.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/support/TestSupport.h"

using screen_capture_lib::ScreenCapServiceImpl;

namespace {

// Writes down what the service asked of it.
class RecordingSource : public IScreenCaptureSrc {
public:
    HRESULT SetScreenSink(IScreenDataSink* sink) override {
        calls.push_back(sink ? "attach" : "detach");
        attached = sink;
        return 0;
    }
    HRESULT SetCaptureRate(IScreenDataSink*, unsigned fps) override {
        calls.push_back("rate " + std::to_string(fps));
        return 0;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
    IScreenDataSink* attached = nullptr;
};

class CountingSink : public IScreenDataSink {
public:
    HRESULT OnScreenData(unsigned char*, unsigned, unsigned, unsigned, unsigned number) override {
        ++count;
        numbers.push_back(number);
        return 0;
    }
    std::atomic<int> count{0};
    std::vector<unsigned> numbers;
};

using Calls = std::vector<std::string>;

class ScreenServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK);
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        av_device::AVDevice_ReleaseLog();
    }
    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
};

TEST_F(ScreenServiceTest, TheSourceRunsAtTheHighestRateExactlyWhileSinksAreRegistered) {
    RecordingSource src;
    CountingSink a, b;
    ScreenCapServiceImpl service;
    ASSERT_EQ(service.SetScreenCaptureSrc(&src), 0);
    EXPECT_EQ(src.Take(), Calls{});   // no sink: not attached

    ASSERT_EQ(service.AddScreenDataSink(&a), 0);
    EXPECT_EQ(src.Take(), (Calls{"attach", "rate 10"}));
    EXPECT_EQ(src.attached, static_cast<IScreenDataSink*>(&service));
    service.SetScreenDataSinkFrameRate(&a, 5);
    service.AddScreenDataSink(&b);
    EXPECT_EQ(src.Take(), Calls{});   // still 10
    service.SetScreenDataSinkFrameRate(&b, 30);
    EXPECT_EQ(src.Take(), Calls{"rate 30"});
    EXPECT_EQ(service.CaptureRate(), 30u);

    service.SetScreenDataSinkFrameRate(&b, 5);   // never lowers the rate
    EXPECT_EQ(src.Take(), Calls{});
    EXPECT_EQ(service.CaptureRate(), 30u);
    service.RemoveScreenDataSink(&a);            // recomputed from the sinks left
    EXPECT_EQ(src.Take(), Calls{"rate 5"});
    EXPECT_EQ(service.CaptureRate(), 5u);

    // A new sink counts as 10 a second, and the source hears of it.
    CountingSink c;
    service.AddScreenDataSink(&c);
    EXPECT_EQ(src.Take(), Calls{"rate 10"});
    service.RemoveScreenDataSink(&c);
    EXPECT_EQ(src.Take(), Calls{"rate 5"});

    service.RemoveScreenDataSink(&b);
    EXPECT_EQ(src.Take(), Calls{"detach"});
    EXPECT_EQ(service.CaptureRate(), 10u);
    EXPECT_EQ(service.SinkCount(), 0u);
}

TEST_F(ScreenServiceTest, BadAndRepeatedCallsChangeNothing) {
    RecordingSource src;
    CountingSink a;
    ScreenCapServiceImpl service;
    EXPECT_EQ(service.AddScreenDataSink(nullptr), E_POINTER);
    EXPECT_EQ(service.RemoveScreenDataSink(nullptr), E_POINTER);
    EXPECT_EQ(service.SetScreenDataSinkFrameRate(nullptr, 30), E_POINTER);
    EXPECT_EQ(service.NonDelegatingQueryInterface(IID_IScreenCapService, nullptr), E_POINTER);
    IScreenCapService* itf = nullptr;
    EXPECT_EQ(service.NonDelegatingQueryInterface(IID_IScreenCapService, reinterpret_cast<void**>(&itf)), 0);
    EXPECT_EQ(itf, static_cast<IScreenCapService*>(&service));

    service.SetScreenCaptureSrc(&src);
    service.AddScreenDataSink(&a);
    src.Take();
    EXPECT_EQ(service.AddScreenDataSink(&a), 0);
    EXPECT_EQ(service.SinkCount(), 1u);
    EXPECT_EQ(service.RemoveScreenDataSink(reinterpret_cast<IScreenDataSink*>(&src)), 0);   // unknown
    EXPECT_EQ(service.SetScreenDataSinkFrameRate(&a, 0), 0);     // nothing changes
    EXPECT_EQ(service.SetScreenDataSinkFrameRate(&a, 1000), 0);  // capped at 60
    EXPECT_EQ(src.Take(), Calls{"rate 60"});
    EXPECT_EQ(service.SetScreenCaptureSrc(&src), 0);             // the same source again
    EXPECT_EQ(src.Take(), Calls{});
    EXPECT_EQ(service.SinkCount(), 1u);
}

TEST_F(ScreenServiceTest, ANewSourceTakesOverTheSinksAndTheServiceLetsGoOfItsSourceAtTheEnd) {
    RecordingSource first, second, third;
    CountingSink a;
    {
        ScreenCapServiceImpl service;
        service.SetScreenCaptureSrc(&first);
        service.AddScreenDataSink(&a);
        service.SetScreenDataSinkFrameRate(&a, 25);
        first.Take();
        service.SetScreenCaptureSrc(&second);
        EXPECT_EQ(first.Take(), Calls{"detach"});
        EXPECT_EQ(second.Take(), (Calls{"attach", "rate 25"}));
        service.SetScreenCaptureSrc(nullptr);   // forgotten without a call
        EXPECT_EQ(second.Take(), Calls{});
        service.SetScreenCaptureSrc(&third);
        EXPECT_EQ(third.Take(), (Calls{"attach", "rate 25"}));
    }
    EXPECT_EQ(third.Take(), Calls{"detach"});
    EXPECT_EQ(second.Take(), Calls{});
}

// The stand-in source at the service's rate: each sink gets about its own rate, none its first
// picture, and a sink without a rate of its own up to 15 a second.
TEST_F(ScreenServiceTest, EachSinkReceivesAboutItsOwnRateFromTheSharedSource) {
    zmplatform::ScreenCaptureSource src(zmplatform::SyntheticCamera::Mode::Manual, 64, 32);
    CountingSink slow, fast, plain;
    ScreenCapServiceImpl service;
    service.AddScreenDataSink(&slow);
    service.AddScreenDataSink(&fast);
    service.AddScreenDataSink(&plain);
    service.SetScreenDataSinkFrameRate(&slow, 5);
    service.SetScreenDataSinkFrameRate(&fast, 30);
    ASSERT_EQ(service.SetScreenCaptureSrc(&src), 0);   // sinks registered: attached at once
    EXPECT_EQ(src.sink(), static_cast<IScreenDataSink*>(&service));
    EXPECT_EQ(src.captureRate(), 30u);

    for (int step = 0; step < 400; ++step) {   // 4 s in 10 ms steps
        WBASELIB::TestClock::Advance(10);
        src.pump();
    }
    EXPECT_EQ(src.delivered(), 120u);
    // Picture 1 opens each sink's window and is never delivered.
    for (CountingSink* s : {&slow, &fast, &plain}) {
        ASSERT_FALSE(s->numbers.empty());
        EXPECT_GT(s->numbers.front(), 1u);
    }
    // The rate control lets a little more than its rate through (whole frames per second).
    EXPECT_GE(slow.count, 18);
    EXPECT_LE(slow.count, 24);
    EXPECT_GE(fast.count, 112);
    EXPECT_LE(fast.count, 119);
    EXPECT_GE(plain.count, 56);
    EXPECT_LE(plain.count, 64);

    service.RemoveScreenDataSink(&slow);
    service.RemoveScreenDataSink(&fast);
    service.RemoveScreenDataSink(&plain);
    EXPECT_EQ(src.sink(), nullptr);
    EXPECT_FALSE(src.capturing());
}

// The source's own thread delivers pictures into the service while sinks come and go: a detach
// waits for the picture under way, which needs the service, so the service must not hold its
// lock while it detaches. A stuck run aborts instead of hanging the suite.
TEST_F(ScreenServiceTest, SinksComeAndGoWhileTheSourceThreadDelivers) {
    zmplatform::ScreenCaptureSource src(zmplatform::SyntheticCamera::Mode::Threaded, 64, 32);
    CountingSink a, b;
    ScreenCapServiceImpl service;
    service.SetScreenCaptureSrc(&src);
    service.AddScreenDataSink(&b);
    service.SetScreenDataSinkFrameRate(&b, 60);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        while (!done.load()) {
            WBASELIB::TestClock::Advance(5);
            std::this_thread::yield();
        }
    });
    auto run = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300; ++i) {
            service.AddScreenDataSink(&a);
            service.SetScreenDataSinkFrameRate(&a, 60);
            service.RemoveScreenDataSink(&a);
            if (i % 50 == 0) {
                // Once the source's thread is delivering, the last sink goes: it detaches while
                // pictures are due.
                const uint64_t seen = src.delivered();
                zmtest::WaitUntil([&] { return src.delivered() > seen; }, std::chrono::milliseconds(20000));
                service.RemoveScreenDataSink(&b);
                service.AddScreenDataSink(&b);
            }
        }
    });
    const bool finished = run.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    done.store(true);
    clock.join();
    if (!finished) {
        ADD_FAILURE() << "the service and its source are stuck";
        std::abort();
    }
    service.RemoveScreenDataSink(&b);
    EXPECT_FALSE(src.capturing());
    EXPECT_GE(src.delivered(), 6u);   // at least one before each of the six detaches
}

}  // namespace
