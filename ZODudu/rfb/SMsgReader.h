// The server's reader of client messages: each read takes one whole message from the input
// stream and calls the handler.
#pragma once

#include "ZODudu/rfb/Configuration.h"

namespace rdr {
class InStream;
}

namespace rfb {

class SMsgHandler;

// "MaxCutText": the longest client cut text that is delivered; longer ones are skipped.
extern IntParameter maxCutText;

class SMsgReader {
public:
    virtual ~SMsgReader() = default;
    virtual void readClientInit() = 0;
    // One message; an unknown type throws "unknown message type".
    virtual void readMsg() = 0;

    rdr::InStream* getInStream() { return is; }

protected:
    SMsgReader(SMsgHandler* handler, rdr::InStream* is) : handler(handler), is(is) {}

    virtual void readSetPixelFormat();
    virtual void readSetEncodings();
    virtual void readFramebufferUpdateRequest();
    virtual void readKeyEvent();
    virtual void readPointerEvent();
    // A length above "MaxCutText" (compared unsigned, so 2^31 and above count as long) is skipped
    // and nothing is called.
    virtual void readClientCutText();

    SMsgHandler* handler;
    rdr::InStream* is;
};

class SMsgReaderV3 : public SMsgReader {
public:
    SMsgReaderV3(SMsgHandler* handler, rdr::InStream* is) : SMsgReader(handler, is) {}
    void readClientInit() override;
    void readMsg() override;
};

}  // namespace rfb
