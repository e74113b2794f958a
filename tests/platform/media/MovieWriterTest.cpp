#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/MovieWriter.h"

namespace {

using zmmedia::MovieWriter;

struct TempDir {
    std::string path;
    TempDir() {
        char p[] = "/tmp/moviewriter-XXXXXX";
        path = ::mkdtemp(p) ? p : "";
    }
    ~TempDir() {
        for (const char* n : {"a.mov", "b.mov", "link.mov", "target"})
            ::unlink((path + "/" + n).c_str());
        ::rmdir(path.c_str());
    }
};

uint64_t Size(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::vector<uint8_t> Read(const std::string& p) {
    std::vector<uint8_t> b(Size(p));
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd >= 0) {
        EXPECT_EQ(::read(fd, b.data(), b.size()), ssize_t(b.size()));
        ::close(fd);
    }
    return b;
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::shared_ptr<zmmedia::PixelBuffer> Gray(int w, int h, uint8_t v) {
    auto pb = zmmedia::PixelBuffer::Create(w, h, zmmedia::kPixelFormat32BGRA);
    pb->lockBaseAddress();
    std::memset(pb->baseAddress(), v, pb->dataSize());
    pb->unlockBaseAddress();
    return pb;
}

void FinishAndWait(MovieWriter& w) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    w.finishWriting([&] {
        std::lock_guard<std::mutex> l(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return done; }));
}

TEST(MovieWriter, GrowsPictureByPictureAndIndexesAtFinish) {
    TempDir dir;
    const std::string path = dir.path + "/a.mov";
    zmmedia::MovieWriterSettings s;
    s.width = 64;
    s.height = 48;
    s.frameRate = 10;
    s.keyFrameInterval = 3;
    s.bitRate = 200000;
    MovieWriter w(path, s);
    EXPECT_EQ(w.status(), MovieWriter::Status::Unknown);
    EXPECT_FALSE(w.isReadyForMoreMediaData());
    ASSERT_TRUE(w.startWriting());
    EXPECT_FALSE(w.startWriting()) << "once";
    std::vector<uint8_t> head = Read(path);
    ASSERT_EQ(head.size(), 28u) << "ftyp (20) and the movie data's header";
    EXPECT_EQ(std::string(head.begin() + 4, head.begin() + 8), "ftyp");
    EXPECT_EQ(BE32(&head[20]), 0u) << "size 0 while growing";
    EXPECT_EQ(std::string(head.begin() + 24, head.begin() + 28), "mdat");
    w.startSessionAtSourceTime(1000000);
    uint64_t last = Size(path);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(w.appendPixelBuffer(*Gray(64, 48, uint8_t(100 + i)), 1000000 + i * 100000));
        const uint64_t now = Size(path);
        EXPECT_GT(now, last) << "picture " << i << " is in the file at once";
        last = now;
    }
    EXPECT_FALSE(w.appendPixelBuffer(*Gray(64, 48, 0), 1000000 + 6 * 100000)) << "time not after the last";
    EXPECT_FALSE(w.appendPixelBuffer(*Gray(32, 48, 0), 2000000)) << "another size";
    EXPECT_EQ(w.sampleCount(), 7u);
    FinishAndWait(w);
    EXPECT_EQ(w.status(), MovieWriter::Status::Completed);
    EXPECT_FALSE(w.isReadyForMoreMediaData());
    const std::vector<uint8_t> file = Read(path);
    const uint32_t mdat = BE32(&file[20]);
    ASSERT_EQ(uint64_t(20) + mdat, last) << "the movie data's size is written";
    EXPECT_EQ(std::string(file.begin() + long(last) + 4, file.begin() + long(last) + 8), "moov");

    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    EXPECT_EQ(fmt->streams[0]->nb_frames, 7);
    AVPacket* pkt = av_packet_alloc();
    std::vector<int64_t> pts;
    int keys = 0;
    while (av_read_frame(fmt, pkt) == 0) {
        pts.push_back(av_rescale_q(pkt->pts, fmt->streams[0]->time_base, AVRational{1, 1000}));
        keys += (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        av_packet_unref(pkt);
    }
    EXPECT_EQ(pts, (std::vector<int64_t>{0, 100, 200, 300, 400, 500, 600})) << "times from the session start";
    EXPECT_EQ(keys, 3) << "key-frame interval 3";
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
}

TEST(MovieWriter, RefusesLinksBadSettingsAndFinishingUnstarted) {
    TempDir dir;
    zmmedia::MovieWriterSettings s;
    s.width = 64;
    s.height = 48;
    const std::string target = dir.path + "/target";
    ASSERT_EQ(::symlink(target.c_str(), (dir.path + "/link.mov").c_str()), 0);
    MovieWriter linked(dir.path + "/link.mov", s);
    EXPECT_FALSE(linked.startWriting());
    EXPECT_EQ(linked.status(), MovieWriter::Status::Failed);
    EXPECT_NE(linked.error().find("cannot create"), std::string::npos) << linked.error();
    struct stat st;
    EXPECT_NE(::lstat(target.c_str(), &st), 0) << "nothing written through the link";

    const struct {
        int w, h, rate, bits;
    } bad[] = {{0, 48, 10, 1000}, {63, 48, 10, 1000}, {64, 48, 0, 1000}, {64, 48, 10, 0}};
    for (const auto& b : bad) {
        zmmedia::MovieWriterSettings t;
        t.width = b.w;
        t.height = b.h;
        t.frameRate = b.rate;
        t.bitRate = b.bits;
        MovieWriter w(dir.path + "/b.mov", t);
        EXPECT_FALSE(w.startWriting());
        EXPECT_EQ(w.status(), MovieWriter::Status::Failed);
        EXPECT_FALSE(w.appendPixelBuffer(*Gray(64, 48, 0), 1));
    }
    MovieWriter never(dir.path + "/b.mov", s);
    bool called = false;
    never.finishWriting([&] { called = true; });
    EXPECT_EQ(never.status(), MovieWriter::Status::Unknown) << "finishing a writer that never started does nothing";
    EXPECT_FALSE(called);
}

}  // namespace
