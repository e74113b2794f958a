#include "ZODudu/rfb/SConnection.h"

#include <cstdio>
#include <cstring>

#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/SMsgReader.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/SSecurity.h"

namespace rfb {

namespace {
LogWriter sconnLog("SConnection");
}

BoolParameter protocol3_3("Protocol3.3",
                          "Always use protocol version 3.3 for backwards compatibility with badly-behaved clients",
                          false);

SConnection::SConnection(SSecurityFactory* secFactory, bool reverseConnection)
    : defaultMajorVersion(3),
      defaultMinorVersion(protocol3_3 ? 3 : 8),
      securityFactory(secFactory),
      reverseConnection(reverseConnection) {
    cp.majorVersion = defaultMajorVersion;
    cp.minorVersion = defaultMinorVersion;
}

SConnection::~SConnection() {
    if (security) security->release();
    delete reader_;
    delete writer_;
}

void SConnection::setStreams(rdr::InStream* is_, rdr::OutStream* os_) {
    is = is_;
    os = os_;
}

void SConnection::initialiseProtocol() {
    cp.writeVersion(os);
    state_ = RFBSTATE_PROTOCOL_VERSION;
}

void SConnection::processMsg() {
    switch (state_) {
        case RFBSTATE_UNINITIALISED:
            throw rdr::Exception("SConnection::processMsg: not initialised yet?");
        case RFBSTATE_PROTOCOL_VERSION: processVersionMsg(); break;
        case RFBSTATE_SECURITY_TYPE: processSecurityTypeMsg(); break;
        case RFBSTATE_SECURITY: processSecurityMsg(); break;
        case RFBSTATE_QUERYING:
            throw rdr::Exception("SConnection::processMsg: bogus data from client while querying");
        case RFBSTATE_INITIALISATION:
            sconnLog.debug("reading client initialisation");
            reader_->readClientInit();
            break;
        case RFBSTATE_NORMAL: reader_->readMsg(); break;
        default:
            throw rdr::Exception("SConnection::processMsg: invalid state");
    }
}

void SConnection::processVersionMsg() {
    sconnLog.debug("reading protocol version");
    bool done = false;
    if (!cp.readVersion(is, &done)) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB client?");
    }
    if (!done) return;

    sconnLog.info("Client needs protocol version %d.%d", cp.majorVersion, cp.minorVersion);

    if (cp.majorVersion != 3) {
        char msg[256];
        std::snprintf(msg, sizeof msg, "Error: client needs protocol version %d.%d, server has %d.%d",
                      cp.majorVersion, cp.minorVersion, defaultMajorVersion, defaultMinorVersion);
        throwConnFailedException(msg);
    }

    if (cp.minorVersion != 3 && cp.minorVersion != 7 && cp.minorVersion != 8) {
        sconnLog.error("Client uses unofficial protocol version %d.%d", cp.majorVersion, cp.minorVersion);
        cp.minorVersion = cp.minorVersion >= 8 ? 8 : 3;
        sconnLog.error("Assuming compatibility with version %d.%d", cp.majorVersion, cp.minorVersion);
    }

    versionReceived();

    std::list<rdr::U8> secTypes;
    securityFactory->getSecTypes(&secTypes, reverseConnection);

    if (cp.minorVersion == 3) {
        rdr::U8 secType = secTypeInvalid;
        for (rdr::U8 t : secTypes)
            if (t == secTypeNone || t == secTypeVncAuth) {
                secType = t;
                break;
            }
        if (secType == secTypeInvalid) {
            char msg[256];
            std::snprintf(msg, sizeof msg, "No supported security type for %d.%d client", cp.majorVersion,
                          cp.minorVersion);
            throwConnFailedException(msg);
        }
        os->writeU32(secType);
        if (secType == secTypeNone) os->flush();
        state_ = RFBSTATE_SECURITY;
        security = securityFactory->getSSecurity(secType, reverseConnection);
        processSecurityMsg();
        return;
    }

    if (secTypes.empty()) throwConnFailedException("No supported security types");
    os->writeU8(rdr::U8(secTypes.size()));
    for (rdr::U8 t : secTypes) os->writeU8(t);
    os->flush();
    state_ = RFBSTATE_SECURITY_TYPE;
}

void SConnection::processSecurityTypeMsg() {
    sconnLog.debug("processing security type message");
    int secType = is->readU8();

    std::list<rdr::U8> secTypes;
    securityFactory->getSecTypes(&secTypes, reverseConnection);
    bool offered = false;
    for (rdr::U8 t : secTypes)
        if (t == secType) offered = true;
    if (!offered) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("Requested security type not available");
    }

    sconnLog.info("Client requests security type %s(%d)", secTypeName(secType), secType);
    state_ = RFBSTATE_SECURITY;
    try {
        security = securityFactory->getSSecurity(rdr::U8(secType), reverseConnection);
    } catch (rdr::Exception& e) {
        throwConnFailedException(e.str());
    }
    processSecurityMsg();
}

void SConnection::processSecurityMsg() {
    sconnLog.debug("processing security message");
    try {
        if (!security->processMsg(this)) return;
    } catch (AuthFailureException& e) {
        sconnLog.error("AuthFailureException: %s", e.str());
        state_ = RFBSTATE_INVALID;
        os->writeU32(secResultFailed);
        if (cp.majorVersion > 3 || cp.minorVersion >= 8) {
            int len = int(std::strlen(e.str()));
            os->writeU32(rdr::U32(len));
            os->writeBytes(e.str(), len);
        }
        os->flush();
        throw;
    }
    state_ = RFBSTATE_QUERYING;
    queryConnection(security->userName());
}

void SConnection::queryConnection(const char*) { approveConnection(true); }

void SConnection::approveConnection(bool accept, const char* reason) {
    if (state_ != RFBSTATE_QUERYING) throw rdr::Exception("SConnection::approveConnection: invalid state");
    if (!reason) reason = "Authentication failure";

    bool v38 = cp.majorVersion > 3 || cp.minorVersion >= 8;
    if (v38 || security->typeNumber() != secTypeNone) {
        if (accept) {
            os->writeU32(secResultOK);
        } else {
            os->writeU32(secResultFailed);
            if (v38) {
                int len = int(std::strlen(reason));
                os->writeU32(rdr::U32(len));
                os->writeBytes(reason, len);
            }
        }
        os->flush();
    }

    if (!accept) {
        state_ = RFBSTATE_INVALID;
        throw AuthFailureException(reason);
    }
    state_ = RFBSTATE_INITIALISATION;
    reader_ = new SMsgReaderV3(this, is);
    writer_ = new SMsgWriterV3(&cp, os);
    authSuccess();
}

rdr::U8 SConnection::securityType() const {
    return security ? rdr::U8(security->typeNumber()) : rdr::U8(secTypeInvalid);
}

void SConnection::writeConnFailedFromScratch(const char* msg, rdr::OutStream* os) {
    os->writeBytes("RFB 003.003\n", 12);
    os->writeU32(0);
    int len = int(std::strlen(msg));
    os->writeU32(rdr::U32(len));
    os->writeBytes(msg, len);
    os->flush();
}

void SConnection::throwConnFailedException(const char* msg) {
    sconnLog.info("%s", msg);
    if (state_ == RFBSTATE_PROTOCOL_VERSION) {
        if (cp.majorVersion == 3 && cp.minorVersion == 3)
            os->writeU32(0);
        else
            os->writeU8(0);
        int len = int(std::strlen(msg));
        os->writeU32(rdr::U32(len));
        os->writeBytes(msg, len);
        os->flush();
    }
    state_ = RFBSTATE_INVALID;
    throw ConnFailedException(msg);
}

void SConnection::clientInit(bool) {
    writer_->writeServerInit();
    state_ = RFBSTATE_NORMAL;
}

void SConnection::setPixelFormat(const PixelFormat& pf) {
    SMsgHandler::setPixelFormat(pf);
    readyForSetColourMapEntries = true;
}

void SConnection::framebufferUpdateRequest(const Rect&, bool, bool) {
    if (!readyForSetColourMapEntries) {
        readyForSetColourMapEntries = true;
        if (!cp.pf().trueColour) setInitialColourMap();
    }
}

}  // namespace rfb
