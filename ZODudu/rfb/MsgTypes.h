// RFB message type numbers, both directions, and a skip for 32-bit lengths.
#pragma once

#include "ZODudu/rfb/InStream.h"

namespace rfb {

// Client to server.
const int msgTypeSetPixelFormat = 0;
const int msgTypeSetEncodings = 2;
const int msgTypeFramebufferUpdateRequest = 3;
const int msgTypeKeyEvent = 4;
const int msgTypePointerEvent = 5;
const int msgTypeClientCutText = 6;

// Server to client.
const int msgTypeFramebufferUpdate = 0;
const int msgTypeSetColourMapEntries = 1;
const int msgTypeBell = 2;
const int msgTypeServerCutText = 3;

// Skips a length read from the wire, which may exceed what an int holds.
inline void skipU32Bytes(rdr::InStream* is, rdr::U32 len) {
    while (len > 0) {
        int step = len > 0x40000000u ? 0x40000000 : int(len);
        is->skip(step);
        len -= rdr::U32(step);
    }
}

}  // namespace rfb
