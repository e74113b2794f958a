// The howling analyser: 20 ms frames at 8 or 16 kHz (48 kHz is resampled to 16 kHz), a
// Hamming-windowed FFT of 256 or 512 points, the strongest high-band peak measured against the
// rest of the spectrum, the last 100 frames of those measures, and a decision per frame: a peak
// that stayed at nearly one frequency, dominant and well above the background, through enough
// frames while the frame does not look like speech, is howling.
//
// Everything but the FFT's tables lives in the detector's arena (HowlDectorHeap.h): the object is
// made there by its owner, and Open takes its buffers from it. Not thread-safe; one caller.
#pragma once

#include <cstdint>

#include "RealHowlDector/src/HowlDectorFFT.h"

class RealHowlDector {
public:
    static constexpr int kHistory = 100;        // frames remembered
    static constexpr int kHistoryRoom = 800;    // values allocated per history
    static constexpr int kResampleWorkBytes = 15872;

    // Frame results of ProcessFrame.
    enum { kNoHowl = 0, kUndecided = 1, kHowl = 2 };

    RealHowlDector() = default;
    ~RealHowlDector();
    RealHowlDector(const RealHowlDector&) = delete;
    RealHowlDector& operator=(const RealHowlDector&) = delete;

    // Rate 8000: FFT 256, frame 160; 16000: 512 and 320; 48000: 512 and 320 after resampling
    // 960 input samples. Another rate keeps the sizes the analyser had. False when the arena or
    // the FFT could not be had (the analyser then answers every frame with "undecided").
    bool Open(int sampleRate, int blockLength, int mode);
    // The howling state after this frame (0 or 1); `value` gets the strength when the frame
    // result was not 0 (it is left alone otherwise).
    int Process(const short* samples, int count, double& value);
    // 0 no howling, 1 no decision, 2 howling; `howling` is the current state. At 48 kHz the
    // frame is 960 samples whatever `count` says; otherwise `count` samples (at most the frame
    // length are read), zero-padded to the frame length.
    int ProcessFrame(const short* samples, int count, int howling, double& value);
    void Close();

    // For tests and the benchmark.
    int FftSize() const { return m_fftSize; }
    int FrameLength() const { return m_frameLength; }
    int FramesAnalysed() const { return m_framesAnalysed; }
    double Strength() const { return m_strength; }
    double Background() const { return m_background; }
    int Howling() const { return m_howling; }

private:
    void PushHistories(double full, double share, double highMax, double lowMax, double ratio, int peakBin,
                       double peakMean);

    int m_historyFill = 0;
    double m_strength = 0;
    double m_lowAverage = 0;
    double m_background = 0;
    int m_framesAnalysed = 0;
    double m_lowReference = 0;
    int m_fftSize = 256;
    int m_frameLength = 160;
    int m_resample = 0;
    int32_t m_resampleState[32] = {};
    int32_t* m_resampleWork = nullptr;
    int m_howling = 0;
    HowlDectorFFT m_fft;
    short* m_samples = nullptr;  // the previous frame, then the current one
    double* m_share = nullptr;
    double* m_lowMax = nullptr;
    double* m_highMax = nullptr;
    double* m_ratio = nullptr;
    double* m_fullSum = nullptr;
    int32_t* m_peakBin = nullptr;
    double* m_peakMean = nullptr;
    int16_t* m_marks = nullptr;
    int m_mode = 0;
};
