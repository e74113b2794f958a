#include "ZODudu/rfb/CConnection.h"

#include <cstdio>
#include <memory>

#include "ZODudu/rfb/CMsgReader.h"
#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/CSecurity.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/StringUtil.h"

namespace rfb {

namespace {
LogWriter cconnLog("CConnection");
}

CConnection::CConnection() = default;

CConnection::~CConnection() {
    if (security) security->release();
    delete reader_;
    delete writer_;
    strFree(serverName);
}

void CConnection::setStreams(rdr::InStream* is_, rdr::OutStream* os_) {
    is = is_;
    os = os_;
}

void CConnection::addSecType(rdr::U8 secType) {
    if (nSecTypes == maxSecTypes) throw rdr::Exception("too many security types");
    secTypes[nSecTypes++] = secType;
}

void CConnection::initialiseProtocol() { state_ = RFBSTATE_PROTOCOL_VERSION; }

void CConnection::processMsg() {
    switch (state_) {
        case RFBSTATE_UNINITIALISED:
            throw rdr::Exception("CConnection::processMsg: not initialised yet?");
        case RFBSTATE_PROTOCOL_VERSION: processVersionMsg(); break;
        case RFBSTATE_SECURITY_TYPES: processSecurityTypesMsg(); break;
        case RFBSTATE_SECURITY: processSecurityMsg(); break;
        case RFBSTATE_SECURITY_RESULT: processSecurityResultMsg(); break;
        case RFBSTATE_INITIALISATION:
            cconnLog.debug("reading server initialisation");
            reader_->readServerInit();
            break;
        case RFBSTATE_NORMAL: reader_->readMsg(); break;
        default:
            throw rdr::Exception("CConnection::processMsg: invalid state");
    }
}

void CConnection::processVersionMsg() {
    cconnLog.debug("reading protocol version");
    bool done = false;
    if (!cp.readVersion(is, &done)) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB server?");
    }
    if (!done) return;

    cconnLog.info("Server supports RFB protocol version %d.%d", cp.majorVersion, cp.minorVersion);

    if (cp.majorVersion < 3 || (cp.majorVersion == 3 && cp.minorVersion < 3)) {
        char msg[256];
        std::snprintf(msg, sizeof msg, "Server gave unsupported RFB protocol version %d.%d", cp.majorVersion,
                      cp.minorVersion);
        cconnLog.error("%s", msg);
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception(msg);
    }
    if (useProtocol3_3 || (cp.majorVersion == 3 && cp.minorVersion < 7)) {
        cp.majorVersion = 3;
        cp.minorVersion = 3;
    } else if (cp.majorVersion > 3 || cp.minorVersion > 8) {
        cp.majorVersion = 3;
        cp.minorVersion = 8;
    }

    cp.writeVersion(os);
    state_ = RFBSTATE_SECURITY_TYPES;
    cconnLog.info("Using RFB protocol version %d.%d", cp.majorVersion, cp.minorVersion);
}

void CConnection::processSecurityTypesMsg() {
    cconnLog.debug("processing security types message");
    int secType = secTypeInvalid;

    if (cp.majorVersion == 3 && cp.minorVersion == 3) {
        rdr::U32 t = is->readU32();
        if (t == secTypeInvalid) throwConnFailedException();
        if (t != secTypeNone && t != secTypeVncAuth) {
            cconnLog.error("Unknown 3.3 security type %u", t);
            state_ = RFBSTATE_INVALID;
            throw rdr::Exception("Unknown 3.3 security type");
        }
        for (int i = 0; i < nSecTypes; i++)
            if (secTypes[i] == t) secType = int(t);
        if (secType == secTypeInvalid) {
            state_ = RFBSTATE_INVALID;
            cconnLog.error("No matching security types");
            throw rdr::Exception("No matching security types");
        }
    } else {
        int nServerSecTypes = is->readU8();
        if (nServerSecTypes == 0) throwConnFailedException();
        int chosenIdx = maxSecTypes;
        for (int i = 0; i < nServerSecTypes; i++) {
            rdr::U8 t = is->readU8();
            cconnLog.debug("Server offers security type %s(%d)", secTypeName(t), t);
            for (int j = 0; j < nSecTypes; j++) {
                if (secTypes[j] != t) continue;
                if (secType == secTypeInvalid || (clientSecTypeOrder && j < chosenIdx)) {
                    secType = t;
                    chosenIdx = j;
                }
            }
        }
        if (secType == secTypeInvalid) {
            state_ = RFBSTATE_INVALID;
            cconnLog.error("No matching security types");
            throw rdr::Exception("No matching security types");
        }
        os->writeU8(rdr::U8(secType));
        os->flush();
        cconnLog.debug("Choosing security type %s(%d)", secTypeName(secType), secType);
    }

    state_ = RFBSTATE_SECURITY;
    security = getCSecurity(secType);
    processSecurityMsg();
}

void CConnection::processSecurityMsg() {
    cconnLog.debug("processing security message");
    if (security->processMsg(this)) {
        state_ = RFBSTATE_SECURITY_RESULT;
        processSecurityResultMsg();
    }
}

void CConnection::processSecurityResultMsg() {
    cconnLog.debug("processing security result message");
    bool v38 = cp.majorVersion > 3 || (cp.majorVersion == 3 && cp.minorVersion >= 8);
    if (!v38 && security->getType() == secTypeNone) {
        securityCompleted();
        return;
    }
    if (is->check(1, 1, false) == 0) return;
    rdr::U32 result = is->readU32();
    switch (result) {
        case secResultOK:
            securityCompleted();
            return;
        case secResultFailed: cconnLog.debug("auth failed"); break;
        case secResultTooMany: cconnLog.debug("auth failed - too many tries"); break;
        default:
            state_ = RFBSTATE_INVALID;
            throw rdr::Exception("Unknown security result from server");
    }
    state_ = RFBSTATE_INVALID;
    if (!v38) throw AuthFailureException("Authentication failure");
    std::unique_ptr<char[]> reason(is->readString());
    throw AuthFailureException(reason.get());
}

void CConnection::throwConnFailedException() {
    state_ = RFBSTATE_INVALID;
    std::unique_ptr<char[]> reason(is->readString());
    throw ConnFailedException(reason.get());
}

void CConnection::securityCompleted() {
    state_ = RFBSTATE_INITIALISATION;
    reader_ = new CMsgReaderV3(this, is);
    writer_ = new CMsgWriterV3(&cp, os);
    cconnLog.debug("Authentication success!");
    authSuccess();
    writer_->writeClientInit(shared);
}

void CConnection::serverInit() {
    state_ = RFBSTATE_NORMAL;
    cconnLog.debug("initialisation done");
}

}  // namespace rfb
