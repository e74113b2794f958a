// The screen-share host's pacing: the frame-rate and quality ladder the viewers' feedback and the
// host's own send queue move (VideoParamCaculator), and the spacing of the pushed updates at the
// ladder's frame rate (CRateControl). Both are used on the host's thread only and lock nothing.
#pragma once

#include <cstdint>

namespace vnchost {

class VideoParamCaculator {
public:
    enum Mode { document = 0, video = 1 };
    static constexpr int32_t kLevels = 12;

    VideoParamCaculator() { Reset(); }

    // Document mode, level 2, adjust flag set.
    void Reset();
    // Another mode is taken (logged) and sets the adjust flag; the same mode changes nothing.
    void SetMode(Mode mode);
    // The adjust flag, cleared by reading it.
    bool NeedAdjust();
    int32_t GetFrameRate() const;
    int32_t GetQuality() const;
    // One level up (at most 11).
    void UpFeedback();
    // n levels down (at least 0).
    void DownFeedback(int32_t n);
    // Half the level (integer division).
    void DownFeedback();

    Mode GetMode() const { return m_mode; }
    int32_t GetLevel() const { return m_level; }

private:
    // Takes the level; a changed level sets the adjust flag and is logged.
    void Move(int32_t level, bool up);

    Mode m_mode = document;
    int32_t m_level = 2;
    bool m_adjust = true;
};

class CRateControl {
public:
    static constexpr int32_t kMaxFrameRate = 25;
    static constexpr int32_t kMinStepMs = 30;

    CRateControl() { Reset(); }

    // No send yet, 12 frames per second, interval 83 ms.
    void Reset();
    // Ignored below 1; otherwise the rate (at most 25) and its interval 1000 / rate.
    void SetFrameRate(int32_t rate);
    int32_t GetFrameRate() const { return m_frameRate; }
    uint32_t GetInterval() const { return m_interval; }
    // Whether a frame may go at now (milliseconds of the tick clock); *wait is the time to the
    // next one. The first call allows at once; later ones keep at least max(interval, 30 ms)
    // between allowed sends.
    bool CanSend(uint32_t now, int32_t* wait);
    // What CanSend would answer at now, with the same *wait, without taking the slot: for a look
    // that sends nothing.
    bool Allows(uint32_t now, int32_t* wait) const;

private:
    uint32_t m_lastSend = 0;
    bool m_sent = false;
    int32_t m_frameRate = 12;
    uint32_t m_interval = 83;
};

}  // namespace vnchost
