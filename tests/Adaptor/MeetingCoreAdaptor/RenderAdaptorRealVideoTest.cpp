// The render manager adaptor over the real remote render manager ("VideoRenderManager" of the AV
// device module, registered in place of the fake): x264 frames written through the adaptor are
// decoded on the render threads, and the first decoded picture's event reaches the target on the
// main loop; a render whose adaptor went while its thread decodes reaches no one. Only the drawing
// is recorded instead of shown (no view); the decoding and the render threads are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoRenderManagerAdaptor.h"
#include "ZODudu/WAVDevice/VideoRenderManager.h"
#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "tests/Adaptor/MeetingCoreAdaptor/MeetingMediaFixture.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"

const ComponentTemplate g_ComponentTemplates_AdaptorRealRender[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &av_device::CVideoRenderManager::CreateInstance},
};
const int32_t g_cComponentTemplates_AdaptorRealRender = 1;
ZM_IMPLEMENT_COMPONENT_MODULE(AdaptorRealRender, nullptr, nullptr)

namespace {

using zmplatform::Value;
constexpr uint32_t kW = 64, kH = 48;

struct MessageSink {
    void On(const Value& message) {
        messages.push_back(message);
        onThread.push_back(std::this_thread::get_id());
    }
    std::vector<Value> messages;
    std::vector<std::thread::id> onThread;
};

class RealRenderTest : public avadaptortest::MeetingMediaFixture {
protected:
    void SetUp() override {
        MeetingMediaFixture::SetUp();
        // The real remote render manager in place of the fake one.
        ASSERT_EQ(S_OK, FWRegisterComponentModule(ZMDll_AdaptorRealRender));
        ASSERT_NO_FATAL_FAILURE(Media());
        manager = dynamic_cast<av_device::CVideoRenderManager*>(c.GetRemoteVideoRenderManager());
        ASSERT_NE(nullptr, manager);
        manager->RenderProxies().SetProxyFactory([this](const wvideo::RenderProxyParams& p) -> wvideo::RenderProxyBase* {
            auto* proxy = new wvideo::RenderProxyCodecVideo(p.renderId, nullptr, p.notify, p.pool, p.streamId);
            proxy->AdoptRenderer(new codedtest::RecordingRender(log));
            return proxy;
        });
        ASSERT_TRUE(stream.Open());
    }
    wvideo::RenderProxyCodecVideo* Coded(uint64_t id) {
        auto w = manager->RenderProxies().FindRender(static_cast<uint32_t>(id));
        return w ? dynamic_cast<wvideo::RenderProxyCodecVideo*>(w->Proxy().get()) : nullptr;
    }
    // Writes the next frames through the adaptor until done holds (bounded).
    bool WriteUntil(VideoRenderManagerAdaptor& adaptor, uint64_t id, const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            codedtest::Bytes f = stream.Encode(picture++, false);
            if (f.empty() || adaptor.write(id, f.data(), static_cast<uint32_t>(f.size())) != 0) return false;
            if (zmtest::WaitUntil(done, std::chrono::milliseconds(50))) return true;
        }
        return false;
    }
    // The best luma PSNR of a drawn picture against the pictures written so far.
    double BestDrawnPsnr() {
        double best = 0;
        for (size_t d = 0; d < log->Draws(); ++d) {
            const zmtest::I420Picture drawn = codedtest::AsPicture(log->Draw(d), kW, kH);
            for (uint32_t i = 0; i < picture; ++i) best = std::max(best, zmtest::PsnrY(stream.Picture(i), drawn));
        }
        return best;
    }

    av_device::CVideoRenderManager* manager = nullptr;
    std::shared_ptr<codedtest::RenderLog> log = std::make_shared<codedtest::RenderLog>();
    codedtest::Stream stream{kW, kH};
    uint32_t picture = 0;
};

TEST_F(RealRenderTest, TheFirstDecodedPictureReachesTheTargetOnTheMainLoop) {
    VideoRenderManagerAdaptor adaptor;
    ASSERT_TRUE(adaptor.setForRemoteRenderManager());
    auto sink = std::make_shared<MessageSink>();
    const uint64_t id = adaptor.addRender(reinterpret_cast<void*>(0x10), sink,
                                          VideoRenderManagerAdaptor::Action(&MessageSink::On));
    ASSERT_NE(0u, id);
    auto* proxy = Coded(id);
    ASSERT_NE(nullptr, proxy);

    ASSERT_TRUE(WriteUntil(adaptor, id, [&] { return proxy->DecodedFrames() >= 1 && log->Draws() >= 1; }));
    EXPECT_GE(BestDrawnPsnr(), 30.0) << "the pictures written are the ones decoded";
    // The render thread posts the event after its draw: the main loop runs until it came.
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        loop.RunUntilIdle();
        return !sink->messages.empty();
    }, std::chrono::seconds(20)));
    ASSERT_EQ(1u, sink->messages.size()) << "one first picture";
    const Value& m = sink->messages[0];
    EXPECT_EQ(200u, m["nMsgID"].asUInt());
    EXPECT_EQ(4097u, m["wParam"].asUInt());
    EXPECT_EQ(id, m["lParam"].asUInt());
    EXPECT_EQ(std::this_thread::get_id(), sink->onThread[0]);

    // More pictures of the same size: no further event.
    const uint32_t decoded = proxy->DecodedFrames();
    ASSERT_TRUE(WriteUntil(adaptor, id, [&] { return proxy->DecodedFrames() >= decoded + 3; }));
    loop.RunUntilIdle();
    EXPECT_EQ(1u, sink->messages.size());
    EXPECT_EQ(0, adaptor.removeRender(id));
}

// The owner should remove its renders first; when it does not, the render's thread may decode the
// first picture while or after the adaptor goes: nothing reaches the target either way.
TEST_F(RealRenderTest, ARenderWhoseAdaptorWentWhileItDecodesReachesNoOne) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto sink = std::make_shared<MessageSink>();
        auto adaptor = std::make_unique<VideoRenderManagerAdaptor>();
        ASSERT_TRUE(adaptor->setForRemoteRenderManager());
        const uint64_t id = adaptor->addRender(reinterpret_cast<void*>(0x10), sink,
                                               VideoRenderManagerAdaptor::Action(&MessageSink::On));
        auto* proxy = Coded(id);
        ASSERT_NE(nullptr, proxy);
        codedtest::Bytes key = stream.Encode(picture++, true);
        ASSERT_EQ(0, adaptor->write(id, key.data(), static_cast<uint32_t>(key.size())));
        adaptor.reset();  // on the main thread, while the render thread decodes
        ASSERT_TRUE(zmtest::WaitUntil([&] { return proxy->DecodedFrames() >= 1; }, std::chrono::seconds(20)));
        loop.RunUntilIdle();
        EXPECT_TRUE(sink->messages.empty());
        EXPECT_EQ(0, c.GetRemoteVideoRenderManager()->RemoveRender(static_cast<uint32_t>(id)));
    }
}

}  // namespace
