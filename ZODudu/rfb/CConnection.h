// The client end of one RFB connection: protocol version, security type and scheme, security
// result and ServerInit, then every server message through the message reader.
//
// The owner gives it its streams and the security types it offers, calls initialiseProtocol once
// and then processMsg whenever input is available. One thread drives a connection.
#pragma once

#include "ZODudu/rfb/CMsgHandler.h"
#include "ZODudu/rfb/ConnExceptions.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class CMsgReader;
class CMsgWriter;
class CSecurity;

class CConnection : public CMsgHandler {
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPES,
        RFBSTATE_SECURITY,
        RFBSTATE_SECURITY_RESULT,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_INVALID
    };

    CConnection();
    ~CConnection() override;
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    void setStreams(rdr::InStream* is, rdr::OutStream* os);
    // Offers a security type; a ninth throws "too many security types".
    void addSecType(rdr::U8 secType);
    void setShared(bool s) { shared = s; }
    void initialiseProtocol();
    // Handles what the state expects of the input. Failures are thrown: ConnFailedException with
    // the server's reason, AuthFailureException, rdr::BadDataException or rdr::Exception.
    void processMsg();

    // The scheme for a security type the server chose (a new object, released by the
    // connection).
    virtual CSecurity* getCSecurity(int secType) = 0;
    virtual void authSuccess() {}
    // Creates the reader and writer and sends ClientInit.
    virtual void securityCompleted();
    // Enters the normal state.
    void serverInit() override;

    int state() const { return state_; }
    rdr::InStream* getInStream() { return is; }
    rdr::OutStream* getOutStream() { return os; }
    CMsgReader* reader() { return reader_; }
    CMsgWriter* writer() { return writer_; }
    const char* getServerName() const { return serverName; }

protected:
    void setState(stateEnum s) { state_ = s; }
    // Reads the server's reason, enters invalid and throws ConnFailedException with it.
    [[noreturn]] void throwConnFailedException();

    CMsgReader* reader_ = nullptr;
    CMsgWriter* writer_ = nullptr;

private:
    void processVersionMsg();
    void processSecurityTypesMsg();
    void processSecurityMsg();
    void processSecurityResultMsg();

    rdr::InStream* is = nullptr;
    rdr::OutStream* os = nullptr;
    bool shared = false;
    CSecurity* security = nullptr;
    enum { maxSecTypes = 8 };
    int nSecTypes = 0;
    rdr::U8 secTypes[maxSecTypes] = {};
    bool clientSecTypeOrder = false;
    bool useProtocol3_3 = false;
    stateEnum state_ = RFBSTATE_UNINITIALISED;
    char* serverName = nullptr;
};

}  // namespace rfb
