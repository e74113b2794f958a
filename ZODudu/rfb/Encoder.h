// Server side of the encoding table: encoding number (0..255) to the factory of the encoder that
// writes rectangles in it.
//
// The built-in encoders are registered once, by the first EncoderInit constructed: every unit
// that includes this header holds one, so the table is complete before any static code of those
// units uses it, whatever the order in which they are initialised. The table is filled during
// static initialisation and only read afterwards; registering later is for a single thread.
#pragma once

namespace rfb {

class SMsgWriter;
class ImageGetter;
struct Rect;

class Encoder {
public:
    virtual ~Encoder();

    // Writes the payload of rectangle r with pixels from ig. True when all of r was written;
    // *actual receives the area written.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) = 0;
    // How many rectangles writeRect writes for r.
    virtual int NumCodedRects(const Rect& r);

    typedef Encoder* (*CreateFn)(SMsgWriter* writer);

    // n has a factory (false for 256 and above).
    static bool supported(unsigned int n);
    // A new encoder (the caller owns it), or null when n has no factory.
    static Encoder* createEncoder(unsigned int n, SMsgWriter* writer);
    // Sets n's factory; one already there is replaced, with a line on standard error. n of 256 and
    // above throws "Encoder::registerEncoder: encoding out of range".
    static void registerEncoder(unsigned int n, CreateFn createFn);
};

class EncoderInit {
public:
    EncoderInit();

private:
    static int count;
};

static EncoderInit encoderInitInstance;

}  // namespace rfb
