// The voice coder of codec id 2 against streams and decoded audio made by the standard's
// reference coder (data/g7221: inputs, coded streams at both rates, the reference decoder's
// output for the clean stream, for the stream with every 10th frame lost and for a stream with
// bit errors). Decoded samples are compared with their two low bits cleared, as the reference
// decoder writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZODudu/waudiofilter/g7221/G7221Coder.h"

namespace {

using audio_filter::g7221::Decoder;
using audio_filter::g7221::Encoder;
using audio_filter::g7221::kSamplesPerFrame;

std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream f(std::string(ZM_G7221_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> ReadPcm(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadFile(name);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

struct DecodeResult {
    std::vector<int16_t> pcm;    // two low bits cleared
    std::vector<int> badFrames;  // frames received but reported bad
};

// Decodes a whole stream; frames whose index `lost` selects are handed over as lost.
template <class Lost>
DecodeResult DecodeStream(const std::vector<uint8_t>& stream, int bitRate, Lost lost) {
    Decoder decoder(bitRate);
    const size_t frameBytes = decoder.FrameBytes();
    DecodeResult result;
    int16_t pcm[kSamplesPerFrame];
    for (size_t n = 0; n * frameBytes < stream.size(); ++n) {
        const bool isLost = lost(static_cast<int>(n));
        const bool good = decoder.Decode(isLost ? nullptr : stream.data() + n * frameBytes, pcm);
        if (!good && !isLost) result.badFrames.push_back(static_cast<int>(n));
        for (int16_t s : pcm) result.pcm.push_back(static_cast<int16_t>(s & ~3));
    }
    return result;
}

// Index and value of the first differing sample, for a readable failure.
std::string FirstDifference(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    if (got.size() != want.size())
        return "length " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i])
            return "frame " + std::to_string(i / kSamplesPerFrame) + " sample " + std::to_string(i % kSamplesPerFrame) +
                   ": " + std::to_string(got[i]) + " vs " + std::to_string(want[i]);
    }
    return "identical";
}

struct Vector {
    const char* name;
    int bitRate;
    const char* rateTag;
};

const Vector kVectors[] = {
    {"speech", 24000, "24k"}, {"speech", 32000, "32k"}, {"sweep", 24000, "24k"},
    {"sweep", 32000, "32k"},  {"silence", 24000, "24k"}, {"silence", 32000, "32k"},
};

TEST(G7221Decoder, EveryCleanAndLossyStreamDecodesToTheReferenceSamples) {
    for (const Vector& v : kVectors) {
        const std::string base = std::string(v.name) + "_" + v.rateTag;
        SCOPED_TRACE(base);
        const std::vector<uint8_t> stream = ReadFile(base + ".g7221");
        ASSERT_EQ(stream.size() % (v.bitRate / 400), 0u);

        const DecodeResult clean = DecodeStream(stream, v.bitRate, [](int) { return false; });
        EXPECT_EQ(FirstDifference(clean.pcm, ReadPcm(base + ".dec.pcm")), "identical");
        EXPECT_TRUE(clean.badFrames.empty());

        const DecodeResult lossy = DecodeStream(stream, v.bitRate, [](int n) { return n % 10 == 9; });
        EXPECT_EQ(FirstDifference(lossy.pcm, ReadPcm(base + ".loss10.dec.pcm")), "identical");
        EXPECT_TRUE(lossy.badFrames.empty());
    }
}

TEST(G7221Decoder, StreamsWithBitErrorsDecodeToTheReferenceAndFlagExactlyItsBadFrames) {
    struct Case {
        int bitRate;
        const char* rateTag;
        std::vector<int> bad;
    };
    const Case cases[] = {
        {24000, "24k", {7, 27, 32, 37, 47, 62, 72, 77, 92, 117, 127, 157, 177, 197, 207}},
        {32000, "32k", {7, 17, 22, 47, 57, 67, 77, 87, 92, 97, 112, 122, 127, 132, 142, 152, 157, 162, 192, 197, 202, 207}},
    };
    for (const Case& c : cases) {
        const std::string base = std::string("speech_") + c.rateTag + ".biterr";
        SCOPED_TRACE(base);
        const DecodeResult r = DecodeStream(ReadFile(base + ".g7221"), c.bitRate, [](int) { return false; });
        EXPECT_EQ(FirstDifference(r.pcm, ReadPcm(base + ".dec.pcm")), "identical");
        EXPECT_EQ(r.badFrames, c.bad);
    }
}

}  // namespace

namespace {

TEST(G7221Encoder, EveryInputCodesToTheReferenceStreamFrameByFrame) {
    for (const Vector& v : kVectors) {
        const std::string base = std::string(v.name) + "_" + v.rateTag;
        SCOPED_TRACE(base);
        const std::vector<int16_t> input = ReadPcm(std::string("input/") + v.name + ".pcm");
        const std::vector<uint8_t> want = ReadFile(base + ".g7221");
        Encoder encoder(v.bitRate);
        const size_t frameBytes = encoder.FrameBytes();
        ASSERT_EQ(input.size() / kSamplesPerFrame * frameBytes, want.size());
        std::vector<uint8_t> frame(frameBytes);
        int differing = 0;
        int firstDiffering = -1;
        for (size_t n = 0; n * kSamplesPerFrame < input.size(); ++n) {
            encoder.Encode(input.data() + n * kSamplesPerFrame, frame.data());
            if (!std::equal(frame.begin(), frame.end(), want.begin() + static_cast<long>(n * frameBytes))) {
                if (firstDiffering < 0) firstDiffering = static_cast<int>(n);
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "first differing frame " << firstDiffering;
    }
}

}  // namespace
