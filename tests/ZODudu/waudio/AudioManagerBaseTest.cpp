#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ZODudu/waudio/AudioManagerBase.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

using namespace zmtest;
using waudio::CAudioManagerBase;

namespace {

// A manager whose devices run at the formats the test picks and always start.
class TestManager : public CAudioManagerBase {
public:
    alignas(8) tWAVEFORMATEX capFormat{};  // zero: keep the format the manager offers
    alignas(8) tWAVEFORMATEX playFormat{};
    bool startOk = true;

    int GetCapDevicesCount() override { return 1; }
    int GetCapDeviceInfo(int, wchar_t*, int) override { return -1; }
    int GetPlayDevicesCount() override { return 1; }
    int GetPlayDeviceInfo(int, wchar_t*, int) override { return -1; }
    int GetDefCapDevicesID() override { return 0; }
    int GetDefPlayDevicesID() override { return 0; }
    bool InnerStartCapture(int, tWAVEFORMATEX* raw) override {
        if (capFormat.nSamplesPerSec != 0) *raw = capFormat;
        return startOk;
    }
    bool InnerStartPlay(int, tWAVEFORMATEX* raw) override {
        if (playFormat.nSamplesPerSec != 0) *raw = playFormat;
        return startOk;
    }
    void InnerStopCapture() override {}
    void InnerStopPlay() override {}
};

// What the capture callback received.
struct Captured {
    struct Block {
        int kind;
        const uint8_t* data;
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> blocks;
    static int Callback(void* user, int kind, const uint8_t* data, uint32_t length) {
        static_cast<Captured*>(user)->blocks.push_back({kind, data, std::vector<uint8_t>(data, data + length)});
        return 0;
    }
    std::vector<Block> Of(int kind) const {
        std::vector<Block> out;
        for (const auto& b : blocks)
            if (b.kind == kind) out.push_back(b);
        return out;
    }
};

// Plays bytes counting up from 1 (each call continues), or a constant sample.
struct Player {
    uint8_t next = 1;
    int calls = 0;
    int16_t constant = 0;
    static int Callback(void* user, void*, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<Player*>(user);
        ++self->calls;
        if (self->constant != 0) {
            for (uint32_t i = 0; i < length / 2; ++i) memcpy(buffer + 2 * i, &self->constant, 2);
        } else {
            for (uint32_t i = 0; i < length; ++i) buffer[i] = self->next++;
        }
        return 0;
    }
};

std::vector<uint8_t> Counting(uint8_t first, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

class AudioManagerTest : public WAudioTest {
protected:
    // A manager without echo cancellation, so blocks come through as captured.
    void Plain() { SetLocal("avcore.audio.process.engine", "1"); }
    void Init(TestManager& m, uint32_t rate = 16000, uint16_t channels = 1) {
        const tWAVEFORMATEX f = Format(rate, channels);
        ASSERT_EQ(m.InitBeforeRun(&f), 1);
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = m_tmp.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
};

}  // namespace

TEST_F(AudioManagerTest, CaptureIsCutInto10msBlocksWithTheRestKept) {
    Plain();
    TestManager m;
    Init(m);
    Captured cap;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));

    const auto first = Counting(0, 256);
    const auto second = Counting(100, 256);
    m.PreHandleCapAudioData(first.data(), 256);
    EXPECT_TRUE(cap.blocks.empty());
    EXPECT_EQ(m.PendingCaptureBytes(), 256u);
    m.PreHandleCapAudioData(second.data(), 256);
    ASSERT_EQ(cap.Of(waudio::AUDIO_CAP_RAW).size(), 1u);
    EXPECT_EQ(m.PendingCaptureBytes(), 192u);
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 64);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_RAW)[0].bytes, expected);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_PROCESSED)[0].bytes, expected);

    // Exactly one block with nothing pending is handed on from the device's own buffer.
    m.StopCapture();
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    EXPECT_EQ(m.PendingCaptureBytes(), 0u);
    cap.blocks.clear();
    const auto exact = Counting(7, 320);
    m.PreHandleCapAudioData(exact.data(), 320);
    ASSERT_EQ(cap.Of(waudio::AUDIO_CAP_RAW).size(), 1u);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_RAW)[0].data, exact.data());
    EXPECT_EQ(m.PendingCaptureBytes(), 0u);
}

TEST_F(AudioManagerTest, IrregularCaptureChunksKeepEveryByteInOrder) {
    Plain();
    TestManager m;
    Init(m);
    Captured cap;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    const auto all = Counting(0, 320 * 5 + 11);
    const size_t chunks[] = {0, 3, 317, 1, 700, 99, 1, 490};  // 0 bytes: nothing; odd lengths allowed
    size_t at = 0;
    for (size_t n : chunks) {
        m.PreHandleCapAudioData(all.data() + at, uint32_t(n));
        at += n;
    }
    m.PreHandleCapAudioData(nullptr, 40);
    ASSERT_EQ(at, all.size());
    std::vector<uint8_t> got;
    for (const auto& b : cap.Of(waudio::AUDIO_CAP_RAW)) {
        EXPECT_EQ(b.bytes.size(), 320u);
        got.insert(got.end(), b.bytes.begin(), b.bytes.end());
    }
    EXPECT_EQ(got, std::vector<uint8_t>(all.begin(), all.begin() + 1600));
    EXPECT_EQ(m.PendingCaptureBytes(), 11u);
}

TEST_F(AudioManagerTest, PlaybackFillsWholeBlocksAndServesTheRestFromTheRemainder) {
    Plain();
    TestManager m;
    Init(m);
    Player player;
    ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
    std::vector<uint8_t> out(512);
    m.PreHandlePlayAudioData(out.data(), 512);
    EXPECT_EQ(player.calls, 2);
    EXPECT_EQ(out, Counting(1, 512));
    EXPECT_EQ(m.PlayRemainderBytes(), 128u);
    std::vector<uint8_t> more(128);
    m.PreHandlePlayAudioData(more.data(), 128);
    EXPECT_EQ(player.calls, 2);  // from the remainder alone
    EXPECT_EQ(more, Counting(uint8_t(1 + 512), 128));
    EXPECT_EQ(m.PlayRemainderBytes(), 0u);
    // Remainder first, then new blocks.
    std::vector<uint8_t> third(400);
    m.PreHandlePlayAudioData(third.data(), 400);
    EXPECT_EQ(player.calls, 4);
    EXPECT_EQ(third, Counting(uint8_t(1 + 640), 400));
    EXPECT_EQ(m.PlayRemainderBytes(), 240u);
    m.PreHandlePlayAudioData(nullptr, 10);
    m.PreHandlePlayAudioData(third.data(), 0);
    EXPECT_EQ(m.PlayRemainderBytes(), 240u);
}

TEST_F(AudioManagerTest, ConvertersServeDeviceFormatsOtherThanTheEngineFormat) {
    // Engine type 1: no canceller. The device runs 48 kHz stereo, the engine 16 kHz mono.
    Plain();
    TestManager m;
    m.capFormat = Format(48000, 2);
    m.playFormat = Format(48000, 2);
    Init(m);
    Captured cap;
    Player player;
    player.constant = 3000;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
    int32_t aec = -1;
    EXPECT_TRUE(m.GetParam(waudio::AUDIO_PARAM_AEC, &aec, 4));
    EXPECT_EQ(aec, 0);
    EXPECT_EQ(m_log.Count("CreateAECProcessor engineType=1"), 1);

    const Pcm tone = SineWave(500, 8000, 48000, 0.1, 2);
    const auto bytes = PcmBytes(tone);
    m.PreHandleCapAudioData(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(cap.Of(waudio::AUDIO_CAP_RAW).size(), 10u);
    ASSERT_EQ(cap.Of(waudio::AUDIO_CAP_PROCESSED).size(), 10u);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_RAW)[0].bytes.size(), 1920u);
    Pcm processed;
    for (const auto& b : cap.Of(waudio::AUDIO_CAP_PROCESSED)) {
        ASSERT_EQ(b.bytes.size(), 320u);
        const Pcm p = PcmFromBytes(b.bytes.data(), b.bytes.size());
        processed.insert(processed.end(), p.begin(), p.end());
    }
    EXPECT_NEAR(DominantFrequency(processed, 16000), 500, 20);

    std::vector<uint8_t> out(1920 * 2);
    m.PreHandlePlayAudioData(out.data(), uint32_t(out.size()));
    const Pcm played = PcmFromBytes(out.data(), out.size());
    EXPECT_EQ(player.calls, 2);
    // Past the resampler's start-up the constant comes out on both channels.
    for (size_t i = 1000; i < played.size(); ++i) ASSERT_NEAR(played[i], 3000, 30) << i;

    // Muted capture still gives the raw block, not the processed one.
    const int32_t one = 1;
    EXPECT_TRUE(m.SetParam(waudio::AUDIO_PARAM_CAP_MUTE, &one, 4));
    cap.blocks.clear();
    m.PreHandleCapAudioData(bytes.data(), 1920);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_RAW).size(), 1u);
    EXPECT_TRUE(cap.Of(waudio::AUDIO_CAP_PROCESSED).empty());
    // Muted playback plays zeros (once the resampler's tail of the earlier sound is out).
    EXPECT_TRUE(m.SetParam(waudio::AUDIO_PARAM_PLAY_MUTE, &one, 4));
    m.PreHandlePlayAudioData(out.data(), 1920);
    m.PreHandlePlayAudioData(out.data(), 1920);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 1920), std::vector<uint8_t>(1920, 0));
}

// A canceller of the test's own, whose set-up succeeds or fails as the test says.
class TestCanceller : public waudio::IAECControl {
public:
    bool initOk = true;
    int aec = 0, ans = 0, vad = 0, agc = 0;
    bool Init(tWAVEFORMATEX*, tWAVEFORMATEX*, tWAVEFORMATEX*) override { return initOk; }
    void Reset() override {}
    int GetAEC() override { return aec; }
    void SetAEC(int v) override { aec = v; }
    int GetAGC() override { return agc; }
    void SetAGC(int v) override { agc = v; }
    int GetANS() override { return ans; }
    void SetANS(int v) override { ans = v; }
    int GetVAD() override { return vad; }
    void SetVAD(int v) override { vad = v; }
    int GetAECOption() override { return 0; }
    void SetAECOption(int) override {}
    void UpdateDelay(int) override {}
    bool StartDelayDetect(void*, waudio::PFN_DelayDetectCallback) override { return false; }
    void StopDelayDetect() override {}
    void SetEchoDelayTime(int) override {}
    void SetBuffCtrlMode(ENUM_AEC_BUFF_CTRL) override {}
    int64_t GetAECInfo() override { return 0; }
};

class ManagerWithCanceller : public TestManager {
public:
    TestCanceller canceller;
    waudio::IAECControl* GetAecControl() override { return &canceller; }
};

TEST_F(AudioManagerTest, ProcessingSwitchesNeedACancellerThatTookTheFormat) {
    const int32_t one = 1;
    const int switches[] = {waudio::AUDIO_PARAM_AEC, waudio::AUDIO_PARAM_ANS, waudio::AUDIO_PARAM_VAD,
                            waudio::AUDIO_PARAM_AGC};
    {
        SCOPED_TRACE("no canceller configured");
        Plain();
        TestManager m;
        Init(m);
        for (int id : switches) EXPECT_FALSE(m.SetParam(id, &one, 4)) << id;
        EXPECT_TRUE(m.SetParam(waudio::AUDIO_PARAM_CAP_MUTE, &one, 4));
    }
    {
        SCOPED_TRACE("a canceller whose set-up fails");
        ManagerWithCanceller m;
        m.canceller.initOk = false;
        Init(m);   // the audio still runs, unprocessed
        EXPECT_EQ(m_log.Count("Audio PrePorcessor Init Failed"), 1);
        for (int id : switches) EXPECT_FALSE(m.SetParam(id, &one, 4)) << id;
        EXPECT_EQ(m.canceller.aec, 0);
    }
    {
        SCOPED_TRACE("a canceller that took the format");
        ManagerWithCanceller m;
        Init(m);
        for (int id : switches) EXPECT_TRUE(m.SetParam(id, &one, 4)) << id;
        EXPECT_EQ(m.canceller.aec + m.canceller.ans + m.canceller.vad + m.canceller.agc, 4);
    }
}

TEST_F(AudioManagerTest, ParametersCheckTheirSizes) {
    TestManager m;
    Init(m);  // the WebRTC canceller
    int32_t v = 0;
    int64_t info = -1;
    EXPECT_FALSE(m.GetParam(waudio::AUDIO_PARAM_AEC_INFO, &v, 4));
    EXPECT_TRUE(m.GetParam(waudio::AUDIO_PARAM_AEC_INFO, &info, 8));
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(m.SetParam(waudio::AUDIO_PARAM_AEC_INFO, &v, 4));

    struct Case {
        int id;
        int32_t set;
        bool setOk;
        bool getOk;
    };
    const Case cases[] = {
        {waudio::AUDIO_PARAM_AEC, 1, true, true},
        {waudio::AUDIO_PARAM_ANS, 2, true, true},
        {waudio::AUDIO_PARAM_AGC, 1, true, true},
        {waudio::AUDIO_PARAM_VAD, 1, true, true},
        {waudio::AUDIO_PARAM_CAP_MUTE, 1, true, true},
        {waudio::AUDIO_PARAM_PLAY_MUTE, 1, true, true},
        {waudio::AUDIO_PARAM_AEC_PROCESS, 0, true, true},
        {waudio::AUDIO_PARAM_AEC_OPTION, 1, false, true},
        {waudio::AUDIO_PARAM_CAP_VOLUME, 1, false, false},  // no volume control on this platform
        {waudio::AUDIO_PARAM_OS_PLAY_VOLUME, 1, false, false},
        {waudio::AUDIO_PARAM_CAP_INPUT_TYPE, 1, false, false},
        {4101, 1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.SetParam(c.id, &c.set, 4), c.setOk) << c.id;
        EXPECT_FALSE(m.SetParam(c.id, &c.set, 2)) << c.id;
        EXPECT_FALSE(m.SetParam(c.id, &c.set, 8)) << c.id;
        int32_t got = -1;
        EXPECT_EQ(m.GetParam(c.id, &got, 4), c.getOk) << c.id;
        if (c.setOk) {
            EXPECT_EQ(got, c.set) << c.id;
        }
        int64_t wide = 0;
        EXPECT_FALSE(m.GetParam(c.id, &wide, 8)) << c.id;
    }
    int32_t mute = 0;
    EXPECT_TRUE(m.GetParam(waudio::AUDIO_PARAM_OS_CAP_MUTE, &mute, 4));
    EXPECT_EQ(mute, 1);
    EXPECT_EQ(m_log.Count("ERR:new IVolumeControl failed."), 1);
}

TEST_F(AudioManagerTest, LoopbackReferenceNeedsTheLoopbackCaptureMode) {
    struct Case {
        const char* mode;
        int32_t expected;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"4822", 1}}) {
        if (c.mode) SetLocal("avcore.audio.capture.mode", c.mode);
        TestManager m;
        Init(m);
        const int32_t on = 1;
        EXPECT_TRUE(m.SetParam(waudio::AUDIO_PARAM_LOOPBACK_REF, &on, 4));
        int32_t flag = -1;
        EXPECT_TRUE(m.GetParam(waudio::AUDIO_PARAM_LOOPBACK_REF, &flag, 4));
        EXPECT_EQ(flag, c.expected);
    }
    EXPECT_EQ(m_log.Count("SetParam AUDIO_PARAM_LOOPBACK_REF [1]"), 2);
}

TEST_F(AudioManagerTest, TestSoundPlaysThenFarEndAudioResumes) {
    // 25 ms of audio at 16 kHz mono: two whole blocks and half a block.
    const auto raw = Counting(10, 800);
    std::vector<uint8_t> wav(44, 0);
    {
        audio_filter::WaveHeaderType h{};
        memcpy(h.riffTag, "RIFF", 4);
        memcpy(h.waveTag, "WAVE", 4);
        memcpy(h.fmtTag, "fmt ", 4);
        memcpy(h.dataTag, "data", 4);
        h.fmtSize = 16;
        h.formatTag = 1;
        h.channels = 1;
        h.sampleRate = 16000;
        h.byteRate = 32000;
        h.blockAlign = 2;
        h.bitsPerSample = 16;
        h.dataSize = 800;
        h.riffSize = 36 + 800;
        memcpy(wav.data(), &h, 44);
    }
    wav.insert(wav.end(), raw.begin(), raw.end());
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        size_t soundBlocks;  // blocks that carry the file's bytes
    };
    const Case cases[] = {
        {"headerless.pcm", raw, 2},
        {"header.wav", wav, 2},
        {"short.pcm", Counting(1, 30), 0},  // shorter than a header
        {"missing.pcm", {}, 0},
    };
    for (const Case& c : cases) {
        Plain();
        TestManager m;
        Init(m);
        Player player;
        player.constant = 77;
        DelayReports reports;
        const std::string path =
            c.name == "missing.pcm" ? (m_tmp.path() / c.name).string() : WriteFile(c.name, c.file);
        ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
        ASSERT_TRUE(m.StartDelayDetect(path.c_str(), int(path.size()), &reports, &DelayReports::Callback));
        EXPECT_FALSE(m.StartDelayDetect(path.c_str(), int(path.size()), &reports, &DelayReports::Callback));
        std::vector<uint8_t> out(320);
        for (size_t b = 0; b < c.soundBlocks; ++b) {
            m.PreHandlePlayAudioData(out.data(), 320);
            EXPECT_EQ(out, std::vector<uint8_t>(raw.begin() + b * 320, raw.begin() + (b + 1) * 320)) << c.name << b;
        }
        EXPECT_TRUE(reports.Get().empty()) << c.name;
        m.PreHandlePlayAudioData(out.data(), 320);  // the short end: zeros, state 2
        EXPECT_EQ(out, std::vector<uint8_t>(320, 0)) << c.name;
        EXPECT_EQ(reports.Get(), (DelayReports::List{{2, 0}})) << c.name;
        EXPECT_FALSE(m.IsTestSoundPlaying());
        m.PreHandlePlayAudioData(out.data(), 320);  // the far end again
        EXPECT_EQ(PcmFromBytes(out.data(), 320), Pcm(160, 77)) << c.name;
        EXPECT_EQ(reports.Size(), 1u);
    }
    EXPECT_EQ(m_log.Count("ReadLocalFileData openFile failed!!"), 1);
}

TEST_F(AudioManagerTest, TestSoundNameOf256CharactersKeepsTheOldName) {
    Plain();
    TestManager m;
    Init(m);
    const std::string path = WriteFile("sound.pcm", Counting(1, 640));
    DelayReports reports;
    ASSERT_TRUE(m.StartDelayDetect(path.c_str(), int(path.size()), &reports, &DelayReports::Callback));
    m.StopDelayDetect();
    const std::string longName(256, 'x');
    ASSERT_TRUE(m.StartDelayDetect(longName.c_str(), 256, &reports, &DelayReports::Callback));
    Player player;
    ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
    std::vector<uint8_t> out(320);
    m.PreHandlePlayAudioData(out.data(), 320);
    EXPECT_EQ(out, Counting(1, 320));  // the earlier file, from its start
    EXPECT_EQ(m_log.Count("openFile OK!! fileName:" + path), 1);
}

TEST_F(AudioManagerTest, AStoppedSideHandsNothingOnWhileTheDeviceRunsOn) {
    // One device may serve both sides: it goes on calling back for a side that is stopped.
    Plain();
    TestManager m;
    Init(m);
    Captured cap;
    Player player;
    player.constant = 300;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
    const auto block = Counting(0, 480);
    m.PreHandleCapAudioData(block.data(), 480);  // one block, 160 bytes pending
    std::vector<uint8_t> out(480);
    m.PreHandlePlayAudioData(out.data(), 480);  // two blocks, 160 bytes left over
    EXPECT_EQ(cap.blocks.size(), 2u);
    EXPECT_EQ(player.calls, 2);

    m.StopCapture();
    m.StopPlay();
    m.PreHandleCapAudioData(block.data(), 480);
    m.PreHandleCapAudioData(block.data(), 320);
    EXPECT_EQ(cap.blocks.size(), 2u);
    std::fill(out.begin(), out.end(), uint8_t(7));
    m.PreHandlePlayAudioData(out.data(), 480);
    EXPECT_EQ(player.calls, 2);
    EXPECT_EQ(out, std::vector<uint8_t>(480, 0));

    // Started again, each side begins afresh.
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
    m.PreHandleCapAudioData(block.data(), 320);
    ASSERT_EQ(cap.blocks.size(), 4u);
    EXPECT_EQ(cap.blocks[2].bytes, Counting(0, 320));
    m.PreHandlePlayAudioData(out.data(), 320);
    EXPECT_EQ(player.calls, 3);
}

TEST_F(AudioManagerTest, AFailedDeviceStartLeavesTheSideOff) {
    Plain();
    TestManager m;
    Init(m);
    Captured cap;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    m.startOk = false;
    Captured other;
    EXPECT_FALSE(m.StartCapture(0, &other, &Captured::Callback));
    EXPECT_FALSE(m.StartPlay(0, nullptr, &Player::Callback));
    const auto block = Counting(0, 320);
    m.PreHandleCapAudioData(block.data(), 320);
    // The side is off: the device's chunks reach neither the earlier callback nor the refused one.
    EXPECT_TRUE(cap.blocks.empty());
    EXPECT_TRUE(other.blocks.empty());
    const tWAVEFORMATEX bad = Format(96000, 2);
    EXPECT_EQ(m.InitBeforeRun(&bad), 0);
    EXPECT_EQ(m.InitBeforeRun(nullptr), 0);
}

TEST_F(AudioManagerTest, SendStatsAverageGroupsOfFourBlocks) {
    TestManager m;
    Init(m);
    uint32_t avg = 99, max = 99;
    EXPECT_EQ(m.GetSendStats(10, nullptr, &max), int(0x80004005));
    EXPECT_EQ(m.StartSendStats(100), 0);
    EXPECT_EQ(m.GetSendStats(200, &avg, &max), 0);
    EXPECT_EQ(avg, 99u);  // nothing measured yet: nothing written
    Captured cap;
    ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
    const auto block = PcmBytes(SineWave(300, 3000, 16000, 0.01));
    for (int i = 0; i < 9; ++i) m.PreHandleCapAudioData(block.data(), 320);
    EXPECT_EQ(cap.Of(waudio::AUDIO_CAP_PROCESSED).size(), 9u);
    EXPECT_EQ(m.GetSendStats(100, &avg, &max), 0);  // under 1 ms since the last report
    EXPECT_EQ(avg, 99u);
    EXPECT_EQ(m.GetSendStats(300, &avg, &max), 0);
    EXPECT_LT(avg, 99u);
    EXPECT_LE(avg, max);
    avg = 99;
    EXPECT_EQ(m.GetSendStats(400, &avg, &max), 0);  // counters were reset
    EXPECT_EQ(avg, 99u);
    EXPECT_EQ(m.StopSendStats(), 0);
}

TEST_F(AudioManagerTest, TestRecordingsGoToTheDocumentsFolder) {
    TempDir docs;
    ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    m_config->Set("avcore.test.audio.engine.record", "true");
    Plain();
    {
        TestManager m;
        Init(m);
        Captured cap;
        Player player;
        ASSERT_TRUE(m.StartCapture(0, &cap, &Captured::Callback));
        ASSERT_TRUE(m.StartPlay(0, &player, &Player::Callback));
        const auto block = Counting(3, 320);
        m.PreHandleCapAudioData(block.data(), 320);
        std::vector<uint8_t> out(320);
        m.PreHandlePlayAudioData(out.data(), 320);
    }
    ::unsetenv("ZM_DOCUMENTS_DIR");
    EXPECT_EQ(std::filesystem::file_size(docs.path() / "capfile.pcm"), 320u);
    EXPECT_EQ(std::filesystem::file_size(docs.path() / "playfile.pcm"), 320u);
}
