// The 6-byte audio packet header: what the writer puts in each bit, what the reader takes out,
// and which packets the reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZODudu/waudiofilter/AudioPacketHeader.h"

using namespace audio_filter;

namespace {

struct WriteCase {
    const char* name;
    AudioPacketHeader in;
    uint8_t bytes[6];
    uint32_t readRate;       // what a receiver takes the rate code for
    uint32_t readDuration;   // and the duration code
    uint32_t readTime;
    uint8_t readEnergy;
};

AudioPacketHeader Fields(uint8_t codec, uint32_t rate, uint8_t channels, uint8_t energy, uint32_t time, uint32_t ms) {
    AudioPacketHeader h;
    h.codecId = codec;
    h.sampleRate = rate;
    h.channels = channels;
    h.energy = energy;
    h.captureTime = time;
    h.durationMs = ms;
    return h;
}

TEST(AudioPacketHeader, WritesEveryFieldInItsBitsAndReadsItBack) {
    const WriteCase cases[] = {
        {"opus 48k stereo 40ms", Fields(1, 48000, 2, 57, 123456, 40), {0xD1, 0x73, 0x40, 0xE2, 0x01, 0x10}, 48000, 40, 123456, 57},
        {"pcm 16k mono 20ms", Fields(0, 16000, 1, 0, 0, 20), {0x50, 0x00, 0x00, 0x00, 0x00, 0x08}, 16000, 20, 0, 0},
        {"8k 10ms, largest time and level", Fields(15, 8000, 1, 100, 0x7FFFFFF, 10), {0x1F, 0xC8, 0xFF, 0xFF, 0xFF, 0x07}, 8000, 10, 0x7FFFFFF, 100},
        {"44.1k 60ms", Fields(2, 44100, 2, 1, 1, 60), {0x92, 0x03, 0x01, 0x00, 0x00, 0x18}, 44100, 60, 1, 1},
        // Rates without a code of their own are written as 1, which a receiver reads as 16 kHz.
        {"32k writes code 1", Fields(1, 32000, 1, 0, 0, 20), {0x51, 0x00, 0x00, 0x00, 0x00, 0x08}, 16000, 20, 0, 0},
        {"22.05k writes code 1", Fields(1, 22050, 1, 0, 0, 20), {0x51, 0x00, 0x00, 0x00, 0x00, 0x08}, 16000, 20, 0, 0},
        // Durations without a code of their own are written as 2 (40 ms).
        {"30ms writes code 2", Fields(1, 16000, 1, 0, 0, 30), {0x51, 0x00, 0x00, 0x00, 0x00, 0x10}, 16000, 40, 0, 0},
        // The capture time wraps at 2^27 ms; the codec id and the level keep their low bits.
        {"time wraps at 2^27", Fields(1, 16000, 1, 0, (1u << 27) + 5, 20), {0x51, 0x00, 0x05, 0x00, 0x00, 0x08}, 16000, 20, 5, 0},
        {"codec and level cut to their bits", Fields(0x13, 16000, 1, 0xC1, 0, 20), {0x53, 0x82, 0x00, 0x00, 0x00, 0x08}, 16000, 20, 0, 0x41},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t packet[8] = {0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
        ASSERT_TRUE(WriteAudioPacketHeader(c.in, packet, sizeof packet));
        EXPECT_EQ(std::vector<uint8_t>(packet, packet + 6), std::vector<uint8_t>(c.bytes, c.bytes + 6));
        EXPECT_EQ(packet[6], 0xAA);   // nothing past the six bytes

        AudioPacketHeader h;
        uint32_t headerLen = 0;
        ASSERT_TRUE(ReadAudioPacketHeader(packet, sizeof packet, &h, &headerLen));
        EXPECT_EQ(headerLen, 6u);
        EXPECT_EQ(h.codecId, c.in.codecId & 0x0F);
        EXPECT_EQ(h.version, 1);
        EXPECT_EQ(h.sampleRate, c.readRate);
        EXPECT_EQ(h.channels, c.in.channels);
        EXPECT_EQ(h.energy, c.readEnergy);
        EXPECT_EQ(h.captureTime, c.readTime);
        EXPECT_EQ(h.durationMs, c.readDuration);
        EXPECT_EQ(h.extensionLen, 0);
    }
}

TEST(AudioPacketHeader, WriterRefusesAShortOrMissingBuffer) {
    uint8_t out[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(WriteAudioPacketHeader(Fields(1, 16000, 1, 0, 0, 20), out, 5));
    EXPECT_FALSE(WriteAudioPacketHeader(Fields(1, 16000, 1, 0, 0, 20), nullptr, 6));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(AudioPacketHeader, ReaderSkipsTheExtensionAndRefusesHeadersThatLeaveNoPayload) {
    struct Case {
        uint8_t extension;   // bits 45-47
        uint32_t length;     // of the whole packet
        bool accepted;
    };
    const Case cases[] = {
        {0, 6, false}, {0, 7, true},             // the six bytes alone carry nothing
        {3, 9, false}, {3, 10, true},            // 3 extra header bytes are skipped
        {7, 12, false}, {7, 13, false}, {7, 14, true},
        {1, 6, false},                           // the extension runs past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extension " << int(c.extension) << ", length " << c.length);
        std::vector<uint8_t> packet(c.length, 0x5A);
        ASSERT_TRUE(WriteAudioPacketHeader(Fields(2, 48000, 1, 9, 777, 20), packet.data(), uint32_t(packet.size())));
        packet[5] |= uint8_t(c.extension << 5);
        AudioPacketHeader h;
        h.codecId = 99;
        uint32_t headerLen = 12345;
        EXPECT_EQ(ReadAudioPacketHeader(packet.data(), c.length, &h, &headerLen), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(headerLen, 6u + c.extension);
            EXPECT_EQ(h.extensionLen, c.extension);
            EXPECT_EQ(h.codecId, 2);
            EXPECT_EQ(h.captureTime, 777u);
        } else {
            EXPECT_EQ(headerLen, 12345u);   // outputs untouched
            EXPECT_EQ(h.codecId, 99);
        }
    }
}

TEST(AudioPacketHeader, ReaderTakesVersionZeroAsAHeaderWithoutLevel) {
    // Bits 4-5 = 0: an older sender; the receiver measures the level itself.
    const uint8_t packet[] = {0xC1, 0x01, 0x10, 0x00, 0x00, 0x08, 0x00, 0x00};
    AudioPacketHeader h;
    uint32_t headerLen = 0;
    ASSERT_TRUE(ReadAudioPacketHeader(packet, sizeof packet, &h, &headerLen));
    EXPECT_EQ(h.version, 0);
    EXPECT_EQ(h.codecId, 1);
    EXPECT_EQ(h.sampleRate, 48000u);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.captureTime, 16u);
}

TEST(AudioPacketHeader, ReaderRefusesNullArguments) {
    const uint8_t packet[8] = {0x51, 0, 0, 0, 0, 0x08, 1, 2};
    AudioPacketHeader h;
    uint32_t headerLen = 0;
    EXPECT_FALSE(ReadAudioPacketHeader(nullptr, 8, &h, &headerLen));
    EXPECT_FALSE(ReadAudioPacketHeader(packet, 8, nullptr, &headerLen));
    EXPECT_FALSE(ReadAudioPacketHeader(packet, 8, &h, nullptr));
}

}  // namespace
