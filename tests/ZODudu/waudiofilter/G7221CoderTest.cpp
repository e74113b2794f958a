// The voice coder of codec id 2 against streams and decoded audio made by the standard's
// reference coder (data/g7221: inputs, coded streams at both rates, the reference decoder's
// output for the clean stream, for the stream with every 10th frame lost and for a stream with
// bit errors). Decoded samples are compared with their two low bits cleared, as the reference
// decoder writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedEncoder.h"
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

// Full-scale signals drive every saturating step (window, scale, both transforms, overlap-add) to
// its limit, which the reference vectors (at most -3 dBFS) never do. Decoded audio is the input
// one frame late; a step that wrapped instead of saturating shows as a burst of wrong-signed
// samples. Levels are what the coder gives: a pure tone about 20 dB above its coding noise, the
// 8000-Hz alternation outside the coded band removed.
TEST(G7221Coder, FullScaleSignalsComeBackAtTheirLevelWithoutWrapping) {
    struct Signal {
        const char* name;
        std::function<int16_t(int)> sample;
        double minSnrDb;           // input against output, one frame late
        double minGainDb, maxGainDb;
    };
    const Signal signals[] = {
        {"1000-Hz sine", [](int i) { return int16_t(std::lrint(32767 * std::sin(2 * M_PI * 1000 * i / 16000.0))); },
         15, -3, 1},
        {"1000-Hz square", [](int i) { return int16_t(i % 16 < 8 ? 32767 : -32768); }, 15, -3, 1},
        {"500-Hz square", [](int i) { return int16_t(i % 32 < 16 ? 32767 : -32768); }, 15, -3, 1},
        {"DC +32767", [](int) { return int16_t(32767); }, 8, -5, 1},
        {"DC -32768", [](int) { return int16_t(-32768); }, 8, -5, 1},
        {"alternating +-32768", [](int i) { return int16_t(i % 2 ? 32767 : -32768); }, -1, -200, -40},
    };
    constexpr int kFrames = 40;
    constexpr int kSettle = 4;   // frames before the comparison starts
    for (const Signal& sig : signals) {
        for (int bitRate : {24000, 32000}) {
            SCOPED_TRACE(std::string(sig.name) + " at " + std::to_string(bitRate));
            Encoder encoder(bitRate);
            Decoder decoder(bitRate);
            std::vector<uint8_t> frame(size_t(encoder.FrameBytes()));
            int16_t in[kSamplesPerFrame];
            int16_t previous[kSamplesPerFrame] = {};
            int16_t out[kSamplesPerFrame];
            double signal = 0, noise = 0, output = 0;
            for (int n = 0; n < kFrames; ++n) {
                for (int i = 0; i < kSamplesPerFrame; ++i) in[i] = sig.sample(n * kSamplesPerFrame + i);
                encoder.Encode(in, frame.data());
                decoder.Decode(frame.data(), out);
                for (int i = 0; i < kSamplesPerFrame && n >= kSettle; ++i) {
                    signal += double(previous[i]) * previous[i];
                    noise += (double(previous[i]) - out[i]) * (double(previous[i]) - out[i]);
                    output += double(out[i]) * out[i];
                }
                std::copy(in, in + kSamplesPerFrame, previous);
            }
            const double snrDb = 10 * std::log10(signal / std::max(noise, 1.0));
            const double gainDb = 10 * std::log10(std::max(output, 1.0) / signal);
            EXPECT_GE(snrDb, sig.minSnrDb);
            EXPECT_GE(gainDb, sig.minGainDb);
            EXPECT_LE(gainDb, sig.maxGainDb);
        }
    }
}

// Coders share nothing: separate streams on separate threads code exactly as one alone does.
TEST(G7221Coder, SeparateCodersOnSeparateThreadsGiveTheReferenceResults) {
    const std::vector<int16_t> input = ReadPcm("input/speech.pcm");
    std::vector<std::vector<uint8_t>> streams;
    std::vector<std::vector<int16_t>> decoded;
    for (const char* tag : {"24k", "32k"}) {
        streams.push_back(ReadFile(std::string("speech_") + tag + ".g7221"));
        decoded.push_back(ReadPcm(std::string("speech_") + tag + ".dec.pcm"));
    }
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int which = t % 2;
            const int bitRate = which == 0 ? 24000 : 32000;
            Encoder encoder(bitRate);
            Decoder decoder(bitRate);
            const size_t frameBytes = size_t(encoder.FrameBytes());
            std::vector<uint8_t> frame(frameBytes);
            int16_t pcm[kSamplesPerFrame];
            int bad = 0;
            for (size_t n = 0; (n + 1) * kSamplesPerFrame <= input.size(); ++n) {
                encoder.Encode(input.data() + n * kSamplesPerFrame, frame.data());
                if (!std::equal(frame.begin(), frame.end(), streams[which].begin() + long(n * frameBytes))) ++bad;
                decoder.Decode(frame.data(), pcm);
                for (int i = 0; i < kSamplesPerFrame; ++i)
                    if (int16_t(pcm[i] & ~3) != decoded[which][n * kSamplesPerFrame + i]) ++bad;
            }
            mismatches[size_t(t)] = bad;
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace

// ---- The coders behind codec id 2 and the codec functions ----

namespace {

using audio_filter::AudioCodecInfo;
using audio_filter::AudioStreamPacket;
using audio_filter::CG7221FixedDecoder;
using audio_filter::CG7221FixedEncoder;

constexpr int32_t kUntouched = -777;

using Handle = std::unique_ptr<void, void (*)(void*)>;
Handle EncoderHandle(int bitRate) { return Handle(AudioEnc_Create(2, bitRate, 16000, 16, 1), &AudioEnc_Close); }
Handle DecoderHandle(int bitRate) { return Handle(AudioDec_Create(2, bitRate, 16000, 16, 1), &AudioEnc_Close); }

struct Outcome {
    bool ok;
    int32_t outLen;
    std::vector<uint8_t> out;   // the whole buffer, one byte beyond dwOutSize included
};

Outcome Step(bool (*step)(void*, AudioStreamPacket*), void* handle, const uint8_t* in, uint32_t inLen,
            uint32_t outSize, bool withOutput = true) {
    Outcome o{false, kUntouched, std::vector<uint8_t>(outSize + 1, 0xA5)};
    AudioStreamPacket p{const_cast<uint8_t*>(in), inLen, 0, withOutput ? o.out.data() : nullptr, outSize, kUntouched};
    o.ok = step(handle, &p);
    o.outLen = p.nOutLen;
    return o;
}
bool EncodeStep(void* h, AudioStreamPacket* p) { return AudioEnc_Encode(h, p); }
bool DecodeStep(void* h, AudioStreamPacket* p) { return AudioDec_Decode(h, p, 0); }

TEST(G7221FixedCoders, TheCodecFunctionsCodeAndDecodeAsTheReferenceInWireOrderWithLowBitsCleared) {
    for (const Vector& v : kVectors) {
        if (std::string(v.name) == "silence") continue;
        const std::string base = std::string(v.name) + "_" + v.rateTag;
        SCOPED_TRACE(base);
        const std::vector<uint8_t> input = ReadFile(std::string("input/") + v.name + ".pcm");
        const size_t frameBytes = size_t(v.bitRate / 400);

        Handle enc = EncoderHandle(v.bitRate);
        ASSERT_NE(enc, nullptr);
        std::vector<uint8_t> stream;
        for (size_t at = 0; at + 640 <= input.size(); at += 640) {
            const Outcome o = Step(EncodeStep, enc.get(), input.data() + at, 640, uint32_t(frameBytes));
            ASSERT_TRUE(o.ok);
            ASSERT_EQ(o.outLen, int32_t(frameBytes));
            EXPECT_EQ(o.out.back(), 0xA5);   // nothing past the frame
            stream.insert(stream.end(), o.out.begin(), o.out.end() - 1);
        }
        EXPECT_TRUE(stream == ReadFile(base + ".g7221"));

        // Decoded output as the reference decoder writes it, for the clean and the damaged stream.
        for (const std::string& name : {base, base + std::string(".biterr")}) {
            if (std::string(v.name) != "speech" && name != base) continue;
            const std::vector<uint8_t> coded = ReadFile(name + ".g7221");
            Handle dec = DecoderHandle(v.bitRate);
            ASSERT_NE(dec, nullptr);
            std::vector<uint8_t> pcm;
            for (size_t at = 0; at + frameBytes <= coded.size(); at += frameBytes) {
                const Outcome o = Step(DecodeStep, dec.get(), coded.data() + at, uint32_t(frameBytes), 640);
                ASSERT_TRUE(o.ok);
                ASSERT_EQ(o.outLen, 640);
                EXPECT_EQ(o.out.back(), 0xA5);
                pcm.insert(pcm.end(), o.out.begin(), o.out.end() - 1);
            }
            EXPECT_TRUE(pcm == ReadFile(name + ".dec.pcm")) << name;
        }
    }
}

TEST(G7221FixedCoders, OnlyTwentyFourAndThirtyTwoKilobitsOpen) {
    for (int rate : {0, -24000, 8000, 12000, 16000, 23999, 24001, 31999, 48000, 64000}) {
        EXPECT_EQ(EncoderHandle(rate), nullptr) << rate;
        EXPECT_EQ(DecoderHandle(rate), nullptr) << rate;
    }
    for (int rate : {24000, 32000}) {
        EXPECT_NE(EncoderHandle(rate), nullptr) << rate;
        EXPECT_NE(DecoderHandle(rate), nullptr) << rate;
    }
    CG7221FixedEncoder enc;
    CG7221FixedDecoder dec;
    EXPECT_FALSE(enc.Open(nullptr));
    EXPECT_FALSE(dec.Open(nullptr));
}

TEST(G7221FixedCoders, WrongLengthsMissingBuffersAndCodersWithoutStateAreRefusedWithTheLengthUntouched) {
    const std::vector<uint8_t> pcm = ReadFile("input/speech.pcm");
    const std::vector<uint8_t> frames32 = ReadFile("speech_32k.g7221");
    const std::vector<uint8_t> frames24 = ReadFile("speech_24k.g7221");
    Handle enc = EncoderHandle(24000);
    Handle dec24 = DecoderHandle(24000);
    Handle dec32 = DecoderHandle(32000);
    ASSERT_TRUE(enc && dec24 && dec32);

    struct Case {
        const char* what;
        bool (*step)(void*, AudioStreamPacket*);
        void* handle;
        const uint8_t* in;
        uint32_t inLen, outSize;
        bool withOutput;
        int32_t want;   // nOutLen after a successful call; kUntouched: refused
    };
    const Case cases[] = {
        {"encode 639", EncodeStep, enc.get(), pcm.data(), 639, 4000, true, kUntouched},
        {"encode 641", EncodeStep, enc.get(), pcm.data(), 641, 4000, true, kUntouched},
        {"encode 0", EncodeStep, enc.get(), pcm.data(), 0, 4000, true, kUntouched},
        {"encode 1280", EncodeStep, enc.get(), pcm.data(), 1280, 4000, true, kUntouched},
        {"encode null input", EncodeStep, enc.get(), nullptr, 640, 4000, true, kUntouched},
        {"encode null output", EncodeStep, enc.get(), pcm.data(), 640, 4000, false, kUntouched},
        {"encode 59-byte output", EncodeStep, enc.get(), pcm.data(), 640, 59, true, kUntouched},
        {"encode 640", EncodeStep, enc.get(), pcm.data(), 640, 60, true, 60},
        {"24k decode 80", DecodeStep, dec24.get(), frames32.data(), 80, 640, true, kUntouched},
        {"24k decode 59", DecodeStep, dec24.get(), frames24.data(), 59, 640, true, kUntouched},
        {"24k decode 61", DecodeStep, dec24.get(), frames24.data(), 61, 640, true, kUntouched},
        {"24k decode 0", DecodeStep, dec24.get(), frames24.data(), 0, 640, true, kUntouched},
        {"24k decode 639-byte output", DecodeStep, dec24.get(), frames24.data(), 60, 639, true, kUntouched},
        {"24k decode null input", DecodeStep, dec24.get(), nullptr, 60, 640, true, kUntouched},
        {"24k decode null output", DecodeStep, dec24.get(), frames24.data(), 60, 640, false, kUntouched},
        {"24k decode 60", DecodeStep, dec24.get(), frames24.data(), 60, 640, true, 640},
        {"32k decode 60", DecodeStep, dec32.get(), frames24.data(), 60, 640, true, kUntouched},
        {"32k decode 80", DecodeStep, dec32.get(), frames32.data(), 80, 640, true, 640},
        {"32k decode 80 into 4000", DecodeStep, dec32.get(), frames32.data(), 80, 4000, true, 640},
    };
    for (const Case& c : cases) {
        const Outcome o = Step(c.step, c.handle, c.in, c.inLen, c.outSize, c.withOutput);
        EXPECT_EQ(o.ok, c.want != kUntouched) << c.what;
        EXPECT_EQ(o.outLen, c.want) << c.what;
        if (c.want == kUntouched) {
            EXPECT_TRUE(std::all_of(o.out.begin(), o.out.end(), [](uint8_t b) { return b == 0xA5; })) << c.what;
        } else {
            EXPECT_EQ(o.out[size_t(c.want)], 0xA5) << c.what;
        }
    }

    // Before Open and after Close nothing is coded.
    CG7221FixedEncoder rawEnc;
    CG7221FixedDecoder rawDec;
    AudioCodecInfo info{};
    info.nBitRate = 24000;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_TRUE(rawEnc.Open(&info));
            ASSERT_TRUE(rawDec.Open(&info));
            rawEnc.Close();
            rawDec.Close();
        }
        EXPECT_FALSE(Step(EncodeStep, static_cast<audio_filter::IAudioCoder*>(&rawEnc), pcm.data(), 640, 60).ok);
        EXPECT_FALSE(Step(DecodeStep, static_cast<audio_filter::IAudioCoder*>(&rawDec), frames24.data(), 60, 640).ok);
        EXPECT_FALSE(rawEnc.Encode(nullptr));
        EXPECT_FALSE(rawDec.Decode(nullptr, 0));
    }
}

TEST(G7221FixedCoders, OpeningAgainStartsAFreshStream) {
    const std::vector<uint8_t> pcm = ReadFile("input/speech.pcm");
    const std::vector<uint8_t> want = ReadFile("speech_24k.g7221");
    CG7221FixedEncoder enc;
    AudioCodecInfo info{};
    info.nBitRate = 24000;
    ASSERT_TRUE(enc.Open(&info));
    uint8_t frame[60];
    for (int n = 0; n < 30; ++n) {
        AudioStreamPacket p{const_cast<uint8_t*>(pcm.data() + 640 * n), 640, 0, frame, 60, 0};
        ASSERT_TRUE(enc.Encode(&p));
    }
    ASSERT_TRUE(enc.Open(&info));
    AudioStreamPacket p{const_cast<uint8_t*>(pcm.data()), 640, 0, frame, 60, 0};
    ASSERT_TRUE(enc.Encode(&p));
    EXPECT_TRUE(std::equal(frame, frame + 60, want.begin()));
}

}  // namespace
