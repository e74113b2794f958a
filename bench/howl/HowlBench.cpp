// The howling detector per 20-ms frame. Its 512-point real FFT (Hamming window, transform,
// magnitudes) beside FFTW's real-to-complex plan doing the same window and magnitudes on the same
// frames; then the whole detector at 16 kHz (320-sample blocks) and at 48 kHz (480-sample blocks,
// paired and resampled to 16 kHz) beside that FFTW transform, which shows what the analysis costs
// on top of one transform. One second of voice with a feedback tone rising in it is fed in a loop.
// Prints us per frame (min and median of the repetitions, CPU time) and the real-time factors.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "RealHowlDector/src/HowlDector.h"
#include "RealHowlDector/src/HowlDectorFFT.h"
#include "bench/common/BenchCommon.h"

namespace {

constexpr int kFrames = 50;   // one second
constexpr int kFft = 512;

// One second at `rate`: voice, with a 2.5 kHz tone growing through its second half.
std::vector<short> Scene(int rate) {
    std::vector<int16_t> voice = zmbench::VoiceSecond(rate, 1);
    std::vector<short> out(voice.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double tone = t < 0.5 ? 0 : 12000 * (t - 0.5) * std::sin(2 * M_PI * 2515 * t);
        out[i] = short(std::fmax(-32768, std::fmin(32767, voice[i] * 0.5 + tone)));
    }
    return out;
}

const std::vector<short>& Scene16k() {
    static const std::vector<short> s = Scene(16000);
    return s;
}

void BM_Fft_howl(benchmark::State& state) {
    const std::vector<short>& pcm = Scene16k();
    HowlDectorFFT fft;
    OpenHowlFFT(&fft, kFft, kHowlWindowHamming);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const short* in = pcm.data() + size_t(f) * 320;
            for (int i = 0; i < kFft; ++i) fft.data[i] = i < 320 ? in[i] : 0;
            HowlFFTProcess(&fft, 1);
            benchmark::DoNotOptimize(fft.magnitude[100]);
        }
    }
    CloseHowlFFT(&fft);
}

void FftwFrames(benchmark::State& state) {
    const std::vector<short>& pcm = Scene16k();
    double* in = fftw_alloc_real(kFft);
    fftw_complex* out = fftw_alloc_complex(kFft / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kFft, in, out, FFTW_MEASURE);
    std::vector<double> window(kFft), magnitude(kFft / 2);
    for (int i = 0; i < kFft; ++i) window[size_t(i)] = 0.54 - 0.46 * std::cos(6.28318530718 * i / (kFft - 1));
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const short* frame = pcm.data() + size_t(f) * 320;
            for (int i = 0; i < kFft; ++i) in[i] = (i < 320 ? frame[i] : 0) * window[size_t(i)];
            fftw_execute(plan);
            magnitude[0] = std::hypot(out[0][0], out[kFft / 2][0]);
            for (int k = 1; k < kFft / 2; ++k) magnitude[size_t(k)] = std::hypot(out[k][0], out[k][1]);
            benchmark::DoNotOptimize(magnitude[100]);
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

void Detect(benchmark::State& state, int rate, int block) {
    const std::vector<short> pcm = rate == 16000 ? Scene16k() : Scene(rate);
    CloseHowlDector();
    OpenHowlDector(rate, block, 1, 0);
    const size_t blocks = pcm.size() / size_t(block);
    int reported = 0;
    for (auto _ : state) {
        for (size_t b = 0; b < blocks; ++b) {
            int level = 0;
            reported += RealHowlDectorProcess(pcm.data() + b * size_t(block), &level);
        }
    }
    benchmark::DoNotOptimize(reported);
    CloseHowlDector();
}

void BM_Fft_fftw(benchmark::State& s) { FftwFrames(s); }
void BM_Detect16k_howl(benchmark::State& s) { Detect(s, 16000, 320); }
void BM_Detect16k_fftw(benchmark::State& s) { FftwFrames(s); }
void BM_Detect48k_howl(benchmark::State& s) { Detect(s, 48000, 480); }
void BM_Detect48k_fftw(benchmark::State& s) { FftwFrames(s); }

#define ZM_HOWL_BENCH(name) BENCHMARK(name)->Repetitions(5)->Unit(benchmark::kMicrosecond)
ZM_HOWL_BENCH(BM_Fft_howl);
ZM_HOWL_BENCH(BM_Fft_fftw);
ZM_HOWL_BENCH(BM_Detect16k_howl);
ZM_HOWL_BENCH(BM_Detect16k_fftw);
ZM_HOWL_BENCH(BM_Detect48k_howl);
ZM_HOWL_BENCH(BM_Detect48k_fftw);

}  // namespace

int main(int argc, char** argv) {
    return zmbench::RunFrameComparisons(argc, argv, kFrames,
                                        {{"Fft", "512-point real FFT with window and magnitudes"},
                                         {"Detect16k", "howling detector at 16 kHz (vs one FFTW transform)"},
                                         {"Detect48k", "howling detector at 48 kHz, resampled (vs one FFTW transform)"}},
                                        "howl", "fftw");
}
