// End to end: a moving pattern encoded by the video encoder thread, written by the encoder thread
// into the coded-video render proxy (as the media receiver would), and played out by the test
// thread acting as the render thread against a play clock shared with the "audio", which sets it
// every 20 ms to the capture time of the block it plays (200 ms behind), as the audio path does.
// Time is the frozen test clock; the encoder thread runs for real.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoEncoderThread.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using codedtest::Bytes;

constexpr uint32_t kW = 160, kH = 120;
constexpr uint32_t kAudioLatencyMs = 200;

struct Wire {
    wvideo::RenderProxyCodecVideo* proxy = nullptr;
    std::atomic<int> frames{0};
    std::atomic<int> keys{0};
    static int Callback(void* user, VideoFrame* frame) {
        auto* self = static_cast<Wire*>(user);
        self->proxy->WriteFitAllType(frame);
        if (frame->keyFrame) ++self->keys;
        ++self->frames;
        return 0;
    }
};

// Asks the encoder thread for a key frame when the proxy resumes, as the receiver's sending side
// would.
struct KeyRequests : codedtest::Reversed {
    WVideo::CVideoEncoderThread* encoder = nullptr;
    HRESULT OnReverseForceEncodeVideoKeyframe() override {
        codedtest::Reversed::OnReverseForceEncodeVideoKeyframe();
        if (encoder != nullptr) encoder->ForceEncodeVideoKeyframe();
        return 0;
    }
};

class CodedRenderE2E : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
        renders = std::make_shared<codedtest::RenderLog>();
        proxy = std::make_unique<wvideo::RenderProxyCodecVideo>(1, nullptr, owner.Notify(), &pool, 42);
        proxy->AdoptRenderer(new codedtest::RecordingRender(renders));
        proxy->SetSyncTime(&audioClock);
        proxy->SetReversedDataCallback(&reversed);
        proxy->Open();
        wire.proxy = proxy.get();
        encoder = std::make_unique<WVideo::CVideoEncoderThread>(42, &wire, &Wire::Callback);
        reversed.encoder = encoder.get();
        ASSERT_TRUE(encoder->Start());
        ASSERT_TRUE(encoder->SetParam(codectest::Format(kW, kH), codectest::EncoderParam(1, 15, 600000), nullptr));
        encoder->EnableDataCallback(true);
        PlayAudio();
        // The encoder-side rate control refuses the first picture it sees.
        WBASELIB::TestClock::Advance(100);
        zmtest::I420Picture first = codectest::MovingPicture(kW, kH, 1000);
        VideoFrame f = Raw(first);
        EXPECT_FALSE(encoder->ProcessData(&f, nullptr));
    }
    void TearDown() override {
        if (encoder) encoder->Stop();
        proxy->SetReversedDataCallback(nullptr);
        encoder.reset();
        proxy.reset();
        WBASELIB::TestClock::Uninstall();
    }
    static VideoFrame Raw(zmtest::I420Picture& picture) {
        VideoFrame f{};
        f.width = picture.width;
        f.height = picture.height;
        f.fourcc = MakeFourCC('I', '4', '2', '0');
        f.data = picture.bytes.data();
        f.length = uint32_t(picture.bytes.size());
        return f;
    }
    // The audio plays the block captured 200 ms ago: the shared clock shows its capture time.
    void PlayAudio() {
        audioClock.SetTime((WBASELIB::GetTickCount() - kAudioLatencyMs) & VideoFrameHeaderV1::kTimeStampMask);
    }
    // 20 ms of playing: the audio sets the clock, the render thread calls the proxy.
    void Tick() {
        WBASELIB::TestClock::Advance(20);
        PlayAudio();
        unsigned consumed = 0, next = 0;
        proxy->DoProcess(WBASELIB::GetTickCount(), &consumed, &next);
    }
    // Picture i to the encoder, waiting (bounded, in real time) until its output reached the proxy.
    bool Send(uint32_t i, std::vector<zmtest::I420Picture>* sent) {
        zmtest::I420Picture picture = codectest::MovingPicture(kW, kH, i);
        VideoFrame f = Raw(picture);
        const int before = wire.frames;
        if (!encoder->ProcessData(&f, nullptr)) return false;
        if (!zmtest::WaitUntil([&] { return wire.frames > before; }, std::chrono::seconds(60))) return false;
        if (sent != nullptr) sent->push_back(std::move(picture));
        return true;
    }

    wvideo::BytesObjectPool pool;
    wmultiavmp::CAVPlaySyncTime audioClock;
    codedtest::OwnerEvents owner;
    KeyRequests reversed;
    std::shared_ptr<codedtest::RenderLog> renders;
    std::unique_ptr<wvideo::RenderProxyCodecVideo> proxy;
    Wire wire;
    std::unique_ptr<WVideo::CVideoEncoderThread> encoder;
};

// Every picture is presented, in order, near the sent one, each about when the audio plays the
// moment it was taken.
TEST_F(CodedRenderE2E, EveryPicturePresentedInOrderAgainstTheAudioClock) {
    constexpr int kPictures = 45;
    std::vector<zmtest::I420Picture> sent;
    for (int i = 0; i < kPictures; ++i) {
        for (int t = 0; t < 3; ++t) Tick();  // 60 ms, then the picture: 15 frames/s
        WBASELIB::TestClock::Advance(6);
        ASSERT_TRUE(Send(uint32_t(i), &sent)) << "picture " << i;
        // A picture is shown once the audio plays the moment it was taken (its time stamp is one
        // frame interval before it was sent, the audio 200 ms behind): 134 ms after it was sent,
        // so while picture i is sent, pictures up to i - 3 are shown and i - 2 is not yet.
        const size_t shown = i >= 2 ? size_t(i - 2) : 0;
        EXPECT_EQ(renders->Draws(), shown) << "picture " << i;
    }
    for (int t = 0; t < 50 && renders->Draws() < size_t(kPictures); ++t) Tick();
    ASSERT_EQ(renders->Draws(), size_t(kPictures));
    EXPECT_EQ(wire.keys, 2) << "the first frame and the one of the 2 s key interval";
    for (int d = 0; d < kPictures; ++d) {
        const double psnr = zmtest::PsnrI420(sent[size_t(d)], codedtest::AsPicture(renders->Draw(size_t(d)), kW, kH));
        EXPECT_GE(psnr, 30.0) << "picture " << d;
    }
    EXPECT_EQ(owner.newPicture, 1);
}

// A pause drops what comes; the resume asks the encoder for a key frame, and from that key frame
// on every picture is presented again, in order.
TEST_F(CodedRenderE2E, AResumeRestartsAtTheRequestedKeyFrame) {
    std::vector<zmtest::I420Picture> sent;
    uint32_t i = 0;
    for (; i < 10; ++i) {
        for (int t = 0; t < 3; ++t) Tick();
        WBASELIB::TestClock::Advance(6);
        ASSERT_TRUE(Send(i, &sent));
    }
    for (int t = 0; t < 30 && renders->Draws() < 10; ++t) Tick();
    ASSERT_EQ(renders->Draws(), 10u);

    EXPECT_EQ(proxy->Pause(true), 1);
    for (; i < 15; ++i) {
        for (int t = 0; t < 3; ++t) Tick();
        WBASELIB::TestClock::Advance(6);
        ASSERT_TRUE(Send(i, nullptr));
    }
    EXPECT_EQ(renders->Draws(), 10u);
    EXPECT_EQ(proxy->Pause(false), 1);
    EXPECT_EQ(reversed.keyRequests, 1);
    for (; i < 30; ++i) {
        for (int t = 0; t < 3; ++t) Tick();
        WBASELIB::TestClock::Advance(6);
        ASSERT_TRUE(Send(i, &sent));
    }
    for (int t = 0; t < 50 && renders->Draws() < sent.size(); ++t) Tick();
    EXPECT_EQ(wire.keys, 2) << "the first frame and the requested one";
    ASSERT_EQ(renders->Draws(), sent.size());
    for (size_t d = 0; d < sent.size(); ++d) {
        EXPECT_GE(zmtest::PsnrI420(sent[d], codedtest::AsPicture(renders->Draw(d), kW, kH)), 30.0) << "draw " << d;
    }
}

}  // namespace
