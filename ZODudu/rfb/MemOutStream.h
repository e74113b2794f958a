// Output stream into a growable memory buffer: the scratch buffer of encoders and writers.
#pragma once

#include "ZODudu/rfb/OutStream.h"

namespace rdr {

class MemOutStream : public OutStream {
public:
    explicit MemOutStream(int initialSize = 1024);
    ~MemOutStream() override;
    MemOutStream(const MemOutStream&) = delete;
    MemOutStream& operator=(const MemOutStream&) = delete;

    // Copies the whole length in one step, growing the buffer once when needed.
    void writeBytes(const void* data, int length) override;
    int length() override { return int(ptr - start); }
    void clear() { ptr = start; }
    const void* data() const { return start; }

protected:
    // Grows the buffer to the larger of twice its size and what the items need.
    int overrun(int itemSize, int nItems) override;

private:
    U8* start;
};

}  // namespace rdr
