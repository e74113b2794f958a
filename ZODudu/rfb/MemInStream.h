// Input stream over bytes already in memory (one received message, a test's input). It never
// refills: reads past its end stop short or throw rdr::BadDataException (see InStream).
#pragma once

#include "ZODudu/rfb/InStream.h"

namespace rdr {

class MemInStream : public InStream {
public:
    // The bytes must outlive the stream; with deleteWhenDone the stream frees them (delete[]).
    MemInStream(const void* data, int length, bool deleteWhenDone = false)
        : start(static_cast<const U8*>(data)), deleteWhenDone(deleteWhenDone) {
        ptr = start;
        end = start + (length > 0 ? length : 0);
    }
    ~MemInStream() override {
        if (deleteWhenDone) delete[] start;
    }
    MemInStream(const MemInStream&) = delete;
    MemInStream& operator=(const MemInStream&) = delete;

    int pos() override { return int(ptr - start); }

protected:
    int overrun(int, int, bool) override { return 0; }

private:
    const U8* start;
    bool deleteWhenDone;
};

}  // namespace rdr
