// The audio device's data paths: the pool and the worker, the sinks, the 20 ms cut for the
// processer, the mixer sources, the in-out mix, the send switch and the send statistics.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "tests/ZODudu/WAVDevice/AudioDeviceFixture.h"

using av_device::CAudioDevice;
using namespace devtest;

namespace {

// A device whose processer frames are written down before they are encoded.
class FrameRecordingDevice : public CAudioDevice {
public:
    using CAudioDevice::CAudioDevice;
    std::vector<uint32_t> Frames() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_frames;
    }

protected:
    bool ProcessFrame(audio_filter::AudioStreamPacket* packet) override {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_frames.push_back(packet->dwInLen);
        }
        return CAudioDevice::ProcessFrame(packet);
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_frames;
};

// A sink that holds the worker in its first call until released.
class BlockingSink : public IAudioDataSink {
public:
    void OnAudioData(unsigned char*, uint32_t, uint64_t) override {
        std::unique_lock<std::mutex> l(m_mutex);
        ++m_calls;
        m_entered.notify_all();
        m_release.wait(l, [this] { return m_open; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_entered.wait_for(l, std::chrono::seconds(10), [this] { return m_calls > 0; });
    }
    void Open() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_open = true;
        m_release.notify_all();
    }
    int Calls() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_entered, m_release;
    bool m_open = false;
    int m_calls = 0;
};

class AudioDeviceDataTest : public DeviceTest {
protected:
    void SetUp() override {
        StartFramework(&ZMDll_TestAudioDevice);
        SetFormatKeys(true, false, false);   // 16 kHz mono Opus
    }
    void TearDown() override {
        delete m_recording;
        DeviceTest::TearDown();
    }
    FrameRecordingDevice* MakeRecording() {
        int32_t result = -1;
        m_recording = new FrameRecordingDevice(nullptr, m_factory, &result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(m_recording->StartWorker());
        return m_recording;
    }
    FrameRecordingDevice* m_recording = nullptr;
};

std::vector<uint8_t> Tone(size_t bytes) {
    const zmtest::Pcm pcm = zmtest::SineWave(440, 8000, 16000, double(bytes) / 32000.0);
    std::vector<uint8_t> out = zmtest::PcmBytes(pcm);
    out.resize(bytes);
    return out;
}

// Processed blocks are cut into 20 ms frames, the rest kept for the next block; blocks of any
// length, also longer than the one-second buffer, are taken whole.
TEST_F(AudioDeviceDataTest, ProcessedBlocksAreCutIntoFramesAndTheRemainderIsKept) {
    FrameRecordingDevice* d = MakeRecording();
    RecordingSink packets;
    ASSERT_EQ(d->AddCapDataSink(&packets, 5), 0);
    struct Step {
        uint32_t block;
        size_t frames;   // in total so far
        uint32_t kept;
    } steps[] = {{1000, 1, 360}, {1000, 3, 80}, {333, 3, 413}, {227, 4, 0}, {64000 + 100, 104, 100}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.block);
        const std::vector<uint8_t> block = Tone(s.block);
        d->HandleCaptureProcessedCallback(block.data(), uint32_t(block.size()));
        ASSERT_TRUE(Drain(d));
        EXPECT_EQ(d->Frames().size(), s.frames);
        EXPECT_EQ(d->AccumulatedBytes(), s.kept);
    }
    for (uint32_t f : d->Frames()) EXPECT_EQ(f, 640u);
    // Opus packets behind the 6-byte header reached the sink with its user value.
    ASSERT_FALSE(packets.Blocks().empty());
    for (uint64_t u : packets.Users()) EXPECT_EQ(u, 5u);
    for (const auto& p : packets.Blocks()) EXPECT_GT(p.size(), 6u);

    // With nobody to take the voice, blocks are not queued and the kept bytes are dropped.
    d->RemoveCapDataSink(&packets);
    const uint64_t queued = d->QueuedBlocks();
    const std::vector<uint8_t> block = Tone(1000);
    d->HandleCaptureProcessedCallback(block.data(), 1000);
    EXPECT_EQ(d->QueuedBlocks(), queued);
    ASSERT_EQ(d->AddCapDataSink(&packets, 5), 0);
    d->HandleCaptureProcessedCallback(block.data(), 1000);
    ASSERT_TRUE(Drain(d));
    EXPECT_EQ(d->AccumulatedBytes(), 360u);
}

// A capture sink may set the encoder's bit rate from its call while another thread does the
// same: neither waits for the other for ever.
TEST_F(AudioDeviceDataTest, ACaptureSinkMaySetParametersFromItsCall) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    struct RateSink : IAudioDataSink {
        CAudioDevice* device = nullptr;
        std::atomic<int> calls{0};
        void OnAudioData(unsigned char*, uint32_t, uint64_t) override {
            uint32_t rate = (++calls % 2) ? 24000 : 32000;
            device->SetParam(4117, &rate, 4);
        }
    } sink;
    sink.device = d;
    ASSERT_EQ(d->AddCapDataSink(&sink, 0), 0);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        uint32_t rate = 16000;
        while (!done.load()) {
            d->SetParam(4117, &rate, 4);
            rate = rate == 16000 ? 48000 : 16000;
        }
    });
    const std::vector<uint8_t> block = Tone(640);
    for (int i = 0; i < 60; ++i) d->HandleCaptureProcessedCallback(block.data(), 640);
    const bool drained = Drain(d);
    done.store(true);
    setter.join();
    ASSERT_TRUE(drained);
    EXPECT_GT(sink.calls.load(), 0);
    d->RemoveCapDataSink(&sink);
}

// The default stream (no header key) codes G.722.1, whose coder runs at 24000 and 32000 bit/s
// only. A congested target below them is refused to the caller, and the voice goes on: 2 s of
// capture give 50 packets of 40 ms at 24000 bit/s.
TEST_F(AudioDeviceDataTest, ACongestedBitRateIsRefusedAndTheVoiceKeepsFlowing) {
    SetFormatKeys(false, false, false);
    for (uint32_t target : {8000u, 12000u, 6000u}) {
        SCOPED_TRACE(target);
        CAudioDevice* d = Make();
        ASSERT_NE(d, nullptr);
        RecordingSink packets;
        ASSERT_EQ(d->AddCapDataSink(&packets, 0), 0);
        uint32_t rate = 32000;
        EXPECT_EQ(d->SetParam(4117, &rate, 4), 0);
        IAudioEncSource* enc = nullptr;
        ASSERT_EQ(d->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&enc)), 0);
        const std::vector<uint8_t> block = Tone(640);
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0) {
                uint32_t congested = target;
                EXPECT_EQ(d->SetParam(4117, &congested, 4), kFail);
                EXPECT_EQ(enc->SetParam(4117, &congested, 4), kFail);
            }
            WBASELIB::TestClock::Advance(20);
            d->HandleCaptureProcessedCallback(block.data(), 640);
            ASSERT_TRUE(Drain(d));
        }
        enc->Release();
        uint32_t got = 0;
        EXPECT_EQ(d->GetParam(4117, &got, 4), 0);
        EXPECT_EQ(got, 24000u);
        const auto blocks = packets.Blocks();
        EXPECT_EQ(blocks.size(), 50u);
        for (const auto& b : blocks) EXPECT_EQ(b.size(), 126u);   // header and two 60-byte frames
        d->RemoveCapDataSink(&packets);
    }
}

// A sink that leaves its list from its own call, or takes another sink out of it, costs the
// sinks behind it no block.
TEST_F(AudioDeviceDataTest, ASinkChangingItsListFromItsCallCostsTheOthersNoBlock) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    struct LeavingSink : IAudioDataSink {
        CAudioDevice* device = nullptr;
        IAudioDataSink* victim = nullptr;
        std::atomic<int> calls{0};
        void OnAudioData(unsigned char*, uint32_t, uint64_t) override {
            if (++calls == 1) device->RemoveRawCapDataSink(victim);
        }
    } leaver;
    leaver.device = d;
    RecordingSink first, last;
    const std::vector<uint8_t> block(320, 7);
    for (const bool itself : {true, false}) {
        SCOPED_TRACE(itself ? "leaves itself" : "takes out the sink before it");
        leaver.victim = itself ? static_cast<IAudioDataSink*>(&leaver) : &first;
        leaver.calls = 0;
        first.Clear();
        last.Clear();
        ASSERT_EQ(d->AddRawCapDataSink(&first, 1), 0);
        ASSERT_EQ(d->AddRawCapDataSink(&leaver, 2), 0);
        ASSERT_EQ(d->AddRawCapDataSink(&last, 3), 0);
        for (int i = 0; i < 5; ++i) d->HandleCaptureRawCallback(block.data(), 320);
        ASSERT_TRUE(Drain(d));
        EXPECT_EQ(last.Count(), 5u);
        EXPECT_EQ(first.Count(), itself ? 5u : 1u);
        EXPECT_EQ(leaver.calls.load(), itself ? 1 : 5);
        for (uint64_t u : last.Users()) EXPECT_EQ(u, 3u);
        for (IAudioDataSink* s : {static_cast<IAudioDataSink*>(&first), static_cast<IAudioDataSink*>(&leaver),
                                  static_cast<IAudioDataSink*>(&last)})
            d->RemoveRawCapDataSink(s);
    }
}

// While the worker is held, the 32 buffers fill and later blocks are dropped, not waited for.
TEST_F(AudioDeviceDataTest, AFullPoolDropsBlocksWithoutWaiting) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    BlockingSink raw;
    ASSERT_EQ(d->AddRawCapDataSink(&raw, 0), 0);
    const std::vector<uint8_t> block(320, 1);
    d->HandleCaptureRawCallback(block.data(), 320);
    ASSERT_TRUE(raw.WaitEntered());
    for (int i = 0; i < 40; ++i) d->HandleCaptureRawCallback(block.data(), 320);
    EXPECT_EQ(d->QueuedBlocks(), 1u + CAudioDevice::kPoolBuffers - 1);
    raw.Open();
    ASSERT_TRUE(Drain(d));
    EXPECT_EQ(raw.Calls(), int(CAudioDevice::kPoolBuffers));
    d->RemoveRawCapDataSink(&raw);
}

// Each list hands its kind of audio to its sinks; a sink added twice gets each block once.
TEST_F(AudioDeviceDataTest, EachListGetsItsStreamAndASinkAddedTwiceGetsEachBlockOnce) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    hw->setCaptureSource(std::make_shared<zmplatform::ToneSource>(440, 8000));
    RecordingSink raw, rawTwice, processed, processedTwice, played, playedTwice, packets, packetsTwice;
    ASSERT_EQ(d->AddRawCapDataSink(&raw, 1), 0);
    ASSERT_EQ(d->AddCapProcessedDataSink(&processed, 2), 0);
    ASSERT_EQ(d->AddPlayDataSink(&played, 3), 0);
    ASSERT_EQ(d->AddCapDataSink(&packets, 4), 0);
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_EQ(d->AddRawCapDataSink(&rawTwice, 1), 0);
        ASSERT_EQ(d->AddCapProcessedDataSink(&processedTwice, 2), 0);
        ASSERT_EQ(d->AddPlayDataSink(&playedTwice, 3), 0);
        ASSERT_EQ(d->AddCapDataSink(&packetsTwice, 4), 0);
    }
    ASSERT_EQ(d->StartAudioDevice(0, 0), 0);
    Rounds(d, 20);
    EXPECT_GE(raw.Count(), 19u);
    EXPECT_GE(processed.Count(), 19u);
    EXPECT_GE(played.Count(), 19u);
    EXPECT_GE(packets.Count(), 5u);
    EXPECT_EQ(rawTwice.Count(), raw.Count());
    EXPECT_EQ(processedTwice.Count(), processed.Count());
    EXPECT_EQ(playedTwice.Count(), played.Count());
    EXPECT_EQ(packetsTwice.Count(), packets.Count());
    for (const auto& b : processed.Blocks()) EXPECT_EQ(b.size(), 320u);
    // The captured tone is what the processed sinks hear.
    EXPECT_NEAR(zmtest::DominantFrequency(processed.Pcm(), 16000), 440, 5);
    EXPECT_NE(processed.Thread(), std::this_thread::get_id());

    // Muted capture: no packets and no raw blocks, but the send statistics still count. The
    // rate is taken over the clock's time: a frozen clock makes that the 200 ms of the rounds,
    // not whatever real time a loaded machine adds to them.
    WBASELIB::TestClock::Uninstall();
    WBASELIB::TestClock::Install(true);
    ASSERT_EQ(d->StartSendStats(), 0);
    ASSERT_EQ(d->SetCapMute(true), 0);
    raw.Clear();
    packets.Clear();
    processed.Clear();
    Rounds(d, 20);
    EXPECT_EQ(raw.Count(), 0u);
    EXPECT_EQ(packets.Count(), 0u);
    EXPECT_EQ(processed.Count(), 0u);
    uint32_t s[6] = {};
    ASSERT_EQ(d->GetSendStats(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), 0);
    EXPECT_GT(s[0], 10000u);   // about 16000 samples per second
    EXPECT_LT(s[0], 40000u);
    d->StopAudioDevice();
}

// Right after the start of the send statistics no time has passed: the capture rate is 0.
TEST_F(AudioDeviceDataTest, SendStatisticsRightAfterTheirStartGiveRateZero) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->StartCapture(0), 0);
    WBASELIB::TestClock::Uninstall();
    WBASELIB::TestClock::Install(true);   // frozen
    ASSERT_EQ(d->StartSendStats(), 0);
    const std::vector<uint8_t> block(640, 3);
    d->HandleCaptureRawCallback(block.data(), 640);
    uint32_t s[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(d->GetSendStats(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), 0);
    EXPECT_EQ(s[0], 0u);
    // One second later the bytes counted meanwhile give the rate: 640 bytes of mono over 1 s.
    WBASELIB::TestClock::Advance(1000);
    ASSERT_EQ(d->GetSendStats(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), 0);
    EXPECT_EQ(s[0], 320u);
    // Stopped statistics count nothing more.
    ASSERT_EQ(d->StopSendStats(), 0);
    d->HandleCaptureRawCallback(block.data(), 640);
    WBASELIB::TestClock::Advance(1000);
    ASSERT_EQ(d->GetSendStats(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]), 0);
    EXPECT_EQ(s[0], 0u);
    d->StopCapture();
}

// The send switch stops the packets only; the processed and mix sinks go on.
TEST_F(AudioDeviceDataTest, TheSendSwitchStopsPacketsOnly) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    IAudioEncSource* enc = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&enc)), 0);
    RecordingSink packets, processed, mixed;
    ASSERT_EQ(enc->AddDataSink(&packets, 9), 0);
    ASSERT_EQ(d->AddCapProcessedDataSink(&processed, 0), 0);
    ASSERT_EQ(d->AddMixDataSink(&mixed, 0), 0);
    ASSERT_EQ(enc->SetEncSourceValue(false), 0);
    const std::vector<uint8_t> block = Tone(320);
    for (int i = 0; i < 20; ++i) {
        WBASELIB::TestClock::Advance(10);
        d->HandleCaptureProcessedCallback(block.data(), 320);
        ASSERT_TRUE(Drain(d));
    }
    EXPECT_EQ(packets.Count(), 0u);
    EXPECT_EQ(processed.Count(), 20u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return mixed.Count() >= 10; }, std::chrono::seconds(30)));
    ASSERT_EQ(enc->SetEncSourceValue(true), 0);
    for (int i = 0; i < 10; ++i) d->HandleCaptureProcessedCallback(block.data(), 320);
    ASSERT_TRUE(Drain(d));
    EXPECT_GT(packets.Count(), 0u);
    EXPECT_EQ(enc->RemoveDataSink(&packets), 0);
    d->RemoveMixDataSink(&mixed);
    enc->Release();
}

// The in-out mixer lives exactly while mix sinks are registered; every 10 ms its sinks get the
// mix of what was played and what was captured.
TEST_F(AudioDeviceDataTest, TheInOutMixerLivesWhileMixSinksAreRegistered) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    RecordingSink a, b;
    ASSERT_EQ(d->AddMixDataSink(&a, 1), 0);
    audio_filter::CAudioGroup* first = d->InOutMixer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->SourceIsExist(1));
    EXPECT_TRUE(first->SourceIsExist(2));
    ASSERT_EQ(d->AddMixDataSink(&b, 2), 0);
    ASSERT_EQ(d->AddMixDataSink(&a, 1), 0);
    EXPECT_EQ(d->InOutMixer(), first);

    // Captured tone in, 10 ms blocks of it out.
    const std::vector<uint8_t> block = Tone(320);
    for (int i = 0; i < 30; ++i) {
        WBASELIB::TestClock::Advance(10);
        d->HandleCaptureProcessedCallback(block.data(), 320);
        ASSERT_TRUE(Drain(d));
    }
    ASSERT_TRUE(zmtest::WaitUntil([&] { return a.Count() >= 20; }, std::chrono::seconds(30)));
    for (const auto& m : a.Blocks()) EXPECT_EQ(m.size(), 320u);
    EXPECT_GT(zmtest::RmsDbfs(a.Pcm()), -30);

    d->RemoveMixDataSink(&a);
    EXPECT_EQ(d->InOutMixer(), first);
    d->RemoveMixDataSink(&b);
    EXPECT_EQ(d->InOutMixer(), nullptr);
    const size_t heard = b.Count();
    WBASELIB::TestClock::Advance(100);
    d->HandleCaptureProcessedCallback(block.data(), 320);
    ASSERT_TRUE(Drain(d));
    EXPECT_EQ(b.Count(), heard);
    ASSERT_EQ(d->AddMixDataSink(&b, 2), 0);
    ASSERT_NE(d->InOutMixer(), nullptr);
    EXPECT_TRUE(d->InOutMixer()->SourceIsExist(1));
    EXPECT_TRUE(d->InOutMixer()->SourceIsExist(2));
    d->RemoveMixDataSink(&b);
}

// Mixer sources: each gets a remote stream id of its own; unknown ids are refused; nothing is
// written while playback is off.
TEST_F(AudioDeviceDataTest, SourcesGetRemoteStreamIdsAndUnknownIdsAreRefused) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    const uint32_t s1 = d->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    const uint32_t s2 = d->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    ASSERT_NE(s1, 0u);
    ASSERT_NE(s2, 0u);
    EXPECT_NE(d->GetRemoteStmID(s1), 0u);
    EXPECT_NE(d->GetRemoteStmID(s1), d->GetRemoteStmID(s2));
    EXPECT_NE(d->GetRemoteStmID(s1), d->GetStmID());
    EXPECT_EQ(d->GetRemoteStmID(9999), 0u);
    EXPECT_TRUE(d->SourceIsExist(s1));
    // A PCM source needs its format.
    EXPECT_EQ(d->AddSource(AUDIO_SOURCE_PCM, nullptr), 0u);

    uint8_t packet[40] = {};
    EXPECT_EQ(d->WriteSource(s1, packet, sizeof packet), kFail);   // playback is off
    int32_t v = -1, max = -1, min = -1;
    EXPECT_EQ(d->SetSourceVolume(s1, 50), 0);
    EXPECT_EQ(d->GetSourceVolume(s1, &v, &max, &min), 0);
    EXPECT_EQ(std::make_tuple(v, max, min), std::make_tuple(50, 100, 0));
    EXPECT_EQ(d->GetSourceVolume(s1, nullptr, nullptr, nullptr), 0);
    for (uint32_t unknown : {0u, 9999u}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(d->RemoveSource(unknown), kFail);
        EXPECT_EQ(d->SetSourceVolume(unknown, 10), kFail);
        EXPECT_EQ(d->GetSourceVolume(unknown, &v, &max, &min), kFail);
        EXPECT_EQ(d->GetSourceEnergy(unknown, &v, &max, &min), kFail);
        EXPECT_EQ(d->SetSourceAlwaysMix(unknown, true), kFail);
        EXPECT_EQ(d->SetSyncTime(unknown, nullptr), kFail);
        EXPECT_EQ(d->SetReversedDataCallback(unknown, nullptr), kFail);
        EXPECT_EQ(d->StartRecvStats(unknown), kFail);
        EXPECT_FALSE(d->SourceIsExist(unknown));
    }
    uint32_t a = 9, b = 9, c = 9, e = 9;
    EXPECT_EQ(d->GetRecvStats(9999, &a, &b, &c, &e), kFail);
    EXPECT_EQ(std::make_tuple(a, b, c, e), std::make_tuple(0u, 0u, 0u, 0u));
    EXPECT_EQ(d->RemoveSource(s1), 0);
    EXPECT_EQ(d->GetRemoteStmID(s1), 0u);
    EXPECT_NE(d->GetRemoteStmID(s2), 0u);
    EXPECT_EQ(d->RemoveSource(s1), kFail);
}

// Sinks of every list come and go on other threads while the engine's thread captures and plays
// and the worker delivers: once a removal has returned the sink is never called again.
TEST_F(AudioDeviceDataTest, SinksComeAndGoWhileTheWorkerDelivers) {
    CAudioDevice* d = Make();
    ASSERT_NE(d, nullptr);
    hw->setCaptureSource(std::make_shared<zmplatform::ToneSource>(300, 6000));
    ASSERT_EQ(d->StartAudioDevice(0, 0), 0);
    const uint32_t local = d->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
    ASSERT_NE(local, 0u);

    struct GuardedSink : IAudioDataSink {
        std::atomic<bool> registered{false};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
        void OnAudioData(unsigned char*, uint32_t, uint64_t) override {
            ++calls;
            if (!registered.load()) ++late;
        }
    };
    using Add = HRESULT (CAudioDevice::*)(IAudioDataSink*, uint64_t);
    using Remove = HRESULT (CAudioDevice::*)(IAudioDataSink*);
    const std::pair<Add, Remove> lists[] = {
        {&CAudioDevice::AddRawCapDataSink, &CAudioDevice::RemoveRawCapDataSink},
        {&CAudioDevice::AddCapProcessedDataSink, &CAudioDevice::RemoveCapProcessedDataSink},
        {&CAudioDevice::AddCapDataSink, &CAudioDevice::RemoveCapDataSink},
        {&CAudioDevice::AddPlayDataSink, &CAudioDevice::RemovePlayDataSink},
        {&CAudioDevice::AddMixDataSink, &CAudioDevice::RemoveMixDataSink},
    };
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<GuardedSink>> sinks;
    std::vector<std::thread> threads;
    for (const auto& [add, remove] : lists) {
        sinks.push_back(std::make_unique<GuardedSink>());
        GuardedSink* s = sinks.back().get();
        threads.emplace_back([&, s, add = add, remove = remove] {
            while (!done.load()) {
                s->registered.store(true);
                (d->*add)(s, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                (d->*remove)(s);
                s->registered.store(false);
            }
        });
    }
    threads.emplace_back([&] {
        uint8_t packet[64] = {};
        while (!done.load()) {
            d->SetPlayLocal(true);
            d->WriteSource(local, packet, sizeof packet);
            d->SetPlayLocal(false);
            std::this_thread::yield();
        }
    });
    Rounds(d, 100);
    done.store(true);
    for (auto& t : threads) t.join();
    ASSERT_TRUE(Drain(d));
    int total = 0;
    for (const auto& s : sinks) {
        EXPECT_EQ(s->late.load(), 0);
        total += s->calls.load();
    }
    EXPECT_GT(total, 0);
    d->StopAudioDevice();
}

}  // namespace
