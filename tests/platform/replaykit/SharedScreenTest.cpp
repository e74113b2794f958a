#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/replaykit/ScreenSource.h"
#include "platform/replaykit/SharedScreen.h"
#include "platform/video/TestPattern.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::SharedScreenSource;
using zmplatform::SharedScreenWriter;

std::vector<uint32_t> Card(int w, int h, uint32_t n) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    zmplatform::DrawTestPattern(zmplatform::PixelFormat::BGRA, uint32_t(w), uint32_t(h), n,
                                reinterpret_cast<uint8_t*>(pixels.data()));
    return pixels;
}

// The number a sample's picture carries, or 0 for no sample.
uint32_t NumberOf(const std::shared_ptr<zmmedia::SampleBuffer>& sample, int w, int h) {
    if (!sample || !sample->imageBuffer()) return 0;
    const auto& image = *sample->imageBuffer();
    EXPECT_EQ(image.pixelFormat(), zmmedia::kPixelFormat32BGRA);
    EXPECT_EQ(image.width(), w);
    EXPECT_EQ(image.height(), h);
    if (image.width() != w || image.height() != h) return 0;
    std::vector<uint8_t> i420(size_t(w) * size_t(h) * 3 / 2);
    image.convertToI420(i420.data(), w, i420.data() + w * h, w / 2, i420.data() + w * h * 5 / 4, w / 2);
    return zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, uint32_t(w), uint32_t(h), i420.data());
}

// The app's pictures reach the extension's samples as published, through pictures that grow
// and shrink, with the orientation attached; nothing before the first.
TEST(SharedScreen, TheAppsPicturesBecomeTheExtensionsSamplesAtTheirSize) {
    zmtest::TempDir dir;
    const std::string path = dir.str() + "/screen";
    SharedScreenSource source(path);
    EXPECT_EQ(source.next(), nullptr) << "a sample before the app published";
    SharedScreenWriter writer(path);
    struct Step {
        int w, h;
        uint32_t number;
    } steps[] = {{320, 240, 7}, {640, 480, 8}, {640, 480, 9}, {160, 120, 10}, {1280, 720, 11}};
    for (const Step& s : steps) {
        const auto card = Card(s.w, s.h, s.number);
        ASSERT_TRUE(writer.publish(s.w, s.h, card.data())) << s.number;
        if (s.number == 9) ASSERT_TRUE(source.setOrientation(6));
        auto sample = source.next();
        EXPECT_EQ(NumberOf(sample, s.w, s.h), s.number);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->attachment(zmplatform::kRPVideoSampleOrientationKey), s.number >= 9 ? 6 : 1);
    }
    EXPECT_FALSE(source.setOrientation(2));
    EXPECT_FALSE(writer.publish(0, 10, Card(2, 2, 1).data()));
    EXPECT_FALSE(writer.publish(9000, 10, Card(2, 2, 1).data()));
}

// A picture being written when the extension looks (the sequence odd) is not taken: the last
// whole picture goes again.
TEST(SharedScreen, APictureCaughtMidWriteSendsTheLastWholeOneAgain) {
    zmtest::TempDir dir;
    const std::string path = dir.str() + "/screen";
    SharedScreenWriter writer(path);
    SharedScreenSource source(path);
    const auto first = Card(320, 240, 3);
    ASSERT_TRUE(writer.publish(320, 240, first.data()));
    EXPECT_EQ(NumberOf(source.next(), 320, 240), 3u);
    // The app stopped halfway through the next picture: its sequence odd, its pixels half new.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        uint64_t sequence = 0;
        f.seekg(8);
        f.read(reinterpret_cast<char*>(&sequence), 8);
        sequence |= 1;
        f.seekp(8);
        f.write(reinterpret_cast<const char*>(&sequence), 8);
        const auto second = Card(320, 240, 4);
        f.seekp(64);
        f.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size() * 2));
    }
    EXPECT_EQ(NumberOf(source.next(), 320, 240), 3u);
    // A source that never saw a whole picture sends nothing.
    SharedScreenSource late(path);
    EXPECT_EQ(late.next(), nullptr);
}

// Bytes in the file that make no sense give no sample and no crash; a file that is a link,
// someone else's to read or not a plain file is refused on both sides.
TEST(SharedScreen, ABadFileGivesNothing) {
    zmtest::TempDir dir;
    auto header = [](uint32_t magic, uint32_t version, uint64_t sequence, uint32_t w, uint32_t h, size_t pixelBytes) {
        std::string bytes(64 + pixelBytes, '\0');
        std::memcpy(&bytes[0], &magic, 4);
        std::memcpy(&bytes[4], &version, 4);
        std::memcpy(&bytes[8], &sequence, 8);
        std::memcpy(&bytes[16], &w, 4);
        std::memcpy(&bytes[20], &h, 4);
        return bytes;
    };
    const uint32_t magic = 0x53534D5A;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", std::string(20, '\x01')},
        {"wrong magic", header(0x12345678, 1, 2, 4, 4, 64)},
        {"another version", header(magic, 2, 2, 4, 4, 64)},
        {"width 0", header(magic, 1, 2, 0, 4, 64)},
        {"sides past 8192", header(magic, 1, 2, 9000, 9000, 64)},
        {"a picture past the end", header(magic, 1, 2, 64, 64, 64)},
        {"always being written", header(magic, 1, 3, 4, 4, 64)},
    };
    for (const Case& c : cases) {
        const auto path = dir.WriteFile(std::string("bad-") + std::to_string(&c - cases), c.bytes);
        ::chmod(path.c_str(), 0600);
        SharedScreenSource source(path.string());
        EXPECT_EQ(source.next(), nullptr) << c.name;
    }

    const auto good = dir.WriteFile("good", header(magic, 1, 2, 4, 4, 64));
    ::chmod(good.c_str(), 0600);
    EXPECT_NE(SharedScreenSource(good.string()).next(), nullptr);
    std::filesystem::create_symlink(good, dir.path() / "link");
    const auto open = dir.WriteFile("open", header(magic, 1, 2, 4, 4, 64));
    ::chmod(open.c_str(), 0644);
    std::filesystem::create_directory(dir.path() / "folder");
    for (const std::string name : {"link", "open", "folder"}) {
        const std::string path = (dir.path() / name).string();
        EXPECT_EQ(SharedScreenSource(path).next(), nullptr) << name;
        const auto card = Card(4, 4, 1);
        EXPECT_FALSE(SharedScreenWriter(path).publish(4, 4, card.data())) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(good), 128u) << "written through the link";
}

}  // namespace
