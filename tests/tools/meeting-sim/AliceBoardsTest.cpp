// The JPEG header reader the sim uses to tell the size of a board's picture on its file server:
// the bytes come from the client under test, so anything may arrive (cut short, fill bytes,
// lengths pointing past the end).
#include <gtest/gtest.h>

#include <string>

#include "tools/meeting-sim/AliceBoards.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// SOI, an APP0 segment of 4 bytes, then a baseline frame header of 745 x 640.
const std::string kHead = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46});
const std::string kFrame = Bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x02, 0xE9, 0x02, 0x80, 0x03});

TEST(JpegSize, ReadsTheFrameHeaderAndRefusesWhatHoldsNone) {
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
    };
    const Case cases[] = {
        {"plain", kHead + kFrame, true},
        {"fill bytes before a marker", kHead + Bytes({0xFF, 0xFF, 0xFF}) + kFrame, true},
        {"a restart marker between segments", kHead + Bytes({0xFF, 0xD0}) + kFrame, true},
        {"progressive frame", kHead + Bytes({0xFF, 0xC2, 0x00, 0x11, 0x08, 0x02, 0xE9, 0x02, 0x80}), true},
        {"empty", std::string(), false},
        {"no start of image", Bytes({0x89, 'P', 'N', 'G'}) + kFrame, false},
        {"cut in the frame header", kHead + kFrame.substr(0, 7), false},
        {"cut in a marker", kHead + Bytes({0xFF}), false},
        {"only fill bytes", Bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"a length past the end", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0x00}) + kFrame, false},
        {"a length below its own size", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}) + kFrame, false},
        {"end of image first", Bytes({0xFF, 0xD8, 0xFF, 0xD9}) + kFrame, false},
        {"a frame header too short to hold the size", kHead + Bytes({0xFF, 0xC0, 0x00, 0x03, 0x08, 0x02, 0xE9, 0x02, 0x80}), false},
        {"data where a marker belongs", kHead + Bytes({0x00, 0xC0}) + kFrame, false},
    };
    for (const Case& c : cases) {
        int width = -1, height = -1;
        EXPECT_EQ(meetingsim::JpegSize(c.bytes, width, height), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(width, 640) << c.what;
            EXPECT_EQ(height, 745) << c.what;
        }
    }
}

}  // namespace
