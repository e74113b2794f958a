// Decides frame by frame whether a frame fits into a frame rate. A window opens with the first
// frame offered (which is refused); a frame passes while the frames passed in the window, itself
// included, stay within the rate over the time elapsed; a window of a second or more that passes
// a frame starts afresh. Time is WBASELIB::GetTickCount, so tests drive it with the test clock.
//
// No lock: each instance is used by one thread at a time, under its owner's lock.
#pragma once

#include <cstdint>

namespace WVideo {

class CFrameRateControl {
public:
    CFrameRateControl() = default;
    virtual ~CFrameRateControl() = default;

    // True when the frame offered now may pass.
    bool RateControl();
    // 1 or more is stored, capped at 60; 0 or less changes nothing.
    void SetFrameRate(int fps);
    int GetFrameRate() const { return m_frameRate; }

private:
    uint32_t m_windowStart = 0;
    uint32_t m_accepted = 0;
    int m_frameRate = 15;
    bool m_windowOpen = false;  // a clock reading of 0 is a valid window start
};

}  // namespace WVideo
