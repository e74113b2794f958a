// Reading what a screen-share host sends: the framed form of an RFB update (every rectangle but
// DesktopSize and LastRect followed by a U32 with its payload length), and ready H.264 frames as
// the broadcast extension hands them to the host.
#pragma once

#include <string>
#include <vector>

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Rect.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace sspeer {

inline rdr::U32 u32At(const std::string& s, size_t at) {
    return rdr::U32(rdr::U8(s[at])) << 24 | rdr::U32(rdr::U8(s[at + 1])) << 16 | rdr::U32(rdr::U8(s[at + 2])) << 8 |
           rdr::U8(s[at + 3]);
}
inline int u16At(const std::string& s, size_t at) { return rdr::U8(s[at]) << 8 | rdr::U8(s[at + 1]); }

// One rectangle of a framed update.
struct FramedRect {
    rfb::Rect r;
    rdr::S32 encoding;
    bool hasLength;
    rdr::U32 length;      // payload bytes after the length word
    std::string payload;  // those bytes
};

// A block holding one framed update, read whole: false (with why) unless it is exactly that.
inline bool parseUpdate(const std::string& block, int* count, std::vector<FramedRect>* rects, std::string* why) {
    rects->clear();
    if (block.size() < 4 || block[0] != 0) {
        *why = "not an update";
        return false;
    }
    *count = u16At(block, 2);
    size_t at = 4;
    for (int i = 0; i < *count; i++) {
        if (at + 12 > block.size()) {
            *why = "cut in rectangle " + std::to_string(i);
            return false;
        }
        FramedRect fr;
        const int x = u16At(block, at), y = u16At(block, at + 2);
        fr.r = rfb::Rect(x, y, x + u16At(block, at + 4), y + u16At(block, at + 6));
        fr.encoding = rdr::S32(u32At(block, at + 8));
        at += 12;
        fr.hasLength = fr.encoding != rfb::pseudoEncodingDesktopSize && fr.encoding != rfb::pseudoEncodingLastRect;
        fr.length = 0;
        if (fr.hasLength) {
            fr.length = u32At(block, at);
            at += 4;
            if (at + fr.length > block.size()) {
                *why = "length past the block";
                return false;
            }
            fr.payload = block.substr(at, fr.length);
            at += fr.length;
        }
        rects->push_back(fr);
    }
    if (at != block.size()) {
        *why = "bytes after the last rectangle";
        return false;
    }
    return true;
}

// A frame as the broadcast extension hands it: start code, NAL header, filler up to len bytes.
inline std::string h264Frame(size_t len, bool idr, char fill) {
    std::string f(len, fill);
    f[0] = 0;
    f[1] = 0;
    f[2] = 0;
    f[3] = 1;
    f[4] = idr ? 0x65 : 0x41;
    return f;
}

}  // namespace sspeer
