// The app's script commands that check the meeting's media from what the app shows and plays:
//
//   expect-video <view id> card [of alice|bob] [psnr <dB>] [frames <n>] [fps <n>]
//       the video drawn in the view (or in the video view inside it) shows the tour's test card
//       (tools/tourmedia) with the face of the participant named (Alice's unless given): each
//       new picture's frame counter is read from its blocks, the card of that counter
//       regenerated and drawn as the view draws the picture (centred at the picture's size,
//       sampled bilinearly), and the luma PSNR of the part the picture covers must reach psnr
//       (30 dB unless given). A picture wider than its view (a tile that fills its place) is
//       checked on the part shown, its counter read from the blocks left (up to six cut on each
//       side); one taller than its view is refused. n pictures of increasing counters must pass
//       in a row (2 unless given: the picture moves on), within 10 s plus 200 ms a picture. It
//       prints the counters, the lowest PSNR, and the pictures the view showed from the run's
//       first picture to its last (each a present of the view, checked or not), the time
//       between them and their rate; with fps, a rate below it fails the check.
//
//   expect-audio voice [level <dBFS>] [lag <ms>] [gap <ms>|report]
//       what the loudspeaker played holds Alice's voice (tools/tourmedia, laid on the wall clock):
//       each quarter second of new sound, the last second played is laid over the voice spoken
//       0 to 1000 ms earlier; it passes when the best lag correlates 0.5 or more, the played
//       level while she speaks is within 4 dB of level (-20 unless given) and the lag is at
//       most lag ms (500 unless given); within 15 s. It prints the level, the lag and the
//       correlation. With gap, the next 3 s played are then read in 10-ms stretches: the longest
//       run of stretches below -50 dBFS (the voice's own pauses are about 100 ms) must not
//       exceed gap ms ("gap report": any length passes); it prints that longest silence.
//
// Registered with the app's script driver (main thread, between script lines).
//
// The app's audio hardware (the platform's stand-in) is set up here too: the microphone hears
// the test signal, a 1 kHz tone at -20 dBFS RMS; what the loudspeaker plays is kept (its last
// minute) so that the played signal can be read back. In real time (a window, or headless on
// the real clock) the hardware runs on its own threads; on the test clock it runs in manual
// mode and the caller moves it in step with the clock's frames (PumpAudio).
#pragma once

#include <cstdint>

namespace zmplatform {
class ScriptDriver;
}

namespace kaldoapp {

void RegisterMediaCommands(zmplatform::ScriptDriver& driver);

// Before the audio device opens (main thread).
void SetUpAudio(bool realTime);
// Manual mode: runs the hardware's started units for ms of the clock.
void PumpAudio(uint32_t ms);

}  // namespace kaldoapp
