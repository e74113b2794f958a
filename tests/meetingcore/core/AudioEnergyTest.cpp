// The audio level monitor: windows stepped pass by pass, and its thread on the test clock.
#include "AvDeviceTestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "framecore/base/WTime.h"

namespace {

using avtest::AvDeviceTest;

RoomUserInfo User(uint32_t id, uint32_t source) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.audioChannel.dwSourceID = source;
    return u;
}

class AudioEnergyTest : public AvDeviceTest {
protected:
    void SetUp() override {
        AvDeviceTest::SetUp();
        Start();
        Audio({L"mic"}, {L"out"});
    }
    // The monitor lets go of the device before the framework that made it goes.
    void TearDown() override {
        energy.StopThread();
        energy.SetSource(nullptr, 0);
        AvDeviceTest::TearDown();
    }
    // One pass with these levels per source (source 0: the capture level before its -20).
    void Pass(const std::map<uint32_t, int32_t>& levels) {
        fakeav::Locked([&](fakeav::Settings& s) {
            s.audio.sourceEnergy = levels;
            auto capture = levels.find(0);
            s.audio.capEnergy = capture == levels.end() ? 0 : capture->second;
        });
        energy.GetAudioEnergy();
    }
    AudioEnergy energy;
};

TEST_F(AudioEnergyTest, AWindowAveragesTheLevelsAboveTheThresholdOfUsersHeardOftenEnough) {
    energy.SetSource(av.GetAudioDevice(), 9);
    energy.AddUser(User(9, 0));      // local: the capture level minus 20
    energy.AddUser(User(5, 50));
    energy.AddUser(User(6, 60));
    energy.AddUser(User(7, 70));
    Pass({{50, 45}, {60, 70}, {70, 39}, {0, 62}});
    Pass({{50, 50}, {60, 80}, {70, 39}, {0, 59}});
    Pass({{50, 40}, {60, 10}, {70, 39}, {0, 65}});
    energy.CalcAverageEnergy(10);
    // 5: 45, 50 and 40, of which 45 and 50 count; 6: two samples are too few; 7: 39 is dropped;
    // 9: 42, 39 (dropped) and 45 are two samples.
    EXPECT_EQ((std::map<uint64_t, int32_t>{{5, 47}}), energy.GetAverages());
    EXPECT_EQ((std::pair<uint64_t, int32_t>{5, 47}), energy.GetLoudest());

    energy.CalcAverageEnergy(10);
    EXPECT_TRUE(energy.GetAverages().empty()) << "the samples went with the window";
    EXPECT_EQ((std::pair<uint64_t, int32_t>{0, 0}), energy.GetLoudest());
}

TEST_F(AudioEnergyTest, ATieIsWonByTheLowerUserId) {
    energy.SetSource(av.GetAudioDevice(), 9);
    energy.AddUser(User(8, 80));
    energy.AddUser(User(3, 30));
    energy.AddUser(User(4, 40));
    for (int i = 0; i < 3; ++i) Pass({{80, 60}, {30, 60}, {40, 50}});
    energy.CalcAverageEnergy(10);
    EXPECT_EQ(3u, energy.GetAverages().size());
    EXPECT_EQ((std::pair<uint64_t, int32_t>{3, 60}), energy.GetLoudest());
}

TEST_F(AudioEnergyTest, TheUserListKeepsOneRecordPerUser) {
    energy.AddUser(User(5, 1));
    energy.AddUser(User(6, 2));
    energy.AddUser(User(5, 3));
    std::vector<RoomUserInfo> users = energy.GetUsers();
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ(3u, users[0].audioChannel.dwSourceID) << "replaced in place";
    energy.RemoveUser(5);
    ASSERT_EQ(1u, energy.GetUsers().size());
    energy.ClearUser();
    EXPECT_TRUE(energy.GetUsers().empty());
    Pass({{1, 90}});   // no audio device given: nothing is sampled
    energy.CalcAverageEnergy(10);
    EXPECT_TRUE(energy.GetAverages().empty());
}

TEST_F(AudioEnergyTest, ItsThreadReportsTheLoudestUserAfterTheFirstWindow) {
    struct Reports {
        std::mutex m;
        std::vector<std::pair<uint64_t, int32_t>> got;
    } reports;
    energy.SetCallback([&](uint64_t id, int32_t level) {
        std::lock_guard<std::mutex> lock(reports.m);
        reports.got.emplace_back(id, level);
    });
    fakeav::Locked([](fakeav::Settings& s) { s.audio.capEnergy = 70; });
    WBASELIB::TestClock::Install(true);
    ASSERT_TRUE(energy.Start(av.GetAudioDevice(), User(9, 0)));
    auto reported = [&] {
        std::lock_guard<std::mutex> lock(reports.m);
        return !reports.got.empty();
    };
    // Eleven passes make the first window; the clock moves one period at a time.
    for (int step = 0; step < 200 && !reported(); ++step) {
        WBASELIB::TestClock::Advance(AudioEnergy::kPeriodUs / 1000);
        zmtest::WaitUntil(reported, std::chrono::milliseconds(20));
    }
    energy.StopThread();
    WBASELIB::TestClock::Uninstall();
    std::lock_guard<std::mutex> lock(reports.m);
    ASSERT_FALSE(reports.got.empty());
    EXPECT_EQ((std::pair<uint64_t, int32_t>{9, 50}), reports.got.front());
    ASSERT_EQ(1u, energy.GetUsers().size()) << "the local user was added by the thread";
    EXPECT_EQ(9u, energy.GetUsers()[0].dwUserID);
}

// The audio device can go (released, or replaced after a device change) while the monitor
// samples it: the monitor keeps it until it lets go of it, so its thread never calls a device
// that is gone. Users come and go meanwhile from another thread.
TEST_F(AudioEnergyTest, ItsThreadKeepsSamplingSafelyWhileTheDeviceIsReleasedAndUsersChange) {
    auto deviceDestroyed = [] {
        const std::vector<fakeav::Journal> journals = fakeav::Journals("AudioDevice");
        return !journals.empty() && journals.front().destroyed;
    };
    fakeav::Locked([](fakeav::Settings& s) { s.audio.capEnergy = 70; });
    WBASELIB::TestClock::Install(true);
    ASSERT_TRUE(energy.Start(av.GetAudioDevice(), User(9, 0)));
    std::atomic<bool> done{false};
    std::thread users([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            energy.AddUser(User(100 + i % 7, i % 5));
            energy.RemoveUser(100 + (i + 3) % 7);
            if (i % 50 == 0) energy.ClearUser();
        }
    });
    auto sampledSince = [](size_t before) {
        return [before] { return fakeav::Calls("AudioDevice", 0, "GetCapEnergy").size() > before; };
    };
    for (int step = 0; step < 5; ++step) {
        const size_t before = fakeav::Calls("AudioDevice", 0, "GetCapEnergy").size();
        WBASELIB::TestClock::Advance(AudioEnergy::kPeriodUs / 1000);
        zmtest::WaitUntil(sampledSince(before), std::chrono::milliseconds(200));
    }
    mgr.ReleaseAudioComponent();
    EXPECT_FALSE(deviceDestroyed()) << "the running monitor still holds the device";
    for (int step = 0; step < 5; ++step) WBASELIB::TestClock::Advance(AudioEnergy::kPeriodUs / 1000);
    done = true;
    users.join();
    energy.StopThread();
    WBASELIB::TestClock::Uninstall();
    EXPECT_FALSE(deviceDestroyed());
    energy.SetSource(nullptr, 0);
    EXPECT_TRUE(deviceDestroyed()) << "let go once the monitor no longer samples it";
}

}  // namespace
