// Output stream that writes to a file descriptor, waiting at most the time-out for room.
// flush sends what is buffered; writes of 1024 bytes and more go to the descriptor directly.
// A flush that throws (time-out, gone peer) keeps the bytes the descriptor has not taken, so a
// later flush sends each byte once. Neither a socket nor a pipe whose reader has gone raises
// SIGPIPE: the write throws rdr::SystemException "write" with EPIPE instead.
#pragma once

#include <memory>

#include "ZODudu/rfb/OutStream.h"

namespace rdr {

class FdOutStream : public OutStream {
public:
    // timeoutms -1 waits without limit; bufSize 0 selects 16384 bytes.
    explicit FdOutStream(int fd, int timeoutms = -1, int bufSize = 0);
    // Sends nothing: what was not flushed is dropped.
    ~FdOutStream() override = default;
    FdOutStream(const FdOutStream&) = delete;
    FdOutStream& operator=(const FdOutStream&) = delete;

    void setTimeout(int timeoutms) { timeout = timeoutms; }
    int getTimeout() const { return timeout; }
    int getFd() const { return fd; }
    // Bytes written since the stream was made, sent or buffered.
    int length() override;
    void flush() override;
    void writeBytes(const void* data, int length) override;

protected:
    int overrun(int itemSize, int nItems) override;
    // Waits until the descriptor takes data and writes what it takes of data; returns that count.
    // Throws rdr::TimedOut when the time-out passes, rdr::SystemException on failure.
    int writeWithTimeout(const void* data, int length);

    std::unique_ptr<U8[]> start;
    int bufSize;
    int offset = 0;

private:
    int fd;
    int timeout;
};

}  // namespace rdr
