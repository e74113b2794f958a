// Errors of the RFB core. Every failure of a stream, a parameter or a protocol step is thrown as
// rdr::Exception or one of its subclasses (by value, caught by reference), with a fixed text of
// at most 255 characters.
#pragma once

namespace rdr {

class Exception {
public:
    enum { len = 256 };
    explicit Exception(const char* text = nullptr);
    virtual ~Exception() = default;
    const char* str() const { return str_; }

protected:
    // Appends as much of text as the 255-character limit leaves room for.
    void append(const char* text);

private:
    char str_[len];
};

// An operating-system failure: "<text>: <system's text for err> (<err>)", cut at 255 characters.
class SystemException : public Exception {
public:
    SystemException(const char* text, int err);
    int err;
};

class TimedOut : public Exception {
public:
    TimedOut() : Exception("Timed out") {}
};

class EndOfStream : public Exception {
public:
    EndOfStream() : Exception("End of stream") {}
};

// Malformed or short data from a peer.
class BadDataException : public Exception {
public:
    explicit BadDataException(const char* text = "BadData exception") : Exception(text) {}
};

}  // namespace rdr
