// The coded-video render proxy over the codec API (compiled-in plug-ins, software), fed with
// version-1 streams of the encoding processor, drawing into a recording renderer, on the frozen
// test clock. Frames go in through WriteFitAllType and come out through DoProcess as the render
// thread would drive it.
#include <gtest/gtest.h>

#include <libyuv/convert_from.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "framecore/base/WTime.h"
#include "tests/ZODudu/WVideo/CodedVideoTestSupport.h"
#include "tests/ZODudu/WVideo/SpsRewrite.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using codedtest::Bytes;
using wvideo::RenderProxyCodecVideo;


constexpr uint32_t kRenderId = 5;
constexpr uint32_t kStreamId = 31;

class CodedProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        WBASELIB::TestClock::Install(true);
        WBASELIB::TestClock::Advance(100000);
        Make();
    }
    void TearDown() override {
        proxy.reset();
        WBASELIB::TestClock::Uninstall();
    }
    void Make() {
        proxy.reset();
        renders = std::make_shared<codedtest::RenderLog>();
        proxy = std::make_unique<RenderProxyCodecVideo>(kRenderId, nullptr, owner.Notify(), &pool, kStreamId);
        proxy->AdoptRenderer(new codedtest::RecordingRender(renders));
        proxy->SetReversedDataCallback(&reversed);
        proxy->SetCommonDataSink(&sink);
        proxy->Open();
    }
    void Write(Bytes& frame) {
        VideoFrame f{};
        f.data = frame.data();
        f.length = uint32_t(frame.size());
        proxy->WriteFitAllType(&f);
    }
    // Drives the render thread's calls until the queue is empty (bounded), advancing the clock by
    // the delays the proxy asks for.
    void Pump() {
        for (int i = 0; i < 200 && proxy->Buffer().QueuedFrames() > 0; ++i) {
            unsigned consumed = 0, next = 0;
            proxy->DoProcess(WBASELIB::GetTickCount(), &consumed, &next);
            if (proxy->Buffer().QueuedFrames() == 0) break;
            WBASELIB::TestClock::Advance(next > 0 ? next : 1);
        }
    }
    // One frame through the proxy, the clock moving one frame interval first.
    void Feed(Bytes frame, uint32_t stepMs = 66) {
        WBASELIB::TestClock::Advance(stepMs);
        Write(frame);
        Pump();
    }
    double DrawnPsnr(size_t draw, const zmtest::I420Picture& source) {
        return zmtest::PsnrI420(source, codedtest::AsPicture(renders->Draw(draw), source.width, source.height));
    }

    wvideo::BytesObjectPool pool;
    codedtest::OwnerEvents owner;
    codedtest::Reversed reversed;
    codedtest::Sink sink;
    std::shared_ptr<codedtest::RenderLog> renders;
    std::unique_ptr<RenderProxyCodecVideo> proxy;
    wvideotest::VideoLogCapture log;
};

// Frames before the first key frame are dropped; the first key frame opens the decoder, draws,
// and tells the owner (4097 with the render id), the receiver (first picture presented) and the
// sender (the decoded size) once each; the pictures drawn are the sent ones.
TEST_F(CodedProxyTest, TheFirstKeyFrameOpensTheDecoderAndDraws) {
    codedtest::Stream other(64, 48), stream(64, 48);
    ASSERT_TRUE(other.Open() && stream.Open());
    Bytes k = other.Encode(0);
    ASSERT_TRUE(codedtest::IsKey(k));
    for (uint32_t i = 1; i <= 2; ++i) {
        Bytes p = other.Encode(i);
        ASSERT_FALSE(codedtest::IsKey(p));
        Feed(p);
    }
    EXPECT_EQ(renders->Draws(), 0u);
    EXPECT_EQ(proxy->DecodedFrames(), 0u);
    EXPECT_EQ(log.Count("SoftDecAndDraw change: wh[0,8 to 0,6], layer[1,1 to 1,1]"), 2) << log.All();
    EXPECT_EQ(owner.newPicture, 0);

    for (uint32_t i = 0; i < 6; ++i) Feed(stream.Encode(i));
    EXPECT_EQ(log.Count("Created Remote Video Decoder,Width:64,Height:48,CodecID:3"), 1);
    ASSERT_EQ(renders->Draws(), 6u);
    for (size_t d = 0; d < 6; ++d) EXPECT_GE(DrawnPsnr(d, stream.Picture(uint32_t(d))), 30.0) << "picture " << d;
    EXPECT_EQ(owner.newPicture, 1);
    EXPECT_EQ(owner.lastParam, int64_t(kRenderId));
    EXPECT_EQ(sink.firstPresented, 1);
    EXPECT_EQ(sink.other, 0);
    ASSERT_EQ(reversed.sizes.size(), 1u);
    EXPECT_EQ(reversed.sizes[0].width, 64u);
    EXPECT_EQ(reversed.sizes[0].height, 48u);
    EXPECT_FALSE(reversed.sizes[0].svc);
    ASSERT_EQ(renders->formats.size(), 1u);
    EXPECT_EQ(renders->formats[0].biWidth, 64);
    EXPECT_EQ(renders->formats[0].biCompression, MakeFourCC('I', '4', '2', '0'));

    VideoRender_State state{};
    proxy->GetState(&state);
    EXPECT_EQ(state.nEncoderID, 3);
    EXPECT_EQ(state.dwWidth, 64u);
    EXPECT_EQ(state.dwHeight, 48u);

    // The last key frame is kept as written; a short buffer learns its length.
    Bytes key = stream.Encode(6, true);
    ASSERT_TRUE(codedtest::IsKey(key));
    Feed(key);
    unsigned length = 0;
    EXPECT_FALSE(proxy->ReadLastFrame(nullptr, &length));
    EXPECT_EQ(length, key.size());
    Bytes copy(length);
    length = uint32_t(copy.size());
    EXPECT_TRUE(proxy->ReadLastFrame(copy.data(), &length));
    EXPECT_EQ(copy, key);
    EXPECT_FALSE(proxy->ReadLastFrame(copy.data(), nullptr));
}

// A key frame of a new size re-opens the decoder and tells the sender; a frame of the new size
// that is not a key frame, before it, is dropped.
TEST_F(CodedProxyTest, AKeyFrameOfANewSizeReopensTheDecoder) {
    codedtest::Stream small(640, 360), large(1280, 720);
    ASSERT_TRUE(small.Open() && large.Open());
    for (uint32_t i = 0; i < 2; ++i) Feed(small.Encode(i));
    ASSERT_EQ(renders->Draws(), 2u);
    Bytes largeKey = large.Encode(0);
    Bytes largeNext = large.Encode(1);
    Feed(largeNext);
    EXPECT_EQ(renders->Draws(), 2u);
    EXPECT_EQ(log.Count("SoftDecAndDraw change: wh[80,160 to 45,90], layer[1,1 to 1,1]"), 1) << log.All();
    Feed(largeKey);
    ASSERT_EQ(renders->Draws(), 3u);
    EXPECT_EQ(renders->Draw(2).size(), 1280u * 720 * 3 / 2);
    EXPECT_GE(DrawnPsnr(2, large.Picture(0)), 30.0);
    EXPECT_EQ(log.Count("Created Remote Video Decoder,Width:1280,Height:720,CodecID:3"), 1);
    ASSERT_EQ(reversed.sizes.size(), 2u);
    EXPECT_EQ(reversed.sizes[1].width, 1280u);
    EXPECT_EQ(reversed.sizes[1].height, 720u);
    EXPECT_FALSE(reversed.sizes[1].svc);
    EXPECT_EQ(owner.newPicture, 2) << "the new size is announced";
    ASSERT_EQ(renders->formats.size(), 2u);
    EXPECT_EQ(renders->formats[1].biWidth, 1280);

    // The larger key frame replaced the stored one.
    unsigned length = 0;
    proxy->ReadLastFrame(nullptr, &length);
    EXPECT_EQ(length, largeKey.size());
}

// A later key frame larger than the stored copy replaces it.
TEST_F(CodedProxyTest, ALargerKeyFrameReplacesTheStoredOne) {
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    Bytes first = stream.Encode(0);
    Feed(first);
    // A noisy picture codes larger than the first smooth one, past the stored copy's capacity.
    Bytes larger = stream.EncodePicture(zmtest::NoisePicture(64, 48, 3), true);
    ASSERT_GT(larger.size(), first.size() + 64);
    Feed(larger);
    Bytes copy(larger.size() + 100);
    unsigned length = uint32_t(copy.size());
    ASSERT_TRUE(proxy->ReadLastFrame(copy.data(), &length));
    copy.resize(length);
    EXPECT_EQ(copy, larger) << "not the stale first key frame";
}

// Pausing drops what comes and resuming asks the sender for a key frame; frames are dropped until
// it comes.
TEST_F(CodedProxyTest, PauseAndResumeWaitForAKeyFrame) {
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    Feed(stream.Encode(0));
    Feed(stream.Encode(1));
    ASSERT_EQ(renders->Draws(), 2u);

    EXPECT_EQ(proxy->Pause(true), 1);
    EXPECT_EQ(proxy->Pause(true), 0);
    EXPECT_TRUE(proxy->IsPaused());
    Feed(stream.Encode(2));
    EXPECT_EQ(proxy->Buffer().QueuedFrames(), 0u) << "written while paused: not queued";
    EXPECT_EQ(reversed.keyRequests, 0);

    EXPECT_EQ(proxy->Pause(false), 1);
    EXPECT_EQ(proxy->Pause(false), 0);
    EXPECT_EQ(reversed.keyRequests, 1);
    Feed(stream.Encode(3));
    Feed(stream.Encode(4));
    EXPECT_EQ(renders->Draws(), 2u);
    EXPECT_EQ(log.Count("but is not keyframe"), 2);
    Feed(stream.Encode(5, true));
    Feed(stream.Encode(6));
    ASSERT_EQ(renders->Draws(), 4u);
    EXPECT_GE(DrawnPsnr(3, stream.Picture(6)), 30.0);
    EXPECT_EQ(owner.newPicture, 2) << "the first picture after the resume is announced again";
}

// The last decoded picture as NV21 when asked for it, else as decoded (I420); errors for what is
// missing or short.
TEST_F(CodedProxyTest, ReadLastFrame2GivesNv21OnRequest) {
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    Bytes out(64 * 48 * 3 / 2);
    unsigned length = 0;
    tagBITMAPINFOHEADER format{};
    EXPECT_EQ(proxy->ReadLastFrame2(out.data(), uint32_t(out.size()), &length, &format), int32_t(0x80004005))
        << "nothing decoded yet";
    Feed(stream.Encode(0));
    ASSERT_EQ(renders->Draws(), 1u);
    const Bytes drawn = renders->Draw(0);

    struct Case {
        const char* asked;
        const char* reported;
    };
    for (const Case& c : {Case{"NV21", "NV21"}, Case{"I420", "I420"}, Case{"NV12", "I420"}, Case{"\0\0\0\0", "I420"}}) {
        SCOPED_TRACE(c.asked);
        format = tagBITMAPINFOHEADER{};
        format.biCompression = MakeFourCC(c.asked[0], c.asked[1], c.asked[2], c.asked[3]);
        std::fill(out.begin(), out.end(), 0);
        ASSERT_EQ(proxy->ReadLastFrame2(out.data(), uint32_t(out.size()), &length, &format), 0);
        EXPECT_EQ(length, out.size());
        EXPECT_EQ(format.biCompression, MakeFourCC(c.reported[0], c.reported[1], c.reported[2], c.reported[3]));
        EXPECT_EQ(format.biWidth, 64);
        EXPECT_EQ(format.biHeight, 48);
        Bytes expected = drawn;
        if (std::string(c.reported) == "NV21") {
            const uint8_t* y = drawn.data();
            libyuv::I420ToNV21(y, 64, y + 64 * 48, 32, y + 64 * 48 + 32 * 24, 32, expected.data(), 64,
                               expected.data() + 64 * 48, 64, 64, 48);
            EXPECT_EQ(expected[64 * 48], drawn[64 * 48 + 32 * 24]) << "V first";
        }
        EXPECT_EQ(out, expected);
    }
    format = tagBITMAPINFOHEADER{};
    EXPECT_EQ(proxy->ReadLastFrame2(out.data(), uint32_t(out.size()) - 1, &length, &format), int32_t(0x8007000E));
    EXPECT_EQ(proxy->ReadLastFrame2(out.data(), uint32_t(out.size()), nullptr, &format), int32_t(0x80070057));
    EXPECT_EQ(proxy->ReadLastFrame2(out.data(), uint32_t(out.size()), &length, nullptr), int32_t(0x80070057));
}

// With the peer interval at 1000 and 25 decoded frames/s, a picture drawn while 5 frames are
// queued echoes its time stamp with a delay of 5 x 1000 / 25 = 200, at most once a second; the
// five-second record names the renderer's origin and draw rectangle.
TEST_F(CodedProxyTest, PeerEchoesAtMostOnceASecond) {
    codedtest::Stream stream(64, 48, 25), other(64, 48, 25);
    ASSERT_TRUE(stream.Open() && other.Open());
    EXPECT_EQ(proxy->StartP2pRttStats(1000, 7), 0);
    EXPECT_EQ(proxy->StartP2pRttStats(0, 9), 0) << "ignored";
    uint32_t i = 0;
    for (; i < 130; ++i) {
        Bytes f = stream.Encode(i);
        WBASELIB::TestClock::Advance(40);
        ASSERT_TRUE(proxy->DecAndDraw(f.data(), uint32_t(f.size()))) << i;
    }
    EXPECT_EQ(log.Count(R"({"title":"vidrenderdec","stmid":31,"dectype":"soft","decw":64,"dech":48,"decid":3,)"
                        R"("decfr":25,"renderfr":25,"render":"true","VideoOrg":[3,4],"DrawRect":[0,0,64,48]})"),
              1)
        << log.All();
    {
        std::lock_guard<std::mutex> lock(reversed.mutex);
        ASSERT_FALSE(reversed.stamps.empty());
        for (const auto& s : reversed.stamps) {
            EXPECT_EQ(s.delay, 0u) << "nothing was queued";
            EXPECT_EQ(s.value, 7);
        }
        reversed.stamps.clear();
    }
    WBASELIB::TestClock::Advance(1000);
    for (int q = 0; q < 5; ++q) {
        Bytes queued = other.Encode(uint32_t(q));
        VideoFrame vf{};
        vf.data = queued.data();
        vf.length = uint32_t(queued.size());
        proxy->WriteFitAllType(&vf);
    }
    ASSERT_EQ(proxy->Buffer().QueuedFrames(), 5u);
    Bytes drawn = stream.Encode(i++);
    VideoFrameHeaderV1 h;
    VideoFrameHeaderV1::Read(drawn.data(), drawn.size(), &h);
    ASSERT_TRUE(proxy->DecAndDraw(drawn.data(), uint32_t(drawn.size())));
    for (int more = 0; more < 20; ++more) {
        Bytes f = stream.Encode(i++);
        WBASELIB::TestClock::Advance(40);
        ASSERT_TRUE(proxy->DecAndDraw(f.data(), uint32_t(f.size())));
    }
    std::lock_guard<std::mutex> lock(reversed.mutex);
    ASSERT_EQ(reversed.stamps.size(), 1u) << "one echo in 800 ms";
    EXPECT_EQ(reversed.stamps[0].delay, 200u);
    EXPECT_EQ(reversed.stamps[0].ts, h.TimeStamp());
    EXPECT_EQ(reversed.stamps[0].value, 7);
}

// A hidden or forbidden render keeps decoding (statistics, raw frames, last key frame) but draws
// nothing.
TEST_F(CodedProxyTest, HiddenOrForbiddenRendersDecodeWithoutDrawing) {
    for (int forbid = 0; forbid < 2; ++forbid) {
        SCOPED_TRACE(forbid ? "forbidden" : "hidden");
        Make();
        struct Raw {
            int frames = 0;
            uint32_t width = 0, length = 0, fourcc = 0;
            static int Callback(void* user, VideoFrame* f) {
                auto* self = static_cast<Raw*>(user);
                ++self->frames;
                self->width = f->width;
                self->length = f->length;
                self->fourcc = f->fourcc;
                return 0;
            }
        } raw;
        proxy->SetRawDataCallback(&raw, &Raw::Callback, nullptr);
        if (forbid) {
            proxy->SetForbidRender(true);
        } else {
            proxy->Show(false);
        }
        codedtest::Stream stream(64, 48);
        ASSERT_TRUE(stream.Open());
        for (uint32_t i = 0; i < 3; ++i) Feed(stream.Encode(i));
        EXPECT_EQ(proxy->DecodedFrames(), 3u);
        EXPECT_EQ(renders->Draws(), 0u);
        EXPECT_EQ(proxy->PresentedFrames(), 0u);
        EXPECT_EQ(raw.frames, 3);
        EXPECT_EQ(raw.width, 64u);
        EXPECT_EQ(raw.length, 64u * 48 * 3 / 2);
        EXPECT_EQ(raw.fourcc, MakeFourCC('I', '4', '2', '0'));
        unsigned length = 0;
        proxy->ReadLastFrame(nullptr, &length);
        EXPECT_GT(length, 8u) << "the key frame is kept";
        proxy->OnDraw();
        EXPECT_EQ(renders->Draws(), 0u) << "nor redrawn";
        if (forbid) {
            proxy->SetForbidRender(false);
        } else {
            proxy->Show(true);
        }
        proxy->OnDraw();
        EXPECT_EQ(renders->Draws(), 1u) << "shown again: the last picture is drawn";
    }
}

// Receive statistics: frames received per second, buffer delay, decode time; a null output is an
// error.
TEST_F(CodedProxyTest, ReceiveStatistics) {
    unsigned a = 1, b = 1, c = 1, d = 1;
    EXPECT_EQ(proxy->GetRecvStats(nullptr, &b, &c, &d), int32_t(0x80004005));
    EXPECT_EQ(proxy->GetRecvStats(&a, &b, &c, nullptr), int32_t(0x80004005));
    EXPECT_EQ(proxy->StartRecvStats(), 0);
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    // 21 frames 100 ms apart: 2100 ms since the start, 2000 since the first frame.
    for (uint32_t i = 0; i < 21; ++i) Feed(stream.Encode(i), 100);
    ASSERT_EQ(renders->Draws(), 21u);
    ASSERT_EQ(proxy->GetRecvStats(&a, &b, &c, &d), 0);
    EXPECT_EQ(a, 10u);
    EXPECT_EQ(b, 0u) << "nothing queued";
    EXPECT_EQ(c, 0u) << "decoding takes no time on the frozen clock";
    EXPECT_EQ(d, 0u);
    ASSERT_EQ(proxy->GetRecvStats(&a, &b, &c, &d), 0);
    EXPECT_EQ(a, 0u) << "nothing since the last call";
    EXPECT_EQ(proxy->StopRecvStats(), 0);

    VideoRender_State state{};
    proxy->GetState(&state);
    EXPECT_EQ(state.nFrameRate, 10) << "the receive window closed after 2 s at 10 frames/s";
    EXPECT_GT(state.nBitrate, 0);
}

// An OpenH264 stream of two spatial layers, joined as the receiver hands it on: decoded at the top
// layer's size, which the sender hears of.
TEST_F(CodedProxyTest, SpatialLayersDecodeAtTheTopLayer) {
    codedtest::Stream stream(64, 48, 15, true);
    ASSERT_TRUE(stream.Open());
    for (uint32_t i = 0; i < 4; ++i) Feed(stream.Encode(i));
    ASSERT_EQ(renders->Draws(), 4u) << log.All();
    for (size_t d = 0; d < 4; ++d) {
        EXPECT_EQ(renders->Draw(d).size(), 64u * 48 * 3 / 2);
        EXPECT_GE(DrawnPsnr(d, stream.Picture(uint32_t(d))), 30.0) << d;
    }
    ASSERT_FALSE(reversed.sizes.empty());
    EXPECT_EQ(reversed.sizes.back().width, 64u);
    EXPECT_EQ(reversed.sizes.back().height, 48u);
    EXPECT_FALSE(reversed.sizes.back().svc) << "one temporal layer";
    VideoRender_State state{};
    proxy->GetState(&state);
    EXPECT_EQ(state.dwWidth, 64u);
    // The stored key frame's header carries the top layer's size.
    Bytes copy(1 << 16);
    unsigned length = uint32_t(copy.size());
    ASSERT_TRUE(proxy->ReadLastFrame(copy.data(), &length));
    VideoFrameHeaderV1 h;
    ASSERT_TRUE(VideoFrameHeaderV1::Read(copy.data(), length, &h));
    EXPECT_EQ(h.WidthDiv8(), 8u);
    EXPECT_EQ(h.HeightDiv8(), 6u);
}

// Bad input gets a clear result and the stream recovers at the next key frame.
// A resume that comes while a pause still waits for the render thread's decode: the pause gets
// the decoder semaphore only after the resume, and must give it back then, or the render thread
// never decodes again. The render thread is held in the owner's first-picture event, which it
// sends with the semaphore taken.
TEST_F(CodedProxyTest, AResumeWhileAPauseWaitsForTheDecodeLeavesTheDecoderFree) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false, open = false;
        static int OnEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<Gate*>(user);
            std::unique_lock<std::mutex> lock(self->mutex);
            self->entered = true;
            self->cv.notify_all();
            self->cv.wait(lock, [self] { return self->open; });
            return 1;
        }
    } gate;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &Gate::OnEvent;
    notify.nMsgID = 9;
    notify.dwUserData = reinterpret_cast<uint64_t>(&gate);
    proxy.reset();
    proxy = std::make_unique<RenderProxyCodecVideo>(kRenderId, nullptr, notify, &pool, kStreamId);
    proxy->AdoptRenderer(new codedtest::RecordingRender(renders));
    proxy->Open();

    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    WBASELIB::TestClock::Advance(66);
    Bytes key = stream.Encode(0);
    Write(key);
    std::thread render([this] { Pump(); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate.entered; }))
            << "the render thread never sent the first-picture event";
    }
    std::thread pauser([this] { proxy->Pause(true); });
    for (int i = 0; i < 60000 && !proxy->IsPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(proxy->IsPaused());
    EXPECT_EQ(proxy->Pause(false), 1);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.cv.notify_all();
    render.join();
    pauser.join();
    ASSERT_FALSE(proxy->IsPaused());
    ASSERT_EQ(renders->Draws(), 1u);

    // The next key frame is decoded at once. A decoder semaphore still held would make every pass
    // wait its full second and skip the frame: the clock is driven here so that such passes end.
    WBASELIB::TestClock::Advance(66);
    Bytes next = stream.Encode(1, true);
    Write(next);
    std::atomic<bool> done{false};
    std::thread render2([&] {
        Pump();
        done = true;
    });
    while (!done) {  // the pump makes at most 200 passes
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WBASELIB::TestClock::Advance(100);
    }
    render2.join();
    EXPECT_EQ(renders->Draws(), 2u) << "the render thread could not take the decoder back";
}

TEST_F(CodedProxyTest, BadFramesAreRefusedAndTheNextKeyFrameRecovers) {
    codedtest::Stream stream(64, 48);
    ASSERT_TRUE(stream.Open());
    const Bytes key = stream.Encode(0);
    ASSERT_GT(key.size(), 13u);

    // Frames no longer than their header and extension are not queued.
    for (size_t length : {size_t(0), size_t(7), size_t(8), size_t(13)}) {
        Bytes f(key.begin(), key.begin() + std::min(length, key.size()));
        VideoFrame vf{};
        vf.data = f.empty() ? nullptr : f.data();
        vf.length = uint32_t(f.size());
        proxy->WriteFitAllType(&vf);
        EXPECT_EQ(proxy->Buffer().QueuedFrames(), 0u) << length;
    }
    proxy->WriteFitAllType(nullptr);

    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* logged;
    };
    const Case cases[] = {
        {"zero width", [](Bytes& f) { f[1] = 0, f[2] &= 0xF0; }, "SoftDecAndDraw:width[0] or height[6] error"},
        {"item of length 0", [](Bytes& f) { f[8] = 0x00; }, "GetSvcInfoFromFrame invalid len 0, 0"},
        // An item of 4 bytes, then one of type 0 whose word would lie past the extension.
        {"item past the extension", [](Bytes& f) { f[8] = 0x81, f[12] = 0x40; }, "GetSvcInfoFromFrame invalid len 0, 2"},
        {"SVC word of zero size", [](Bytes& f) { f[10] = 0, f[11] &= 0xF0; }, "SoftDecAndDraw:width[0] or height[6] error"},
        // Sizes past 4096 pixels a side (513 x 8) are refused before any decode buffer is sized.
        {"width past the largest picture", [](Bytes& f) { f[1] = 0x01, f[2] = uint8_t((f[2] & 0xF0) | 0x02); },
         "SoftDecAndDraw:width[513] or height[6] error"},
        {"height past the largest picture", [](Bytes& f) { f[2] = uint8_t((f[2] & 0x0F) | 0x10), f[3] = 0x20; },
         "SoftDecAndDraw:width[8] or height[513] error"},
        {"SVC word of the largest header size", [](Bytes& f) { f[10] = 0xFF, f[11] |= 0x0F; },
         "SoftDecAndDraw:width[4095] or height[6] error"},
        {"corrupt payload", [](Bytes& f) { std::fill(f.begin() + 13, f.end(), uint8_t(0xFF)); }, nullptr},
    };
    uint32_t drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        log.Take();
        Bytes bad = key;
        c.damage(bad);
        Feed(bad);
        if (c.logged != nullptr) EXPECT_EQ(log.Count(c.logged), 1) << log.All();
        if (c.logged != nullptr && std::string(c.logged).rfind("SoftDecAndDraw:width", 0) == 0)
            EXPECT_EQ(log.Count("Created Remote Video Decoder"), 0) << "a refused size opens no decoder";
        const bool itemOnly = std::string(c.what).rfind("item", 0) == 0;
        EXPECT_EQ(renders->Draws(), itemOnly ? 1u : 0u) << "a bad item only loses the layer information";
        Feed(Bytes(key));
        EXPECT_EQ(renders->Draws(), itemOnly ? 2u : 1u) << "the next key frame recovers";
        ++drawn;
    }
    EXPECT_EQ(drawn, std::size(cases));

    // A decode buffer that cannot be allocated: logged, frames fail, the next key frame re-opens.
    Make();
    log.Take();
    proxy->FailNextDecodeBufferAlloc();
    Feed(Bytes(key));
    EXPECT_EQ(log.Count("DecAndDraw:malloc[4608] for decbuffer fail."), 1) << log.All();
    EXPECT_EQ(log.Count("or m_hDecoder is null."), 1);
    Feed(stream.Encode(1));
    EXPECT_EQ(renders->Draws(), 0u);
    Feed(stream.Encode(2, true));
    EXPECT_EQ(renders->Draws(), 1u);

    // Save paths.
    std::wstring longPath(256, L'a');
    EXPECT_FALSE(proxy->SavePicture(longPath.c_str()));
    EXPECT_FALSE(proxy->SavePicture(nullptr));
    EXPECT_EQ(log.Count("SavePicture, Invalid args"), 2);
    zmtest::TempDir dir;
    const std::string path = dir.str() + "/coded_proxy_save.bmp";
    std::wstring wide(path.begin(), path.end());
    EXPECT_TRUE(proxy->SavePicture(wide.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_END);
    EXPECT_EQ(std::ftell(file), 54 + 64 * 48 * 3);
    std::fclose(file);
    std::remove(path.c_str());
}

// A sender whose sequence parameter set asks for a picture far larger than its header announces
// (8192 x 8192 behind 176 x 144): the frames are refused before a decoder sees them, so memory
// stays as it was; the refusal is logged once and a key frame asked for (at most once a second);
// the frames up to the next fitting key frame are dropped, and an honest stream then shows.
TEST_F(CodedProxyTest, ASetLargerThanTheHeaderIsRefusedAndAKeyFrameAskedFor) {
    codedtest::Stream stream(176, 144);
    ASSERT_TRUE(stream.Open());
    uint32_t picture = 0;
    // The sender's next key frame, its set rewritten.
    auto hostile = [&] {
        const Bytes key = stream.Encode(picture++, true);
        Bytes rewritten = spsrewrite::FrameWithSpsSize(key, 8192, 8192);
        EXPECT_NE(rewritten, key) << "the set was rewritten";
        return rewritten;
    };

    long rss = 0, peak = 0;
    const bool peakReset = spsrewrite::ResidentKb(true, &rss, &peak);
    Feed(hostile());
    for (int i = 0; i < 4; ++i) Feed(stream.Encode(picture++), 100);
    Feed(hostile(), 100);
    long after = 0;
    if (spsrewrite::ResidentKb(false, &after, &peak) && rss > 0)
        EXPECT_LT((peakReset ? peak : after) - rss, spsrewrite::kRefusedStreamMaxKb) << "kB more than before (at the peak where known)";
    EXPECT_EQ(renders->Draws(), 0u);
    EXPECT_EQ(proxy->DecodedFrames(), 0u);
    EXPECT_EQ(log.Count("sequence parameter set does not fit the announced 176x144"), 1) << log.All();
    EXPECT_EQ(reversed.keyRequests, 1) << "one request within the second";
    WBASELIB::TestClock::Advance(1000);
    Feed(hostile());
    EXPECT_EQ(reversed.keyRequests, 2) << "a second later the sender is asked again";
    EXPECT_EQ(log.Count("sequence parameter set does not fit"), 1) << "logged once while it lasts";

    // The honest key frame and what follows it decode and show.
    const uint32_t honest = picture;
    Feed(stream.Encode(picture++, true));
    for (int i = 0; i < 3; ++i) Feed(stream.Encode(picture++));
    ASSERT_EQ(renders->Draws(), 4u);
    for (size_t d = 0; d < 4; ++d) EXPECT_GE(DrawnPsnr(d, stream.Picture(honest + uint32_t(d))), 30.0) << d;
    EXPECT_EQ(reversed.keyRequests, 2);

    // A new refusal after the recovery is logged again.
    Feed(hostile());
    EXPECT_EQ(log.Count("sequence parameter set does not fit"), 2);
    EXPECT_EQ(renders->Draws(), 4u);
}

// Sets that disagree with the header by more than the header's rounding, declare no picture or
// one past the codec's limits are refused, the second set of a frame as the first; a set that
// differs only in a cropping of up to a coding block is not, but a small window cropped out of a
// large picture is (the decoder would allocate the large one).
TEST_F(CodedProxyTest, SetsAreCheckedAgainstTheHeader) {
    codedtest::Stream stream(176, 144);
    ASSERT_TRUE(stream.Open());
    const Bytes key = stream.Encode(0, true);
    struct Case {
        const char* what;
        uint32_t width, height;  // of the rewritten set, 0 for the encoder's own
        uint32_t shownWidth, shownHeight;  // its cropping window, 0 for none
        bool second;                       // the rewritten set follows the encoder's own
        bool refused;
    };
    const Case cases[] = {
        {"the encoder's own", 0, 0, 0, 0, false, false},
        {"one macroblock wider", 192, 144, 0, 0, false, true},
        {"one macroblock shorter", 176, 128, 0, 0, false, true},
        {"a quarter of the size", 80, 64, 0, 0, false, true},
        {"16000 x 16000", 16000, 16000, 0, 0, false, true},
        {"a side past the codec's limit", 16896, 16, 0, 0, false, true},
        {"8192 x 4352 cropped to the announced size", 8192, 4352, 176, 144, false, true},
        {"a coding block more, cropped to the announced size", 240, 208, 176, 144, false, false},
        {"a second set of 8192 x 4352", 8192, 4352, 0, 0, true, true},
        {"a second set, one macroblock wider", 192, 144, 0, 0, true, true},
        {"a second set as the first", 176, 144, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        log.Take();
        reversed.keyRequests = 0;
        Feed(c.width == 0 ? key
                          : spsrewrite::FrameWithSpsSize(key, c.width, c.height, c.shownWidth, c.shownHeight,
                                                         c.second));
        EXPECT_EQ(renders->Draws(), c.refused ? 0u : 1u);
        EXPECT_EQ(reversed.keyRequests, c.refused ? 1 : 0);
        EXPECT_EQ(log.Count("does not fit the announced"), c.refused ? 1 : 0) << log.All();
    }

    // Cropping: 168 x 136 is coded as 176 x 144 and cropped. A header announcing the shown size
    // or the coded one agrees with the set; the shown size decodes and draws.
    codedtest::Stream cropped(168, 136);
    ASSERT_TRUE(cropped.Open());
    Make();
    log.Take();
    reversed.keyRequests = 0;
    Bytes shown = cropped.Encode(0, true);
    Feed(shown);
    EXPECT_EQ(renders->Draws(), 1u);
    EXPECT_GE(DrawnPsnr(0, cropped.Picture(0)), 30.0);
    Bytes coded = cropped.Encode(1, true);
    VideoFrameHeaderV1 h;
    ASSERT_TRUE(VideoFrameHeaderV1::Read(coded.data(), coded.size(), &h));
    h.SetWidthDiv8(22);
    h.SetHeightDiv8(18);
    h.Write(coded.data());
    Feed(coded);
    EXPECT_EQ(reversed.keyRequests, 0);
    EXPECT_EQ(log.Count("does not fit the announced"), 0) << log.All();
}

// A scalable stream's enhancement layers carry subset sets (type 15), which the decoder takes as
// it takes the base layer's: one asking for 8192 x 4352 behind a 64 x 48 header is refused and a
// key frame asked for, and the honest stream's next key frame shows.
TEST_F(CodedProxyTest, ALayersSubsetSetIsCheckedToo) {
    codedtest::Stream stream(64, 48, 15, true);
    ASSERT_TRUE(stream.Open());
    const Bytes key = stream.Encode(0, true);
    const Bytes hostile = spsrewrite::FrameWithSpsSize(key, 8192, 4352, 0, 0, false, 15);
    ASSERT_NE(hostile, key);
    Feed(hostile);
    for (uint32_t i = 1; i < 4; ++i) Feed(stream.Encode(i));
    EXPECT_EQ(renders->Draws(), 0u);
    EXPECT_EQ(reversed.keyRequests, 1);
    EXPECT_EQ(log.Count("sequence parameter set does not fit the announced 64x48"), 1) << log.All();
    Feed(stream.Encode(4, true));
    Feed(stream.Encode(5));
    EXPECT_EQ(renders->Draws(), 2u);
}

}  // namespace
