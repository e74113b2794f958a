// Client side of the encoding table: encoding number (0..255) to the factory of the decoder that
// reads rectangles in it. Registered once, like the encoders (see Encoder.h).
#pragma once

#include "ZODudu/rfb/RdrTypes.h"

namespace rfb {

class CMsgReader;
class CMsgHandler;
struct Rect;

// What a decoder tells the handler with the pixels of a rectangle: its encoding and a data length
// whose meaning each encoding gives (decoded bytes, or compressed bytes).
struct RectInfo {
    rdr::S32 encoding = 0;
    rdr::U32 length = 0;
};

class Decoder {
public:
    virtual ~Decoder();

    // Reads one rectangle's payload from the reader's stream and hands its pixels to handler.
    virtual void readRect(const Rect& r, CMsgHandler* handler) = 0;

    typedef Decoder* (*CreateFn)(CMsgReader* reader);

    static bool supported(unsigned int n);
    static Decoder* createDecoder(unsigned int n, CMsgReader* reader);
    // n of 256 and above throws "Decoder::registerDecoder: encoding out of range".
    static void registerDecoder(unsigned int n, CreateFn createFn);
};

class DecoderInit {
public:
    DecoderInit();

private:
    static int count;
};

static DecoderInit decoderInitInstance;

}  // namespace rfb
