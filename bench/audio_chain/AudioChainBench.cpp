// The audio manager's capture and playback block path at 48 kHz stereo with echo cancellation,
// noise suppression and gain control on, driven by the headless audio unit in manual mode (a
// voice-like far end played, and heard back by the microphone over a 60 ms, x0.5 acoustic
// path), beside a bare harness that hands the same blocks straight to the processing library
// (AnalyzeReverseStream with the far block, ProcessStream with the near one). One second of
// audio (100 blocks of 10 ms) per iteration; five repetitions, taking turns; prints CPU us per
// 20 ms, the real-time factor of one stream (goal: under 5 % of one core) and min and median
// ratios manager / library.
#include <benchmark/benchmark.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ZODudu/waudio/IOSAudioManager.h"
#include "bench/common/BenchCommon.h"
#include "platform/audio/VirtualAudioUnit.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlockFrames = kRate / 100;
constexpr int kBlocks = 100;
constexpr double kPathGain = 0.5;
constexpr int kPathMs = 60;

// The manager at 48 kHz stereo on both sides.
class BenchManager : public waudio::CIOSAudioManager {
public:
    BenchManager() {
        m_captureMode = 482;
        m_playMode = 482;
    }
};

struct Far {
    std::vector<int16_t> pcm = zmbench::VoiceSecond(kRate, kChannels);
    size_t at = 0;
    static int Play(void* user, void*, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<Far*>(user);
        auto* out = reinterpret_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < length / 2; ++i) {
            out[i] = self->pcm[self->at];
            self->at = (self->at + 1) % self->pcm.size();
        }
        return 0;
    }
};

int Captured(void*, int, const uint8_t* data, uint32_t) {
    benchmark::DoNotOptimize(data);
    return 0;
}

void BM_Chain48k_Manager(benchmark::State& state) {
    auto hw = zmplatform::AudioHardware::shared();
    hw->reset();
    hw->setAcousticPath(kPathGain, kPathMs);
    Far far;
    BenchManager m;
    tWAVEFORMATEX format{};
    audio_filter::AudioInitWaveFormat(&format, kRate, kChannels);
    const int32_t on = 1;
    if (m.InitBeforeRun(&format) != 1 || !m.SetParam(waudio::AUDIO_PARAM_AEC, &on, 4) ||
        !m.SetParam(waudio::AUDIO_PARAM_ANS, &on, 4) || !m.SetParam(waudio::AUDIO_PARAM_AGC, &on, 4) ||
        !m.StartCapture(0, nullptr, &Captured) || !m.StartPlay(0, &far, &Far::Play)) {
        state.SkipWithError("the manager did not start");
        return;
    }
    hw->pump(kRate);  // the reference queue settles
    for (auto _ : state) {
        if (hw->pump(size_t(kBlocks) * kBlockFrames) == 0) state.SkipWithError("no unit ran");
    }
    m.StopCapture();
    m.StopPlay();
}

void BM_Chain48k_Library(benchmark::State& state) {
    const std::vector<int16_t> far = zmbench::VoiceSecond(kRate, kChannels);
    // The microphone: the far end, scaled and delayed as the acoustic path does.
    const size_t delay = size_t(kPathMs) * kRate / 1000 * kChannels;
    std::vector<int16_t> near(far.size(), 0);
    for (size_t i = 0; i < near.size(); ++i) near[i] = int16_t(kPathGain * far[(i + far.size() - delay) % far.size()]);

    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    const auto layout = webrtc::AudioProcessing::kStereo;
    if (!apm || apm->Initialize(kRate, kRate, kRate, layout, layout, layout) != webrtc::AudioProcessing::kNoError) {
        state.SkipWithError("the library did not start");
        return;
    }
    apm->echo_cancellation()->Enable(true);
    apm->noise_suppression()->Enable(true);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->gain_control()->Enable(true);
    apm->gain_control()->set_mode(webrtc::GainControl::kFixedDigital);
    apm->high_pass_filter()->Enable(true);

    std::vector<float> farCh[kChannels], nearCh[kChannels], outCh[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        farCh[c].resize(kBlockFrames);
        nearCh[c].resize(kBlockFrames);
        outCh[c].resize(kBlockFrames);
    }
    std::vector<int16_t> out(size_t(kBlockFrames) * kChannels);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            const size_t base = size_t(b) * kBlockFrames * kChannels;
            for (int i = 0; i < kBlockFrames; ++i) {
                for (int c = 0; c < kChannels; ++c) {
                    farCh[c][i] = far[base + size_t(i) * kChannels + c] / 32768.0f;
                    nearCh[c][i] = near[base + size_t(i) * kChannels + c] / 32768.0f;
                }
            }
            const float* render[kChannels] = {farCh[0].data(), farCh[1].data()};
            apm->AnalyzeReverseStream(render, kBlockFrames, kRate, layout);
            apm->set_stream_delay_ms(kPathMs);
            const float* in[kChannels] = {nearCh[0].data(), nearCh[1].data()};
            float* o[kChannels] = {outCh[0].data(), outCh[1].data()};
            if (apm->ProcessStream(in, kBlockFrames, kRate, layout, kRate, layout, o) != 0)
                state.SkipWithError("ProcessStream failed");
            for (int i = 0; i < kBlockFrames; ++i)
                for (int c = 0; c < kChannels; ++c)
                    out[size_t(i) * kChannels + c] = int16_t(std::clamp(outCh[c][i] * 32768.0f, -32768.0f, 32767.0f));
            benchmark::DoNotOptimize(out.data());
        }
    }
}

#define ZM_CHAIN_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond)
ZM_CHAIN_BENCH(BM_Chain48k_Manager);
ZM_CHAIN_BENCH(BM_Chain48k_Library);

}  // namespace

int main(int argc, char** argv) {
    // 100 blocks of 10 ms are 50 frames of 20 ms.
    return zmbench::RunFrameComparisons(
        argc, argv, kBlocks / 2,
        {{"Chain48k", "48 kHz stereo capture and playback blocks, echo cancellation, noise suppression, gain control"}},
        "Manager", "Library");
}
