// The file-based H.264 encoder: the box walker, the parameters file, NAL grouping and picture
// order on written units, and the whole path over the movie writer stand-in (parameters file,
// growing capture file, file rotation, a capture file read back by libavformat).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ZODudu/WVideo/Render/AVEncoder.h"
#include "platform/media/PixelBuffer.h"
#include "tests/ZODudu/WVideo/H264TestBits.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"

namespace {

using namespace h264test;

// A file in memory holding the bytes.
struct MemFile {
    int fd;
    explicit MemFile(const Bytes& b) : fd(memfd_create("boxes", MFD_CLOEXEC)) {
        if (!b.empty()) {
            EXPECT_EQ(::write(fd, b.data(), b.size()), ssize_t(b.size()));
        }
    }
    ~MemFile() { ::close(fd); }
};

uint32_t T(const char (&t)[5]) { return MP4Type(t); }

TEST(MP4AtomWalk, ChildrenHeadersAndBrokenSizes) {
    const Bytes a = Box("aaaa", Bytes(4, 1));
    Bytes zeroSized = {0, 0, 0, 0, 'z', 'e', 'r', 'o', 9, 9, 9};
    Bytes uuid = Box("uuid", Bytes(16 + 2, 7));
    Bytes large = {0, 0, 0, 1, 'l', 'r', 'g', 'e', 0, 0, 0, 0, 0, 0, 0, 19, 5, 5, 5};
    Bytes largeTop = {0, 0, 0, 1, 'l', 'r', 'g', 'e', 0x80, 0, 0, 0, 0, 0, 0, 19, 5, 5, 5};
    Bytes tooBig = {0, 0, 0, 40, 'b', 'i', 'g', ' ', 1, 2};
    Bytes tooSmall = {0, 0, 0, 4, 's', 'm', 'a', 'l', 1, 2, 3, 4};
    Bytes largeShort = {0, 0, 0, 1, 'l', 'r', 'g', 'e', 0, 0, 0, 0};
    const struct {
        Bytes file;
        std::vector<std::pair<uint32_t, uint64_t>> children;  // type and payload length
        const char* why;
    } cases[] = {
        {Cat({a, a}), {{T("aaaa"), 4}, {T("aaaa"), 4}}, "two boxes"},
        {Cat({a, zeroSized}), {{T("aaaa"), 4}, {T("zero"), 3}}, "size 0 runs to the parent's end"},
        {uuid, {{T("uuid"), 2}}, "uuid has a 24-byte header"},
        {Cat({large, a}), {{T("lrge"), 3}, {T("aaaa"), 4}}, "64-bit size"},
        {largeTop, {}, "64-bit size with its top bit set"},
        {Cat({a, tooBig}), {{T("aaaa"), 4}}, "a child past its parent's end"},
        {tooSmall, {}, "a size smaller than the header"},
        {largeShort, {}, "a 64-bit size cut short"},
        {Bytes(7, 0), {}, "less than a header"},
    };
    for (const auto& c : cases) {
        MemFile f(c.file);
        MP4Atom root(0, c.file.size(), T("file"), f.fd);
        std::vector<std::pair<uint32_t, uint64_t>> seen;
        for (auto child = root.nextChild(); child; child = root.nextChild())
            seen.emplace_back(child->type(), child->length());
        EXPECT_EQ(seen, c.children) << c.why;
    }
    // Payload offsets: the second box's payload starts behind its header.
    const Bytes two = Cat({a, Box("bbbb", {0xB1, 0xB2})});
    MemFile f(two);
    MP4Atom root(0, two.size(), T("file"), f.fd);
    auto b = root.childOfType(T("bbbb"), 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->readAt(0, 10), (Bytes{0xB1, 0xB2}));
    EXPECT_TRUE(root.childOfType(T("bbbb"), 12)) << "searched from the box itself";
    EXPECT_FALSE(root.childOfType(T("aaaa"), 12)) << "searched from past the box";
}

// moov / trak ... / avcC, with the avcC record behind the sample entry's 78 bytes.
Bytes Movie(const Bytes& avcC, const std::vector<uint8_t>& trackFlags, bool withAvcC = true) {
    Bytes moovPayload;
    for (size_t i = 0; i < trackFlags.size(); ++i) {
        Bytes tkhd = {0, 0, 0, trackFlags[i]};
        tkhd.resize(84, 0);
        Bytes entry(78, 0);
        entry.push_back(uint8_t(i));  // marks which track it is
        entry.resize(78);
        entry[0] = uint8_t(0xA0 + i);
        if (withAvcC) entry = Cat({entry, Box("avcC", Cat({avcC, Bytes{uint8_t(i)}}))});
        const Bytes stsd = Cat({Bytes{0, 0, 0, 0, 0, 0, 0, 1}, Box("avc1", entry)});
        const Bytes trak = Box("trak", Cat({Box("tkhd", tkhd),
                                            Box("mdia", Box("minf", Box("stbl", Box("stsd", stsd))))}));
        moovPayload = Cat({moovPayload, trak});
    }
    return Cat({Box("ftyp", {'q', 't', ' ', ' '}), Box("mdat", Bytes(10, 0)), Box("moov", moovPayload)});
}

TEST(ParamsFile, TheFirstEnabledTrackGivesTheRecord) {
    const Bytes record = AvcC(Sps({}), Pps(false));
    const struct {
        Bytes file;
        bool ok;
        uint8_t track;
        const char* why;
    } cases[] = {
        {Movie(record, {1}), true, 0, "one enabled track"},
        {Movie(record, {0, 0x0F}), true, 1, "the first track disabled"},
        {Movie(record, {0, 0}), false, 0, "no enabled track"},
        {Movie(record, {1}, false), false, 0, "no avcC"},
        {Cat({Box("ftyp", {}), Box("mdat", {})}), false, 0, "no moov"},
    };
    for (const auto& c : cases) {
        MemFile f(c.file);
        Bytes found;
        ASSERT_EQ(AVEncoder::ParseParamsFile(f.fd, &found), c.ok) << c.why;
        if (c.ok) {
            EXPECT_EQ(found, Cat({record, Bytes{c.track}})) << c.why;
        }
    }
}

// Frames as the output block sees them.
struct Delivered {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::vector<NALData>, bool>> frames;
    Bytes params;
    int paramsCalls = 0;

    AVEncoder::OutputBlock Output() {
        return [this](const std::vector<NALData>& nalus, bool key) {
            std::lock_guard<std::mutex> l(m);
            frames.emplace_back(nalus, key);
            cv.notify_all();
        };
    }
    AVEncoder::ParamsBlock Params() {
        return [this](const NALData& avcC) {
            std::lock_guard<std::mutex> l(m);
            params = avcC;
            ++paramsCalls;
            cv.notify_all();
        };
    }
    size_t Count() {
        std::lock_guard<std::mutex> l(m);
        return frames.size();
    }
    // Generous: the machine may be loaded.
    bool WaitFor(size_t n, int seconds = 60) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(seconds), [&] { return frames.size() >= n; });
    }
    bool WaitForParams() {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(60), [&] { return paramsCalls > 0; });
    }
};

// A 64x64 encoder delivering to out, configured for 4x4 macroblocks and 8-bit POC LSBs; null
// (the failure added) when it cannot be made or configured.
std::shared_ptr<AVEncoder> SmallEncoder(Delivered& out) {
    auto enc = AVEncoder::encoderForHeight(64, 64, 15, 30, 100000);
    if (!enc) {
        ADD_FAILURE() << "no encoder";
        return nullptr;
    }
    enc->encodeWithBlock(out.Output(), out.Params());
    SpsOptions o;
    o.widthMbs = 4;
    o.heightMapUnits = 4;
    o.log2MaxPocLsbMinus4 = 4;  // 8 bits
    if (!enc->setConfig(AvcC(Sps(o), Pps(false)))) {
        ADD_FAILURE() << "configuration refused";
        return nullptr;
    }
    return enc;
}

class GroupingTest : public ::testing::Test {
protected:
    void SetUp() override {
        enc = SmallEncoder(out);
        ASSERT_TRUE(enc);
    }
    void Feed(const Bytes& nal) { enc->onNALU(nal.data(), nal.size()); }
    std::shared_ptr<AVEncoder> enc;
    Delivered out;
};

TEST_F(GroupingTest, SeiAndIdrAreOneKeyFrameDeliveredAtOnce) {
    const Bytes sei = Sei();
    const Bytes idr = Slice(5, 3, 0, 0, 8);
    Feed(sei);
    Feed(idr);
    EXPECT_EQ(out.Count(), 0u) << "the frame ends with the next frame's first unit";
    Feed(Slice(1, 2, 0, 2, 8));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_TRUE(out.frames[0].second);
    EXPECT_EQ(out.frames[0].first, (std::vector<NALData>{sei, idr}));
}

TEST_F(GroupingTest, FramesOrderByPictureOrderCount) {
    const Bytes idr = Slice(5, 3, 0, 0, 8);
    const Bytes p2a = Slice(1, 2, 0, 2, 8), p2b = Slice(1, 2, 30, 2, 8);  // two slices
    const Bytes p4 = Slice(1, 2, 0, 4, 8), p6 = Slice(1, 2, 0, 6, 8);
    Feed(idr);
    Feed(p2a);
    Feed(p2b);
    ASSERT_EQ(out.Count(), 1u) << "the IDR frame, at once";
    Feed(p4);  // ends the POC 2 frame, which is held until a higher POC comes
    EXPECT_EQ(out.Count(), 1u);
    Feed(p6);  // ends POC 4: POC 2 goes out
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out.frames[1].first, (std::vector<NALData>{p2a, p2b}));
    EXPECT_FALSE(out.frames[1].second);
    Feed(Slice(5, 3, 0, 0, 8, 0));  // ends POC 6: POC 4 goes out
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out.frames[2].first, (std::vector<NALData>{p4}));
    Feed(Sei());  // ends the IDR: POC 6, then the IDR as a key frame
    ASSERT_EQ(out.Count(), 5u);
    EXPECT_EQ(out.frames[3].first, (std::vector<NALData>{p6}));
    EXPECT_TRUE(out.frames[4].second);
}

TEST_F(GroupingTest, WhatStartsANewFrame) {
    const struct {
        Bytes second;
        bool joins;
        const char* why;
    } cases[] = {
        {Slice(1, 2, 5, 2, 8), true, "next slice of the same picture"},
        {Slice(1, 2, 0, 2, 8), false, "first_mb_in_slice 0"},
        {Slice(1, 0, 5, 2, 8), false, "reference after non-reference"},
        {Slice(5, 3, 5, 2, 8), false, "IDR after a non-IDR slice"},
        {Bytes{0x07, 1, 2}, false, "a parameter set after a slice"},
        {Bytes{0x09, 0x10}, false, "an access unit delimiter after a slice"},
    };
    for (const auto& c : cases) {
        out.frames.clear();
        enc = SmallEncoder(out);
        ASSERT_TRUE(enc);
        Feed(Slice(1, 2, 0, 2, 8));
        Feed(c.second);
        Feed(Slice(5, 3, 0, 0, 8));  // a new IDR frame ends the stream so far
        Feed(Sei());
        std::lock_guard<std::mutex> l(out.m);
        ASSERT_FALSE(out.frames.empty()) << c.why;
        EXPECT_EQ(out.frames.front().first.size(), c.joins ? 2u : 1u) << c.why;
    }
}

std::shared_ptr<zmmedia::PixelBuffer> Picture(int w, int h, int index) {
    auto pb = zmmedia::PixelBuffer::Create(w, h, zmmedia::kPixelFormat420Planar);
    pb->lockBaseAddress();
    for (size_t p = 0; p < 3; ++p) {
        uint8_t* plane = pb->planeBaseAddress(p);
        for (int y = 0; y < pb->planeHeight(p); ++y)
            for (int x = 0; x < pb->planeWidth(p); ++x)
                plane[size_t(y) * pb->planeBytesPerRow(p) + size_t(x)] =
                    p == 0 ? uint8_t(16 + (x * 2 + y + index * 5) % 200) : uint8_t(128 + ((x + index) % 16) - 8);
    }
    pb->unlockBaseAddress();
    return pb;
}

uint64_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

TEST(AVEncoderPath, FirstFrameGivesParametersAndFramesFlowOneBehind) {
    wvideotest::VideoLogCapture log;
    Delivered out;
    auto enc = AVEncoder::encoderForHeight(96, 128, 15, 30, 300000);
    ASSERT_TRUE(enc);
    const std::string folder = enc->folder();
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder of the encoder's own";
    EXPECT_EQ(log.Count("VideoEncoder encoderForPath:" + enc->paramsPath() + " Height:96 andWidth:128 andFrameRate:15 "
                        "andKeyFrameInterval:30 andBitRate:300000."),
              1)
        << log.All();
    enc->encodeWithBlock(out.Output(), out.Params());
    enc->encodePixerBufferFrame(*Picture(128, 96, 0));
    ASSERT_TRUE(out.WaitForParams());
    int fd = ::open(enc->paramsPath().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes record;
    ASSERT_TRUE(AVEncoder::ParseParamsFile(fd, &record));
    ::close(fd);
    EXPECT_EQ(out.params, record);
    EXPECT_EQ(enc->getConfigData(), record);
    // The same picture went into capture file 1: an IDR frame, out as soon as the next
    // picture's first unit ends it; later pictures wait for a higher POC as well.
    EXPECT_TRUE(FileSize(enc->capturePath(1)) > 28u) << "ftyp, mdat header and the first picture";
    enc->encodePixerBufferFrame(*Picture(128, 96, 1));
    ASSERT_TRUE(out.WaitFor(1));
    {
        std::lock_guard<std::mutex> l(out.m);
        EXPECT_TRUE(out.frames[0].second);
        EXPECT_EQ(out.frames[0].first.back()[0] & 0x1F, 5);
    }
    for (int i = 2; i < 6; ++i)
        enc->encodePixerBufferFrame(*Picture(128, 96, i));
    ASSERT_TRUE(out.WaitFor(4)) << "pictures 1 to 4 out; 5 held, 6 open";
    {
        std::lock_guard<std::mutex> l(out.m);
        for (size_t i = 1; i < out.frames.size(); ++i)
            EXPECT_FALSE(out.frames[i].second);
    }
    enc->shutdown();
    EXPECT_EQ(out.Count(), 4u) << "nothing after shutdown";
    enc.reset();
    EXPECT_NE(::stat(folder.c_str(), &st), 0) << "the folder goes with the encoder";
}

TEST(AVEncoderPath, SwitchesPastTheThresholdAndCyclesFiveFiles) {
    wvideotest::VideoLogCapture log;
    Delivered out;
    auto enc = AVEncoder::encoderForHeight(64, 64, 15, 30, 100000);
    ASSERT_TRUE(enc);
    enc->encodeWithBlock(out.Output(), out.Params());
    int sent = 0;
    auto send = [&] { enc->encodePixerBufferFrame(*Picture(64, 64, sent++)); };
    for (int i = 0; i < 4; ++i)
        send();
    ASSERT_TRUE(out.WaitFor(2)) << "reading has started";
    // Exactly the threshold: no switch; one byte more: switch.
    enc->setSwapThreshold(FileSize(enc->capturePath(1)));
    send();
    EXPECT_EQ(enc->currentFile(), 1);
    EXPECT_FALSE(enc->swapping());
    EXPECT_EQ(log.Count("Swap to file"), 0);
    enc->setSwapThreshold(FileSize(enc->capturePath(1)) - 1);
    send();
    EXPECT_EQ(enc->currentFile(), 2);
    EXPECT_EQ(log.Count("Swap to file 2"), 1);

    // From here every picture that finds no switch going on switches again.
    enc->setSwapThreshold(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (log.Count("Swap to file 1") == 0 && std::chrono::steady_clock::now() < deadline) {
        while (enc->swapping() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        send();
        int live = 0;
        for (int n = 1; n <= 5; ++n)
            live += FileSize(enc->capturePath(n)) > 0 ? 1 : 0;
        EXPECT_LE(live, 2) << "at most the file being finished and the new one";
    }
    ASSERT_EQ(log.Count("Swap to file 1"), 1) << log.All();
    const std::string all = log.All();
    EXPECT_LT(all.find("Swap to file 5"), all.find("Swap to file 1"));
    while (enc->swapping() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    send();
    // Every picture comes out across all switches but the newest, and the one before it when
    // that is not a key frame (it waits for a higher POC).
    ASSERT_TRUE(out.WaitFor(size_t(sent - 2))) << out.Count() << " of " << sent - 2;
    enc->shutdown();
    std::lock_guard<std::mutex> l(out.m);
    EXPECT_GE(out.frames.size(), size_t(sent - 2));
    EXPECT_LE(out.frames.size(), size_t(sent - 1));
    EXPECT_TRUE(out.frames[0].second);
}

TEST(AVEncoderPath, ReadsTheMovieDataOfAGrowingFileAsItComes) {
    Delivered out;
    auto enc = SmallEncoder(out);
    ASSERT_TRUE(enc);
    auto nal = [](const Bytes& b) {
        Bytes out;
        Put32(out, uint32_t(b.size()));
        return Cat({out, b});
    };
    const Bytes idr = Slice(5, 3, 0, 0, 8), p2 = Slice(1, 2, 0, 2, 8), p4 = Slice(1, 2, 0, 4, 8);
    const Bytes head = Cat({Box("ftyp", Bytes(12, 1)), Box("free", Bytes(3, 0)), Bytes{0, 0, 0, 0, 'm', 'd', 'a', 't'}});
    const Bytes whole = Cat({head, nal(idr), nal(p2), nal(p4), nal(Slice(1, 2, 0, 6, 8))});
    MemFile f({});
    // The file grows a few bytes at a time: box headers and NAL units arrive cut.
    size_t written = 0;
    for (size_t step : {5u, 20u, 3u, 9u, 1u, 17u, 2u, 200u}) {
        const size_t n = std::min(step, whole.size() - written);
        ASSERT_EQ(::pwrite(f.fd, whole.data() + written, n, off_t(written)), ssize_t(n));
        written += n;
        enc->readFile(f.fd);
    }
    ASSERT_EQ(out.Count(), 2u) << "the IDR frame, and POC 2 once POC 4 ended; POC 4 held, POC 6 open";
    EXPECT_EQ(out.frames[0].first, (std::vector<NALData>{idr}));
    EXPECT_EQ(out.frames[1].first, (std::vector<NALData>{p2}));

    // A NAL length past the bytes there: nothing read, nothing lost.
    Delivered cut;
    auto third = SmallEncoder(cut);
    ASSERT_TRUE(third);
    const Bytes partial = Cat({head, nal(idr), Bytes{0, 0, 1, 0, 0x41}});
    MemFile g(partial);
    third->readFile(g.fd);
    EXPECT_EQ(cut.Count(), 0u) << "the IDR frame is not known to be complete yet";

    // A box ahead of the movie data that cannot be stepped over (size below its header, 64-bit
    // size, size 0): the scan stops there, said once, and nothing behind it is taken for units.
    for (const Bytes& bad : {Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}, Bytes{0, 0, 0, 1, 'w', 'i', 'd', 'e'},
                             Bytes{0, 0, 0, 0, 's', 'k', 'i', 'p'}}) {
        wvideotest::VideoLogCapture log;
        Delivered none;
        auto reader = SmallEncoder(none);
        ASSERT_TRUE(reader);
        MemFile h(Cat({bad, Bytes{0, 0, 0, 0, 'm', 'd', 'a', 't'}, nal(idr), nal(p2), nal(p4)}));
        reader->readFile(h.fd);
        reader->readFile(h.fd);
        EXPECT_EQ(none.Count(), 0u);
        EXPECT_EQ(log.Count("unreadable box ahead of the movie data"), 1) << log.All();
    }
}

// Reads a finished capture file through libavformat's QuickTime demuxer and decodes it.
TEST(AVEncoderPath, AFinishedCaptureFileOpensInTheMovDemuxerAndDecodes) {
    char dir[] = "/tmp/avencoder-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/capture1.mp4";
    const int frames = 12;
    {
        auto writer = VideoEncoder::encoderForPath(path, 96, 128, 15, 5, 400000);
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(writer->encodePixerBufferFrame(*Picture(128, 96, i)));
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        writer->finishWithCompletionHandler([&] {
            std::lock_guard<std::mutex> l(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return done; }));
    }
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), av_find_input_format("mov"), nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    ASSERT_EQ(fmt->nb_streams, 1u);
    AVStream* stream = fmt->streams[0];
    EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(stream->codecpar->width, 128);
    EXPECT_EQ(stream->codecpar->height, 96);
    EXPECT_EQ(stream->nb_frames, frames);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, stream->codecpar);
    ctx->thread_count = 1;
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* pic = av_frame_alloc();
    int decoded = 0, keys = 0;
    double worst = 1e9;
    auto take = [&] {
        while (avcodec_receive_frame(ctx, pic) == 0) {
            auto ref = Picture(128, 96, decoded);
            ref->lockBaseAddress();
            double se = 0;
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 128; ++x) {
                    const double d = double(pic->data[0][y * pic->linesize[0] + x]) -
                                     ref->planeBaseAddress(0)[size_t(y) * ref->planeBytesPerRow(0) + size_t(x)];
                    se += d * d;
                }
            ref->unlockBaseAddress();
            const double mse = se / (128.0 * 96.0);
            worst = std::min(worst, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
            ++decoded;
        }
    };
    while (av_read_frame(fmt, pkt) == 0) {
        keys += (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        take();
    }
    avcodec_send_packet(ctx, nullptr);
    take();
    EXPECT_EQ(decoded, frames);
    EXPECT_EQ(keys, 3) << "key-frame interval 5 over 12 pictures";
    EXPECT_GE(worst, 30.0) << "luma PSNR of the worst picture";
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

}  // namespace
