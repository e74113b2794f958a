// The FEC adjustment of one sending stream: chooses the group size K, the repair count R per group
// and the frame length L (the frame packer's packet length), and announces every decision through
// IFECAdjustNotify.
//
// - K (4, 8 or 11) follows the longest run of lost packets, in time, from the state reports:
//   checked at most every 30 s; it rises at once and falls only after 120 s, or when the video
//   frame length changes. With NACK on, a short RTT keeps groups small.
// - R follows a repair ratio, the r-scale, moved by the loss before and after FEC in each state
//   report (skipping the report right after a change of R).
// - L: for audio the length of the samples, announced again whenever it changes; for video 1000 at
//   first, then from the send rate every 30 s (232, 488 or 1000).
// The loss duration and r-scale carry over to the next stream of the same media type through the
// QoS client parameters (ParamConfig.h).
//
// Rates are bit/s throughout: the encoder's bit rate as the client stores it, or the rate measured
// from the samples (bytes per second x 8). A video packet stands for L x 8000 / rate ms, at least 1.
//
// No lock of its own: the sending client calls every operation under its FEC-adjust lock, and the
// notification runs under that lock. Release alone takes one lock shared by every adjuster (in
// FECAdjust.cpp), held while it reads, changes and writes the QoS client parameters; order: it,
// then CParamConfig's locks.
#pragma once

#include <cstdint>

#include "ZODudu/avqostransfer/AVQosState.h"

namespace avqos_transfer {

class IFECAdjustNotify {
public:
    virtual void OnFECParam(int k, int r, int frameLen) = 0;

protected:
    ~IFECAdjustNotify() = default;
};

class CFECAdjust {
public:
    static constexpr uint8_t kAudio = 1;
    static constexpr uint8_t kVideo = 2;

    CFECAdjust();
    virtual ~CFECAdjust();

    // Stores both and starts from the QoS client parameters of the media type.
    void Init(IFECAdjustNotify* notify, uint8_t mediaType);
    // For every sample the client writes; duration (ms) is given for audio.
    void OnSample(uint32_t length, uint32_t duration);
    // For every state report, with its sequence number. Sets byte 0 of state.dwFlags to 1 when the
    // loss after FEC is 3 % or more and FEC cannot do more (manual FEC, or the r-scale at its top),
    // to 0 when it is below 3 %.
    void OnState(AVQosState& state, uint16_t sequence);
    // The application's FEC setting: k 0 = automatic K, else 4 to 16; r (manual FEC only) up to k.
    void SetFEC(bool automatic, int k, int r);
    // Stores the learned loss duration and r-scale for the next stream of this media type.
    void Release();

    // What the client stores: the encoder's bit rate (bit/s) and frame rate (video; a frame rate
    // of 0 keeps the one before), and its NACK switch.
    void SetEncoderRate(double bitRate, int frameRate);
    void SetNack(bool on) { m_nack = on; }

    double GetRScale() const { return m_rScale; }
    int GetK() const { return m_k; }
    int GetR() const { return m_r; }
    int GetFrameLen() const { return m_frameLen; }
    uint32_t GetLossDuration() const { return m_lossDuration; }
    uint32_t GetRtt() const { return m_rtt; }

    // The group size for a loss run of D ms, packets of F ms, r-scale s, current K c.
    static int ComputeK(uint32_t lossDuration, uint32_t frameDuration, double rScale, int currentK, bool nack,
                        uint32_t rtt);
    // The next r-scale from the loss before and after FEC (percent); counter counts the reports
    // in a row without loss after FEC.
    static double ComputeRScale(uint8_t mediaType, double rScale, int& counter, uint32_t loss, uint32_t lossAfterFec);
    // R for an r-scale and a group size.
    static int RepairCount(double rScale, int k);

    // Applies the manual settings and announces.
    void OnAdjustParam(int k, int r, int frameLen);

private:
    double TopRScale() const { return m_mediaType == kAudio ? 1.0 : 0.5; }
    void ClearPeriod();

    IFECAdjustNotify* m_notify = nullptr;
    uint8_t m_mediaType = 0;
    uint32_t m_windowStart = 0;
    uint64_t m_windowBytes = 0;
    double m_rate = 0;  // bit/s
    int m_frameRate = 15;
    uint16_t m_lastChangeSeq = 0;
    uint32_t m_lastAdjustTime = 0;
    int m_k = 0;
    int m_r = 0;
    int m_frameLen = 0;
    uint32_t m_lossDuration = 0;
    uint32_t m_frameDuration = 0;
    double m_rScale = 0;
    int m_quietCount = 0;
    double m_backRScale = 0;
    int m_backQuietCount = 0;
    // Largest figures of the reports since the last K step.
    uint32_t m_maxBitrate = 0;
    uint32_t m_maxLossRate = 0;
    uint32_t m_maxLostRun = 0;
    uint32_t m_maxFecLossRate = 0;
    uint32_t m_maxBackLossRate = 0;
    uint32_t m_maxBackLostRun = 0;
    uint32_t m_maxBackFecLossRate = 0;
    uint32_t m_rtt = 0;
    bool m_autoFec = true;
    int m_manualK = 0;
    int m_manualR = 0;
    bool m_nack = false;
};

}  // namespace avqos_transfer
