// The codec functions and the coders behind them: creation by codec id, the Opus settings and
// its constant frame length, Opus and AMR-WB round trips, and what each coder makes of bad input.
#include <gtest/gtest.h>
#include <opus/opus.h>
#include <vo-amrwbenc/enc_if.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/audiocodec/AMRWBDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/AudioCodecTable.h"
#include "ZODudu/waudiofilter/audiocodec/G7221FixedEncoder.h"
#include "ZODudu/waudiofilter/audiocodec/OpusFixedDecoder.h"
#include "ZODudu/waudiofilter/audiocodec/OpusFixedEncoder.h"
#include "tests/ZODudu/waudiofilter/FakeG7221Coder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"

using namespace audio_filter;
using zmtest::Pcm;

namespace {

using Handle = std::unique_ptr<void, void (*)(void*)>;
Handle Enc(uint8_t id, int bitRate, int rate, int channels) {
    return Handle(AudioEnc_Create(id, bitRate, rate, 16, channels), &AudioEnc_Close);
}
Handle Dec(uint8_t id, int bitRate, int rate, int channels) {
    return Handle(AudioDec_Create(id, bitRate, rate, 16, channels), &AudioEnc_Close);
}

using Frame = std::vector<uint8_t>;

// The outcome of one coding step through the flat functions; nOutLen starts at a marker so that
// an untouched length shows.
struct Step {
    bool ok;
    int32_t outLen;
    uint32_t inUsed;
    Frame out;
};
constexpr int32_t kUntouched = -12345;

// The output buffer of a step is followed by guard bytes that must stay as they were: the codec
// libraries are not built with the sanitizers, so a write past dwOutSize shows only there. The
// guard is longer than any frame, so that such a write lands in it and not in the heap.
constexpr size_t kGuardBytes = 12000;
constexpr uint8_t kGuardByte = 0xA5;

template <class Run>
Step RunStep(const uint8_t* in, uint32_t inLen, uint32_t outSize, Run run) {
    Step s{false, kUntouched, 0, Frame(outSize + kGuardBytes, kGuardByte)};
    AudioStreamPacket p{const_cast<uint8_t*>(in), inLen, 0, s.out.data(), outSize, kUntouched};
    s.ok = run(&p);
    s.outLen = p.nOutLen;
    s.inUsed = p.dwInUsed;
    size_t written = 0;
    for (size_t i = outSize; i < s.out.size(); ++i) written += s.out[i] != kGuardByte;
    EXPECT_EQ(written, 0u) << "bytes written past an output of " << outSize;
    s.out.resize(s.ok && s.outLen > 0 ? size_t(s.outLen) : outSize);
    return s;
}

Step EncodeOne(void* h, const uint8_t* in, uint32_t inLen, uint32_t outSize = 4000) {
    return RunStep(in, inLen, outSize, [h](AudioStreamPacket* p) { return AudioEnc_Encode(h, p); });
}

Step DecodeOne(void* h, const uint8_t* in, uint32_t inLen, uint32_t outSize) {
    return RunStep(in, inLen, outSize, [h](AudioStreamPacket* p) { return AudioDec_Decode(h, p, 0); });
}

// Encodes a signal in 20-ms frames.
std::vector<Frame> EncodeFrames(void* h, const Pcm& pcm, int rate, int channels) {
    const size_t step = size_t(rate / 50 * channels);
    std::vector<Frame> frames;
    for (size_t at = 0; at + step <= pcm.size(); at += step) {
        const Step s = EncodeOne(h, reinterpret_cast<const uint8_t*>(pcm.data() + at), uint32_t(step * 2));
        EXPECT_TRUE(s.ok);
        frames.push_back(s.outLen > 0 ? s.out : Frame());
    }
    return frames;
}

Pcm DecodeFrames(void* h, const std::vector<Frame>& frames, uint32_t outSize) {
    Pcm out;
    for (const Frame& f : frames) {
        const Step s = DecodeOne(h, f.data(), uint32_t(f.size()), outSize);
        EXPECT_TRUE(s.ok);
        const Pcm part = zmtest::PcmFromBytes(s.out.data(), s.ok ? s.out.size() : 0);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Puts the module's log hook back as it was.
class CodecLogTest : public testing::Test {
protected:
    void SetUp() override { g_pAudioFilterLog.store(&zmtest::LogCapture::Printf); }
    void TearDown() override { g_pAudioFilterLog.store(m_saved); }
    PFN_AudioFilterLog m_saved = g_pAudioFilterLog.load();
    zmtest::LogCapture m_log;
};

// ---- Creation by id ----

TEST_F(CodecLogTest, IdsWithoutACoderGiveNullAndOnlyTheMissingCodecIsLogged) {
    for (int id = 0; id < 16; ++id) {
        if (id != AUDIO_CODEC_OPUS && id != AUDIO_CODEC_G7221) {
            EXPECT_EQ(Enc(uint8_t(id), 24000, 16000, 1), nullptr) << "encoder " << id;
        }
        if (id != AUDIO_CODEC_OPUS && id != AUDIO_CODEC_G7221 && id != AUDIO_CODEC_AMRWB) {
            EXPECT_EQ(Dec(uint8_t(id), 24000, 16000, 1), nullptr) << "decoder " << id;
        }
    }
    EXPECT_EQ(Enc(255, 24000, 16000, 1), nullptr);
    // Every built-in codec has its coders: nothing is missing, nothing logged.
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{});

    EXPECT_NE(Enc(AUDIO_CODEC_OPUS, 24000, 16000, 1), nullptr);
    EXPECT_NE(Dec(AUDIO_CODEC_OPUS, 24000, 16000, 1), nullptr);
    EXPECT_NE(Enc(AUDIO_CODEC_G7221, 24000, 16000, 1), nullptr);
    EXPECT_NE(Dec(AUDIO_CODEC_G7221, 32000, 16000, 1), nullptr);
    EXPECT_NE(Dec(AUDIO_CODEC_AMRWB, 23850, 16000, 1), nullptr);

    // A build without the G.722.1 coders says so once per request.
    const AudioCodecRow withoutCoders = {"G.722.1", nullptr, nullptr, true};
    ASSERT_TRUE(ReplaceAudioCodecRowForTest(AUDIO_CODEC_G7221, &withoutCoders));
    EXPECT_EQ(Enc(AUDIO_CODEC_G7221, 24000, 16000, 1), nullptr);
    EXPECT_EQ(Dec(AUDIO_CODEC_G7221, 24000, 16000, 1), nullptr);
    ReplaceAudioCodecRowForTest(AUDIO_CODEC_G7221, nullptr);
    EXPECT_EQ(m_log.Lines(), (std::vector<std::string>{"AudioEnc_Create: codec 2 (G.722.1) is not built in\n",
                                                       "AudioDec_Create: codec 2 (G.722.1) is not built in\n"}));
    EXPECT_EQ(m_log.Sources(), (std::vector<std::string>(2, "ZODudu/waudiofilter/audiocodec/audiocodec")));
}

TEST_F(CodecLogTest, OpusFormatsAndBitRatesTheLibraryRefusesGiveNullWithTheirLogLines) {
    struct Case {
        int bitRate, rate, channels;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> create = {"Opus Create failed. \n"};
    const std::vector<std::string> refused = {"Failed to set bitrate: invalid argument\n", "Init Opus failed. \n"};
    const Case cases[] = {
        {24000, 44100, 1, create},
        {24000, 16000, 3, create},
        {24000, 16000, 0, create},
        {24000, 0, 1, create},
        {0, 16000, 1, refused},
        {-5, 48000, 2, refused},
        // Rates the library takes but would not code at: its own choice (-1000) and the most a
        // packet holds (-1) give frames of 48 and 1276 bytes; below 500 and above 300000 per
        // channel it codes at the nearest of those; and no 20-ms frame holds more than 1276
        // bytes (510400 bit/s).
        {OPUS_AUTO, 16000, 1, refused},
        {OPUS_BITRATE_MAX, 16000, 1, refused},
        {1, 16000, 1, refused},
        {499, 16000, 1, refused},
        {300001, 48000, 1, refused},
        {600001, 48000, 2, refused},
        {510401, 48000, 2, refused},
    };
    for (const Case& c : cases) {
        m_log.Take();
        EXPECT_EQ(Enc(AUDIO_CODEC_OPUS, c.bitRate, c.rate, c.channels), nullptr) << c.rate << "/" << c.channels;
        EXPECT_EQ(m_log.Lines(), c.lines) << c.bitRate << " " << c.rate << "/" << c.channels;
        for (const std::string& source : m_log.Sources())
            EXPECT_EQ(source, "ZODudu/waudiofilter/audiocodec/opusfixedencoder");
    }
    for (const Case& c : cases) {
        if (c.lines == create) {
            EXPECT_EQ(Dec(AUDIO_CODEC_OPUS, c.bitRate, c.rate, c.channels), nullptr) << c.rate;
        }
    }
}

TEST(AudioCodecHandles, AHandleOfOneKindIsRefusedByTheOtherKindsFunctionAndNullsAreHarmless) {
    Handle enc = Enc(AUDIO_CODEC_OPUS, 24000, 16000, 1);
    Handle dec = Dec(AUDIO_CODEC_OPUS, 24000, 16000, 1);
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    const Pcm pcm = zmtest::SpeechLike(16000, 0.02, 1);
    const auto* pcmBytes = reinterpret_cast<const uint8_t*>(pcm.data());

    const Step coded = EncodeOne(enc.get(), pcmBytes, 640);
    ASSERT_EQ(coded.outLen, 60);
    // Inputs the wrong coder would take: a coded frame to the decoder, PCM to the encoder.
    EXPECT_FALSE(EncodeOne(dec.get(), coded.out.data(), 60).ok);
    EXPECT_FALSE(DecodeOne(enc.get(), pcmBytes, 640, 640).ok);
    EXPECT_TRUE(DecodeOne(dec.get(), coded.out.data(), 60, 640).ok);

    EXPECT_FALSE(EncodeOne(nullptr, pcmBytes, 640).ok);
    EXPECT_FALSE(DecodeOne(nullptr, coded.out.data(), 60, 640).ok);
    EXPECT_FALSE(AudioEnc_Encode(enc.get(), nullptr));
    EXPECT_FALSE(AudioDec_Decode(dec.get(), nullptr, 0));
    AudioEnc_Close(nullptr);
}

TEST(AudioCodecTable, OnlyTheG7221RowCanBeReplacedAndTheFakeCoderKeepsItsFrameContract) {
    const AudioCodecRow* builtIn = FindAudioCodecRow(AUDIO_CODEC_G7221);
    EXPECT_FALSE(ReplaceAudioCodecRowForTest(AUDIO_CODEC_OPUS, builtIn));
    EXPECT_FALSE(ReplaceAudioCodecRowForTest(AUDIO_CODEC_AMRWB, builtIn));
    EXPECT_EQ(FindAudioCodecRow(16), nullptr);

    const Pcm pcm = zmtest::SpeechLike(16000, 1.0, 7);
    {
        zmtest::ScopedFakeG7221 fake;
        Handle enc = Enc(AUDIO_CODEC_G7221, 24000, 16000, 1);
        ASSERT_NE(enc, nullptr);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        for (uint32_t len : {639u, 641u, 0u, 1280u}) {
            const Step s = EncodeOne(enc.get(), bytes, len);
            EXPECT_FALSE(s.ok) << len;
            EXPECT_EQ(s.outLen, kUntouched) << len;
        }
        const std::vector<Frame> frames = EncodeFrames(enc.get(), pcm, 16000, 1);
        ASSERT_EQ(frames.size(), 50u);
        for (const Frame& f : frames) EXPECT_EQ(f.size(), 60u);

        Handle dec = Dec(AUDIO_CODEC_G7221, 24000, 16000, 1);
        ASSERT_NE(dec, nullptr);
        EXPECT_FALSE(DecodeOne(dec.get(), frames[0].data(), 59, 640).ok);
        EXPECT_FALSE(DecodeOne(dec.get(), frames[0].data(), 60, 639).ok);
        const Pcm out = DecodeFrames(dec.get(), frames, 640);
        ASSERT_EQ(out.size(), pcm.size());
        EXPECT_GE(zmtest::CorrelationAt(pcm, out, 0), 0.5);
    }
    // The built-in coder is back.
    EXPECT_EQ(FindAudioCodecRow(AUDIO_CODEC_G7221), builtIn);
    Handle real = Enc(AUDIO_CODEC_G7221, 24000, 16000, 1);
    ASSERT_NE(real, nullptr);
    EXPECT_NE(dynamic_cast<CG7221FixedEncoder*>(static_cast<IAudioCoder*>(real.get())), nullptr);
}

TEST(AudioCodecTable, CoderCreationRacingARowReplacementGetsTheBuiltInRowOrTheStandIn) {
    const AudioCodecRow* builtIn = FindAudioCodecRow(AUDIO_CODEC_G7221);
    // The swapper replaces the row and puts it back while coders are being created, each time
    // once two creations ended since its last change: at least one creation then began and
    // ended under each row, so both kinds turn up however the two threads share the cores
    // (a swapper that changed the row at its own pace could, on a busy core, hold one row
    // through every creation).
    std::atomic<bool> started{false}, stop{false};
    std::atomic<int> created{0};
    std::thread swapper([&started, &stop, &created] {
        const auto twoMore = [&] {
            const int from = created.load();
            while (!stop.load() && created.load() < from + 2) std::this_thread::yield();
        };
        while (!stop.load()) {
            {
                zmtest::ScopedFakeG7221 fake;
                started.store(true);
                twoMore();
            }
            twoMore();
        }
    });
    while (!started.load()) std::this_thread::yield();
    const Pcm pcm = zmtest::SpeechLike(16000, 0.02, 25);
    int standIns = 0, builtIns = 0;
    for (int i = 0; i < 200000 && (standIns < 50 || builtIns < 50); ++i, created.fetch_add(1)) {
        Handle enc = Enc(AUDIO_CODEC_G7221, 24000, 16000, 1);
        EXPECT_NE(enc, nullptr);
        if (enc == nullptr) break;
        if (dynamic_cast<zmtest::FakeG7221Encoder*>(static_cast<IAudioCoder*>(enc.get())) != nullptr)
            ++standIns;
        else
            ++builtIns;
        EXPECT_EQ(EncodeOne(enc.get(), reinterpret_cast<const uint8_t*>(pcm.data()), 640).outLen, 60);
    }
    stop.store(true);
    swapper.join();
    EXPECT_GT(standIns, 0);
    EXPECT_GT(builtIns, 0);
    EXPECT_EQ(FindAudioCodecRow(AUDIO_CODEC_G7221), builtIn);
}

// ---- Opus ----

OpusEncoder* LibraryStateOf(void* handle) {
    auto* opus = dynamic_cast<COpusFixedEncoder*>(static_cast<IAudioCoder*>(handle));
    return opus ? opus->LibraryState() : nullptr;
}

TEST(OpusFixedEncoder, SettingsReadBackFromTheLibrary) {
    struct Case {
        int bitRate, rate, channels, application;
    };
    for (const Case& c : {Case{24000, 16000, 1, OPUS_APPLICATION_VOIP}, Case{16000, 8000, 1, OPUS_APPLICATION_VOIP},
                          Case{24001, 16000, 1, OPUS_APPLICATION_AUDIO}, Case{32000, 16000, 1, OPUS_APPLICATION_AUDIO},
                          Case{64000, 48000, 2, OPUS_APPLICATION_AUDIO},
                          // The lowest and highest rates coded as asked.
                          Case{500, 16000, 1, OPUS_APPLICATION_VOIP}, Case{510400, 48000, 2, OPUS_APPLICATION_AUDIO}}) {
        SCOPED_TRACE(c.bitRate);
        Handle h = Enc(AUDIO_CODEC_OPUS, c.bitRate, c.rate, c.channels);
        OpusEncoder* st = LibraryStateOf(h.get());
        ASSERT_NE(st, nullptr);
        struct Setting {
            const char* name;
            int request;
            int expected;
        };
        const Setting settings[] = {
            {"application", OPUS_GET_APPLICATION_REQUEST, c.application},
            {"bit rate", OPUS_GET_BITRATE_REQUEST, c.bitRate},
            {"bandwidth", OPUS_GET_MAX_BANDWIDTH_REQUEST, OPUS_BANDWIDTH_FULLBAND},
            {"vbr", OPUS_GET_VBR_REQUEST, 0},
            {"vbr constraint", OPUS_GET_VBR_CONSTRAINT_REQUEST, 1},
            {"complexity", OPUS_GET_COMPLEXITY_REQUEST, 10},
            {"fec", OPUS_GET_INBAND_FEC_REQUEST, 0},
            {"force channels", OPUS_GET_FORCE_CHANNELS_REQUEST, OPUS_AUTO},
            {"dtx", OPUS_GET_DTX_REQUEST, 0},
            {"loss", OPUS_GET_PACKET_LOSS_PERC_REQUEST, 0},
            {"lsb depth", OPUS_GET_LSB_DEPTH_REQUEST, 16},
            {"frame duration", OPUS_GET_EXPERT_FRAME_DURATION_REQUEST, OPUS_FRAMESIZE_ARG},
        };
        for (const Setting& s : settings) {
            opus_int32 value = -1;
            ASSERT_EQ(opus_encoder_ctl(st, s.request, &value), OPUS_OK) << s.name;
            EXPECT_EQ(value, s.expected) << s.name;
        }
    }
}

struct OpusStream {
    int bitRate, rate, channels;
    size_t frameBytes;
};
const OpusStream kOpusStreams[] = {{24000, 16000, 1, 60}, {64000, 48000, 2, 160}};

TEST(OpusFixedEncoder, EveryFrameOfTenSecondsOfSpeechHasTheConstantLength) {
    for (const OpusStream& s : kOpusStreams) {
        SCOPED_TRACE(s.rate);
        Handle enc = Enc(AUDIO_CODEC_OPUS, s.bitRate, s.rate, s.channels);
        ASSERT_NE(enc, nullptr);
        const std::vector<Frame> frames = EncodeFrames(enc.get(), zmtest::SpeechLike(s.rate, 10.0, 3, 16000, s.channels),
                                                       s.rate, s.channels);
        ASSERT_EQ(frames.size(), 500u);
        size_t wrong = 0;
        for (const Frame& f : frames) wrong += f.size() != s.frameBytes;
        EXPECT_EQ(wrong, 0u) << "first frame " << frames[0].size() << " bytes";
    }
}

TEST(OpusFixedCodec, SpeechSurvivesTheRoundTripOnEveryChannel) {
    for (const OpusStream& s : kOpusStreams) {
        SCOPED_TRACE(s.rate);
        const Pcm in = zmtest::SpeechLike(s.rate, 10.0, 11, 16000, s.channels);
        Handle enc = Enc(AUDIO_CODEC_OPUS, s.bitRate, s.rate, s.channels);
        Handle dec = Dec(AUDIO_CODEC_OPUS, s.bitRate, s.rate, s.channels);
        ASSERT_NE(enc, nullptr);
        ASSERT_NE(dec, nullptr);
        const uint32_t frameOut = uint32_t(s.rate / 50 * s.channels * 2);
        const Pcm out = DecodeFrames(dec.get(), EncodeFrames(enc.get(), in, s.rate, s.channels), frameOut);
        ASSERT_EQ(out.size(), in.size());
        for (int ch = 0; ch < s.channels; ++ch) {
            const Pcm ref = s.channels == 2 ? zmtest::ChannelOf(in, ch) : in;
            const Pcm got = s.channels == 2 ? zmtest::ChannelOf(out, ch) : out;
            // The lag is found on the first two seconds; the codec's delay is a few ms.
            const size_t probe = size_t(2 * s.rate);
            const int lag = zmtest::FindLag(Pcm(ref.begin(), ref.begin() + probe), Pcm(got.begin(), got.begin() + probe),
                                            s.rate / 50);
            EXPECT_GE(lag, 0) << "channel " << ch;
            EXPECT_GE(zmtest::CorrelationAt(ref, got, lag, size_t(s.rate / 10)), 0.9) << "channel " << ch;
            std::printf("%d Hz, channel %d: lag %d, correlation %.3f, level %.2f / %.2f dBFS\n", s.rate, ch, lag,
                        zmtest::CorrelationAt(ref, got, lag, size_t(s.rate / 10)), zmtest::RmsDbfs(got), zmtest::RmsDbfs(ref));
            EXPECT_NEAR(zmtest::RmsDbfs(got), zmtest::RmsDbfs(ref), 2.0) << "channel " << ch;
        }
    }
}

TEST(OpusFixedEncoder, InputThatIsNotOneWholeFrameGivesANegativeLength) {
    Handle mono = Enc(AUDIO_CODEC_OPUS, 24000, 16000, 1);
    Handle stereo = Enc(AUDIO_CODEC_OPUS, 64000, 48000, 2);
    const Pcm pcm = zmtest::SpeechLike(48000, 0.1, 5, 16000, 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    struct Case {
        void* handle;
        const uint8_t* in;
        uint32_t inLen, outSize;
        const char* what;
    };
    const Case cases[] = {
        {mono.get(), bytes, 641, 4000, "odd byte count"},
        {mono.get(), bytes, 600, 4000, "300 samples: no Opus frame duration"},
        {mono.get(), bytes, 0, 4000, "empty"},
        {mono.get(), nullptr, 640, 4000, "no input"},
        {mono.get(), bytes, 640, 0, "no room"},
        {stereo.get(), bytes, 3842, 4000, "half a stereo sample pair"},
        {stereo.get(), bytes, 1920, 4000, "10 ms of stereo: a whole frame"},
        {mono.get(), bytes, 0xFFFFFFFEu, 4000, "4 GiB announced: refused before any of it is read"},
        {stereo.get(), bytes, 0xFFFFFFFCu, 4000, "4 GiB of stereo announced"},
    };
    for (const Case& c : cases) {
        const Step s = EncodeOne(c.handle, c.in, c.inLen, c.outSize);
        EXPECT_TRUE(s.ok) << c.what;
        if (c.inLen == 1920) {
            EXPECT_GT(s.outLen, 0) << c.what;
        } else {
            EXPECT_LT(s.outLen, 0) << c.what;
        }
    }
    AudioStreamPacket noOut{const_cast<uint8_t*>(bytes), 640, 0, nullptr, 4000, kUntouched};
    EXPECT_TRUE(AudioEnc_Encode(mono.get(), &noOut));
    EXPECT_LT(noOut.nOutLen, 0);
    // The encoder goes on normally after refusals.
    EXPECT_EQ(EncodeOne(mono.get(), bytes, 640).outLen, 60);
}

TEST(OpusFixedEncoder, AnOutputBelowTheFrameLengthGetsNoMoreThanItHolds) {
    for (const OpusStream& st : kOpusStreams) {
        Handle enc = Enc(AUDIO_CODEC_OPUS, st.bitRate, st.rate, st.channels);
        const Pcm pcm = zmtest::SpeechLike(st.rate, 0.02, 21, 16000, st.channels);
        for (uint32_t outSize : {1u, 2u, uint32_t(st.frameBytes / 2), uint32_t(st.frameBytes - 1)}) {
            const Step s = EncodeOne(enc.get(), reinterpret_cast<const uint8_t*>(pcm.data()), uint32_t(pcm.size() * 2),
                                     outSize);
            EXPECT_TRUE(s.ok) << outSize;
            EXPECT_GT(s.outLen, 0) << outSize;
            EXPECT_LE(s.outLen, int32_t(outSize)) << outSize;
        }
    }
}

TEST(OpusFixedDecoder, AFrameMustFitTheOutputBuffer) {
    const Pcm pcm = zmtest::SpeechLike(48000, 0.02, 9, 16000, 2);
    Handle enc = Enc(AUDIO_CODEC_OPUS, 64000, 48000, 2);
    const Step coded = EncodeOne(enc.get(), reinterpret_cast<const uint8_t*>(pcm.data()), 3840);
    ASSERT_EQ(coded.outLen, 160);

    Handle dec = Dec(AUDIO_CODEC_OPUS, 64000, 48000, 2);
    for (uint32_t outSize : {1920u, 3839u, 3u, 0u}) {
        const Step s = DecodeOne(dec.get(), coded.out.data(), 160, outSize);
        EXPECT_FALSE(s.ok) << outSize;
        EXPECT_EQ(s.outLen, kUntouched) << outSize;
    }
    for (uint32_t outSize : {3840u, 3843u, 11520u}) {
        const Step s = DecodeOne(dec.get(), coded.out.data(), 160, outSize);
        EXPECT_TRUE(s.ok) << outSize;
        EXPECT_EQ(s.outLen, 3840) << outSize;
    }
}

TEST(OpusFixedDecoder, MalformedAndMissingPacketsAreRefused) {
    Handle dec = Dec(AUDIO_CODEC_OPUS, 24000, 16000, 1);
    // TOC bytes of a wide-band 20-ms frame (configuration 9) with each frame-count code.
    const uint8_t config9 = 9 << 3;
    struct Case {
        Frame packet;
        const char* what;
    };
    const Case cases[] = {
        {{uint8_t(config9 | 3), 0x05, 1, 2, 3}, "five equal frames announced, three bytes"},
        {{uint8_t(config9 | 3), 0x00, 1, 2}, "zero frames announced"},
        {{uint8_t(config9 | 3), 0x0A, 1, 2, 3}, "ten 20-ms frames: past 120 ms"},
        {{uint8_t(config9 | 3), 0x83, 200, 1, 2, 3}, "variable sizes, the first longer than the packet"},
        {{uint8_t(config9 | 2), 200, 1, 2, 3}, "two frames, the first longer than the packet"},
        {{uint8_t(config9 | 1), 1, 2, 3}, "two equal frames in an odd length"},
        {{uint8_t(config9 | 3)}, "code 3 without its count byte"},
    };
    for (const Case& c : cases) {
        const Step s = DecodeOne(dec.get(), c.packet.data(), uint32_t(c.packet.size()), 640 * 6);
        EXPECT_FALSE(s.ok) << c.what;
        EXPECT_EQ(s.outLen, kUntouched) << c.what;
    }
    const uint8_t one = config9;
    EXPECT_FALSE(DecodeOne(dec.get(), &one, 0, 640).ok) << "empty input would conceal a loss";
    EXPECT_FALSE(DecodeOne(dec.get(), nullptr, 60, 640).ok);
    AudioStreamPacket noOut{const_cast<uint8_t*>(&one), 1, 0, nullptr, 640, kUntouched};
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &noOut, 0));
    // A lone TOC byte is a valid empty frame: 20 ms of concealment.
    EXPECT_EQ(DecodeOne(dec.get(), &one, 1, 640).outLen, 640);
}

// ---- AMR-WB ----

// Frames of one mode for a 16 kHz mono signal, from the reference encoder; with `dtx`, pauses
// give comfort-noise and no-data frames.
std::vector<Frame> AmrWbFrames(const Pcm& pcm, int mode, bool dtx = false) {
    void* enc = E_IF_init();
    std::vector<Frame> frames;
    for (size_t at = 0; at + 320 <= pcm.size(); at += 320) {
        Frame f(64);
        const int n = E_IF_encode(enc, mode, pcm.data() + at, f.data(), dtx ? 1 : 0);
        f.resize(size_t(n > 0 ? n : 0));
        frames.push_back(f);
    }
    E_IF_exit(enc);
    return frames;
}

TEST(AMRWBDecoder, FramesOfEachModeDecodeTo640BytesAndTheBestModeKeepsTheSpeech) {
    const Pcm in = zmtest::SpeechLike(16000, 2.0, 13);
    struct Case {
        int mode;
        size_t frameBytes;
        double minCorrelation;
    };
    for (const Case& c : {Case{0, 18, 0.0}, Case{1, 24, 0.0}, Case{2, 33, 0.0}, Case{3, 37, 0.0}, Case{4, 41, 0.0},
                          Case{5, 47, 0.0}, Case{6, 51, 0.0}, Case{7, 59, 0.0}, Case{8, 61, 0.8}}) {
        SCOPED_TRACE(c.mode);
        const std::vector<Frame> frames = AmrWbFrames(in, c.mode);
        ASSERT_EQ(frames.size(), 100u);
        for (const Frame& f : frames) {
            ASSERT_EQ(f.size(), c.frameBytes);
            ASSERT_EQ(CAMRWBDecoder::kFrameBytes[(f[0] >> 3) & 0x0F], c.frameBytes);
        }
        Handle dec = Dec(AUDIO_CODEC_AMRWB, 23850, 16000, 1);
        ASSERT_NE(dec, nullptr);
        Pcm out;
        for (const Frame& f : frames) {
            const Step s = DecodeOne(dec.get(), f.data(), uint32_t(f.size()), 640);
            ASSERT_TRUE(s.ok);
            ASSERT_EQ(s.outLen, 640);
            EXPECT_EQ(s.inUsed, f.size());
            const Pcm part = zmtest::PcmFromBytes(s.out.data(), s.out.size());
            out.insert(out.end(), part.begin(), part.end());
        }
        if (c.minCorrelation > 0) {
            const int lag = zmtest::FindLag(in, out, 800);
            EXPECT_GE(zmtest::CorrelationAt(in, out, lag, 1600), c.minCorrelation) << "lag " << lag;
            std::printf("mode %d: lag %d, correlation %.3f\n", c.mode, lag, zmtest::CorrelationAt(in, out, lag, 1600));
        }
    }
}

TEST(AMRWBDecoder, AStreamWithPausesDecodesEveryFrameTheEncoderMade) {
    // Half a second of silence between two of speech: the encoder sends comfort noise and
    // no-data frames through the pause.
    Pcm in = zmtest::SpeechLike(16000, 1.0, 19);
    in.insert(in.begin() + 8000, 8000, 0);
    const std::vector<Frame> frames = AmrWbFrames(in, 8, true);
    Handle dec = Dec(AUDIO_CODEC_AMRWB, 23850, 16000, 1);
    std::map<size_t, int> sizes;
    for (const Frame& f : frames) {
        ASSERT_FALSE(f.empty());
        ++sizes[f.size()];
        EXPECT_EQ(f.size(), CAMRWBDecoder::kFrameBytes[(f[0] >> 3) & 0x0F]) << "mode " << ((f[0] >> 3) & 0x0F);
        const Step s = DecodeOne(dec.get(), f.data(), uint32_t(f.size()), 640);
        EXPECT_TRUE(s.ok) << f.size() << " bytes";
        EXPECT_EQ(s.outLen, 640);
    }
    for (size_t bytes : {size_t(61), size_t(6), size_t(1)}) EXPECT_GT(sizes[bytes], 0) << bytes << "-byte frames";
}

TEST(AMRWBDecoder, RefusesShortFramesSmallOutputsAndMissingBuffers) {
    const Pcm in = zmtest::SpeechLike(16000, 0.1, 17);
    Handle dec = Dec(AUDIO_CODEC_AMRWB, 23850, 16000, 1);
    for (int mode : {0, 2, 8}) {
        const Frame f = AmrWbFrames(in, mode)[2];
        const Step shortFrame = DecodeOne(dec.get(), f.data(), uint32_t(f.size() - 1), 640);
        EXPECT_FALSE(shortFrame.ok) << mode;
        EXPECT_EQ(shortFrame.outLen, kUntouched) << mode;
        const Step small = DecodeOne(dec.get(), f.data(), uint32_t(f.size()), 639);
        EXPECT_FALSE(small.ok) << mode;
        EXPECT_EQ(small.outLen, kUntouched) << mode;
        Frame longer = f;
        longer.resize(f.size() + 5);
        const Step extra = DecodeOne(dec.get(), longer.data(), uint32_t(longer.size()), 640);
        EXPECT_TRUE(extra.ok) << mode;
        EXPECT_EQ(extra.inUsed, longer.size()) << mode;
    }
    // Frames without speech bits: a lost frame and no data need only their first byte; comfort
    // noise needs its five bytes of parameters.
    const uint8_t noData = 15 << 3 | 4, lost = 14 << 3 | 4;
    EXPECT_EQ(DecodeOne(dec.get(), &noData, 1, 640).outLen, 640);
    EXPECT_EQ(DecodeOne(dec.get(), &lost, 1, 640).outLen, 640);
    const uint8_t sid[6] = {9 << 3 | 4, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DecodeOne(dec.get(), sid, 5, 640).ok);
    EXPECT_TRUE(DecodeOne(dec.get(), sid, 6, 640).ok);

    EXPECT_FALSE(DecodeOne(dec.get(), &noData, 0, 640).ok);
    EXPECT_FALSE(DecodeOne(dec.get(), nullptr, 1, 640).ok);
    AudioStreamPacket noOut{const_cast<uint8_t*>(&noData), 1, 0, nullptr, 640, kUntouched};
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &noOut, 0));

    CAMRWBDecoder closed;
    ASSERT_TRUE(closed.Open(nullptr));
    closed.Close();
    Frame out(640);
    AudioStreamPacket p{const_cast<uint8_t*>(&noData), 1, 0, out.data(), 640, kUntouched};
    EXPECT_FALSE(closed.Decode(&p, 0));
}

// A coder opened again drops its first state (the leak checker of the sanitizer build sees one
// left behind) and works in the new format; a refused second Open leaves no state to code with.
TEST(AudioCoders, OpeningAgainReplacesTheStateAndARefusedOpenLeavesNone) {
    const auto info = [](int bitRate, int rate, int channels) {
        AudioCodecInfo i{};
        i.nBitRate = bitRate;
        i.nSampleRate = rate;
        i.nBitsPerSample = 16;
        i.nChannels = channels;
        return i;
    };
    const Pcm pcm = zmtest::SpeechLike(48000, 0.02, 27, 16000, 2);
    Frame packet(4000), out(3840);
    AudioStreamPacket p{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm.data())), 3840, 0, packet.data(), 4000, 0};

    COpusFixedEncoder enc;
    AudioCodecInfo narrow = info(24000, 16000, 1), wide = info(64000, 48000, 2), refused = info(0, 48000, 2);
    ASSERT_TRUE(enc.Open(&narrow));
    ASSERT_TRUE(enc.Open(&wide));
    ASSERT_TRUE(enc.Encode(&p));
    EXPECT_EQ(p.nOutLen, 160);
    packet.resize(size_t(std::max(p.nOutLen, 0)));
    EXPECT_FALSE(enc.Open(&refused));
    EXPECT_FALSE(enc.Encode(&p));

    COpusFixedDecoder dec;
    AudioCodecInfo badRate = info(64000, 44100, 2);
    ASSERT_TRUE(dec.Open(&narrow));
    ASSERT_TRUE(dec.Open(&wide));
    AudioStreamPacket d{packet.data(), uint32_t(packet.size()), 0, out.data(), 3840, 0};
    EXPECT_TRUE(dec.Decode(&d, 0));
    EXPECT_EQ(d.nOutLen, 3840);
    EXPECT_FALSE(dec.Open(&badRate));
    EXPECT_FALSE(dec.Decode(&d, 0));

    CAMRWBDecoder amrWb;
    ASSERT_TRUE(amrWb.Open(nullptr));
    ASSERT_TRUE(amrWb.Open(nullptr));
    const uint8_t noData = 15 << 3 | 4;
    AudioStreamPacket a{const_cast<uint8_t*>(&noData), 1, 0, out.data(), 640, 0};
    EXPECT_TRUE(amrWb.Decode(&a, 0));
}

// Separate handles share nothing: on several threads at once, each codes exactly as one handle
// used alone does.
TEST(AudioCodecThreads, SeparateHandlesOnSeveralThreadsCodeAsOneHandleAlone) {
    const Pcm speech = zmtest::SpeechLike(16000, 1.0, 23);
    const std::vector<Frame> amrWb = AmrWbFrames(speech, 8);
    struct Result {
        std::vector<Frame> opusFrames;
        Pcm opusPcm, amrWbPcm;
    };
    const auto run = [&speech, &amrWb] {
        Result r;
        Handle enc = Enc(AUDIO_CODEC_OPUS, 24000, 16000, 1);
        Handle dec = Dec(AUDIO_CODEC_OPUS, 24000, 16000, 1);
        Handle amrWbDec = Dec(AUDIO_CODEC_AMRWB, 23850, 16000, 1);
        r.opusFrames = EncodeFrames(enc.get(), speech, 16000, 1);
        r.opusPcm = DecodeFrames(dec.get(), r.opusFrames, 640);
        r.amrWbPcm = DecodeFrames(amrWbDec.get(), amrWb, 640);
        return r;
    };
    const Result alone = run();
    ASSERT_EQ(alone.opusFrames.size(), 50u);
    ASSERT_EQ(alone.amrWbPcm.size(), speech.size());

    std::vector<Result> results(4);
    std::vector<std::thread> threads;
    for (Result& r : results) threads.emplace_back([&r, &run] { r = run(); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].opusFrames, alone.opusFrames) << "thread " << i;
        EXPECT_EQ(results[i].opusPcm, alone.opusPcm) << "thread " << i;
        EXPECT_EQ(results[i].amrWbPcm, alone.amrWbPcm) << "thread " << i;
    }
}

}  // namespace
