// Input stream of random bytes from the kernel (getrandom, else /dev/urandom): the source of
// authentication challenges. When neither gives bytes, reading throws rdr::SystemException;
// it never falls back to a predictable generator.
#pragma once

#include "ZODudu/rfb/InStream.h"

namespace rdr {

class RandomStream : public InStream {
public:
    RandomStream();
    ~RandomStream() override = default;
    int pos() override;

protected:
    // Items larger than the 256-byte buffer throw "RandomStream overrun: max itemSize exceeded".
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    enum { bufSize = 256 };
    U8 buf[bufSize];
    int offset = 0;
};

}  // namespace rdr
