// Pieces the RFB tests share: an input stream the test feeds piece by piece, a log sink that
// keeps every line, the client's VNC authentication, connections for both ends, and a loop that
// drives a connection while its input arrives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/rfb/CConnection.h"
#include "ZODudu/rfb/CSecurity.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/SConnection.h"

namespace vncpeer {

// Input that arrives when the test says: a refill hands out what was fed and 0 when that is not
// enough (nothing is waited for).
class FeedInStream : public rdr::InStream {
public:
    FeedInStream();
    void feed(const void* data, size_t len);
    void feed(const std::string& s) { feed(s.data(), s.size()); }
    int pos() override { return int(ptr - buf.data()); }
    size_t available() const { return size_t(end - ptr); }

protected:
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    std::vector<rdr::U8> buf;
};

// Keeps every line written to it. Registered under its name; route writers to it with
// rfb::LogWriter::setLogParams("<writer>:<name>:100").
class RecordingLogger : public rfb::Logger {
public:
    explicit RecordingLogger(const char* name);
    void write(int level, const char* logName, const char* text) override;
    using rfb::Logger::write;
    bool has(const std::string& line) const;
    std::vector<std::string> lines() const;

private:
    mutable std::mutex lock;
    std::vector<std::string> lines_;
};

// VNC authentication at the client: encrypts the server's challenge with the password.
class CSecurityVncAuth : public rfb::CSecurity {
public:
    explicit CSecurityVncAuth(std::string password) : password(std::move(password)) {}
    bool processMsg(rfb::CConnection* cc) override;
    int getType() const override { return rfb::secTypeVncAuth; }
    const char* description() const override { return "No Encryption"; }

private:
    std::string password;
};

// A server connection that admits at once and records what its handler is given.
class TestSConnection : public rfb::SConnection {
public:
    explicit TestSConnection(rfb::SSecurityFactory* f) : rfb::SConnection(f, false) {}
    void setAccess(rdr::U16) override {}
    void setPixelFormat(const rfb::PixelFormat& pf) override;
    void setEncodings(int n, const rdr::U32* encodings) override;
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental, bool fromClient) override;
    void clientInit(bool shared) override;
    bool gotPixelFormat = false;
    std::vector<rdr::S32> encodings;
    std::vector<rfb::Rect> requests;
    bool shared = false;
};

// A client connection offering the given types; VncAuth answers with password.
class TestCConnection : public rfb::CConnection {
public:
    explicit TestCConnection(std::vector<rdr::U8> types, std::string password = "");
    rfb::CSecurity* getCSecurity(int secType) override;

private:
    std::string password;
};

// The server's "Password" parameter set to text (obfuscated as the standard tools do); null
// empties it.
void setServerPassword(const char* text);

// Calls step while the stream has input (waiting for it within the stream's time-out) until
// done() holds. Whatever the connection throws is passed on.
template <class Done, class Step>
void driveUntil(rdr::InStream& is, Done done, Step step) {
    while (!done()) {
        is.check(1);
        step();
    }
}

}  // namespace vncpeer
