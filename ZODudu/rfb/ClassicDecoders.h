// The decoders of Raw (0), RRE (2) and Hextile (5). Each reads one rectangle's payload from its
// message reader's stream and hands the pixels, unchanged, to the handler. For a pixel size other
// than 8, 16 or 32 bits RRE and Hextile read nothing.
#pragma once

#include "ZODudu/rfb/Decoder.h"

namespace rfb {

class RawDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    // In strips of as many rows as the reader's image buffer holds: imageRect per strip with
    // RectInfo (0, the strip's bytes).
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RawDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

class RREDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    // Draws only through fillRect.
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RREDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

class HextileDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    // imageRect per tile with RectInfo (5, the tile's bytes).
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit HextileDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

}  // namespace rfb
