#include "ZODudu/rfb/SMsgWriter.h"

#include <vector>

#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/UpdateTracker.h"

namespace rfb {

namespace {
LogWriter writerLog("SMsgWriter");
}  // namespace

SMsgWriter::SMsgWriter(ConnParams* cp, rdr::OutStream* os) : cp(cp), os(os) {}

SMsgWriter::~SMsgWriter() {
    writerLog.info("framebuffer updates %d", updatesSent);
    long long bytes = 0;
    for (int i = 0; i < 256; i++) {
        if (rectsSent[i]) writerLog.info("  %s rects %d, bytes %lld", encodingName(unsigned(i)), rectsSent[i], bytesSent[i]);
        if (i != encodingCopyRect) bytes += bytesSent[i];
        delete encoders[i];
    }
    writerLog.info("  raw bytes equivalent %lld, compression ratio %f", rawBytesEquivalent,
              bytes ? double(rawBytesEquivalent) / bytes : 0.0);
    delete[] imageBuf;
}

void SMsgWriter::writeSetColourMapEntries(int first, int nColours, ColourMap* cm) {
    startMsg(msgTypeSetColourMapEntries);
    os->pad(1);
    os->writeU16(rdr::U16(first));
    os->writeU16(rdr::U16(nColours));
    for (int i = first; i < first + nColours; i++) {
        int r = 0, g = 0, b = 0;
        cm->getColour(i, &r, &g, &b);
        os->writeU16(rdr::U16(r));
        os->writeU16(rdr::U16(g));
        os->writeU16(rdr::U16(b));
    }
    endMsg();
}

void SMsgWriter::writeBell() {
    startMsg(msgTypeBell);
    endMsg();
}

void SMsgWriter::writeServerCutText(const char* str, int len) {
    startMsg(msgTypeServerCutText);
    os->pad(3);
    os->writeU32(rdr::U32(len));
    os->writeBytes(str, len);
    endMsg();
}

bool SMsgWriter::needFakeUpdate() { return false; }

void SMsgWriter::writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updated) {
    writeFramebufferUpdateStart(ui.copied.numRects() + ui.changed.numRects());
    writeRects(ui, ig, updated);
    writeFramebufferUpdateEnd();
}

void SMsgWriter::writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updated) {
    *updated = ui.changed.union_(ui.copied);

    std::vector<Rect> rects;
    ui.copied.get_rects(&rects, ui.copy_delta.x <= 0, ui.copy_delta.y <= 0);
    for (const Rect& r : rects) writeCopyRect(r, r.tl.x - ui.copy_delta.x, r.tl.y - ui.copy_delta.y);

    rects.clear();
    ui.changed.get_rects(&rects);
    for (const Rect& r : rects) {
        Rect actual;
        if (!writeRect(r, ig, &actual)) *updated = updated->subtract(Region(r)).union_(Region(actual));
    }
}

bool SMsgWriter::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    return writeRect(r, unsigned(cp->currentEncoding()), ig, actual);
}

bool SMsgWriter::writeRect(const Rect& r, unsigned int encoding, ImageGetter* ig, Rect* actual) {
    if (encoding > encodingMax) throw rdr::Exception("SMsgWriter::writeRect: no encoder for the encoding");
    if (!encoders[encoding]) {
        encoders[encoding] = Encoder::createEncoder(encoding, this);
        if (!encoders[encoding]) throw rdr::Exception("SMsgWriter::writeRect: no encoder for the encoding");
    }
    return encoders[encoding]->writeRect(r, ig, actual);
}

void SMsgWriter::writeCopyRect(const Rect& r, int srcX, int srcY) {
    startRect(r, encodingCopyRect);
    os->writeU16(rdr::U16(srcX));
    os->writeU16(rdr::U16(srcY));
    endRect();
}

void SMsgWriter::writeH264Rect(const Rect& r, const void* data, int len, bool keyFrame) {
    if (len < 0 || len == 0x7fffffff) throw rdr::Exception("SMsgWriter::writeH264Rect: bad frame length");
    startRect(r, encodingVideo);
    os->writeU32(rdr::U32(len) + 1);
    os->writeU8(rdr::U8(0x30 | (keyFrame ? 1 : 0)));
    os->writeBytes(data, len);
    endRect();
}

rdr::U8* SMsgWriter::getImageBuf(int required, int requested, int* nPixels) {
    return growImageBuf(&imageBuf, &imageBufSize, bpp() / 8, required, requested, imageBufIdealSize, nPixels);
}

int SMsgWriter::bpp() const { return cp->pf().bpp; }

SMsgWriterV3::SMsgWriterV3(ConnParams* cp, rdr::OutStream* os) : SMsgWriter(cp, os), realOS(os) {}

SMsgWriterV3::~SMsgWriterV3() { delete updateOS; }

void SMsgWriterV3::writeServerInit() {
    os->writeU16(rdr::U16(cp->width));
    os->writeU16(rdr::U16(cp->height));
    cp->pf().write(os);
    const char* name = cp->name();
    int len = 0;
    while (name[len]) len++;
    os->writeU32(rdr::U32(len));
    os->writeBytes(name, len);
    endMsg();
}

bool SMsgWriterV3::writeSetDesktopSize() {
    if (!cp->supportsDesktopResize) return false;
    needSetDesktopSize = true;
    return true;
}

void SMsgWriterV3::cursorChange(WriteSetCursorCallback* cb) { wsccb = cb; }

void SMsgWriterV3::writeSetCursor(int, int, const Point&, void*, void*) {}

bool SMsgWriterV3::needFakeUpdate() { return wsccb || needSetDesktopSize; }

void SMsgWriterV3::writeFramebufferUpdateStart(int nRects) {
    // The header holds 16 bits: a larger count would be cut short and the client would read
    // pixels as rectangle headers.
    if (nRects < 0 || nRects > 0xFFFF)
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateStart: too many rectangles");
    startMsg(msgTypeFramebufferUpdate);
    os->pad(1);
    if (nRects != 0xFFFF && needSetDesktopSize) nRects++;
    os->writeU16(rdr::U16(nRects));
    nRectsInUpdate = 0;
    nRectsInHeader = nRects;
    if (wsccb) {
        WriteSetCursorCallback* cb = wsccb;
        wsccb = nullptr;
        cb->writeSetCursorCallback();
    }
}

void SMsgWriterV3::writeFramebufferUpdateStart() {
    nRectsInUpdate = nRectsInHeader = 0;
    if (!updateOS) updateOS = new rdr::MemOutStream(1024);
    os = updateOS;
}

void SMsgWriterV3::writeFramebufferUpdateEnd() {
    if (needSetDesktopSize) {
        if (!cp->supportsDesktopResize)
            throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd Client does not support desktop resize");
        if (++nRectsInUpdate > nRectsInHeader && nRectsInHeader)
            throw rdr::Exception("SMsgWriterV3 setDesktopSize: nRects out of sync");
        os->writeS16(0);
        os->writeS16(0);
        os->writeU16(rdr::U16(cp->width));
        os->writeU16(rdr::U16(cp->height));
        os->writeU32(rdr::U32(pseudoEncodingDesktopSize));
        needSetDesktopSize = false;
    }

    if (nRectsInHeader == 0xFFFF) writeLastRect();

    if (nRectsInUpdate != nRectsInHeader && nRectsInHeader && nRectsInHeader != 0xFFFF)
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");

    if (os == updateOS) {
        os = realOS;
        if (nRectsInUpdate > 0xFFFF) {
            updateOS->clear();
            throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: too many rectangles");
        }
        startMsg(msgTypeFramebufferUpdate);
        os->pad(1);
        os->writeU16(rdr::U16(nRectsInUpdate));
        os->writeBytes(updateOS->data(), updateOS->length());
        updateOS->clear();
    }

    updatesSent++;
    endMsg();
}

void SMsgWriterV3::startRect(const Rect& r, unsigned int encoding) {
    if (++nRectsInUpdate > nRectsInHeader && nRectsInHeader)
        throw rdr::Exception("SMsgWriterV3::startRect: nRects out of sync");
    currentEncoding = int(encoding);
    lenBeforeRect = os->length();
    if (encoding != unsigned(encodingCopyRect))
        rawBytesEquivalent += 12 + (long long)r.width() * r.height() * (bpp() / 8);
    os->writeS16(rdr::S16(r.tl.x));
    os->writeS16(rdr::S16(r.tl.y));
    os->writeU16(rdr::U16(r.width()));
    os->writeU16(rdr::U16(r.height()));
    os->writeU32(encoding);
}

void SMsgWriterV3::endRect() {
    if (currentEncoding >= 0 && currentEncoding <= encodingMax) {
        bytesSent[currentEncoding] += rdr::U32(os->length()) - rdr::U32(lenBeforeRect);  // the count wraps
        rectsSent[currentEncoding]++;
    }
}

void SMsgWriterV3::writeLastRect() {
    os->writeS16(0);
    os->writeS16(0);
    os->writeU16(0);
    os->writeU16(0);
    os->writeU32(rdr::U32(pseudoEncodingLastRect));
}

void SMsgWriterV3::startMsg(int type) {
    if (os != realOS) throw rdr::Exception("startMsg called while writing an update?");
    os->writeU8(rdr::U8(type));
}

void SMsgWriterV3::endMsg() { os->flush(); }

}  // namespace rfb
