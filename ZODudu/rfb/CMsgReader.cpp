#include "ZODudu/rfb/CMsgReader.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/MsgTypes.h"

namespace rfb {

namespace {
LogWriter readerLog("CMsgReader");
}

void CMsgReader::checkScreenSize(int w, int h) {
    if (w <= maxScreenSide && h <= maxScreenSide && (long long)w * h <= maxScreenPixels) return;
    char text[96];
    std::snprintf(text, sizeof text, "screen size %dx%d beyond the viewer's bound", w, h);
    readerLog.error("%s", text);
    throw rdr::BadDataException(text);
}

CMsgReader::CMsgReader(CMsgHandler* handler, rdr::InStream* is) : handler(handler), is(is) {}

CMsgReader::~CMsgReader() {
    for (Decoder* d : decoders) delete d;
    delete[] imageBuf;
}

void CMsgReader::readSetColourMapEntries() {
    is->skip(1);
    int first = is->readU16();
    int n = is->readU16();
    std::vector<rdr::U16> rgbs(size_t(n) * 3 + 1);
    for (int i = 0; i < n * 3; i++) rgbs[size_t(i)] = is->readU16();
    handler->setColourMapEntries(first, n, rgbs.data());
}

void CMsgReader::readBell() { handler->bell(); }

void CMsgReader::readServerCutText() {
    is->skip(3);
    rdr::U32 len = is->readU32();
    if (len > maxServerCutText) {
        std::fprintf(stderr, "cut text too long (%u bytes) - ignoring\n", len);
        skipU32Bytes(is, len);
        return;
    }
    std::vector<rdr::U8> text = readText(is, len);
    handler->serverCutText(reinterpret_cast<const char*>(text.data()), int(len));
}

void CMsgReader::readFramebufferUpdateStart() { handler->framebufferUpdateStart(); }

void CMsgReader::readFramebufferUpdateEnd() { handler->framebufferUpdateEnd(); }

void CMsgReader::readRect(const Rect& r, unsigned int encoding) {
    if (int(encoding) == pseudoEncodingLastRect) return;
    if (r.br.x > handler->cp.width || r.br.y > handler->cp.height) throw rdr::BadDataException("Rect too big");
    if (!handler->beginRect(r, encoding)) {
        handler->endRect(r, encoding);
        return;
    }
    if (encoding == unsigned(encodingCopyRect)) {
        readCopyRect(r);
    } else {
        if (encoding > unsigned(encodingMax) || !Decoder::supported(encoding))
            throw rdr::BadDataException("Unknown rect encoding");
        if (!decoders[encoding]) {
            decoders[encoding] = Decoder::createDecoder(encoding, this);
            if (!decoders[encoding]) throw rdr::BadDataException("Unknown rect encoding");
        }
        decoders[encoding]->readRect(r, handler);
    }
    handler->endRect(r, encoding);
}

void CMsgReader::readCopyRect(const Rect& r) {
    int srcX = is->readU16();
    int srcY = is->readU16();
    if (srcX + r.width() > handler->cp.width || srcY + r.height() > handler->cp.height)
        throw rdr::BadDataException("Rect too big");
    handler->copyRect(r, srcX, srcY);
}

void CMsgReader::readSetCursor(int width, int height, const Point& hotspot) {
    // Nothing is allocated for a cursor the screen could not show; what is allocated grows with
    // the bytes that actually arrive (the framebuffer size is the server's word too).
    if (width > handler->cp.width || height > handler->cp.height) throw rdr::BadDataException("Cursor too big");
    std::vector<rdr::U8> data = readSized(is, size_t(width) * size_t(height) * size_t(bpp() / 8), 1);
    std::vector<rdr::U8> mask = readSized(is, size_t((width + 7) / 8) * size_t(height), 1);
    handler->setCursor(width, height, hotspot, data.data(), mask.data());
}

rdr::U8* CMsgReader::getImageBuf(int required, int requested, int* nPixels) {
    return growImageBuf(&imageBuf, &imageBufSize, bpp() / 8, required, requested, imageBufIdealSize, nPixels);
}

int CMsgReader::bpp() { return handler->cp.pf().bpp; }

void CMsgReaderV3::readServerInit() {
    int width = is->readU16();
    int height = is->readU16();
    checkScreenSize(width, height);
    handler->setDesktopSize(width, height);
    PixelFormat pf;
    pf.read(is);
    handler->setPixelFormat(pf);
    std::unique_ptr<char[]> name(is->readString());
    handler->setName(name.get());
    handler->serverInit();
}

void CMsgReaderV3::readMsg() {
    if (nUpdateRectsLeft == 0) {
        int type = is->readU8();
        switch (type) {
            case msgTypeFramebufferUpdate: readFramebufferUpdate(); break;
            case msgTypeSetColourMapEntries: readSetColourMapEntries(); break;
            case msgTypeBell: readBell(); break;
            case msgTypeServerCutText: readServerCutText(); break;
            default:
                std::fprintf(stderr, "unknown message type %d\n", type);
                throw rdr::Exception("unknown message type");
        }
        return;
    }

    int x = is->readU16();
    int y = is->readU16();
    int w = is->readU16();
    int h = is->readU16();
    unsigned int encoding = is->readU32();

    switch (int(encoding)) {
        case pseudoEncodingCursor: readSetCursor(w, h, Point(x, y)); break;
        case pseudoEncodingDesktopSize:
            checkScreenSize(w, h);
            handler->setDesktopSize(w, h);
            break;
        default: readRect(Rect(x, y, x + w, y + h), encoding); break;
    }

    nUpdateRectsLeft--;
    if (int(encoding) == pseudoEncodingLastRect) nUpdateRectsLeft = 0;
    if (nUpdateRectsLeft == 0) readFramebufferUpdateEnd();
}

void CMsgReaderV3::readFramebufferUpdate() {
    is->skip(1);
    nUpdateRectsLeft = is->readU16();
    readFramebufferUpdateStart();
}

}  // namespace rfb
