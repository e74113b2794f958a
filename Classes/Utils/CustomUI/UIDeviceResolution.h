// A coarse code for the device's screen class, from the idiom, the main screen's scale and its
// length in pixels:
//   0 a phone of scale above 1 with none of the lengths below, 1 a phone of scale 1 or less,
//   2 a phone 960 pixels long, 3 1136, 4 1334, 5 2208,
//   6 a pad of scale 1 or less, 7 a pad of scale above 1.
// A device reporting no idiom counts as a phone. The length is the screen's height times its
// scale before system version 8, its width times its scale from 8 on.
#pragma once

namespace zmext {

long currentResolution();

}  // namespace zmext
