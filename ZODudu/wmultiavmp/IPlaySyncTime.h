// IPlaySyncTime: the play clock that the audio and the video of one remote user play against.
// The real-time audio play path moves it (SetTime with the capture time of each block it takes
// for playback, or the current tick when its blocks carry none); renders read it with GetTime.
// A plain interface: no IUnknown part, no virtual destructor; the owner deletes the
// implementation. Every operation takes the clock's own lock, so any thread may call it.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

class IPlaySyncTime {
public:
    // Stores the play time together with the tick at which it was set (WBASELIB::timeGetTime); 0.
    virtual HRESULT SetTime(uint32_t playTimeMs) = 0;
    // The play time now: time + rate x (tick now - tick at SetTime), in wrapping 32-bit ms.
    virtual uint32_t GetTime() = 0;
    // Re-anchors at the current play time, then keeps the new rate; an equal rate changes
    // nothing. 0.
    virtual HRESULT SetRate(double rate) = 0;
    virtual double GetRate() = 0;          // 1.0 until set
    virtual uint32_t GetBaseTick() = 0;    // the tick of the last SetTime, 0 when never set
    virtual HRESULT Reset() = 0;           // time 0, tick 0, rate 1.0; 0

protected:
    ~IPlaySyncTime() = default;
};
