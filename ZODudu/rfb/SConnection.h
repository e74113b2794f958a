// The server end of one RFB connection: protocol version, security type and scheme, admission,
// ClientInit and ServerInit, then every client message through the message reader.
//
// The owner gives it its streams, calls initialiseProtocol once and then processMsg whenever
// input is available. One thread drives a connection; nothing here is locked.
#pragma once

#include <list>

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/ConnExceptions.h"
#include "ZODudu/rfb/SMsgHandler.h"
#include "ZODudu/rfb/SecTypes.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class SMsgReader;
class SMsgWriter;
class SSecurity;
class SSecurityFactory;

// "Protocol3.3": the server offers protocol 3.3 instead of 3.8.
extern BoolParameter protocol3_3;

class SConnection : public SMsgHandler {
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPE,
        RFBSTATE_SECURITY,
        RFBSTATE_QUERYING,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_CLOSING,
        RFBSTATE_INVALID
    };

    // Access rights of a connection.
    static const rdr::U16 AccessView = 1;
    static const rdr::U16 AccessKeyEvents = 2;
    static const rdr::U16 AccessPtrEvents = 4;
    static const rdr::U16 AccessCutText = 8;
    static const rdr::U16 AccessDefault = 0x3FF;
    static const rdr::U16 AccessNoQuery = 0x400;

    // secFactory is borrowed.
    SConnection(SSecurityFactory* secFactory, bool reverseConnection);
    ~SConnection() override;
    SConnection(const SConnection&) = delete;
    SConnection& operator=(const SConnection&) = delete;

    void setStreams(rdr::InStream* is, rdr::OutStream* os);
    // Sends the server's version and waits for the client's.
    void initialiseProtocol();
    // Handles what the state expects of the input. Every failure is thrown (rdr::Exception,
    // ConnFailedException or AuthFailureException); the owner then closes the connection.
    void processMsg();
    // The owner's decision while querying. A null reason means "Authentication failure".
    // Refusing tells the client and throws AuthFailureException. Outside the querying state it
    // throws "SConnection::approveConnection: invalid state".
    virtual void approveConnection(bool accept, const char* reason = nullptr);
    // The refusal sent to a peer before any version exchange.
    static void writeConnFailedFromScratch(const char* msg, rdr::OutStream* os);

    // Sends ServerInit and enters the normal state.
    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental, bool fromClient) override;

    // After the version is settled.
    virtual void versionReceived() {}
    // On admission, once the reader and writer exist.
    virtual void authSuccess() {}
    // The owner decides whether the client is admitted (approveConnection); by default at once.
    virtual void queryConnection(const char* userName);
    virtual void setInitialColourMap() {}
    virtual void setAccess(rdr::U16 access) = 0;

    int state() const { return state_; }
    bool isReverseConnection() const { return reverseConnection; }
    rdr::InStream* getInStream() { return is; }
    rdr::OutStream* getOutStream() { return os; }
    SMsgReader* reader() { return reader_; }
    SMsgWriter* writer() { return writer_; }

protected:
    void setState(stateEnum s) { state_ = s; }
    // The number of the security scheme in use (secTypeInvalid before one is chosen).
    rdr::U8 securityType() const;
    // Tells the client while the version is negotiated, enters invalid and throws
    // ConnFailedException.
    [[noreturn]] void throwConnFailedException(const char* msg);

    bool readyForSetColourMapEntries = false;
    SMsgReader* reader_ = nullptr;
    SMsgWriter* writer_ = nullptr;

private:
    void processVersionMsg();
    void processSecurityTypeMsg();
    void processSecurityMsg();

    int defaultMajorVersion;
    int defaultMinorVersion;
    rdr::InStream* is = nullptr;
    rdr::OutStream* os = nullptr;
    SSecurity* security = nullptr;
    SSecurityFactory* securityFactory;
    stateEnum state_ = RFBSTATE_UNINITIALISED;
    bool reverseConnection;
};

}  // namespace rfb
