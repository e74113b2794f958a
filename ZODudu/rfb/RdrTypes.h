// Fixed-size integer types of the RFB byte streams.
#pragma once

#include <cstdint>

namespace rdr {

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef int8_t S8;
typedef int16_t S16;
typedef int32_t S32;

// n bytes added to a stream's running byte count (pos, length). The count wraps around at 2^32
// instead of overflowing: a connection can move more than 2 GiB over its life.
inline int addToCount(int count, long n) { return int(U32(count) + U32(n)); }

}  // namespace rdr
