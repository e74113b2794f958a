#include "ZODudu/rfb/FdInStream.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace rdr {

FdInStream::FdInStream(int fd, int timeoutms, int bufSize, bool closeWhenDone)
    : start(new U8[size_t(bufSize > 0 ? bufSize : 8192)]), bufSize(bufSize > 0 ? bufSize : 8192),
      fd(fd), closeWhenDone(closeWhenDone), timeout(timeoutms) {
    ptr = end = start.get();
}

FdInStream::~FdInStream() {
    if (closeWhenDone) ::close(fd);
}

int FdInStream::pos() { return addToCount(offset, ptr - start.get()); }

int FdInStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("FdInStream overrun: max itemSize exceeded");
    moveUnreadToStart(start.get(), &offset);

    while (end - ptr < itemSize) {
        U8* free = const_cast<U8*>(end);
        int n = readWithTimeout(free, int(start.get() + bufSize - free), wait);
        if (n == 0) return 0;
        end += n;
    }
    return itemsBuffered(itemSize, nItems);
}

bool FdInStream::fillWithoutWaiting(int n) {
    if (end - ptr >= n) return true;
    if (n > bufSize) {
        std::unique_ptr<U8[]> bigger(new U8[size_t(n)]);
        const long unread = end - ptr;
        std::memcpy(bigger.get(), ptr, size_t(unread));
        offset = addToCount(offset, ptr - start.get());
        start = std::move(bigger);
        bufSize = n;
        ptr = start.get();
        end = ptr + unread;
    } else {
        moveUnreadToStart(start.get(), &offset);
    }
    while (end - ptr < n) {
        U8* free = const_cast<U8*>(end);
        const int got = readWithTimeout(free, int(start.get() + bufSize - free), false);
        if (got == 0) return false;
        end += got;
    }
    return true;
}

int FdInStream::readWithTimeout(U8* buf, int len, bool wait) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, wait ? timeout : 0);
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw SystemException("poll", errno);
        }
        if (rc == 0) {
            if (!wait) return 0;
            throw TimedOut();
        }
        ssize_t n = ::read(fd, buf, size_t(len));
        if (n > 0) return int(n);
        if (n == 0) throw EndOfStream();
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw SystemException("read", errno);
    }
}

}  // namespace rdr
