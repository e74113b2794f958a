#include "ZODudu/rfb/ClassicDecoders.h"

#include <climits>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Hextile.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/RRE.h"

namespace rfb {

Decoder* RawDecoder::create(CMsgReader* reader) { return new RawDecoder(reader); }

void RawDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    const int w = r.width(), h = r.height();
    int nPixels = 0;
    // A rectangle's area can pass int; the buffer is asked for at most that much.
    const long long area = static_cast<long long>(w) * h;
    rdr::U8* buf = reader->getImageBuf(w, area > INT_MAX ? INT_MAX : static_cast<int>(area), &nPixels);
    const int rowsPerStrip = w > 0 && nPixels / w > 0 ? nPixels / w : 1;
    const int bytesPerPixel = reader->bpp() / 8;
    rdr::InStream* is = reader->getInStream();
    for (int y = r.tl.y; y < r.br.y; y += rowsPerStrip) {
        const int rows = r.br.y - y < rowsPerStrip ? r.br.y - y : rowsPerStrip;
        const int bytes = w * rows * bytesPerPixel;
        readExactly(is, buf, bytes);
        RectInfo info;
        info.encoding = encodingRaw;
        info.length = rdr::U32(bytes);
        handler->imageRect(Rect(r.tl.x, y, r.br.x, y + rows), buf, info);
    }
}

Decoder* RREDecoder::create(CMsgReader* reader) { return new RREDecoder(reader); }

void RREDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    switch (reader->bpp()) {
        case 8: rreDecode8(r, is, handler); break;
        case 16: rreDecode16(r, is, handler); break;
        case 32: rreDecode32(r, is, handler); break;
    }
}

Decoder* HextileDecoder::create(CMsgReader* reader) { return new HextileDecoder(reader); }

void HextileDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    const int bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    // Room for a whole tile of 32-bit pixels whatever the pixel size.
    void* buf = reader->getImageBuf(1024 * 4 / (bpp / 8));
    switch (bpp) {
        case 8: hextileDecode8(r, is, static_cast<rdr::U8*>(buf), handler); break;
        case 16: hextileDecode16(r, is, static_cast<rdr::U16*>(buf), handler); break;
        case 32: hextileDecode32(r, is, static_cast<rdr::U32*>(buf), handler); break;
    }
}

}  // namespace rfb
