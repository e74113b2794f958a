// A stand-in for the processing instance of webrtc-audio-processing: it writes down every call
// the binding makes (one text per call, such as "gain_control.Enable(1)"), keeps the frames it
// is handed, and fills the processed frame with a chosen value or fails as told.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace zmtest {

struct FakeApmState {
    std::vector<std::string> calls;
    // What ProcessStream writes into every output sample, and the result it answers.
    float output = 0.0f;
    int processResult = 0;
    int initializeResult = 0;
    // The last frames handed in, per channel.
    std::vector<std::vector<float>> capture;
    std::vector<std::vector<float>> render;

    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : calls)
            n += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }
    // The calls that start with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
        return out;
    }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

class FakeApm : public webrtc::AudioProcessing {
public:
    explicit FakeApm(FakeApmState* state)
        : m_aec(state), m_aecm(), m_agc(state), m_hpf(state), m_level(), m_ns(state), m_vad(state), s(state) {}

    int Initialize() override { return 0; }
    int Initialize(const webrtc::ProcessingConfig&) override { return 0; }
    int Initialize(int in, int out, int rev, ChannelLayout inLayout, ChannelLayout outLayout,
                   ChannelLayout revLayout) override {
        s->Add("Initialize(%d,%d,%d,%d,%d,%d)", in, out, rev, int(inLayout), int(outLayout), int(revLayout));
        return s->initializeResult;
    }
    void SetExtraOptions(const webrtc::Config& config) override {
        s->Add("SetExtraOptions(extended=%d,agnostic=%d,ns=%d)", int(config.Get<webrtc::ExtendedFilter>().enabled),
               int(config.Get<webrtc::DelayAgnostic>().enabled), int(config.Get<webrtc::ExperimentalNs>().enabled));
    }
    int proc_sample_rate_hz() const override { return 0; }
    int proc_split_sample_rate_hz() const override { return 0; }
    int num_input_channels() const override { return 0; }
    int num_output_channels() const override { return 0; }
    int num_reverse_channels() const override { return 0; }
    void set_output_will_be_muted(bool) override {}
    int ProcessStream(webrtc::AudioFrame*) override { return -1; }
    int ProcessStream(const float* const* src, size_t samples, int inRate, ChannelLayout inLayout, int outRate,
                      ChannelLayout outLayout, float* const* dest) override {
        s->Add("ProcessStream(%zu,%d,%d,%d,%d)", samples, inRate, int(inLayout), outRate, int(outLayout));
        Keep(s->capture, src, samples, inLayout == kMono ? 1 : 2);
        if (s->processResult == 0) {
            for (int c = 0; c < (outLayout == kMono ? 1 : 2); ++c)
                for (size_t i = 0; i < samples; ++i) dest[c][i] = s->output;
        }
        return s->processResult;
    }
    int ProcessStream(const float* const*, const webrtc::StreamConfig&, const webrtc::StreamConfig&,
                      float* const*) override {
        return -1;
    }
    int AnalyzeReverseStream(webrtc::AudioFrame*) override { return -1; }
    int ProcessReverseStream(webrtc::AudioFrame*) override { return -1; }
    int AnalyzeReverseStream(const float* const* data, size_t samples, int rate, ChannelLayout layout) override {
        s->Add("AnalyzeReverseStream(%zu,%d,%d)", samples, rate, int(layout));
        Keep(s->render, data, samples, layout == kMono ? 1 : 2);
        return 0;
    }
    int ProcessReverseStream(const float* const*, const webrtc::StreamConfig&, const webrtc::StreamConfig&,
                             float* const*) override {
        return -1;
    }
    int set_stream_delay_ms(int delay) override {
        s->Add("set_stream_delay_ms(%d)", delay);
        return 0;
    }
    int stream_delay_ms() const override { return 0; }
    bool was_stream_delay_set() const override { return false; }
    void set_stream_key_pressed(bool) override {}
    void set_delay_offset_ms(int) override {}
    int delay_offset_ms() const override { return 0; }
    int StartDebugRecording(const char[kMaxFilenameSize]) override { return -1; }
    int StartDebugRecording(FILE*) override { return -1; }
    int StopDebugRecording() override { return 0; }
    void UpdateHistogramsOnCallEnd() override {}
    webrtc::EchoCancellation* echo_cancellation() const override { return &m_aec; }
    webrtc::EchoControlMobile* echo_control_mobile() const override { return &m_aecm; }
    webrtc::GainControl* gain_control() const override { return &m_agc; }
    webrtc::HighPassFilter* high_pass_filter() const override { return &m_hpf; }
    webrtc::LevelEstimator* level_estimator() const override { return &m_level; }
    webrtc::NoiseSuppression* noise_suppression() const override { return &m_ns; }
    webrtc::VoiceDetection* voice_detection() const override { return &m_vad; }

private:
    static void Keep(std::vector<std::vector<float>>& to, const float* const* from, size_t samples, int channels) {
        to.assign(size_t(channels), {});
        for (int c = 0; c < channels; ++c) to[c].assign(from[c], from[c] + samples);
    }

    struct Aec : webrtc::EchoCancellation {
        explicit Aec(FakeApmState* state) : s(state) {}
        int Enable(bool on) override { s->Add("echo_cancellation.Enable(%d)", int(on)); return 0; }
        bool is_enabled() const override { return false; }
        int enable_drift_compensation(bool on) override {
            s->Add("echo_cancellation.enable_drift_compensation(%d)", int(on));
            return 0;
        }
        bool is_drift_compensation_enabled() const override { return false; }
        void set_stream_drift_samples(int) override {}
        int stream_drift_samples() const override { return 0; }
        int set_suppression_level(SuppressionLevel) override { return 0; }
        SuppressionLevel suppression_level() const override { return kModerateSuppression; }
        bool stream_has_echo() const override { return false; }
        int enable_metrics(bool on) override { s->Add("echo_cancellation.enable_metrics(%d)", int(on)); return 0; }
        bool are_metrics_enabled() const override { return false; }
        int GetMetrics(Metrics*) override { return -1; }
        int enable_delay_logging(bool) override { return 0; }
        bool is_delay_logging_enabled() const override { return false; }
        int GetDelayMetrics(int*, int*) override { return -1; }
        int GetDelayMetrics(int*, int*, float*) override { return -1; }
        ::AecCore* aec_core() const override { return nullptr; }
        FakeApmState* s;
    };
    struct Aecm : webrtc::EchoControlMobile {
        int Enable(bool) override { return 0; }
        bool is_enabled() const override { return false; }
        int set_routing_mode(RoutingMode) override { return 0; }
        RoutingMode routing_mode() const override { return kSpeakerphone; }
        int enable_comfort_noise(bool) override { return 0; }
        bool is_comfort_noise_enabled() const override { return false; }
        int SetEchoPath(const void*, size_t) override { return -1; }
        int GetEchoPath(void*, size_t) const override { return -1; }
    };
    struct Agc : webrtc::GainControl {
        explicit Agc(FakeApmState* state) : s(state) {}
        int Enable(bool on) override { s->Add("gain_control.Enable(%d)", int(on)); return 0; }
        bool is_enabled() const override { return false; }
        int set_stream_analog_level(int) override { return 0; }
        int stream_analog_level() override { return 0; }
        int set_mode(Mode mode) override { s->Add("gain_control.set_mode(%d)", int(mode)); return 0; }
        Mode mode() const override { return kFixedDigital; }
        int set_target_level_dbfs(int level) override {
            s->Add("gain_control.set_target_level_dbfs(%d)", level);
            return 0;
        }
        int target_level_dbfs() const override { return 0; }
        int set_compression_gain_db(int gain) override {
            s->Add("gain_control.set_compression_gain_db(%d)", gain);
            return 0;
        }
        int compression_gain_db() const override { return 0; }
        int enable_limiter(bool on) override { s->Add("gain_control.enable_limiter(%d)", int(on)); return 0; }
        bool is_limiter_enabled() const override { return false; }
        int set_analog_level_limits(int low, int high) override {
            s->Add("gain_control.set_analog_level_limits(%d,%d)", low, high);
            return 0;
        }
        int analog_level_minimum() const override { return 0; }
        int analog_level_maximum() const override { return 0; }
        bool stream_is_saturated() const override { return false; }
        FakeApmState* s;
    };
    struct Hpf : webrtc::HighPassFilter {
        explicit Hpf(FakeApmState* state) : s(state) {}
        int Enable(bool on) override { s->Add("high_pass_filter.Enable(%d)", int(on)); return 0; }
        bool is_enabled() const override { return false; }
        FakeApmState* s;
    };
    struct Level : webrtc::LevelEstimator {
        int Enable(bool) override { return 0; }
        bool is_enabled() const override { return false; }
        int RMS() override { return 0; }
    };
    struct Ns : webrtc::NoiseSuppression {
        explicit Ns(FakeApmState* state) : s(state) {}
        int Enable(bool on) override { s->Add("noise_suppression.Enable(%d)", int(on)); return 0; }
        bool is_enabled() const override { return false; }
        int set_level(Level level) override { s->Add("noise_suppression.set_level(%d)", int(level)); return 0; }
        Level level() const override { return kHigh; }
        float speech_probability() const override { return 0; }
        FakeApmState* s;
    };
    struct Vad : webrtc::VoiceDetection {
        explicit Vad(FakeApmState* state) : s(state) {}
        int Enable(bool on) override { s->Add("voice_detection.Enable(%d)", int(on)); return 0; }
        bool is_enabled() const override { return false; }
        bool stream_has_voice() const override { return false; }
        int set_stream_has_voice(bool) override { return 0; }
        int set_likelihood(Likelihood likelihood) override {
            s->Add("voice_detection.set_likelihood(%d)", int(likelihood));
            return 0;
        }
        Likelihood likelihood() const override { return kModerateLikelihood; }
        int set_frame_size_ms(int) override { return 0; }
        int frame_size_ms() const override { return 10; }
        FakeApmState* s;
    };

    mutable Aec m_aec;
    mutable Aecm m_aecm;
    mutable Agc m_agc;
    mutable Hpf m_hpf;
    mutable Level m_level;
    mutable Ns m_ns;
    mutable Vad m_vad;
    FakeApmState* s;
};

}  // namespace zmtest
