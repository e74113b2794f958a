// libjpeg (6b interface) for the Tight encoding, from and to memory. Every call keeps its libjpeg
// state to itself, so encoders and decoders of several connections may work at once. libjpeg's
// errors return here instead of ending the process.
#pragma once

#include <functional>

#include "ZODudu/rfb/RdrTypes.h"

namespace rfb {

// A baseline JPEG of w x h RGB pixels at the given quality into dst, which has room bytes;
// row(y, rgb) fills row y (w x 3 bytes). The picture's length, or -1 when it does not fit or
// libjpeg fails.
int tightJpegCompress(int w, int h, int quality, const std::function<void(int, rdr::U8*)>& row, rdr::U8* dst,
                      int room);

// Decompresses len bytes of data, handing each RGB row to row(y, rgb) as it is read. False,
// with nothing handed out, when the picture is not w x h with three components; false too when
// the data is corrupt or ends early (the rows handed out so far stay).
bool tightJpegDecompress(const rdr::U8* data, int len, int w, int h,
                         const std::function<void(int, const rdr::U8*)>& row);

}  // namespace rfb
