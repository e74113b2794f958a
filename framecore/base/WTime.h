// The one time source of the native cores. GetTickCount and friends read the monotonic
// clock (a wall-clock step never fires or delays anything); tests can drive it.
//
// Every wait that is bounded by a time-out measures the time with GetTickCount and sleeps in
// real slices of at most RealWaitSlice(ms): without a test clock that is the whole wait, with
// one it is a few milliseconds, so that advancing the test clock is noticed promptly.
#pragma once

#include <cstdint>

namespace WBASELIB {

// Milliseconds as a wrapping u32; differences are taken in u32 arithmetic.
uint32_t GetTickCount();
uint32_t timeGetTime();      // the same value as GetTickCount
uint64_t GetTickCount64();   // the same clock, not wrapping
uint64_t timeGetTimeUs();    // microseconds of the same clock
void Sleep(uint32_t ms);     // real sleep, never shortened by the test clock

// How long a bounded wait may block in one go before it reads the clock again.
uint32_t RealWaitSlice(uint32_t wantedMs);

// Test clock. Installed, the clock reads as: (frozen ? the frozen instant : the real clock)
// plus everything advanced so far. Advancing never goes backwards.
namespace TestClock {
void Install(bool frozen);          // start driving the clock from the current reading
void Advance(uint64_t ms);          // move the clock forward
void Uninstall();                   // back to the real clock (readings stay monotonic)
bool Installed();
}  // namespace TestClock

}  // namespace WBASELIB
