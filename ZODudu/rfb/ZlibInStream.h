// Inflating input stream. The compressed bytes come from the buffered data of an underlying
// stream, which is never asked to refill: each item (one rectangle's compressed data, say) is
// attached with setUnderlying and the number of its compressed bytes, and the stream takes no
// more than that budget. Consecutive items continue one zlib stream, each ending in a sync flush.
#pragma once

#include <memory>

#include <zlib.h>

#include "ZODudu/rfb/InStream.h"

namespace rdr {

class ZlibInStream : public InStream {
public:
    // bufSize 0 selects 16384 bytes.
    explicit ZlibInStream(int bufSize = 0);
    ~ZlibInStream() override;
    ZlibInStream(const ZlibInStream&) = delete;
    ZlibInStream& operator=(const ZlibInStream&) = delete;

    // Attaches the compressed source of the next item and its compressed length; drops what is
    // still buffered. The inflate state carries over.
    void setUnderlying(InStream* is, int bytesIn);
    // Drops what is buffered and, with a source attached, inflates and discards the rest of the
    // item's budget (as far as the source holds it), then detaches the source.
    void reset();
    // Ends an item its reader has taken whole: bytes of it still buffered, or any that the rest
    // of its budget inflates to, are data past its end and throw BadDataException "ZlibInStream:
    // data past the end of the item" (inflating stops at the first of them, so a small budget
    // that would inflate to a great deal costs no more than one buffer). The rest of the budget
    // that inflates to nothing (the sync flush ending the item) is taken. The source is detached
    // either way.
    void finishItem();

    int pos() override;

protected:
    // Inflates until itemSize bytes are buffered. Returns 0 at once when the source's buffered
    // bytes or the item's budget run out before that.
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    // One inflate step into the free space; false when it got no input or made no progress.
    bool decompress();
    void dropWindow();

    InStream* underlying = nullptr;
    int bufSize;
    int offset = 0;
    int bytesIn = 0;
    z_stream zs{};
    std::unique_ptr<U8[]> start;
};

}  // namespace rdr
