// What one RFB connection has agreed on: protocol version, framebuffer size, pixel format,
// desktop name and the client's encodings with the flags derived from them.
#pragma once

#include <vector>

#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class ConnParams {
public:
    ConnParams();
    ~ConnParams();
    ConnParams(const ConnParams&) = delete;
    ConnParams& operator=(const ConnParams&) = delete;

    // Collects the 12-byte version text "RFB xxx.yyy\n" from what is is holds, over as many calls
    // as it takes: *done stays false (and the result true) until the 12th byte; then *done is true
    // and the result says whether the text is a version (which then sets the major and minor
    // versions). Reads nothing past the 12th byte; false at once once the text is complete.
    bool readVersion(rdr::InStream* is, bool* done);
    // Writes "RFB xxx.yyy\n" with the major and minor versions and flushes.
    void writeVersion(rdr::OutStream* os);

    const PixelFormat& pf() const { return pf_; }
    // Stores pf; bits per pixel other than 8, 16 or 32 throw "setPF: not 8, 16 or 32 bpp?" (the
    // format is stored all the same).
    void setPF(const PixelFormat& pf);

    const char* name() const { return name_; }
    void setName(const char* name);

    int nEncodings() const { return int(encodings_.size()); }
    const rdr::U32* encodings() const { return encodings_.data(); }
    int currentEncoding() const { return currentEncoding_; }
    // Keeps a copy of the list and derives from it: the cursor (-239) and desktop size (-223)
    // pseudo-encodings, CopyRect (1), the JPEG quality level (the first of -32..-23; -1 when
    // none is listed) and as the current encoding the first entry with a registered encoder
    // (Raw when none has).
    void setEncodings(int nEncodings, const rdr::U32* encodings);

    int majorVersion = 0;
    int minorVersion = 0;
    int width = 0;
    int height = 0;
    bool useCopyRect = false;
    bool supportsLocalCursor = false;
    bool supportsDesktopResize = true;
    // 0-9 when the client asked for JPEG at that quality; -1: it did not, and gets no lossy
    // rectangles.
    int qualityLevel = -1;

private:
    PixelFormat pf_;
    char* name_;
    std::vector<rdr::U32> encodings_;
    int currentEncoding_ = 0;
    char verStr[13] = {};
    int verStrPos = 0;
};

}  // namespace rfb
