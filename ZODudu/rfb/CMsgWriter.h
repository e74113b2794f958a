// The client's writer of RFB messages: pixel format, encodings, update requests, key, pointer
// and cut-text events, and ClientInit. Each message is flushed when written.
#pragma once

#include "ZODudu/rfb/InputHandler.h"
#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/Rect.h"

namespace rdr {
class OutStream;
}

namespace rfb {

class ConnParams;
class PixelFormat;

class CMsgWriter : public InputHandler {
public:
    ~CMsgWriter() override = default;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    void keyEvent(rdr::U32 key, bool down) override;
    // The position is clamped to the framebuffer of the parameters.
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* str, int len) override;
    virtual void writeClientInit(bool shared) = 0;
    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    virtual void writeSetPixelFormat(const PixelFormat& pf);
    virtual void writeSetEncodings(int nEncodings, const rdr::U32* encodings);
    // The cursor and desktop-size pseudo-encodings the parameters support, the preferred encoding
    // when it has a decoder, CopyRect when asked, then every other encoding with a decoder from
    // 255 down.
    virtual void writeSetEncodings(int preferredEncoding, bool useCopyRect);
    virtual void writeFramebufferUpdateRequest(const Rect& r, bool incremental);

protected:
    CMsgWriter(ConnParams* cp, rdr::OutStream* os) : cp(cp), os(os) {}
    ConnParams* cp;
    rdr::OutStream* os;
};

class CMsgWriterV3 : public CMsgWriter {
public:
    CMsgWriterV3(ConnParams* cp, rdr::OutStream* os) : CMsgWriter(cp, os) {}
    void writeClientInit(bool shared) override;
    void startMsg(int type) override;
    void endMsg() override;
};

}  // namespace rfb
