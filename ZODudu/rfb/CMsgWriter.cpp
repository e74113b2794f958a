#include "ZODudu/rfb/CMsgWriter.h"

#include <vector>

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/OutStream.h"

namespace rfb {

void CMsgWriter::writeSetPixelFormat(const PixelFormat& pf) {
    startMsg(msgTypeSetPixelFormat);
    os->pad(3);
    pf.write(os);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int nEncodings, const rdr::U32* encodings) {
    startMsg(msgTypeSetEncodings);
    os->pad(1);
    os->writeU16(rdr::U16(nEncodings));
    for (int i = 0; i < nEncodings; i++) os->writeU32(encodings[i]);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int preferredEncoding, bool useCopyRect) {
    std::vector<rdr::U32> encodings;
    if (cp->supportsLocalCursor) encodings.push_back(rdr::U32(pseudoEncodingCursor));
    if (cp->supportsDesktopResize) encodings.push_back(rdr::U32(pseudoEncodingDesktopSize));
    if (preferredEncoding >= 0 && Decoder::supported(unsigned(preferredEncoding)))
        encodings.push_back(rdr::U32(preferredEncoding));
    if (useCopyRect) encodings.push_back(rdr::U32(encodingCopyRect));
    for (int i = encodingMax; i >= 0; i--)
        if (i != preferredEncoding && Decoder::supported(unsigned(i))) encodings.push_back(rdr::U32(i));
    writeSetEncodings(int(encodings.size()), encodings.data());
}

void CMsgWriter::writeFramebufferUpdateRequest(const Rect& r, bool incremental) {
    startMsg(msgTypeFramebufferUpdateRequest);
    os->writeU8(incremental);
    os->writeU16(rdr::U16(r.tl.x));
    os->writeU16(rdr::U16(r.tl.y));
    os->writeU16(rdr::U16(r.width()));
    os->writeU16(rdr::U16(r.height()));
    endMsg();
}

void CMsgWriter::keyEvent(rdr::U32 key, bool down) {
    startMsg(msgTypeKeyEvent);
    os->writeU8(down);
    os->pad(2);
    os->writeU32(key);
    endMsg();
}

void CMsgWriter::pointerEvent(const Point& pos, int buttonMask) {
    Point p(pos);
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    if (p.x >= cp->width) p.x = cp->width - 1;
    if (p.y >= cp->height) p.y = cp->height - 1;
    if (p.x < 0) p.x = 0;  // an empty framebuffer
    if (p.y < 0) p.y = 0;
    startMsg(msgTypePointerEvent);
    os->writeU8(rdr::U8(buttonMask));
    os->writeU16(rdr::U16(p.x));
    os->writeU16(rdr::U16(p.y));
    endMsg();
}

void CMsgWriter::clientCutText(const char* str, int len) {
    startMsg(msgTypeClientCutText);
    os->pad(3);
    os->writeU32(rdr::U32(len));
    os->writeBytes(str, len);
    endMsg();
}

void CMsgWriterV3::writeClientInit(bool shared) {
    os->writeU8(shared);
    endMsg();
}

void CMsgWriterV3::startMsg(int type) { os->writeU8(rdr::U8(type)); }

void CMsgWriterV3::endMsg() { os->flush(); }

}  // namespace rfb
