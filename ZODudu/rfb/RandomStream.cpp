#include "ZODudu/rfb/RandomStream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace rdr {

namespace {

// Fills buf from /dev/urandom; false with errno set when that fails.
bool readUrandom(U8* buf, size_t len) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    while (got < len) {
        ssize_t n = ::read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n == 0 ? EIO : errno;
            ::close(fd);
            errno = err;
            return false;
        }
        got += size_t(n);
    }
    ::close(fd);
    return true;
}

void fillRandom(U8* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = ::getrandom(buf + got, len - got, 0);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!readUrandom(buf + got, len - got))
            throw SystemException("reading /dev/urandom or /dev/random failed", errno);
        return;
    }
}

}  // namespace

RandomStream::RandomStream() { ptr = end = buf; }

int RandomStream::pos() { return addToCount(offset, ptr - buf); }

int RandomStream::overrun(int itemSize, int nItems, bool wait) {
    if (itemSize > bufSize) throw Exception("RandomStream overrun: max itemSize exceeded");
    moveUnreadToStart(buf, &offset);
    fillRandom(const_cast<U8*>(end), size_t(buf + bufSize - end));
    end = buf + bufSize;
    return itemsBuffered(itemSize, nItems);
}

}  // namespace rdr
