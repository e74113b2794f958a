// The software H.264 encoder over libx264: Video_Encoder_Param mapped onto x264's settings (a
// preset and profile by speed level, the "zerolatency" tuning, rate control by encoder mode) and,
// for the average-bit-rate mode, a one-second-window controller that moves a quality value along
// a bit-rate table and reopens the encoder when it changes.
//
// An encoder belongs to one thread; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>

#include "third/VCodecWrapper/VCodecWrapper.h"
#include "third/VCodecWrapper/x264/X264Entries.h"

extern "C" {
#include <x264.h>
}

// The quality controller of the average-bit-rate mode. Windows are nFrameRate pictures long.
class CX264QualityControl {
public:
    CX264QualityControl(int width, int height, int bitRate, int frameRate);

    // Feeds the byte count of one picture; true when a window end changed the normalised rate
    // (the quality was looked up again).
    bool Update(uint32_t bytes);
    // The quality for a normalised rate along the table.
    static int LookupQuality(int normalisedRate);

    bool Skip() const { return m_bSkip; }
    int NormalisedRate() const { return m_nNormalisedRate; }
    int Quality() const { return m_nQuality; }

private:
    uint32_t m_nWindowFrames = 0;
    uint32_t m_nWindowBytes = 0;
    bool m_bSkip = false;
    bool m_bOver = false;
    int m_nUnderWindows = 0;
    int m_nUnderMaxBits = 0;
    int m_nOverWindows = 0;
    int m_nOverFrames = 0;
    [[maybe_unused]] int m_nWidth;
    [[maybe_unused]] int m_nHeight;
    int m_nBitRate;
    int m_nFrameRate;
    int m_nNormalisedRate = 0;
    int m_nQuality = 80;
};

class CVideoEncoderX264 {
public:
    CVideoEncoderX264() = default;
    virtual ~CVideoEncoderX264();
    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

    // New settings: refills x264's parameters and, with an encoder open, reopens it.
    virtual bool Config(const Video_Encoder_Param* param);
    // Encodes one picture into output 0. The frame's nOutDataLen[0] is the capacity of output 0
    // on entry: a coded picture that does not fit is dropped (logged, 0 bytes). True unless the
    // input is missing or shorter than a picture of the format.
    virtual bool Compress(Video_Code_Frame2& frame);
    virtual void StopCompress();
    // "I420", "IYUV" or "YV12" pictures of an even size; mode 2 needs a frame rate above 0.
    virtual bool StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);

    // Fills x264 parameters from the stored format and settings; x264's profile result.
    int ParseParam(x264_param_t* param);
    // The preset and profile of a speed level.
    static void SpeedLevel(int level, const char*& preset, const char*& profile);
    // x264 threads for a picture width: 1 up to 320, else the processors capped at 4, or 0
    // (x264's choice) when their number is unknown.
    static int ThreadCount(int width);

    // For inspection: the settings in use (the controller rewrites nVBRQuality), the encoder's
    // effective parameters (false without an encoder) and the controller (null outside mode 2).
    const Video_Encoder_Param& Param() const { return m_param; }
    bool EffectiveParams(x264_param_t* out);
    const CX264QualityControl* Controller() const { return m_pControl.get(); }

private:
    bool CompressInner(Video_Code_Frame2& frame, uint32_t capacity);
    bool OpenEncoder();

    tagBITMAPINFOHEADER m_format{};
    Video_Encoder_Param m_param{};
    int m_nCsp = X264_CSP_I420;
    x264_t* m_pEncoder = nullptr;
    std::unique_ptr<CX264QualityControl> m_pControl;
};
