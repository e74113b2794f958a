// Input stream that reads from a file descriptor, waiting at most the time-out for data.
// A subclass that places received messages in the window itself overrides overrun, so that the
// descriptor is never read.
#pragma once

#include <memory>

#include "ZODudu/rfb/InStream.h"

namespace rdr {

class FdInStream : public InStream {
public:
    // timeoutms -1 waits without limit; bufSize 0 selects 8192 bytes.
    FdInStream(int fd, int timeoutms = -1, int bufSize = 0, bool closeWhenDone = false);
    ~FdInStream() override;
    FdInStream(const FdInStream&) = delete;
    FdInStream& operator=(const FdInStream&) = delete;

    void setTimeout(int timeoutms) { timeout = timeoutms; }
    int getTimeout() const { return timeout; }
    int getFd() const { return fd; }
    int pos() override;

    // Reads what the descriptor has now, without waiting, until n bytes are buffered; the
    // buffer grows to n bytes when smaller. True when n bytes are buffered. Throws as overrun
    // does when the descriptor ends or fails.
    bool fillWithoutWaiting(int n);
    // Whether more data can come from the descriptor (a subclass that reads messages placed in
    // its window says no: it holds whole messages or nothing).
    virtual bool refills() const { return true; }

protected:
    // Reads from the descriptor until itemSize bytes are buffered. Throws rdr::EndOfStream when
    // the descriptor ends, rdr::TimedOut when the time-out passes (with wait false it returns 0
    // instead), rdr::SystemException when reading fails.
    int overrun(int itemSize, int nItems, bool wait) override;

    std::unique_ptr<U8[]> start;
    int bufSize;
    int offset = 0;

private:
    int readWithTimeout(U8* buf, int len, bool wait);

    int fd;
    bool closeWhenDone;
    int timeout;
};

}  // namespace rdr
