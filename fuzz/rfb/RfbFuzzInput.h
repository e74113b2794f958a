// How the RFB connection fuzz targets read their input: one configuration byte, then chunks,
// each a length byte and that many bytes, fed to the connection one chunk at a time as if they
// arrived separately from the peer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/peers/vnc/VncPeers.h"

namespace rfbfuzz {

// Feeds each chunk and runs the connection while it makes progress; stops at the first
// exception (the connection's failure: the owner would close it).
template <class Conn>
void feedChunks(const uint8_t* data, size_t size, vncpeer::FeedInStream* in, Conn* conn) {
    size_t i = 0;
    while (i < size) {
        size_t len = data[i++];
        if (len > size - i) len = size - i;
        in->feed(data + i, len);
        i += len;
        try {
            while (in->available() > 0) {
                int before = in->pos();
                int stateBefore = conn->state();
                conn->processMsg();
                if (in->pos() == before && conn->state() == stateBefore) break;
            }
        } catch (rdr::Exception&) {
            return;
        }
    }
}

}  // namespace rfbfuzz
