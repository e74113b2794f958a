// The render proxy manager, its wrappers and render threads: ids and the render map, lookups of
// window-less and pre-destroyed renders, the settings a rebuild replays, the written frame,
// the render threads' spread, passes, waits, posted calls and the removal handshake.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/Render/IOSRenderView.h"
#include "ZODudu/WVideo/Render/VideoRenderEx.h"
#include "ZODudu/WVideo/Render/VideoRenderIOS.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/Render/render_proxy_manager.h"
#include "ZODudu/WVideo/Render/render_proxy_raw_video.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WVideo/RenderTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using wvideo::RenderProxyManager;
using wvideo::RenderProxyWrapper;

constexpr int32_t kFail = int32_t(0x80004005);

// What the fake proxies of one test did, in order, each line prefixed with the render id.
struct FakeJournal {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> deleted{0};
    std::atomic<int> writes{0};
    VideoFrame lastFrame{};
    bool lastForbid = false;
    std::thread::id drawThread;
    std::thread::id preDestroyThread;
    std::vector<uint32_t> processOrder;
    std::vector<uint32_t> processNow;

    void Add(uint32_t id, const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::to_string(id) + " " + call);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
        processOrder.clear();
        processNow.clear();
    }
};

// A proxy without a window that writes down what it is asked and asks for the delay it is given.
class FakeProxy : public wvideo::RenderProxyBase {
public:
    FakeProxy(uint32_t id, FakeJournal* journal, uint32_t fourcc)
        : RenderProxyBase(id, nullptr, WBASE_NOTIFY{}), m_journal(journal), m_fourcc(fourcc) {
        ++journal->made;
    }
    ~FakeProxy() override { ++m_journal->deleted; }

    std::atomic<uint32_t> next{10};
    std::atomic<uint32_t> consumed{0};

    void Open() override { Log("Open"); }
    void Destroy() override {
        ++m_journal->destroyed;
        Log("Destroy");
    }
    void WriteFitAllType(VideoFrame* frame) override {
        std::lock_guard<std::mutex> lock(m_journal->mutex);
        m_journal->lastFrame = *frame;
        m_journal->lastForbid = IsForbidden();
        ++m_journal->writes;
    }
    bool SavePicture(const wchar_t*) override { return true; }
    int32_t Pause(bool pause) override {
        Log("Pause " + std::to_string(pause));
        const bool was = m_paused.exchange(pause);
        return was != pause ? 1 : 0;
    }
    bool IsPaused() override { return m_paused; }
    void Show(bool show) override {
        Log("Show " + std::to_string(show));
        RenderProxyBase::Show(show);
    }
    void SetDisplayMode(int mode) override {
        Log("SetDisplayMode " + std::to_string(mode));
        RenderProxyBase::SetDisplayMode(mode);
    }
    void SetRawDataCallback(void* user, int (*frame)(void*, VideoFrame*), bool (*rect)(void*, tagRECT*)) override {
        Log(std::string("SetRawDataCallback ") + (user != nullptr ? "user" : "-") + (frame != nullptr ? " frame" : " -") +
            (rect != nullptr ? " rect" : " -"));
    }
    void SetRenderWinPos(tagRECT* rect) override {
        Log("SetRenderWinPos " + std::to_string(rect->left) + "," + std::to_string(rect->right));
    }
    void SetForbidRender(bool forbid) override {
        Log("SetForbidRender " + std::to_string(forbid));
        RenderProxyBase::SetForbidRender(forbid);
    }
    bool ReadLastFrame(unsigned char*, unsigned int*) override { return true; }
    void GetState(VideoRender_State* state) override { state->dwWidth = 77; }
    void SetSyncTime(IPlaySyncTime* sync) override { Log(sync != nullptr ? "SetSyncTime clock" : "SetSyncTime -"); }
    void SetReversedDataCallback(IReversedDataCb* cb) override {
        Log(cb != nullptr ? "SetReversedDataCallback cb" : "SetReversedDataCallback -");
    }
    void SetCommonDataSink(ICommonDataSink* sink) override {
        Log(sink != nullptr ? "SetCommonDataSink sink" : "SetCommonDataSink -");
    }
    void DoProcess(unsigned int now, unsigned int* used, unsigned int* wait) override {
        {
            std::lock_guard<std::mutex> lock(m_journal->mutex);
            m_journal->processOrder.push_back(RenderId());
            m_journal->processNow.push_back(now);
        }
        *used = consumed;
        *wait = next;
    }
    void OnDraw() override {
        {
            std::lock_guard<std::mutex> lock(m_journal->mutex);
            m_journal->drawThread = std::this_thread::get_id();
        }
        Log("OnDraw");
    }
    void PreDestory() override {
        {
            std::lock_guard<std::mutex> lock(m_journal->mutex);
            m_journal->preDestroyThread = std::this_thread::get_id();
        }
        Log("PreDestory");
    }
    void DoDrawLastFrame() override {}
    int32_t StartRecvStats() override { return Stat("StartRecvStats"); }
    int32_t StopRecvStats() override { return Stat("StopRecvStats"); }
    int32_t GetRecvStats(unsigned int*, unsigned int*, unsigned int*, unsigned int*) override { return 0; }
    int32_t StartP2pRttStats(unsigned int interval, unsigned int param) override {
        return Stat("StartP2pRttStats " + std::to_string(interval) + " " + std::to_string(param));
    }
    int32_t StopP2pRttStats() override { return Stat("StopP2pRttStats"); }
    int32_t StartCartonStats() override { return Stat("StartCartonStats"); }
    int32_t StopCartonStats() override { return Stat("StopCartonStats"); }
    int32_t GetCartonStats(const char*, void*) override { return 0; }

    uint32_t FourCC() const { return m_fourcc; }

private:
    void Log(const std::string& call) { m_journal->Add(RenderId(), call); }
    int32_t Stat(const std::string& call) {
        Log(call);
        return 0;
    }
    FakeJournal* m_journal;
    uint32_t m_fourcc;
    std::atomic<bool> m_paused{false};
};

wvideo::RenderProxyFactory FakeFactory(FakeJournal* journal) {
    return [journal](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
        if (p.dataType == kFourCCTexture) return nullptr;
        journal->Add(p.renderId, "made " + std::to_string(reinterpret_cast<uintptr_t>(p.window)));
        return new FakeProxy(p.renderId, journal, p.dataType);
    };
}

FakeProxy* FakeOf(const std::shared_ptr<RenderProxyWrapper>& w) { return dynamic_cast<FakeProxy*>(w->Proxy().get()); }

// A window pointer the fake proxies never look behind.
void* FakeWindow(uintptr_t n) { return reinterpret_cast<void*>(0x1000 * n); }

std::vector<uint8_t> CodedFrame(bool key, unsigned width8, unsigned height8, size_t payload = 16) {
    std::vector<uint8_t> bytes(VideoFrameHeaderV1::kSize + payload, 0x5A);
    VideoFrameHeaderV1 h;
    h.SetCodecId(3);
    h.SetKeyFrame(key);
    h.SetMarker(true);
    h.SetWidthDiv8(width8);
    h.SetHeightDiv8(height8);
    h.Write(bytes.data());
    return bytes;
}

int RawCallback(void*, VideoFrame*) { return 0; }

struct DummyClock {};
struct DummyReversed {};
struct DummySink {};

TEST(RenderProxyManagerTest, ThreadsStartTwoAtFirstAndOneMorePerNineRendersEach) {
    wvideotest::VideoLogCapture log;
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_THREADED);
    manager.SetProxyFactory(FakeFactory(&journal));
    auto* center = manager.ExeCenter();
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(center->StartedThreads(), 0) << "no thread before the first render";

    std::vector<uint32_t> ids;
    for (int i = 1; i <= 19; ++i) {
        const uint32_t id = manager.AddRender(FakeWindow(uintptr_t(i)), WBASE_NOTIFY{}, 100 + uint32_t(i), kFourCCH264);
        ids.push_back(id);
        EXPECT_EQ(id, uint32_t(i)) << "ids count from 1";
        auto w = manager.FindRender(id);
        ASSERT_TRUE(w);
        const int expected = i <= 18 ? (i - 1) % 2 : 2;
        EXPECT_EQ(center->ThreadIndexOf(w.get()), expected) << "render " << i;
        EXPECT_EQ(w->Exe(), &center->Thread(expected));
        EXPECT_EQ(center->StartedThreads(), i <= 18 ? 2 : 3) << "render " << i;
    }
    EXPECT_EQ(log.Count("StartThread this:"), 3);
    EXPECT_EQ(log.Count("CRenderExeCenter minThreadNum:2 CheckInit finish"), 1);
    EXPECT_EQ(log.Count("StartRender min threadID[2] current thread count[3],render count[19]"), 1);
    EXPECT_EQ(log.Count("StartRender min threadID[1] current thread count[2],render count[18]"), 1);
    EXPECT_EQ(log.Count("AddRender enter hwnd:"), 19);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(center->Thread(t).RenderCount(), t < 2 ? 9u : 1u);
    }

    // Removing renders takes them off their threads; a new one goes where there are fewest.
    manager.PreDestroyRender(ids[0]);
    manager.DestroyRender(ids[0]);
    manager.PreDestroyRender(ids[2]);
    manager.DestroyRender(ids[2]);
    EXPECT_EQ(center->Thread(0).RenderCount(), 7u);
    EXPECT_EQ(center->Renders(), 17u);
    const uint32_t next = manager.AddRender(FakeWindow(50), WBASE_NOTIFY{}, 1, kFourCCH264);
    EXPECT_EQ(next, 20u);
    EXPECT_EQ(center->ThreadIndexOf(manager.FindRender(next).get()), 2);
    EXPECT_EQ(journal.destroyed, 2);
}

TEST(RenderProxyManagerTest, WindowlessAndPreDestroyedRendersAreNotFound) {
    wvideotest::VideoLogCapture log;
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_THREADED);
    manager.SetProxyFactory(FakeFactory(&journal));

    const uint32_t bare = manager.AddRender(nullptr, WBASE_NOTIFY{}, 5, kFourCCH264);
    EXPECT_EQ(bare, 1u);
    EXPECT_EQ(manager.ExeCenter()->StartedThreads(), 0) << "a render without a window starts no thread";
    EXPECT_EQ(journal.made, 0);
    EXPECT_FALSE(manager.Show(bare, true));
    EXPECT_EQ(log.Count("Warn Cannot find render id=1 object"), 1);
    EXPECT_EQ(manager.GetCount(), 1u);

    const uint32_t shown = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 6, kFourCCH264);
    EXPECT_EQ(manager.GetCount(), 2u);
    EXPECT_TRUE(manager.Show(shown, false));
    manager.PreDestroyRender(shown);
    EXPECT_FALSE(manager.Show(shown, true));
    EXPECT_EQ(log.Count("render is pre destoryed 2"), 1);
    EXPECT_EQ(log.Count("Warn Cannot find render id=2 object"), 1);
    EXPECT_EQ(manager.GetCount(), 1u) << "a pre-destroyed render is not counted";
    // The queued frames are dropped on the render's thread.
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(journal.mutex);
        return journal.preDestroyThread != std::thread::id();
    }));
    EXPECT_NE(journal.preDestroyThread, std::this_thread::get_id());

    manager.DestroyRender(shown);
    manager.DestroyRender(bare);
    EXPECT_EQ(log.Count("DestroyRender renderid:2"), 1);
    EXPECT_EQ(manager.GetCount(), 0u);
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_EQ(journal.deleted, 1);
    manager.DestroyRender(99);  // unknown: nothing
}

// What the manager answers for an id that names no render, operation by operation.
TEST(RenderProxyManagerTest, UnknownIdsGetTheFailureOfEachOperation) {
    FakeJournal journal;  // outlives the manager, whose renders write to it when they go
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    const uint32_t bare = manager.AddRender(nullptr, WBASE_NOTIFY{}, 0, kFourCCH264);
    for (uint32_t id : {bare, 42u}) {
        SCOPED_TRACE(id);
        VideoRender_State state{};
        tagRECT rect{};
        unsigned int n = 0;
        unsigned char byte = 0;
        VideoFrame frame{};
        std::vector<uint8_t> coded = CodedFrame(true, 8, 6);
        EXPECT_FALSE(manager.ShowText(id, L"x"));
        EXPECT_FALSE(manager.ShowText2(id, L"x", 0, 1, 1, 0, 0));
        EXPECT_FALSE(manager.ShowText3(id, 0, L"x", 0, 1, 1, 0, 0));
        EXPECT_FALSE(manager.OnDraw(id));
        EXPECT_FALSE(manager.Show(id, true));
        EXPECT_FALSE(manager.SetDisplayMode(id, 1));
        EXPECT_FALSE(manager.SetSyncTime(id, nullptr));
        EXPECT_FALSE(manager.SetReversedDataCallback(id, nullptr));
        EXPECT_FALSE(manager.GetState(id, &state));
        EXPECT_FALSE(manager.GetRenderPos(id, &rect));
        EXPECT_FALSE(manager.GetRenderWinPos(id, &rect));
        EXPECT_FALSE(manager.SetRenderWinPos(id, &rect));
        EXPECT_FALSE(manager.SavePicture(id, L"/tmp/x.bmp"));
        EXPECT_FALSE(manager.ReadLastFrame(id, &byte, &n));
        EXPECT_EQ(manager.PauseRender(id, true), 0);
        EXPECT_EQ(manager.ReadLastFrame2(id, &byte, 1, &n, nullptr), kFail);
        EXPECT_EQ(manager.AddCommonDataSink(id, nullptr), kFail);
        EXPECT_EQ(manager.RemoveCommonDataSink(id), kFail);
        EXPECT_EQ(manager.StartRecvStats(id), kFail);
        EXPECT_EQ(manager.StopRecvStats(id), kFail);
        EXPECT_EQ(manager.GetRecvStats(id, &n, &n, &n, &n), kFail);
        EXPECT_EQ(manager.StartP2pRttStats(id, 1000, 1), kFail);
        EXPECT_EQ(manager.StopP2pRttStats(id), kFail);
        EXPECT_EQ(manager.StartCartonStats(id), kFail);
        EXPECT_EQ(manager.StopCartonStats(id), kFail);
        EXPECT_EQ(manager.GetCartonStats(id, "k", nullptr), kFail);
        EXPECT_FALSE(manager.Write(id, coded.data(), uint32_t(coded.size()), nullptr, false));
        EXPECT_FALSE(manager.Write(id, &frame));
        manager.SetRawDataCallback(id, nullptr, nullptr, nullptr);
        manager.SetRenderWnd(id, nullptr);
    }
    // A found render with null out pointers.
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 0, kFourCCH264);
    EXPECT_FALSE(manager.GetState(id, nullptr));
    EXPECT_FALSE(manager.GetRenderPos(id, nullptr));
    EXPECT_FALSE(manager.GetRenderWinPos(id, nullptr));
    EXPECT_FALSE(manager.SetRenderWinPos(id, nullptr));
    EXPECT_FALSE(manager.Write(id, nullptr));
    VideoRender_State state{};
    EXPECT_TRUE(manager.GetState(id, &state));
    EXPECT_EQ(state.dwWidth, 77u);
}

TEST(RenderProxyManagerTest, AWrittenCodedFrameCarriesItsHeaderAndTheForbidFlag) {
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 3, kFourCCH264);

    struct Case {
        const char* name;
        bool key;
        unsigned w8, h8;
        bool withFormat;
        bool forbid;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"key frame, sizes from the header in units of 8", true, 80, 45, false, false, 80, 45},
        {"delta frame, forbidden", false, 160, 90, false, true, 160, 90},
        {"sizes from the format", true, 80, 45, true, false, 1280, 720},
        {"largest header sizes", false, 4095, 4095, false, true, 4095, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = CodedFrame(c.key, c.w8, c.h8);
        tagBITMAPINFOHEADER format{};
        format.biWidth = 1280;
        format.biHeight = 720;
        const int before = journal.writes;
        ASSERT_TRUE(manager.Write(id, bytes.data(), uint32_t(bytes.size()), c.withFormat ? &format : nullptr, c.forbid));
        ASSERT_EQ(journal.writes, before + 1);
        std::lock_guard<std::mutex> lock(journal.mutex);
        EXPECT_EQ(journal.lastFrame.fourcc, kFourCCH264);
        EXPECT_EQ(journal.lastFrame.data, bytes.data());
        EXPECT_EQ(journal.lastFrame.length, bytes.size());
        EXPECT_EQ(journal.lastFrame.keyFrame, c.key ? 1 : 0);
        EXPECT_EQ(journal.lastFrame.width, c.width);
        EXPECT_EQ(journal.lastFrame.height, c.height);
        EXPECT_EQ(journal.lastFrame.sampleTime, 0);
        EXPECT_EQ(journal.lastForbid, c.forbid) << "the flag is set before the frame is written";
    }
    // Frames shorter than the header, or without data, are dropped.
    std::vector<uint8_t> bytes = CodedFrame(true, 8, 8);
    const int before = journal.writes;
    EXPECT_FALSE(manager.Write(id, bytes.data(), 7, nullptr, false));
    EXPECT_FALSE(manager.Write(id, nullptr, 64, nullptr, false));
    EXPECT_EQ(journal.writes, before);

    // Every render that can be found gets the frame of WriteAllRenderFitAll.
    const uint32_t second = manager.AddRender(FakeWindow(2), WBASE_NOTIFY{}, 4, kFourCCH264);
    const uint32_t gone = manager.AddRender(FakeWindow(3), WBASE_NOTIFY{}, 5, kFourCCH264);
    manager.AddRender(nullptr, WBASE_NOTIFY{}, 6, kFourCCH264);
    manager.PreDestroyRender(gone);
    VideoFrame frame{};
    frame.fourcc = kFourCCH264;
    frame.data = bytes.data();
    frame.length = uint32_t(bytes.size());
    EXPECT_TRUE(manager.WriteAllRenderFitAll(&frame, true));
    EXPECT_EQ(journal.writes, before + 2);
    (void)second;
}

TEST(RenderProxyManagerTest, ARebuildReplaysEveryKeptSettingButTheForbidFlag) {
    wvideotest::VideoLogCapture log;
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(7), WBASE_NOTIFY{}, 9, kFourCCH264);
    EXPECT_EQ(journal.made, 1);

    DummyClock clock;
    DummyReversed reversed;
    DummySink sink;
    int user = 0;
    tagRECT pos{10, 20, 30, 40};
    EXPECT_EQ(manager.PauseRender(id, true), 1);
    EXPECT_TRUE(manager.Show(id, false));
    EXPECT_TRUE(manager.SetDisplayMode(id, 3));
    manager.SetRawDataCallback(id, &user, &RawCallback, [](void*, tagRECT*) { return true; });
    EXPECT_TRUE(manager.SetSyncTime(id, reinterpret_cast<IPlaySyncTime*>(&clock)));
    EXPECT_TRUE(manager.SetReversedDataCallback(id, reinterpret_cast<IReversedDataCb*>(&reversed)));
    EXPECT_EQ(manager.AddCommonDataSink(id, reinterpret_cast<ICommonDataSink*>(&sink)), 0);
    EXPECT_TRUE(manager.SetRenderWinPos(id, &pos));
    EXPECT_EQ(manager.StartRecvStats(id), 0);
    EXPECT_EQ(manager.StartCartonStats(id), 0);
    EXPECT_EQ(manager.StopCartonStats(id), 0);
    EXPECT_EQ(manager.StartP2pRttStats(id, 1000, 7), 0);
    std::vector<uint8_t> coded = CodedFrame(true, 8, 8);
    ASSERT_TRUE(manager.Write(id, coded.data(), uint32_t(coded.size()), nullptr, true));
    journal.Clear();

    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 16);
    VideoFrame frame{};
    frame.fourcc = kFourCCI420;
    frame.width = 64;
    frame.height = 48;
    frame.data = picture.data();
    frame.length = uint32_t(picture.size());
    ASSERT_TRUE(manager.Write(id, &frame));
    EXPECT_EQ(log.Count("WriteFitAllType ReBuildRender stmid:9, dataType:" + std::to_string(int(kFourCCI420)) +
                        ",  m_DataFormat:" + std::to_string(int(kFourCCH264)) + ", render:0x"),
              1);
    EXPECT_EQ(journal.made, 2);
    EXPECT_EQ(journal.deleted, 1) << "the old proxy is gone";
    const std::vector<std::string> expected = {
        "1 PreDestory",
        "1 made " + std::to_string(reinterpret_cast<uintptr_t>(FakeWindow(7))),
        "1 Open",
        "1 Show 0",
        "1 Pause 1",
        "1 SetDisplayMode 3",
        "1 SetRawDataCallback user frame -",
        "1 SetSyncTime clock",
        "1 SetReversedDataCallback cb",
        "1 SetCommonDataSink sink",
        "1 SetRenderWinPos 10,30",
        "1 StartRecvStats",
        "1 StartP2pRttStats 1000 7",
    };
    EXPECT_EQ(journal.Calls(), expected);
    auto w = manager.FindRender(id);
    ASSERT_NE(FakeOf(w), nullptr);
    EXPECT_EQ(FakeOf(w)->FourCC(), kFourCCI420);
    EXPECT_FALSE(FakeOf(w)->IsForbidden()) << "a new proxy starts with rendering allowed";
    EXPECT_EQ(journal.lastFrame.fourcc, kFourCCI420) << "the frame reaches the new proxy";

    // The same type again is written without a rebuild.
    ASSERT_TRUE(manager.Write(id, &frame));
    EXPECT_EQ(journal.made, 2);
}

TEST(RenderProxyManagerTest, AFrameThatMakesTheRenderRebuildReachesTheNewProxyWithItsForbidFlag) {
    std::vector<uint8_t> coded = CodedFrame(true, 8, 6);
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 16);
    struct Case {
        const char* name;
        bool toEveryRender;  // WriteAllRenderFitAll of a picture to coded renders, else a coded frame to a raw render
        bool forbid;
    };
    const Case cases[] = {
        {"a forbidden coded frame to a raw render", false, true},
        {"an allowed coded frame to a raw render", false, false},
        {"a forbidden picture to every coded render", true, true},
        {"an allowed picture to every coded render", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJournal journal;
        RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
        manager.SetProxyFactory(FakeFactory(&journal));
        const uint32_t id =
            manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 0, c.toEveryRender ? kFourCCH264 : kFourCCI420);
        if (c.toEveryRender) {
            VideoFrame frame{};
            frame.fourcc = kFourCCI420;
            frame.data = picture.data();
            frame.length = uint32_t(picture.size());
            ASSERT_TRUE(manager.WriteAllRenderFitAll(&frame, c.forbid));
        } else {
            ASSERT_TRUE(manager.Write(id, coded.data(), uint32_t(coded.size()), nullptr, c.forbid));
        }
        EXPECT_EQ(journal.made, 2) << "the frame made the render build a new proxy";
        EXPECT_EQ(journal.writes, 1);
        EXPECT_EQ(journal.lastForbid, c.forbid) << "the flag of the proxy when the frame reached it";
        auto w = manager.FindRender(id);
        ASSERT_NE(FakeOf(w), nullptr);
        EXPECT_EQ(FakeOf(w)->FourCC(), c.toEveryRender ? kFourCCI420 : kFourCCH264);
        EXPECT_EQ(FakeOf(w)->IsForbidden(), c.forbid);
    }
}

// Holds the first thread that passes it once armed, until the test opens it.
struct Gate {
    std::atomic<bool> armed{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};
    void Pass() {
        if (!armed.exchange(false)) return;
        reached = true;
        while (!open) std::this_thread::yield();
    }
};

// A fake proxy that stops at the gate when the first setting is replayed to it, and answers the
// statistics' switches with its own result.
class GatedProxy : public FakeProxy {
public:
    GatedProxy(uint32_t id, FakeJournal* journal, uint32_t fourcc, Gate* gate, int32_t answer)
        : FakeProxy(id, journal, fourcc), m_gate(gate), m_answer(answer) {}
    void Show(bool show) override {
        m_gate->Pass();
        FakeProxy::Show(show);
    }
    int32_t StartRecvStats() override { return Answer(FakeProxy::StartRecvStats()); }
    int32_t StopRecvStats() override { return Answer(FakeProxy::StopRecvStats()); }
    int32_t StartCartonStats() override { return Answer(FakeProxy::StartCartonStats()); }
    int32_t StopCartonStats() override { return Answer(FakeProxy::StopCartonStats()); }
    int32_t StartP2pRttStats(unsigned int interval, unsigned int param) override {
        return Answer(FakeProxy::StartP2pRttStats(interval, param));
    }
    int32_t StopP2pRttStats() override { return Answer(FakeProxy::StopP2pRttStats()); }

private:
    int32_t Answer(int32_t) const { return m_answer; }
    Gate* m_gate;
    int32_t m_answer;
};

// Whether the last of the journal's start / stop calls of a statistic was a start.
bool StatisticOn(const std::vector<std::string>& calls, const std::string& start, const std::string& stop) {
    bool on = false;
    for (const std::string& c : calls) {
        if (c == start) on = true;
        if (c == stop) on = false;
    }
    return on;
}

TEST(RenderProxyManagerTest, AStatisticSwitchedDuringARebuildEndsAsSwitchedAndAnswersForTheNewProxy) {
    constexpr int32_t kNewProxyAnswer = int32_t(0x80004001);
    struct Statistic {
        const char* name;
        std::function<int32_t(RenderProxyManager&, uint32_t)> start, stop;
        std::string started, stopped;  // as the journal has them
    };
    const Statistic statistics[] = {
        {"receive", [](RenderProxyManager& m, uint32_t id) { return m.StartRecvStats(id); },
         [](RenderProxyManager& m, uint32_t id) { return m.StopRecvStats(id); }, "1 StartRecvStats", "1 StopRecvStats"},
        {"carton", [](RenderProxyManager& m, uint32_t id) { return m.StartCartonStats(id); },
         [](RenderProxyManager& m, uint32_t id) { return m.StopCartonStats(id); }, "1 StartCartonStats",
         "1 StopCartonStats"},
        {"peer round trip", [](RenderProxyManager& m, uint32_t id) { return m.StartP2pRttStats(id, 1000, 7); },
         [](RenderProxyManager& m, uint32_t id) { return m.StopP2pRttStats(id); }, "1 StartP2pRttStats 1000 7",
         "1 StopP2pRttStats"},
    };
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 16);
    for (const Statistic& st : statistics) {
        for (const bool switchOn : {false, true}) {
            // Stopped while the new proxy is made (no proxy yet), or while the settings are being
            // replayed to it (a round already read the old switch).
            for (const bool whileReplaying : {false, true}) {
                SCOPED_TRACE(std::string(st.name) + (switchOn ? ", switched on" : ", switched off") +
                             (whileReplaying ? " while the settings are replayed" : " while the proxy is made"));
                FakeJournal journal;
                Gate gate;
                RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
                manager.SetProxyFactory([&](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
                    if (!whileReplaying) gate.Pass();
                    return new GatedProxy(p.renderId, &journal, p.dataType, &gate,
                                          p.dataType == kFourCCI420 ? kNewProxyAnswer : 0);
                });
                const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 0, kFourCCH264);
                if (!switchOn) ASSERT_EQ(st.start(manager, id), 0);
                journal.Clear();

                gate.armed = true;
                std::thread writer([&] {
                    VideoFrame frame{};
                    frame.fourcc = kFourCCI420;
                    frame.data = picture.data();
                    frame.length = uint32_t(picture.size());
                    manager.Write(id, &frame);
                });
                const bool reached = zmtest::WaitUntil([&] { return gate.reached.load(); }, std::chrono::seconds(20));
                const int32_t result = switchOn ? st.start(manager, id) : st.stop(manager, id);
                gate.open = true;
                writer.join();
                ASSERT_TRUE(reached);

                // Before the new proxy exists the switch is kept for it (0); once it exists the
                // switch reaches it and the answer is its own.
                EXPECT_EQ(result, whileReplaying ? kNewProxyAnswer : 0);
                EXPECT_EQ(journal.made, 2);
                EXPECT_EQ(StatisticOn(journal.Calls(), st.started, st.stopped), switchOn)
                    << "the new proxy ends as the kept switch says";
                auto w = manager.FindRender(id);
                ASSERT_NE(FakeOf(w), nullptr);
                EXPECT_EQ(FakeOf(w)->FourCC(), kFourCCI420);
                EXPECT_EQ(journal.writes, 1);
            }
        }
    }
}

TEST(RenderProxyManagerTest, TextRendersHaveNoProxyAndDropEveryFrame) {
    wvideotest::VideoLogCapture log;
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 2, kFourCCTexture);
    auto w = manager.FindRender(id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Proxy(), nullptr);
    EXPECT_TRUE(w->IsPaused());
    EXPECT_FALSE(w->Draw());
    unsigned int consumed = 1, next = 0;
    w->DoProcess(0, &consumed, &next);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(next, wvideo::kRenderIdleWaitMs);
    EXPECT_EQ(manager.StartRecvStats(id), kFail);
    EXPECT_EQ(manager.ReadLastFrame2(id, nullptr, 0, nullptr, nullptr), kFail);
    EXPECT_EQ(manager.PauseRender(id, true), 0);
    EXPECT_TRUE(manager.Show(id, false)) << "kept for a later proxy";

    std::vector<uint8_t> descriptor(128, 1);
    VideoFrame frame{};
    frame.fourcc = kFourCCTexture;
    frame.data = descriptor.data();
    frame.length = uint32_t(descriptor.size());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(manager.Write(id, &frame));
    EXPECT_EQ(log.Count("WriteFitAllType ReBuildRender"), 3);
    EXPECT_EQ(journal.made, 0);
    EXPECT_EQ(journal.writes, 0);

    // A coded frame then builds a proxy with the settings kept meanwhile.
    std::vector<uint8_t> coded = CodedFrame(true, 8, 8);
    ASSERT_TRUE(manager.Write(id, coded.data(), uint32_t(coded.size()), nullptr, false));
    ASSERT_NE(FakeOf(w), nullptr);
    EXPECT_TRUE(FakeOf(w)->IsPaused());
    EXPECT_FALSE(FakeOf(w)->IsShown());
    EXPECT_EQ(journal.writes, 1);
}

TEST(RenderProxyManagerTest, AHeldRenderOutlivesItsRemovalAndBuildsNoProxyAfterIt) {
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_THREADED);
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 2, kFourCCH264);
    std::shared_ptr<RenderProxyWrapper> held = manager.FindRender(id);
    ASSERT_TRUE(held);
    manager.PreDestroyRender(id);
    manager.DestroyRender(id);
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_EQ(journal.deleted, 1);
    EXPECT_EQ(manager.FindRender(id), nullptr);
    EXPECT_EQ(manager.ExeCenter()->Thread(0).RenderCount(), 0u);

    // The caller still inside an operation finds a wrapper without a proxy, which stays so.
    EXPECT_EQ(held->Exe(), nullptr);
    EXPECT_TRUE(held->IsPaused());
    EXPECT_EQ(held->StartRecvStats(), kFail);
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 16);
    VideoFrame frame{};
    frame.fourcc = kFourCCI420;
    frame.data = picture.data();
    frame.length = uint32_t(picture.size());
    held->WriteFitAllType(&frame);
    EXPECT_EQ(journal.made, 1) << "a destroyed render builds no new proxy";
    EXPECT_EQ(journal.writes, 0);
}

// One presentation pass, run by the test on a thread that is not started.
TEST(RenderProxyManagerTest, APassSeesTheTimeSpentBeforeItAndSortsByDelay) {
    WBASELIB::TestClock::Install(true);
    FakeJournal journal;
    auto pool = std::make_shared<wvideo::BytesObjectPool>();
    wvideo::RenderProxyExe exe;
    EXPECT_EQ(exe.DoVideoPresent(), wvideo::kRenderIdleWaitMs) << "no render: 50 ms";

    std::vector<std::shared_ptr<RenderProxyWrapper>> renders;
    const uint32_t delays[3] = {40, 250, 7};
    const uint32_t used[3] = {3, 4, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        renders.push_back(std::make_shared<RenderProxyWrapper>(i + 1, FakeWindow(i + 1), WBASE_NOTIFY{}, pool, 0,
                                                               kFourCCH264, FakeFactory(&journal)));
        FakeOf(renders.back())->next = delays[i];
        FakeOf(renders.back())->consumed = used[i];
        exe.AddExRender(renders.back());
    }
    exe.AddExRender(renders[0]);  // listed once only
    EXPECT_EQ(exe.RenderCount(), 3u);
    const uint32_t t0 = WBASELIB::timeGetTime();
    EXPECT_EQ(exe.DoVideoPresent(), 7u);
    {
        std::lock_guard<std::mutex> lock(journal.mutex);
        EXPECT_EQ(journal.processOrder, (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(journal.processNow, (std::vector<uint32_t>{t0, t0 + 3, t0 + 7}));
    }
    journal.Clear();
    // Sorted by the delays asked for; a paused render is skipped and keeps its place.
    FakeOf(renders[2])->Pause(true);
    FakeOf(renders[0])->next = 400;
    EXPECT_EQ(exe.DoVideoPresent(), 7u) << "the paused render's delay still counts";
    {
        std::lock_guard<std::mutex> lock(journal.mutex);
        EXPECT_EQ(journal.processOrder, (std::vector<uint32_t>{1, 2}));
    }
    FakeOf(renders[2])->Pause(false);
    FakeOf(renders[2])->next = 300;
    FakeOf(renders[1])->next = 250;
    journal.Clear();
    EXPECT_EQ(exe.DoVideoPresent(), 100u) << "at most 100 ms";
    {
        std::lock_guard<std::mutex> lock(journal.mutex);
        EXPECT_EQ(journal.processOrder, (std::vector<uint32_t>{3, 2, 1}));
    }
    exe.ClearRenders();
    WBASELIB::TestClock::Uninstall();
}

// The wait a running thread chooses after its passes.
TEST(RenderProxyManagerTest, ARunningThreadWaitsForTheSmallestDelayBetween5And100Ms) {
    struct Case {
        int renders;
        uint32_t delay;
        uint32_t wait;
    };
    const Case cases[] = {{0, 0, 50}, {1, 7, 7}, {1, 2, 5}, {1, 250, 100}, {2, 30, 30}};
    FakeJournal journal;
    auto pool = std::make_shared<wvideo::BytesObjectPool>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.renders) + " renders asking for " + std::to_string(c.delay));
        wvideo::RenderProxyExe exe;
        std::vector<std::shared_ptr<RenderProxyWrapper>> renders;
        for (int i = 0; i < c.renders; ++i) {
            renders.push_back(std::make_shared<RenderProxyWrapper>(uint32_t(i + 1), FakeWindow(1), WBASE_NOTIFY{}, pool,
                                                                   0, kFourCCH264, FakeFactory(&journal)));
            FakeOf(renders.back())->next = c.delay + uint32_t(i) * 40;
            exe.AddExRender(renders.back());
        }
        ASSERT_TRUE(exe.StartThread());
        // The second pass has seen every render's own delay.
        ASSERT_TRUE(zmtest::WaitUntil([&] { return exe.Passes() >= 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(exe.LastWaitMs(), c.wait);
        exe.StopThread();
        exe.ClearRenders();
    }
}

TEST(RenderProxyManagerTest, DrawAndDropRequestsRunOnTheRenderThread) {
    FakeJournal journal;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_THREADED);
    manager.SetProxyFactory(FakeFactory(&journal));
    const uint32_t id = manager.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 2, kFourCCH264);
    EXPECT_TRUE(manager.OnDraw(id));
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(journal.mutex);
        return journal.drawThread != std::thread::id();
    }));
    EXPECT_NE(journal.drawThread, std::this_thread::get_id());

    // A preview manager draws at once on the caller's thread.
    FakeJournal local;
    RenderProxyManager preview(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    preview.SetProxyFactory(FakeFactory(&local));
    const uint32_t lid = preview.AddRender(FakeWindow(1), WBASE_NOTIFY{}, 2, kFourCCH264);
    EXPECT_TRUE(preview.OnDraw(lid));
    EXPECT_EQ(local.drawThread, std::this_thread::get_id());
    preview.PreDestroyRender(lid);
    EXPECT_EQ(local.preDestroyThread, std::this_thread::get_id());
}

TEST(RenderProxyManagerTest, APostThatFailsDeletesItsArgumentAndSaysSo) {
    FakeJournal journal;
    auto pool = std::make_shared<wvideo::BytesObjectPool>();
    auto w = std::make_shared<RenderProxyWrapper>(1, FakeWindow(1), WBASE_NOTIFY{}, pool, 0, kFourCCH264,
                                                  FakeFactory(&journal));
    {
        wvideo::RenderProxyExe exe;  // never started: its queue fills up
        exe.AddExRender(w);
        int posted = 0;
        while (posted < int(WBASELIB::WTHREAD_QUEUE_CAPACITY) + 5 && w->Draw()) ++posted;
        EXPECT_EQ(posted, int(WBASELIB::WTHREAD_QUEUE_CAPACITY));
        EXPECT_FALSE(w->Draw());
        EXPECT_FALSE(exe.PostCall(w.get(), wvideo::kRenderPostCallDraw, 0, nullptr));
        exe.ClearRenders();
    }  // the queued arguments go with the thread object (the leak checker watches)
}

TEST(RenderProxyManagerTest, ARemovalTheThreadAnswersEndsWithoutWaitingOutItsTimeOut) {
    WBASELIB::TestClock::Install(true);  // frozen: only the answer can end the wait
    FakeJournal journal;
    auto pool = std::make_shared<wvideo::BytesObjectPool>();
    wvideo::RenderProxyExe exe;
    auto kept = std::make_shared<RenderProxyWrapper>(1, FakeWindow(1), WBASE_NOTIFY{}, pool, 0, kFourCCH264,
                                                     FakeFactory(&journal));
    auto gone = std::make_shared<RenderProxyWrapper>(2, FakeWindow(2), WBASE_NOTIFY{}, pool, 0, kFourCCH264,
                                                     FakeFactory(&journal));
    exe.AddExRender(kept);
    exe.AddExRender(gone);
    ASSERT_TRUE(exe.StartThread());

    // A removal message naming a listed address under another id (a render removed and another
    // made at its address) removes nothing.
    const uint64_t passes = exe.Passes();
    ASSERT_TRUE(WBASELIB::WThread::PostThreadMessage(&exe, wvideo::kRenderExeMsgRemove,
                                                     reinterpret_cast<uint64_t>(kept.get()), 77));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return exe.Passes() > passes; }));
    EXPECT_TRUE(exe.Lists(kept.get()));

    std::atomic<bool> done{false};
    std::thread remover([&] {
        exe.DelExRenderEx(gone.get());
        done = true;
    });
    const bool finished = zmtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(20));
    if (!finished) WBASELIB::TestClock::Advance(1000);  // let the remover go before failing
    remover.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(exe.Lists(gone.get()));
    EXPECT_TRUE(exe.Lists(kept.get()));
    EXPECT_EQ(gone->Exe(), nullptr);
    EXPECT_EQ(gone->Proxy(), nullptr);
    EXPECT_EQ(journal.destroyed, 1);
    exe.StopThread();
    exe.ClearRenders();
    WBASELIB::TestClock::Uninstall();
}

TEST(RenderProxyManagerTest, ARemovalTheThreadDoesNotAnswerWaitsAtMostASecond) {
    WBASELIB::TestClock::Install(true);
    FakeJournal journal;
    auto pool = std::make_shared<wvideo::BytesObjectPool>();
    wvideo::RenderProxyExe exe;  // never started: nobody answers
    auto w = std::make_shared<RenderProxyWrapper>(1, FakeWindow(1), WBASE_NOTIFY{}, pool, 0, kFourCCH264,
                                                  FakeFactory(&journal));
    exe.AddExRender(w);
    std::atomic<int> tid{0};
    std::atomic<bool> done{false};
    uint32_t began = 0, ended = 0;
    std::thread remover([&] {
        began = WBASELIB::GetTickCount();
        tid = zmtest::CurrentThreadId();
        exe.DelExRenderEx(w.get());
        ended = WBASELIB::GetTickCount();
        done = true;
    });
    ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
    WBASELIB::TestClock::Advance(999);
    ASSERT_TRUE(zmtest::WaitUntilAsleep(tid));
    EXPECT_FALSE(done) << "the answer is waited for up to 1000 ms";
    WBASELIB::TestClock::Advance(1);
    const bool finished = zmtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(20));
    if (!finished) WBASELIB::TestClock::Advance(100000);
    remover.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ended - began, 1000u);
    EXPECT_FALSE(exe.Lists(w.get())) << "the caller takes the render off itself";
    EXPECT_EQ(w->Exe(), nullptr);
    EXPECT_EQ(journal.destroyed, 1);
    WBASELIB::TestClock::Uninstall();
}

TEST(RenderProxyManagerTest, DestroyingTheManagerRemovesEveryRenderAndStopsItsThreads) {
    wvideotest::VideoLogCapture log;
    FakeJournal journal;
    {
        RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_THREADED);
        manager.SetProxyFactory(FakeFactory(&journal));
        for (int i = 0; i < 5; ++i) manager.AddRender(FakeWindow(uintptr_t(i + 1)), WBASE_NOTIFY{}, 0, kFourCCH264);
        manager.AddRender(nullptr, WBASE_NOTIFY{}, 0, kFourCCH264);
        EXPECT_EQ(manager.GetCount(), 6u);
    }
    EXPECT_EQ(journal.made, 5);
    EXPECT_EQ(journal.destroyed, 5);
    EXPECT_EQ(journal.deleted, 5);
    EXPECT_EQ(log.Count("leave RenderProxyExe thread,this["), 2);
    EXPECT_EQ(log.Count("DestroyRender renderid:"), 6);
}

// The real proxies: a coded render written a raw picture becomes a raw-video render in the same
// window, with the same settings, and draws the picture.
class RenderProxyManagerViewTest : public rendertest::RenderFixture {};

TEST_F(RenderProxyManagerViewTest, ACodedRenderWrittenARawPictureBecomesARawRenderAndDrawsIt) {
    wvideotest::VideoLogCapture log;
    RenderProxyManager manager(wvideo::RENDER_PROXY_MANAGER_PREVIEW);
    auto window = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {64, 48}});
    auto hidden = zmplatform::UIView::create(zmplatform::CGRect{{0, 0}, {64, 48}});
    const uint32_t id = manager.AddRender(window.get(), WBASE_NOTIFY{}, 11, kFourCCH264);
    const uint32_t other = manager.AddRender(hidden.get(), WBASE_NOTIFY{}, 12, kFourCCH264);
    auto w = manager.FindRender(id);
    auto o = manager.FindRender(other);
    ASSERT_NE(dynamic_cast<wvideo::RenderProxyCodecVideo*>(w->Proxy().get()), nullptr);
    EXPECT_TRUE(manager.SetDisplayMode(id, 2));
    EXPECT_TRUE(manager.SetDisplayMode(other, 3));
    EXPECT_TRUE(manager.Show(other, false));
    EXPECT_EQ(manager.PauseRender(other, true), 1);

    std::vector<uint8_t> picture = rendertest::FlatFrame(64, 48, {120, 128, 128});
    VideoFrame frame{};
    frame.fourcc = kFourCCI420;
    frame.width = 64;
    frame.height = 48;
    frame.data = picture.data();
    frame.length = uint32_t(picture.size());
    ASSERT_TRUE(manager.Write(id, &frame));
    ASSERT_TRUE(manager.Write(other, &frame));
    EXPECT_EQ(log.Count("WriteFitAllType ReBuildRender stmid:11"), 1);
    EXPECT_EQ(log.Count("WriteFitAllType ReBuildRender stmid:12"), 1);

    auto* raw = dynamic_cast<wvideo::RenderProxyRawVideo*>(w->Proxy().get());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->StreamId(), 11u);
    EXPECT_EQ(w->Window(), window.get());
    EXPECT_EQ(raw->DisplayMode(), 2);
    EXPECT_TRUE(raw->IsShown());
    EXPECT_FALSE(raw->IsPaused());
    EXPECT_EQ(raw->DrawnPictures(), 1u);
    auto* renderer = dynamic_cast<wvideo::CVideoRenderIOS*>(raw->Renderer());
    ASSERT_NE(renderer, nullptr);
    auto view = wvideo::IOSRenderView_View(renderer->View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->framesDrawn(), 1);

    auto* rawOther = dynamic_cast<wvideo::RenderProxyRawVideo*>(o->Proxy().get());
    ASSERT_NE(rawOther, nullptr);
    EXPECT_EQ(rawOther->DisplayMode(), 3);
    EXPECT_FALSE(rawOther->IsShown());
    EXPECT_TRUE(rawOther->IsPaused());
    EXPECT_EQ(rawOther->DrawnPictures(), 0u);
}

}  // namespace
