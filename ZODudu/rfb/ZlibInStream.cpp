#include "ZODudu/rfb/ZlibInStream.h"

#include "ZODudu/rfb/Exception.h"


namespace rdr {

ZlibInStream::ZlibInStream(int bufSize) : bufSize(bufSize > 0 ? bufSize : 16384) {
    if (inflateInit(&zs) != Z_OK) throw Exception("ZlibInStream: inflateInit failed");
    start.reset(new U8[size_t(this->bufSize)]);
    ptr = end = start.get();
}

ZlibInStream::~ZlibInStream() { inflateEnd(&zs); }

void ZlibInStream::dropWindow() {
    offset = addToCount(offset, ptr - start.get());
    ptr = end = start.get();
}

void ZlibInStream::setUnderlying(InStream* is, int bytesIn) {
    underlying = is;
    this->bytesIn = bytesIn;
    dropWindow();
}

void ZlibInStream::reset() {
    dropWindow();
    if (!underlying) return;
    while (bytesIn > 0) {
        ptr = end = start.get();
        if (!decompress()) break;
    }
    ptr = end = start.get();
    underlying = nullptr;
}

void ZlibInStream::finishItem() {
    const bool leftOver = ptr != end;
    dropWindow();
    bool past = leftOver;
    while (!past && underlying && bytesIn > 0) {
        ptr = end = start.get();
        const bool progress = decompress();
        past = end != start.get();
        if (!progress) break;
    }
    ptr = end = start.get();
    underlying = nullptr;
    if (past) throw BadDataException("ZlibInStream: data past the end of the item");
}

int ZlibInStream::pos() { return addToCount(offset, ptr - start.get()); }

int ZlibInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("ZlibInStream overrun: max itemSize exceeded");
    if (!underlying) throw Exception("ZlibInStream overrun: no underlying stream");

    moveUnreadToStart(start.get(), &offset);

    while (end - ptr < itemSize) {
        if (!decompress()) return 0;
    }
    return itemsBuffered(itemSize, nItems);
}

bool ZlibInStream::decompress() {
    if (bytesIn <= 0) return false;
    long avail = underlying->getend() - underlying->getptr();
    if (avail <= 0) return false;
    if (avail > bytesIn) avail = bytesIn;

    U8* outEnd = start.get() + bufSize;
    zs.next_out = const_cast<U8*>(end);
    zs.avail_out = uInt(outEnd - end);
    zs.next_in = const_cast<U8*>(underlying->getptr());
    zs.avail_in = uInt(avail);
    int rc = inflate(&zs, Z_SYNC_FLUSH);
    if (rc != Z_OK) throw Exception("ZlibInStream: inflate failed");

    int used = int(avail - long(zs.avail_in));
    bytesIn -= used;
    underlying->setptr(underlying->getptr() + used);
    bool progress = used > 0 || zs.next_out != end;
    end = zs.next_out;
    return progress;
}

}  // namespace rdr
