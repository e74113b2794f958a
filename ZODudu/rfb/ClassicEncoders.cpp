#include "ZODudu/rfb/ClassicEncoders.h"

#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Hextile.h"
#include "ZODudu/rfb/ImageGetter.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/RRE.h"
#include "ZODudu/rfb/Rect.h"
#include "ZODudu/rfb/SMsgWriter.h"

namespace rfb {

Encoder* RawEncoder::create(SMsgWriter* writer) { return new RawEncoder(writer); }

bool RawEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int w = r.width(), h = r.height();
    int nPixels = 0;
    rdr::U8* buf = writer->getImageBuf(w, w * h, &nPixels);
    const int rowsPerStrip = w > 0 && nPixels / w > 0 ? nPixels / w : 1;
    const int bytesPerPixel = writer->bpp() / 8;
    rdr::OutStream* os = writer->getOutStream();
    writer->startRect(r, encodingRaw);
    for (int y = r.tl.y; y < r.br.y; y += rowsPerStrip) {
        const int rows = r.br.y - y < rowsPerStrip ? r.br.y - y : rowsPerStrip;
        ig->getImage(buf, Rect(r.tl.x, y, r.br.x, y + rows));
        os->writeBytes(buf, w * rows * bytesPerPixel);
    }
    writer->endRect();
    *actual = r;
    return true;
}

Encoder* RREEncoder::create(SMsgWriter* writer) { return new RREEncoder(writer); }

bool RREEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int w = r.width(), h = r.height();
    rdr::U8* buf = writer->getImageBuf(w * h);
    ig->getImage(buf, r);
    mos.clear();

    int nSubrects = -1;
    switch (writer->bpp()) {
        case 8: nSubrects = rreEncode8(buf, w, h, &mos); break;
        case 16: nSubrects = rreEncode16(reinterpret_cast<rdr::U16*>(buf), w, h, &mos); break;
        case 32: nSubrects = rreEncode32(reinterpret_cast<rdr::U32*>(buf), w, h, &mos); break;
    }
    if (nSubrects < 0) return writer->writeRect(r, encodingRaw, ig, actual);

    writer->startRect(r, encodingRRE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(rdr::U32(nSubrects));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    *actual = r;
    return true;
}

Encoder* HextileEncoder::create(SMsgWriter* writer) { return new HextileEncoder(writer); }

bool HextileEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    writer->startRect(r, encodingHextile);
    rdr::OutStream* os = writer->getOutStream();
    switch (writer->bpp()) {
        case 8: hextileEncode8(r, os, ig); break;
        case 16: hextileEncode16(r, os, ig); break;
        case 32: hextileEncode32(r, os, ig); break;
    }
    writer->endRect();
    *actual = r;
    return true;
}

}  // namespace rfb
