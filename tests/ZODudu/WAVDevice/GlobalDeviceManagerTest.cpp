// The global device manager: the video device table with its updates, the capture sources it
// owns and starts, the audio questions without an engine, and the stream identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"

using av_device::CGlobalDeviceManager;
using av_device::VidDevInf;

namespace {

// A capture source that counts what the manager did with it; the test owns it.
class CountingSource : public IVideoDevSource {
public:
    explicit CountingSource(HRESULT startResult = 0) : m_startResult(startResult) {}
    HRESULT StartCapture(Video_Param*, uint32_t streamId) override {
        ++starts;
        lastStream = streamId;
        return m_startResult;
    }
    HRESULT StopCapture() override {
        ++stops;
        return 0;
    }
    HRESULT SetParam(const Video_Param*) override { return 0; }
    HRESULT GetParam(CamPara*) override { return 0; }
    HRESULT WriteVideoFrame(VideoFrame*) override { return 0; }
    HRESULT SetUseExternalImageData(bool) override { return 0; }
    HRESULT EnableDataSink(bool) override { return 0; }
    void SetDataSink(CVideoDataCallbackDev*) override {}
    HRESULT DoCommand(uint32_t, void*, void*, void*, void*) override { return 0; }
    HRESULT Release() override {
        ++releases;
        return 0;
    }
    void OnEncoderParamChange(const tagBITMAPINFOHEADER&, const Video_Encoder_Param&) override {}

    int starts = 0, stops = 0, releases = 0;
    uint32_t lastStream = 0;

private:
    HRESULT m_startResult;
};

VidDevInf Record(const wchar_t* id, IVideoDevSource* source) {
    VidDevInf r;
    std::memset(&r, 0, sizeof(r));
    r.kind = 1;
    std::wcsncpy(r.szDeviceID, id, VidDevInf::kTextChars - 1);
    std::wcsncpy(r.szDeviceName, id, VidDevInf::kTextChars - 1);
    r.source = source;
    return r;
}

// (index, identifier) of every present device, in table order.
std::vector<std::pair<int, std::wstring>> Devices(CGlobalDeviceManager& m) {
    VideoCapDeviceInfo infos[8];
    const int32_t n = m.GetVideoCapDevInfo(infos, 8);
    std::vector<std::pair<int, std::wstring>> out;
    for (int32_t i = 0; i < n; ++i) out.emplace_back(infos[i].nDeviceIndex, infos[i].szDeviceID);
    return out;
}

class DeviceManagerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK); }
    void TearDown() override { av_device::AVDevice_ReleaseLog(); }
    int Logged(const std::string& line) {
        const std::vector<std::string> lines = m_centre.mgr.Lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }

    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
};

TEST_F(DeviceManagerTest, AfterConstructionTheDefaultCameraAdapterIsDeviceZero) {
    CGlobalDeviceManager m;
    EXPECT_EQ(m.GetVideoCapDevCount(), 1);
    EXPECT_EQ(Devices(m), (std::vector<std::pair<int, std::wstring>>{{0, L"iOS Video Capture"}}));
    VideoCapDeviceInfo info{};
    ASSERT_EQ(m.GetVideoCapDevInfo(&info, 1), 1);
    EXPECT_STREQ(info.szDeviceName, L"iOS Video Capture");
    EXPECT_EQ(info.pPlugin, nullptr);
    EXPECT_EQ(m.GetVideoCapDevInfo(&info, 0), 0);

    IVideoDevSource* source = m.GetVideoDevSource(0);
    EXPECT_NE(dynamic_cast<WVideo::VideoDevSourceOutWriteAdapter*>(source), nullptr);
    EXPECT_EQ(m.GetVideoDevSource(64), nullptr);
    EXPECT_EQ(m.GetVideoDevSource(~uint64_t(0)), nullptr);
    EXPECT_FALSE(m.IsForbidRender());
    m.SetForbidRender(true);
    EXPECT_TRUE(m.IsForbidRender());
    EXPECT_EQ(Logged("Construction Component"), 1);
}

TEST_F(DeviceManagerTest, DeviceNamesByIndexNeedSixtyFourCharactersAndABuffer) {
    CGlobalDeviceManager m;
    struct Case {
        int32_t index;
        uint32_t length;
        bool buffer;
        HRESULT result;
        const wchar_t* text;   // what the buffer holds afterwards
    };
    const Case cases[] = {
        {0, 64, false, E_INVALIDARG, L"untouched"}, {0, 0, true, E_INVALIDARG, L"untouched"},
        {0, 63, true, 0, L"untouched"},             {0, 64, true, 0, L"IOS Video Capture"},
        {5, 200, true, 0, L"IOS Video Capture"},    {-1, 64, true, 0, L"IOS Video Capture"},
    };
    for (const Case& c : cases) {
        wchar_t name[200];
        std::wcscpy(name, L"untouched");
        EXPECT_EQ(m.GetVideoCapDevInfo(c.index, c.buffer ? name : nullptr, c.length), c.result)
            << c.index << " " << c.length;
        EXPECT_STREQ(name, c.text) << c.index << " " << c.length;
    }
}

TEST_F(DeviceManagerTest, BadArgumentsAndTheMaximumAreRefusedWithoutChangingTheTable) {
    CGlobalDeviceManager m;
    int plugin_ = 0;
    auto* plugin = reinterpret_cast<av_device::IAVPlugin*>(&plugin_);   // never called
    wchar_t name[] = L"plug";
    EXPECT_EQ(m.AddVideoPlugin(plugin, name), E_FAIL);
    EXPECT_EQ(m.AddVideoPlugin(nullptr, name), E_POINTER);
    EXPECT_EQ(m.AddVideoPlugin(plugin, nullptr), E_POINTER);
    EXPECT_EQ(m.RemoveVideoPlugin(plugin), 0);
    EXPECT_EQ(m.GetVideoCapDevCount(), 1);
    EXPECT_EQ(m.AddVideoDevSourceExternal(nullptr, L"x", L"x"), 0);
    m.RemoveVideoDevSource(nullptr);
    EXPECT_FALSE(m.UpdateVideoDevSourceInternal(nullptr, 1));
    VidDevInf none = Record(L"x", nullptr);
    EXPECT_FALSE(m.UpdateVideoDevSourceInternal(&none, 0));
    EXPECT_FALSE(m.UpdateVideoDevSourceInternal(&none, 65));
    EXPECT_EQ(Devices(m), (std::vector<std::pair<int, std::wstring>>{{0, L"iOS Video Capture"}}));

    // The table has six slots: a larger maximum is refused.
    for (int32_t refused : {0, -1, 7, 64, 65}) EXPECT_FALSE(m.SetMaxNumVideoCapDevices(refused)) << refused;
    for (int32_t taken : {1, 6}) EXPECT_TRUE(m.SetMaxNumVideoCapDevices(taken)) << taken;

    // Without an engine the audio questions fail instead of reaching one.
    wchar_t buffer[64] = L"untouched";
    EXPECT_EQ(m.AddAudioPlugin(plugin, name), E_FAIL);
    EXPECT_EQ(m.RemoveAudioPlugin(plugin), E_FAIL);
    EXPECT_EQ(m.GetAudioCapDevCount(), 0);
    EXPECT_EQ(m.GetAudioCapDevInfo(0, buffer, 64), E_FAIL);
    EXPECT_STREQ(buffer, L"untouched");
    EXPECT_FALSE(m.Initialize(nullptr));
    EXPECT_EQ(m.GetAudioCapDevCount(), 0);
}

TEST_F(DeviceManagerTest, EachAddedSourceGetsTheLowestFreeSlotAndIsReleasedOnceAtTheEnd) {
    CountingSource b, c;
    {
        CGlobalDeviceManager m;
        EXPECT_EQ(m.AddVideoDevSourceExternal(&b, L"Camera B", L"cam-b"), 2);
        EXPECT_EQ(m.AddVideoDevSourceExternal(&c, L"Camera C", nullptr), 3);
        EXPECT_EQ(Devices(m),
                  (std::vector<std::pair<int, std::wstring>>{{0, L"iOS Video Capture"}, {1, L"cam-b"}, {2, L""}}));
        // Each device is backed by the source it was added with.
        EXPECT_EQ(m.GetVideoDevSource(1), &b);
        EXPECT_EQ(m.GetVideoDevSource(2), &c);
        EXPECT_NE(dynamic_cast<WVideo::VideoDevSourceOutWriteAdapter*>(m.GetVideoDevSource(0)), nullptr);
        EXPECT_STREQ(m.Slot(1).szDeviceName, L"Camera B");
        EXPECT_EQ(b.releases + c.releases, 0);
    }
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(c.releases, 1);
}

TEST_F(DeviceManagerTest, AFullTableRefusesTheSourceAndTheCallerKeepsIt) {
    std::vector<CountingSource> sources(6);
    CGlobalDeviceManager m;
    for (int i = 0; i < 5; ++i) {
        const std::wstring id = L"cam-" + std::to_wstring(i);
        EXPECT_EQ(m.AddVideoDevSourceExternal(&sources[size_t(i)], id.c_str(), id.c_str()), i + 2);
    }
    const auto before = Devices(m);
    EXPECT_EQ(m.AddVideoDevSourceExternal(&sources[5], L"one too many", L"cam-5"), 0);
    EXPECT_EQ(Logged("AddVideoDevSourceExternalPluginAndDev :7"), 1);
    EXPECT_EQ(Devices(m), before);
    EXPECT_EQ(sources[5].releases, 0);

    // A lower maximum hides the devices above it, and refuses what no longer fits.
    ASSERT_TRUE(m.SetMaxNumVideoCapDevices(2));
    EXPECT_EQ(m.GetVideoCapDevCount(), 2);
    EXPECT_EQ(m.AddVideoDevSourceExternal(&sources[5], L"x", L"x"), 0);
    ASSERT_TRUE(m.SetMaxNumVideoCapDevices(6));
}

// The table holds the default device (0), B (1) and C (2); B is removed. An update listing C
// and a new D keeps C at 2, frees 0 and 1 and puts D into 0, the lowest free slot.
TEST_F(DeviceManagerTest, AnUpdateKeepsTheIndexOfAKnownDeviceAndPutsANewOneIntoTheLowestFreeSlot) {
    CountingSource b, c, d;
    {
        CGlobalDeviceManager m;
        ASSERT_EQ(m.AddVideoDevSourceExternal(&b, L"B", L"cam-b"), 2);
        ASSERT_EQ(m.AddVideoDevSourceExternal(&c, L"C", L"cam-c"), 3);
        m.RemoveVideoDevSource(&b);
        EXPECT_EQ(m.GetVideoCapDevCount(), 2);
        EXPECT_EQ(m.GetVideoDevSource(1), &b);   // stays in its record until an update

        const VidDevInf records[] = {Record(L"cam-c", &c), Record(L"cam-d", &d)};
        ASSERT_TRUE(m.UpdateVideoDevSourceInternal(records, 2));
        EXPECT_EQ(Devices(m), (std::vector<std::pair<int, std::wstring>>{{0, L"cam-d"}, {2, L"cam-c"}}));
        EXPECT_EQ(m.GetVideoDevSource(2), &c);
        EXPECT_EQ(m.GetVideoDevSource(0), &d);
        EXPECT_EQ(m.GetVideoDevSource(1), nullptr);
        EXPECT_EQ(m.Slot(1).state, 0);

        // Moving to an index a device has needs a new capture; the same index never does.
        EXPECT_TRUE(m.NeedRecreateVideoCapture(2, 0));
        EXPECT_FALSE(m.NeedRecreateVideoCapture(2, 2));
        EXPECT_FALSE(m.NeedRecreateVideoCapture(0, 40));
        // A free slot carries its number as index but holds no device (1 was B's, 3 never held one).
        EXPECT_FALSE(m.NeedRecreateVideoCapture(2, 1));
        EXPECT_FALSE(m.NeedRecreateVideoCapture(2, 3));
    }
    // The default adapter went with its device (released, else LeakSanitizer finds it); the
    // removed B went back to the test; C and D are released with the manager.
    EXPECT_EQ(b.releases, 0);
    EXPECT_EQ(c.releases, 1);
    EXPECT_EQ(d.releases, 1);
}

TEST_F(DeviceManagerTest, ADeviceChangeKeepsTheDefaultDeviceAndBringsItBackWhenNoneIsLeft) {
    CGlobalDeviceManager m;
    IVideoDevSource* adapter = m.GetVideoDevSource(0);
    EXPECT_EQ(m.NotifyCapDeviceChange(), 0);
    EXPECT_EQ(m.GetVideoDevSource(0), adapter);
    EXPECT_EQ(Devices(m), (std::vector<std::pair<int, std::wstring>>{{0, L"iOS Video Capture"}}));

    m.RemoveVideoDevSource(adapter);
    EXPECT_EQ(m.GetVideoCapDevCount(), 0);
    EXPECT_EQ(m.NotifyCapDeviceChange(), 0);
    EXPECT_EQ(Devices(m), (std::vector<std::pair<int, std::wstring>>{{0, L"iOS Video Capture"}}));
    IVideoDevSource* fresh = m.GetVideoDevSource(0);
    EXPECT_NE(dynamic_cast<WVideo::VideoDevSourceOutWriteAdapter*>(fresh), nullptr);
    EXPECT_NE(fresh, adapter);
    adapter->Release();   // the removed one is ours again
}

// Two devices may carry the same identifier (two sources registered under one name, or two
// without one): every device change must keep each of them once, at its own slot with its own
// source, instead of copying one of them into a further slot each time.
TEST_F(DeviceManagerTest, DevicesSharingAnIdentifierKeepTheirSlotsAcrossDeviceChanges) {
    for (const wchar_t* id : {L"cam", L""}) {
        CountingSource a, b;
        {
            CGlobalDeviceManager m;
            ASSERT_EQ(m.AddVideoDevSourceExternal(&a, L"A", id), 2);
            ASSERT_EQ(m.AddVideoDevSourceExternal(&b, L"B", id), 3);
            for (int change = 0; change < 3; ++change) {
                EXPECT_EQ(m.NotifyCapDeviceChange(), 0);
                EXPECT_EQ(m.GetVideoCapDevCount(), 3) << "change " << change << " id '" << id << "'";
                EXPECT_EQ(m.GetVideoDevSource(1), &a);
                EXPECT_EQ(m.GetVideoDevSource(2), &b);
                EXPECT_EQ(m.Slot(3).state, 0);
            }
            // One more device still fits after the changes.
            CountingSource c;
            EXPECT_EQ(m.AddVideoDevSourceExternal(&c, L"C", L"cam-c"), 4);
            m.RemoveVideoDevSource(&c);
        }
        EXPECT_EQ(a.releases, 1);
        EXPECT_EQ(b.releases, 1);
    }
}

TEST_F(DeviceManagerTest, StartingADeviceSourceChecksItsArgumentsAndStopsASourceThatFailed) {
    CountingSource good, failing(E_FAIL);
    CGlobalDeviceManager m;   // after its sources: it releases them as it goes
    ASSERT_EQ(m.AddVideoDevSourceExternal(&good, L"good", L"good"), 2);
    ASSERT_EQ(m.AddVideoDevSourceExternal(&failing, L"failing", L"failing"), 3);

    struct Case {
        int32_t index;
        bool param, out;
        HRESULT result;
        IVideoDevSource* got;
    };
    const Case cases[] = {
        {1, false, true, E_POINTER, nullptr}, {1, true, false, E_POINTER, nullptr},
        {64, true, true, E_FAIL, nullptr},    {-1, true, true, E_FAIL, nullptr},
        {2, true, true, E_FAIL, nullptr},     {1, true, true, 0, &good},
        {4, true, true, 0, nullptr},   // a free slot: no source, no error
    };
    for (const Case& c : cases) {
        Video_Param param = MakeDefaultVideoParam();
        param.CapParam.nCapDevIndex = c.index;
        int marker = 0;
        IVideoDevSource* out = reinterpret_cast<IVideoDevSource*>(&marker);
        EXPECT_EQ(m.GetVideoDevSourceInstance(77, c.param ? &param : nullptr, c.out ? &out : nullptr), c.result)
            << c.index;
        if (c.out && c.param) {
            EXPECT_EQ(out, c.got) << c.index;
        }
    }
    EXPECT_EQ(good.starts, 1);
    EXPECT_EQ(good.lastStream, 77u);
    EXPECT_EQ(good.stops, 0);
    EXPECT_EQ(failing.starts, 1);
    EXPECT_EQ(failing.stops, 1);
    EXPECT_EQ(Logged("ERR:GetVideoDevSource stmid[77] StartCapture fail"), 1);
}

// Device changes reported on two threads at once while no device is present bring back one
// default device, not one each.
TEST_F(DeviceManagerTest, DeviceChangesAtOnceBringBackOneDefaultDevice) {
    int doubled = 0;
    for (int round = 0; round < 100; ++round) {
        CGlobalDeviceManager m;
        IVideoDevSource* adapter = m.GetVideoDevSource(0);
        m.RemoveVideoDevSource(adapter);
        std::atomic<int> ready{0};
        auto notify = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            m.NotifyCapDeviceChange();
        };
        std::thread first(notify), second(notify);
        first.join();
        second.join();
        if (m.GetVideoCapDevCount() != 1) ++doubled;
        adapter->Release();   // the removed one is ours again
    }
    EXPECT_EQ(doubled, 0);
}

// The only test of this program that takes stream identifiers, so the first is the process's.
TEST(StreamIdTest, IdentifiersStartAtOneAndNeverRepeatAcrossThreads) {
    EXPECT_EQ(CGlobalDeviceManager::MallocStmID(), 1u);
    EXPECT_EQ(CGlobalDeviceManager::MallocStmID(), 2u);
    constexpr int kThreads = 8, kCalls = 10000;
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            got[size_t(t)].reserve(kCalls);
            for (int i = 0; i < kCalls; ++i) got[size_t(t)].push_back(CGlobalDeviceManager::MallocStmID());
        });
    for (std::thread& th : threads) th.join();
    std::vector<uint32_t> all;
    for (const auto& g : got) {
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));   // each thread's own calls rise
        all.insert(all.end(), g.begin(), g.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 3u);
    EXPECT_EQ(all.back(), uint32_t(2 + kThreads * kCalls));
    EXPECT_EQ(CGlobalDeviceManager::MallocStmID(), uint32_t(3 + kThreads * kCalls));
}

}  // namespace
