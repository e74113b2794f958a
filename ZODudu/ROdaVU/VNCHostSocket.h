// The socket a screen-share RFB connection runs on instead of a network connection. Input is the
// RFB blocks the framing reassembled, read in place; output collects in a growing buffer and
// leaves as one framed block at every flush. Both ends read as 127.0.0.1 port 0.
//
// Used by the thread that drives the connection only (the host's or the viewer's); nothing is
// locked.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/FdInStream.h"
#include "ZODudu/rfb/FdOutStream.h"
#include "ZODudu/rfb/Socket.h"

namespace vncmp {
class CVncMPMsgProcessor;
}

namespace vnchost {

// Reads one received block in place. It never refills: a read past the block stops short or
// throws rdr::BadDataException, so every block must hold whole RFB messages.
class CVNCHostInStream : public rdr::FdInStream {
public:
    CVNCHostInStream();
    // From now on the stream reads these bytes, without copying; they must stay valid while read.
    void SetData(const uint8_t* data, uint32_t length);
    // Bytes consumed of the current block.
    int Pos() const { return int(ptr - block); }
    bool HasData() const { return ptr < end; }
    int pos() override { return Pos(); }
    bool refills() const override { return false; }

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    const uint8_t* block = nullptr;
};

// Collects written bytes in a buffer that grows by exactly what a write needs (it never sends on
// its own); flush hands them to the processor as one block and starts over. length() counts the
// bytes since the last flush. A buffer past 2 GiB is refused with rdr::Exception.
class CVNCHostOutStream : public rdr::FdOutStream {
public:
    CVNCHostOutStream(vncmp::CVncMPMsgProcessor* processor, int initialSize);
    int length() override;
    void flush() override;
    void writeBytes(const void* data, int length) override;
    int capacity() const { return bufSize; }
    // Framed packets the processor holds back until the transport takes them (0 without one).
    uint32_t queuedPackets() const;

protected:
    int overrun(int itemSize, int nItems) override;

private:
    vncmp::CVncMPMsgProcessor* processor;
};

class CVNCHostSocket : public network::Socket {
public:
    // initialSize: the output buffer's first size (the host's 4 MiB, a viewer's 2048 bytes).
    CVNCHostSocket(vncmp::CVncMPMsgProcessor* processor, int initialSize);

    CVNCHostInStream& hostInStream() { return static_cast<CVNCHostInStream&>(inStream()); }
    CVNCHostOutStream& hostOutStream() { return static_cast<CVNCHostOutStream&>(outStream()); }

    // Nothing to end: the framing outlives the socket.
    void shutdown() override { network::Socket::shutdown(); }
    // "127.0.0.1" (an empty text when the address cannot be read), freed with rfb::strFree.
    char* getMyAddress() override;
    int getMyPort() override { return 0; }
    // "127.0.0.1::0".
    char* getMyEndpoint() override;
    char* getPeerAddress() override;
    int getPeerPort() override { return 0; }
    char* getPeerEndpoint() override;
    bool sameMachine() override;
};

}  // namespace vnchost
