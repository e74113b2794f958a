// The "VideoRenderManager" component made through the framework's factory next to the AV
// environment: stream ids per render, the device manager's forbid switch on written frames,
// results and log lines, the state bounds, and a component without a device manager. Renders
// decode received H.264 (x264 streams) on the render threads and draw into recording renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AVEnv.h"
#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "framecore/framework/ComponentDll.h"
#include "tests/ZODudu/WAVDevice/LoggedFramework.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/ZODudu/waudio/AudioDeviceFixture.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"
#include "tests/support/TestSupport.h"

using av_device::CAVEnv;
using av_device::CVideoRenderManager;

const ComponentTemplate g_ComponentTemplates_TestVideoRender[] = {
    {"AVEnv", &CLSID_AVEnv, nullptr, &CAVEnv::CreateInstance},
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &CVideoRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_TestVideoRender = 2;
ZM_IMPLEMENT_COMPONENT_MODULE(TestVideoRender, nullptr, nullptr)

namespace {

constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);

// A window the recording proxies never look behind.
void* Window(uintptr_t n) { return reinterpret_cast<void*>(0x10000 * n); }

// The renders' recording renderers, by render id.
class Renders {
public:
    std::shared_ptr<codedtest::RenderLog> Of(uint32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& log = m_logs[id];
        if (!log) log = std::make_shared<codedtest::RenderLog>();
        return log;
    }
    size_t Draws(uint32_t id) { return Of(id)->Draws(); }

private:
    std::mutex m_mutex;
    std::map<uint32_t, std::shared_ptr<codedtest::RenderLog>> m_logs;
};

// Coded proxies drawing into recording renderers (no view), whatever the window.
wvideo::RenderProxyFactory RecordingFactory(Renders* renders) {
    return [renders](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
        if (p.dataType != kFourCCH264 && p.dataType != kFourCCH265) return nullptr;
        auto* proxy = new wvideo::RenderProxyCodecVideo(p.renderId, nullptr, p.notify, p.pool, p.streamId);
        proxy->AdoptRenderer(new codedtest::RecordingRender(renders->Of(p.renderId)));
        return proxy;
    };
}

// A coded proxy that reports the state it is given.
class StateProxy : public wvideo::RenderProxyCodecVideo {
public:
    using RenderProxyCodecVideo::RenderProxyCodecVideo;
    void GetState(VideoRender_State* s) override { *s = state; }
    VideoRender_State state{};
};

WBASE_NOTIFY Notify() {
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; };
    return n;
}

wvideo::RenderProxyCodecVideo* CodedOf(CVideoRenderManager* m, uint32_t id) {
    auto w = m->RenderProxies().FindRender(id);
    return w ? dynamic_cast<wvideo::RenderProxyCodecVideo*>(w->Proxy().get()) : nullptr;
}

class VideoRenderManagerTest : public zmtest::AudioDeviceTest, protected avmodtest::LoggedFramework {
protected:
    void SetUp() override {
        AudioDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLoggedFramework(ZMDll_TestVideoRender));
        ASSERT_EQ(m_factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&m_env)), S_OK);
    }
    void TearDown() override {
        for (IVideoRenderManager* m : m_made) m->Release();
        m_made.clear();
        if (m_env != nullptr) {
            m_env->SetForbidRender(false);
            m_env->Release();
        }
        StopLoggedFramework();
        AudioDeviceTest::TearDown();
    }
    CVideoRenderManager* Make() {
        void* out = nullptr;
        EXPECT_EQ(m_factory->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr, &out), S_OK);
        if (out == nullptr) return nullptr;
        auto* itf = static_cast<IVideoRenderManager*>(out);
        m_made.push_back(itf);
        auto* m = static_cast<CVideoRenderManager*>(itf);
        m->RenderProxies().SetProxyFactory(RecordingFactory(&m_renders));
        return m;
    }
    // How many of the module's log lines contain `text`.
    int Logged(const std::string& text) {
        int n = 0;
        for (const std::string& l : m_centre.mgr.Lines()) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Writes frames of the stream to the render until pred holds (bounded); false when it never did.
    bool WriteUntil(CVideoRenderManager* m, uint32_t id, codedtest::Stream& stream, uint32_t* picture,
                    const std::function<bool()>& pred) {
        for (int i = 0; i < 400; ++i) {
            codedtest::Bytes f = stream.Encode((*picture)++, false);
            if (m->Write(id, f.data(), uint32_t(f.size()), nullptr) != 0) return false;
            if (zmtest::WaitUntil(pred, std::chrono::milliseconds(50))) return true;
        }
        return false;
    }

    IAVEnv* m_env = nullptr;
    std::vector<IVideoRenderManager*> m_made;
    Renders m_renders;
};

TEST_F(VideoRenderManagerTest, RendersGetStreamIdsAndNeedANotify) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->HasDeviceManager());
    EXPECT_EQ(Logged("CVideoRenderManager constructor"), 1);
    IVideoRenderManager* itf = nullptr;
    ASSERT_EQ(m->QueryInterface(IID_IVideoRenderManager, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf, static_cast<IVideoRenderManager*>(m));
    itf->Release();
    EXPECT_EQ(m->NonDelegatingQueryInterface(IID_IVideoRenderManager, nullptr), kPointer);

    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    EXPECT_EQ(m->AddRender(Window(1), nullptr, &id), kFail);
    EXPECT_EQ(m->AddRender(Window(1), &notify, nullptr), kFail);
    EXPECT_EQ(m->RenderProxies().GetCount(), 0u) << "nothing made";

    const uint32_t before = av_device::CGlobalDeviceManager::MallocStmID();
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    EXPECT_EQ(m->GetStmID(id), before + 1);
    uint32_t second = 0;
    ASSERT_EQ(m->AddRender2(Window(2), &notify, &second, nullptr), 0);
    EXPECT_EQ(second, id + 1);
    EXPECT_EQ(m->GetStmID(second), before + 2);
    char line[128];
    std::snprintf(line, sizeof line, "AddRender stmid[%d] hWnd[%p] pNotify[%p]", int(before + 1), Window(1),
                  static_cast<void*>(&notify));
    EXPECT_EQ(Logged(line), 1);
    EXPECT_EQ(m->GetStmID(999), 0u);

    // A render without a window has an id but is never found.
    wvideotest::VideoLogCapture videoLog;
    uint32_t bare = 0;
    ASSERT_EQ(m->AddRender(nullptr, &notify, &bare), 0);
    EXPECT_EQ(m->GetStmID(bare), before + 3);
    EXPECT_EQ(m->Show(bare, true), kFail);
    EXPECT_EQ(videoLog.Count("Warn Cannot find render id=" + std::to_string(bare) + " object"), 1);
    EXPECT_EQ(Logged("Show dwRenderID[" + std::to_string(bare) + "] bShow[1]"), 1);

    EXPECT_EQ(m->RemoveRender(id), 0);
    EXPECT_EQ(m->GetStmID(id), 0u);
    EXPECT_EQ(m->Show(id, true), kFail);
    EXPECT_EQ(Logged("RemoveRender dwRenderID[" + std::to_string(id) + "], stmid[" + std::to_string(before + 1) + "]"), 1);
    EXPECT_EQ(m->RemoveRender(12345), 0) << "an unknown id";
    EXPECT_EQ(m->RenderProxies().GetCount(), 2u);
}

// Results of the operations on a found render, an unknown id and null pointers.
TEST_F(VideoRenderManagerTest, OperationsAnswerAsTheirRenderIsFound) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    tagRECT rect{0, 0, 10, 10};
    VideoRender_State state{};
    uint32_t n = 0;
    codedtest::Sink sink;
    codedtest::Reversed reversed;
    struct Row {
        const char* name;
        std::function<HRESULT(uint32_t)> call;
        HRESULT found, unknown;
    };
    const std::vector<Row> rows = {
        {"SetSyncTime", [&](uint32_t r) { return m->SetSyncTime(r, nullptr); }, 0, kFail},
        {"Show", [&](uint32_t r) { return m->Show(r, true); }, 0, kFail},
        {"ShowText", [&](uint32_t r) { return m->ShowText(r, L"a"); }, 0, kFail},
        {"ShowText2", [&](uint32_t r) { return m->ShowText2(r, L"a", 0, 1, 1, 0, 0); }, 0, kFail},
        {"ShowText3", [&](uint32_t r) { return m->ShowText3(r, 0, L"a", 0, 1, 1, 0, 0); }, 0, kFail},
        {"OnDraw", [&](uint32_t r) { return m->OnDraw(r); }, 0, kFail},
        {"SetDisplayMode", [&](uint32_t r) { return m->SetDisplayMode(r, 2); }, 0, kFail},
        {"GetState", [&](uint32_t r) { return m->GetState(r, &state); }, 0, kFail},
        {"GetRenderPos", [&](uint32_t r) { return m->GetRenderPos(r, &rect); }, 0, kFail},
        {"GetRenderWinPos", [&](uint32_t r) { return m->GetRenderWinPos(r, &rect); }, 0, kFail},
        {"SetRenderWinPos", [&](uint32_t r) { return m->SetRenderWinPos(r, &rect); }, 0, kFail},
        {"SetReversedDataCallback", [&](uint32_t r) { return m->SetReversedDataCallback(r, &reversed); }, 0, kFail},
        {"AddCommonDataSink", [&](uint32_t r) { return m->AddCommonDataSink(r, &sink); }, 0, kFail},
        {"RemoveCommonDataSink", [&](uint32_t r) { return m->RemoveCommonDataSink(r); }, 0, kFail},
        {"StartRecvStats", [&](uint32_t r) { return m->StartRecvStats(r); }, 0, kFail},
        {"GetRecvStats", [&](uint32_t r) { return m->GetRecvStats(r, &n, &n, &n, &n); }, 0, kFail},
        {"StopRecvStats", [&](uint32_t r) { return m->StopRecvStats(r); }, 0, kFail},
        {"StartCartonStats", [&](uint32_t r) { return m->StartCartonStats(r); }, 0, kFail},
        {"StopCartonStats", [&](uint32_t r) { return m->StopCartonStats(r); }, 0, kFail},
        {"StartP2pRttStats", [&](uint32_t r) { return m->StartP2pRttStats(r, 1000, 1); }, 0, kFail},
        {"StopP2pRttStats", [&](uint32_t r) { return m->StopP2pRttStats(r); }, 0, kFail},
        {"ReadLastFrame without a key frame", [&](uint32_t r) { n = 64; return m->ReadLastFrame(r, nullptr, &n); }, kFail,
         kFail},
        {"ReadLastFrame2 without a picture",
         [&](uint32_t r) {
             tagBITMAPINFOHEADER f{};
             return m->ReadLastFrame2(r, nullptr, 0, &n, &f);
         },
         kFail, kFail},
        {"SetRawDataCallback", [&](uint32_t r) { return m->SetRawDataCallback(r, nullptr, nullptr, nullptr); }, 0, 0},
        {"SetRenderWnd", [&](uint32_t r) { return m->SetRenderWnd(r, Window(3)); }, 0, 0},
        {"SetRenderPos", [&](uint32_t r) { return m->SetRenderPos(r, &rect); }, 0, 0},
        {"SetConfig", [&](uint32_t r) { return m->SetConfig(r, nullptr); }, 0, 0},
        {"GetConfig", [&](uint32_t r) { return m->GetConfig(r, nullptr); }, 0, 0},
        {"SetCustomRender", [&](uint32_t r) { return m->SetCustomRender(r, 1, nullptr); }, 0, 0},
        {"Write of 7 bytes",
         [&](uint32_t r) {
             unsigned char bytes[7] = {};
             return m->Write(r, bytes, 7, nullptr);
         },
         kFail, kFail},
        {"Write2 of null", [&](uint32_t r) { return m->Write2(r, nullptr); }, kFail, kFail},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.call(id), row.found) << row.name << " on a render";
        EXPECT_EQ(row.call(4242), row.unknown) << row.name << " on an unknown id";
    }
    EXPECT_EQ(m->GetState(id, nullptr), kPointer);
    EXPECT_EQ(m->GetRenderPos(id, nullptr), kPointer);
    EXPECT_EQ(m->GetRenderWinPos(id, nullptr), kPointer);
    EXPECT_EQ(m->SetRenderWinPos(id, nullptr), kPointer);
    EXPECT_EQ(m->ReadLastFrame(id, nullptr, nullptr), kPointer);
    EXPECT_EQ(Logged("SetDisplayMode dwRenderID[" + std::to_string(id) + "] mode[2]"), 1);
    EXPECT_EQ(Logged("SetRenderWnd dwRenderID[" + std::to_string(id) + "] hWnd["), 1);
    EXPECT_EQ(Logged("SetReversedDataCallback dwRenderID[" + std::to_string(id) + "]"), 1);
    EXPECT_EQ(Logged("SetSyncTime dwRenderID[4242]"), 1);
}

TEST_F(VideoRenderManagerTest, PausingACodedRenderTwiceFailsTheSecondTime) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    EXPECT_EQ(m->PauseRender(id, true), 0);
    EXPECT_EQ(m->PauseRender(id, true), kFail);
    EXPECT_EQ(m->PauseRender(id, false), 0);
    EXPECT_EQ(m->PauseRender(777, true), kFail);
    EXPECT_EQ(Logged("PauseRender dwRenderID[" + std::to_string(id) + "] bPause[1]"), 2);
}

TEST_F(VideoRenderManagerTest, ForbiddenFramesAreDecodedButNotPresentedUntilTheSwitchIsCleared) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    ASSERT_EQ(m->StartRecvStats(id), 0);
    auto* proxy = CodedOf(m, id);
    ASSERT_NE(proxy, nullptr);
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());

    m_env->SetForbidRender(true);
    uint32_t picture = 0;
    ASSERT_TRUE(WriteUntil(m, id, stream, &picture, [&] { return proxy->DecodedFrames() >= 3; }));
    EXPECT_EQ(proxy->PresentedFrames(), 0u);
    EXPECT_EQ(m_renders.Draws(id), 0u);
    VideoRender_State state{};
    ASSERT_EQ(m->GetState(id, &state), 0);
    EXPECT_EQ(state.dwWidth, 64u);
    EXPECT_EQ(state.dwHeight, 48u);
    EXPECT_EQ(state.nEncoderID, 3);
    uint32_t rate = 0, delay = 0, decode = 0, present = 0;
    ASSERT_EQ(m->GetRecvStats(id, &rate, &delay, &decode, &present), 0);
    EXPECT_GT(rate, 0u) << "received frames are counted";

    m_env->SetForbidRender(false);
    ASSERT_TRUE(WriteUntil(m, id, stream, &picture, [&] { return m_renders.Draws(id) >= 1; }));
    EXPECT_GE(proxy->PresentedFrames(), 1u);
}

TEST_F(VideoRenderManagerTest, AForbiddenFrameThatMakesTheRenderBuildANewProxyIsNotPresented) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    // A frame of another type: the render drops its coded proxy.
    uint8_t text[16] = {};
    VideoFrame other{};
    other.fourcc = kFourCCTexture;
    other.data = text;
    other.length = sizeof(text);
    ASSERT_EQ(m->Write2(id, &other), 0);
    ASSERT_EQ(CodedOf(m, id), nullptr);

    m_env->SetForbidRender(true);
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    codedtest::Bytes first = stream.Encode(0, true);
    ASSERT_EQ(m->Write(id, first.data(), uint32_t(first.size()), nullptr), 0);
    auto* proxy = CodedOf(m, id);
    ASSERT_NE(proxy, nullptr) << "the coded frame built a coded proxy";
    // The frame that built it is decoded before any other frame sets the switch again.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return proxy->DecodedFrames() >= 1; }, std::chrono::seconds(20)));
    uint32_t picture = 1;
    ASSERT_TRUE(WriteUntil(m, id, stream, &picture, [&] { return proxy->DecodedFrames() >= 3; }));
    EXPECT_EQ(proxy->PresentedFrames(), 0u);
    EXPECT_EQ(m_renders.Draws(id), 0u);
}

TEST_F(VideoRenderManagerTest, StatesPastTheBoundsAreLoggedAndGivenAsZeros) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    StateProxy* fake = nullptr;
    m->RenderProxies().SetProxyFactory([&fake](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
        fake = new StateProxy(p.renderId, nullptr, p.notify, p.pool, p.streamId);
        return fake;
    });
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    ASSERT_NE(fake, nullptr);
    struct Case {
        VideoRender_State in;
        bool passes;
    };
    const Case cases[] = {
        {{30, 1000000, 3, 8192, 4320}, false},
        {{30, 1000000, 3, 4096, 4096}, true},
        {{500, 209715200, 100, 1920, 1080}, true},
        {{501, 1000, 3, 64, 48}, false},
        {{30, 209715201, 3, 64, 48}, false},
        {{30, 1000, 101, 64, 48}, false},
        {{-1, 1000, 3, 64, 48}, false},
        {{30, 1000, 3, 4097, 48}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.dwWidth) + "x" + std::to_string(c.in.dwHeight) + " at " +
                     std::to_string(c.in.nFrameRate) + " fps, " + std::to_string(c.in.nBitrate) + " bit/s, codec " +
                     std::to_string(c.in.nEncoderID));
        fake->state = c.in;
        VideoRender_State out{1, 1, 1, 1, 1};
        EXPECT_EQ(m->GetState(id, &out), 0);
        const VideoRender_State expected = c.passes ? c.in : VideoRender_State{0, 0, 0, 0, 0};
        EXPECT_EQ(out.dwWidth, expected.dwWidth);
        EXPECT_EQ(out.dwHeight, expected.dwHeight);
        EXPECT_EQ(out.nFrameRate, expected.nFrameRate);
        EXPECT_EQ(out.nBitrate, expected.nBitrate);
        EXPECT_EQ(out.nEncoderID, expected.nEncoderID);
    }
    EXPECT_EQ(Logged("GetState error:dwWidth[8192],dwHeight[4320],nFrameRate[30],nBitrate[1000000],nEncoderID[3]"), 1);
    EXPECT_EQ(Logged("GetState error:"), 6);
}

// Without a factory the component has no device manager: stream id 0, and frames are drawn
// whatever the process's forbid switch says.
TEST_F(VideoRenderManagerTest, WithoutADeviceManagerStreamIdsAre0AndNothingIsForbidden) {
    int32_t result = -1;
    EXPECT_EQ(CVideoRenderManager::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = CVideoRenderManager::CreateInstance(nullptr, nullptr, &result);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(result, 0);
    IVideoRenderManager* itf = nullptr;
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager, reinterpret_cast<void**>(&itf)), S_OK);
    m_made.push_back(itf);
    auto* m = static_cast<CVideoRenderManager*>(itf);
    EXPECT_FALSE(m->HasDeviceManager());
    m->RenderProxies().SetProxyFactory(RecordingFactory(&m_renders));

    m_env->SetForbidRender(true);
    WBASE_NOTIFY notify = Notify();
    uint32_t id = 0;
    ASSERT_EQ(m->AddRender(Window(1), &notify, &id), 0);
    EXPECT_EQ(m->GetStmID(id), 0u);
    EXPECT_EQ(Logged("AddRender stmid[0]"), 1);
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    uint32_t picture = 0;
    EXPECT_TRUE(WriteUntil(m, id, stream, &picture, [&] { return m_renders.Draws(id) >= 1; }));

    // A factory that cannot make the environment leaves it without one too.
    zmtest::FakeFactory failing(nullptr);
    CVideoRenderManager alone(nullptr, &failing, &result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(alone.HasDeviceManager());
    EXPECT_EQ(Logged("CreateComponent IAVEnv failed"), 1);
}

// End to end: a receiver thread writes encoded frames to four renders and to renders another
// thread adds and removes, while a third reads statistics; every render that stays presents.
TEST_F(VideoRenderManagerTest, WritesStatisticsAndChurnOnSeparateThreads) {
    CVideoRenderManager* m = Make();
    ASSERT_NE(m, nullptr);
    WBASE_NOTIFY notify = Notify();
    std::vector<uint32_t> fixed(4);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(m->AddRender(Window(i + 1), &notify, &fixed[i]), 0);
    for (uint32_t id : fixed) ASSERT_EQ(m->StartRecvStats(id), 0);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> churnId{0};
    std::atomic<int> churned{0};
    std::atomic<int> writeErrors{0};
    std::thread receiver([&] {
        codedtest::Stream stream(64, 48);
        if (!stream.Open()) {
            ++writeErrors;
            return;
        }
        for (uint32_t i = 0; !stop; ++i) {
            codedtest::Bytes f = stream.Encode(i, i % 8 == 0);
            for (uint32_t id : fixed) {
                if (m->Write(id, f.data(), uint32_t(f.size()), nullptr) != 0) ++writeErrors;
            }
            m->Write(churnId.load(), f.data(), uint32_t(f.size()), nullptr);  // may be gone
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    std::thread churn([&] {
        for (uint32_t k = 0; !stop; ++k) {
            uint32_t id = 0;
            if (m->AddRender(Window(10 + k), &notify, &id) != 0) continue;
            churnId = id;
            m->Show(id, k % 2 == 0);
            m->SetDisplayMode(id, int(k % 4));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m->RemoveRender(id);
            ++churned;
        }
    });
    std::thread stats([&] {
        while (!stop) {
            for (uint32_t id : fixed) {
                VideoRender_State s{};
                uint32_t a = 0, b = 0, c = 0, d = 0;
                m->GetState(id, &s);
                m->GetRecvStats(id, &a, &b, &c, &d);
                m->GetStmID(id);
            }
            const uint32_t id = churnId.load();
            VideoRender_State s{};
            m->GetState(id, &s);
            m->OnDraw(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const bool allPresent = zmtest::WaitUntil(
        [&] {
            for (uint32_t id : fixed) {
                if (m_renders.Draws(id) < 5) return false;
            }
            return churned >= 5;
        },
        std::chrono::seconds(60));
    stop = true;
    receiver.join();
    churn.join();
    stats.join();
    EXPECT_TRUE(allPresent);
    for (uint32_t id : fixed) EXPECT_GE(m_renders.Draws(id), 5u) << "render " << id;
    EXPECT_GE(churned, 5);
    EXPECT_EQ(writeErrors, 0);
    EXPECT_EQ(m->RenderProxies().GetCount(), 4u);
}

}  // namespace
