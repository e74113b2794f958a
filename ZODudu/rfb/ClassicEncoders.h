// The encoders of Raw (0), RRE (2) and Hextile (5). Each writes one rectangle's payload through
// its message writer, in the client's pixel format as the image getter delivers it.
#pragma once

#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/MemOutStream.h"

namespace rfb {

class RawEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    // In strips of as many rows as the writer's image buffer holds.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RawEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

class RREEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    // Falls back to Raw for the whole rectangle when the subrectangles would take more than
    // w x h bytes, or for a pixel size other than 8, 16 or 32 bits.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RREEncoder(SMsgWriter* writer) : writer(writer), mos(1024) {}
    SMsgWriter* writer;
    rdr::MemOutStream mos;  // the subrectangles of the rectangle being written
};

class HextileEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit HextileEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

}  // namespace rfb
