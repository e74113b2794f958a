// The detector behind the C interface: 10 ms blocks paired into 20 ms frames where the rate
// asks for it, stereo mixed down to mono, and the analyser (RealHowlDector.h) made in the arena.
// One process-wide instance; not thread-safe.
#pragma once

#include <cstdint>

class RealHowlDector;

class RealHowlDetectAPI {
public:
    static constexpr int kMaxBlock = 960;  // samples per channel

    RealHowlDetectAPI() = default;
    ~RealHowlDetectAPI();
    RealHowlDetectAPI(const RealHowlDetectAPI&) = delete;
    RealHowlDetectAPI& operator=(const RealHowlDetectAPI&) = delete;

    // Whether (rate, samples per channel, channels) is a block this detector reads: 160 at
    // 8 kHz; 160 or 320 at 16 kHz; 480 or 960 at 48 kHz; 1 or 2 channels.
    static bool ShapeSupported(int sampleRate, int blockLength, int channels);

    // The arena must have been reset before (HowlDectorHeap_Open). A shape that is not
    // supported leaves the detector answering 0 for every block.
    void Open(int sampleRate, int blockLength, int channels, int mode);
    // 1 howling, 0 not (or nothing analysed), -1 first half of a pair stored. `value` is the
    // strength of the analysis, 0 when nothing was decided or the frame was not howling.
    int ProcessMono(const short* samples, double& value);
    // Interleaved stereo: the channel mean (truncated toward zero) is analysed as mono.
    int ProcessStereo(const short* samples, double& value);
    void Close();

    bool IsOpen() const { return m_analyser != nullptr; }
    RealHowlDector* Analyser() { return m_analyser; }

private:
    int m_blockLength = 0;
    RealHowlDector* m_analyser = nullptr;
    short m_work[kMaxBlock] = {};
    short* m_left = nullptr;
    short* m_right = nullptr;
    int m_paired = 0;
    int m_phase = 0;
    short* m_pending = nullptr;
};

// The instance behind the C interface (HowlDector.h), for tests and the benchmark.
RealHowlDetectAPI& RealHowlDetectInstance();
