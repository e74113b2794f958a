#include "ZODudu/rfb/FdOutStream.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rdr {

FdOutStream::FdOutStream(int fd, int timeoutms, int bufSize)
    : start(new U8[size_t(bufSize > 0 ? bufSize : 16384)]), bufSize(bufSize > 0 ? bufSize : 16384),
      fd(fd), timeout(timeoutms) {
    ptr = start.get();
    end = start.get() + this->bufSize;
}

int FdOutStream::length() { return offset + int(ptr - start.get()); }

void FdOutStream::flush() {
    const U8* p = start.get();
    while (p < ptr) {
        int n = writeWithTimeout(p, int(ptr - p));
        p += n;
        offset += n;
    }
    ptr = start.get();
}

void FdOutStream::writeBytes(const void* data, int length) {
    if (length < 1024) {
        OutStream::writeBytes(data, length);
        return;
    }
    flush();
    const U8* p = static_cast<const U8*>(data);
    while (length > 0) {
        int n = writeWithTimeout(p, length);
        p += n;
        length -= n;
        offset += n;
    }
}

int FdOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > bufSize) throw Exception("FdOutStream overrun: max itemSize exceeded");
    flush();
    return itemsFit(itemSize, nItems);
}

int FdOutStream::writeWithTimeout(const void* data, int length) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int rc = ::poll(&p, 1, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw SystemException("poll", errno);
        }
        if (rc == 0) throw TimedOut();
        // A socket whose peer has gone must give an error, not end the process with SIGPIPE.
        ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data, size_t(length));
        if (n >= 0) return int(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw SystemException("write", errno);
    }
}

}  // namespace rdr
