#include "ZODudu/rfb/FdOutStream.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rdr {

namespace {

// write(2) with SIGPIPE held back on this thread, for descriptors that are not sockets (a pipe):
// a reader that has gone gives EPIPE instead of the signal ending the process. A SIGPIPE that
// the write raised is taken off again; one that was already pending stays.
ssize_t writeWithoutSigpipe(int fd, const void* data, size_t length) {
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n = ::write(fd, data, length);
    int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

}  // namespace

FdOutStream::FdOutStream(int fd, int timeoutms, int bufSize)
    : start(new U8[size_t(bufSize > 0 ? bufSize : 16384)]), bufSize(bufSize > 0 ? bufSize : 16384),
      fd(fd), timeout(timeoutms) {
    ptr = start.get();
    end = start.get() + this->bufSize;
}

int FdOutStream::length() { return addToCount(offset, ptr - start.get()); }

void FdOutStream::flush() {
    U8* p = start.get();
    try {
        while (p < ptr) {
            int n = writeWithTimeout(p, int(ptr - p));
            p += n;
            offset = addToCount(offset, n);
        }
    } catch (...) {
        // Keep only what the descriptor has not taken, so that a later flush sends each byte once.
        size_t unsent = size_t(ptr - p);
        std::memmove(start.get(), p, unsent);
        ptr = start.get() + unsent;
        throw;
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
        offset = addToCount(offset, n);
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
        // A peer that has gone must give an error, not end the process with SIGPIPE.
        ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = writeWithoutSigpipe(fd, data, size_t(length));
        if (n >= 0) return int(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw SystemException("write", errno);
    }
}

}  // namespace rdr
