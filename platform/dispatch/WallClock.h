// Calendar time: seconds since 1970-01-01 00:00 UTC, with fractions.
//
// Tests pin it: after Pin(s) it reads s plus the time WBASELIB::GetTickCount64's clock moved
// since, so under a frozen test clock it stands at s until the clock is advanced.
#pragma once

namespace zmplatform {

namespace WallClock {
double Now();
void Pin(double secondsSince1970);
void Unpin();
bool Pinned();
}  // namespace WallClock

}  // namespace zmplatform
