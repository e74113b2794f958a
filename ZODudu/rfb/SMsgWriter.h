// The server's writer of RFB messages: ServerInit, colour maps, bell, cut text and framebuffer
// updates with their rectangles, with statistics per encoding that are logged when the writer
// goes.
//
// SMsgWriterV3 writes updates in two ways:
// - counted: writeFramebufferUpdateStart(n) announces n rectangles (0xFFFF: ended by a LastRect
//   pseudo-rectangle) and writes straight to the output stream;
// - buffered: writeFramebufferUpdateStart() collects the rectangles in a memory buffer and writes
//   the header with the true count at the end.
// A pending desktop-size change adds a DesktopSize pseudo-rectangle at the end of the next update
// (counted in its header). A pending cursor change calls its callback at the next counted start;
// this writer sends no cursor rectangle, so none is counted.
#pragma once

#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/Rect.h"

namespace rdr {
class OutStream;
class MemOutStream;
}  // namespace rdr

namespace rfb {

class ColourMap;
class ConnParams;
class Encoder;
class ImageGetter;
class Region;
struct UpdateInfo;

class WriteSetCursorCallback {
public:
    virtual ~WriteSetCursorCallback() = default;
    virtual void writeSetCursorCallback() = 0;
};

class SMsgWriter {
public:
    // Logs the statistics, deletes the encoders.
    virtual ~SMsgWriter();
    SMsgWriter(const SMsgWriter&) = delete;
    SMsgWriter& operator=(const SMsgWriter&) = delete;

    virtual void writeServerInit() = 0;
    // SetColourMapEntries: colours first .. first + nColours - 1 of cm.
    virtual void writeSetColourMapEntries(int first, int nColours, ColourMap* cm);
    virtual void writeBell();
    virtual void writeServerCutText(const char* str, int len);
    // Marks a desktop-size change for the next update; false when the client cannot take one.
    virtual bool writeSetDesktopSize() = 0;
    virtual void cursorChange(WriteSetCursorCallback* cb) = 0;
    virtual void writeSetCursor(int width, int height, const Point& hotspot, void* data, void* mask) = 0;
    // An update should be sent even without changes (a pending cursor or desktop-size change).
    virtual bool needFakeUpdate();
    // A counted update of ui's copied and changed rectangles.
    virtual void writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updated);
    // The copied rectangles (CopyRect, in an order safe for the copy's direction), then the changed
    // ones. *updated becomes what was sent: changed and copied, less what an encoder left out.
    virtual void writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updated);
    virtual void writeFramebufferUpdateStart(int nRects) = 0;
    virtual void writeFramebufferUpdateStart() = 0;
    virtual void writeFramebufferUpdateEnd() = 0;
    // r in the connection's current encoding.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual);
    // r through the encoder of that encoding (made on first use); an encoding without an encoder
    // throws "SMsgWriter::writeRect: no encoder for the encoding".
    virtual bool writeRect(const Rect& r, unsigned int encoding, ImageGetter* ig, Rect* actual);
    virtual void writeCopyRect(const Rect& r, int srcX, int srcY);
    // A ready H.264 frame of len bytes as one rectangle of encoding 8 (codec id 3, the key flag
    // as given), whatever the frame's own picture size.
    void writeH264Rect(const Rect& r, const void* data, int len, bool keyFrame);
    // The 12-byte rectangle header; endRect adds the rectangle's bytes to the statistics.
    virtual void startRect(const Rect& r, unsigned int enc) = 0;
    virtual void endRect() = 0;
    virtual void writeLastRect() = 0;
    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    // A buffer owned by the writer for at least required pixels: requested pixels when the ideal
    // size allows; it only grows (contents not kept). *nPixels gets the pixels it holds.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    int bpp() const;
    int imageBufIdealSize = 0;
    // The connection's parameters: the client's pixel format, the framebuffer size.
    const ConnParams* connParams() const { return cp; }

    rdr::OutStream* getOutStream() { return os; }
    int getUpdatesSent() const { return updatesSent; }
    int getRectsSent(int encoding) const { return rectsSent[encoding]; }
    // Byte counts are 64-bit: a long screen share passes 2^31 raw bytes within minutes.
    long long getBytesSent(int encoding) const { return bytesSent[encoding]; }
    long long getRawBytesEquivalent() const { return rawBytesEquivalent; }

protected:
    SMsgWriter(ConnParams* cp, rdr::OutStream* os);

    ConnParams* cp;
    rdr::OutStream* os;
    Encoder* encoders[256] = {};
    int lenBeforeRect = 0;
    int currentEncoding = 0;
    int updatesSent = 0;
    long long bytesSent[256] = {};
    int rectsSent[256] = {};
    long long rawBytesEquivalent = 0;
    rdr::U8* imageBuf = nullptr;
    int imageBufSize = 0;
};

class SMsgWriterV3 : public SMsgWriter {
public:
    SMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~SMsgWriterV3() override;

    void writeServerInit() override;
    bool writeSetDesktopSize() override;
    void cursorChange(WriteSetCursorCallback* cb) override;
    // Writes nothing: this server sends no cursor.
    void writeSetCursor(int width, int height, const Point& hotspot, void* data, void* mask) override;
    bool needFakeUpdate() override;
    void writeFramebufferUpdateStart(int nRects) override;
    void writeFramebufferUpdateStart() override;
    // Count errors throw "...nRects out of sync"; a pending desktop-size change for a client
    // without the capability throws "... Client does not support desktop resize".
    void writeFramebufferUpdateEnd() override;
    void startRect(const Rect& r, unsigned int encoding) override;
    void endRect() override;
    void writeLastRect() override;
    // Throws "startMsg called while writing an update?" while a buffered update is open.
    void startMsg(int type) override;
    void endMsg() override;

protected:
    rdr::MemOutStream* updateOS = nullptr;
    rdr::OutStream* realOS;
    int nRectsInUpdate = 0;
    int nRectsInHeader = 0;
    WriteSetCursorCallback* wsccb = nullptr;
    bool needSetDesktopSize = false;
};

}  // namespace rfb
