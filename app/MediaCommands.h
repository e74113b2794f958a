// The app's script commands that check the meeting's media from what the app shows and plays:
//
//   expect-video <view id> card [psnr <dB>] [frames <n>]
//       the video drawn in the view (or in the video view inside it) shows the tour's test card
//       (tools/tourmedia): each new picture's frame counter is read from its blocks, the card of
//       that counter regenerated and laid over the picture as the view places it, and its luma
//       PSNR must reach psnr (30 dB unless given); n pictures of increasing counters must pass
//       in a row (2 unless given: the picture moves on), within 10 s plus 200 ms a picture. It
//       prints the counters, the lowest PSNR, and the pictures the view showed from the run's
//       first picture to its last (each a present of the view, checked or not) and the time
//       between them.
//
// Registered with the app's script driver (main thread, between script lines).
#pragma once

namespace zmplatform {
class ScriptDriver;
}

namespace kaldoapp {

void RegisterMediaCommands(zmplatform::ScriptDriver& driver);

}  // namespace kaldoapp
