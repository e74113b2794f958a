#include "ZODudu/ROdaVU/VNCHostSocket.h"

#include <arpa/inet.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/StringUtil.h"

namespace vnchost {

namespace {

const char kHostSocketAddress[] = "127.0.0.1";

// The address in its normal text form, or an empty text when it cannot be read.
char* hostSocketAddressText() {
    in_addr a{};
    char text[INET_ADDRSTRLEN] = "";
    if (inet_pton(AF_INET, kHostSocketAddress, &a) != 1 || !inet_ntop(AF_INET, &a, text, sizeof text)) text[0] = 0;
    return rfb::strDup(text);
}

char* hostSocketEndpoint(char* address, int port) {
    char text[INET_ADDRSTRLEN + 16];
    std::snprintf(text, sizeof text, "%s::%d", address, port);
    rfb::strFree(address);
    return rfb::strDup(text);
}

}  // namespace

// -- input

CVNCHostInStream::CVNCHostInStream() : rdr::FdInStream(-1, -1, 1) { ptr = end = nullptr; }

void CVNCHostInStream::SetData(const uint8_t* data, uint32_t length) {
    block = data;
    ptr = data;
    end = data ? data + length : data;
}

int CVNCHostInStream::overrun(int, int, bool) { return 0; }

// -- output

CVNCHostOutStream::CVNCHostOutStream(vncmp::CVncMPMsgProcessor* processor_, int initialSize)
    : rdr::FdOutStream(-1, -1, initialSize > 0 ? initialSize : 1), processor(processor_) {}

int CVNCHostOutStream::length() { return int(ptr - start.get()); }

void CVNCHostOutStream::flush() {
    const int len = length();
    ptr = start.get();
    if (len > 0 && processor) processor->WriteData(start.get(), uint32_t(len));
}

void CVNCHostOutStream::writeBytes(const void* data, int len) { rdr::OutStream::writeBytes(data, len); }

int CVNCHostOutStream::overrun(int itemSize, int nItems) {
    const int used = length();
    const long long grown = (long long)bufSize + (long long)itemSize * nItems;
    if (grown > INT_MAX) throw rdr::Exception("CVNCHostOutStream: buffer too large");
    std::unique_ptr<rdr::U8[]> bigger(new rdr::U8[size_t(grown)]);
    std::memcpy(bigger.get(), start.get(), size_t(used));
    VNCMP_LOG("overrun success,old memory size = %d,data length = %d,new memory size = %d.\n", bufSize, used,
              int(grown));
    start = std::move(bigger);
    bufSize = int(grown);
    ptr = start.get() + used;
    end = start.get() + bufSize;
    return itemsFit(itemSize, nItems);
}

// -- socket

uint32_t CVNCHostOutStream::queuedPackets() const { return processor ? processor->GetBufferSize() : 0; }

CVNCHostSocket::CVNCHostSocket(vncmp::CVncMPMsgProcessor* processor, int initialSize)
    : network::Socket(new CVNCHostInStream(), new CVNCHostOutStream(processor, initialSize)) {}

char* CVNCHostSocket::getMyAddress() { return hostSocketAddressText(); }
char* CVNCHostSocket::getPeerAddress() { return hostSocketAddressText(); }
char* CVNCHostSocket::getMyEndpoint() { return hostSocketEndpoint(getMyAddress(), getMyPort()); }
char* CVNCHostSocket::getPeerEndpoint() { return hostSocketEndpoint(getPeerAddress(), getPeerPort()); }

bool CVNCHostSocket::sameMachine() {
    char* mine = getMyAddress();
    char* peer = getPeerAddress();
    const bool same = std::strcmp(mine, peer) == 0;
    rfb::strFree(mine);
    rfb::strFree(peer);
    return same;
}

}  // namespace vnchost
