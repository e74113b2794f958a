// Pixels of the client's format as they travel: 1, 2 or 4 bytes copied in memory order, never
// swapped (the image getter has already put them in the client's byte order).
#pragma once

#include <cstring>

#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/OutStream.h"

namespace rfb {

template <typename PIXEL>
inline PIXEL readPixel(rdr::InStream* is) {
    if (is->check(int(sizeof(PIXEL))) < 1) throw rdr::BadDataException("InStream: read past the end of the data");
    PIXEL p;
    std::memcpy(&p, is->getptr(), sizeof(PIXEL));
    is->setptr(is->getptr() + sizeof(PIXEL));
    return p;
}

template <typename PIXEL>
inline void writePixel(rdr::OutStream* os, PIXEL p) {
    os->check(int(sizeof(PIXEL)));
    std::memcpy(os->getptr(), &p, sizeof(PIXEL));
    os->setptr(os->getptr() + sizeof(PIXEL));
}

// The subrectangle search that RRE and Hextile share. data holds w x h pixels in rows of w; every
// pixel that is not bg is covered by exactly one subrectangle, found row by row from the top-left:
// the run of the pixel's value along its row, as many rows down as the whole run repeats, unless
// a narrower and taller block of the same value covers more. Each subrectangle is painted with bg
// below its first row, so that no pixel is covered twice. emit(pixel, x, y, width, height) returns
// false to stop; the search then returns false.
template <typename PIXEL, typename Emit>
bool findSubrects(PIXEL* data, int w, int h, PIXEL bg, Emit emit) {
    for (int y = 0; y < h; y++) {
        PIXEL* row = data + y * w;
        int x = 0;
        while (x < w) {
            const PIXEL p = row[x];
            if (p == bg) {
                x++;
                continue;
            }
            int sw = 1;
            while (x + sw < w && row[x + sw] == p) sw++;
            int sh = 1;
            for (; y + sh < h; sh++) {
                const PIXEL* below = data + (y + sh) * w + x;
                int i = 0;
                while (i < sw && below[i] == p) i++;
                if (i < sw) break;
            }
            int vh = 1;
            while (y + vh < h && data[(y + vh) * w + x] == p) vh++;
            int rw = sw, rh = sh;
            if (vh > sh) {
                int vw = 1;
                for (; vw < sw; vw++) {
                    int j = 0;
                    while (j < vh && data[(y + j) * w + x + vw] == p) j++;
                    if (j < vh) break;
                }
                if (sw * sh < vw * vh) {
                    rw = vw;
                    rh = vh;
                }
            }
            if (!emit(p, x, y, rw, rh)) return false;
            for (int j = 1; j < rh; j++) {
                PIXEL* covered = data + (y + j) * w + x;
                for (int i = 0; i < rw; i++) covered[i] = bg;
            }
            x += rw;
        }
    }
    return true;
}

}  // namespace rfb
