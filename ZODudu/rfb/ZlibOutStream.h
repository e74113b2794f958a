// Deflating output stream: compresses what is written to it into an underlying output stream.
// flush ends the bytes so far with a full flush, so that a reader can inflate them as one item
// (and could start over from there).
#pragma once

#include <memory>

#include <zlib.h>

#include "ZODudu/rfb/OutStream.h"

namespace rdr {

class ZlibOutStream : public OutStream {
public:
    // bufSize 0 selects 16384 bytes; compressLevel is zlib's level (0 to 9, or -1 for its default).
    explicit ZlibOutStream(OutStream* os = nullptr, int bufSize = 0, int compressLevel = Z_DEFAULT_COMPRESSION);
    // Flushes; a failure of that flush is swallowed.
    ~ZlibOutStream() override;
    ZlibOutStream(const ZlibOutStream&) = delete;
    ZlibOutStream& operator=(const ZlibOutStream&) = delete;

    void setUnderlying(OutStream* os) { underlying = os; }
    // Uncompressed bytes written so far.
    int length() override;
    // Compresses everything buffered, ending with a full flush. Writes nothing when nothing is
    // buffered (and no earlier flush was cut short by the underlying stream).
    void flush() override;

protected:
    int overrun(int itemSize, int nItems) override;

private:
    // Feeds the buffered bytes to deflate with the given flush mode and keeps what deflate did
    // not take at the buffer start, also when the underlying stream throws.
    void deflateBuffered(int flushMode);
    // Moves the bytes deflate has not taken to the buffer start and counts the others.
    void dropConsumed();

    OutStream* underlying;
    int bufSize;
    int offset = 0;
    // A full flush was cut short by the underlying stream; the next flush finishes it.
    bool flushUnfinished = false;
    z_stream zs{};
    std::unique_ptr<U8[]> start;
};

}  // namespace rdr
