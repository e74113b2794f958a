// Server security schemes, and the factory that says which security types a server offers and
// makes the scheme for the type a client takes.
#pragma once

#include <list>

#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/SecTypes.h"

namespace rfb {

class SConnection;

class SSecurity {
public:
    virtual ~SSecurity() = default;
    // Runs the scheme on what the connection's input holds: true when it has finished
    // successfully, false when it needs more input. Throws AuthFailureException on failure.
    virtual bool processMsg(SConnection* sc) = 0;
    virtual void release() { delete this; }
    virtual int typeNumber() const = 0;
    // The authenticated user, or null.
    virtual const char* userName() const { return nullptr; }
};

class SSecurityNone : public SSecurity {
public:
    bool processMsg(SConnection*) override { return true; }
    int typeNumber() const override { return secTypeNone; }
};

class SSecurityFactory {
public:
    virtual ~SSecurityFactory() = default;
    // A new scheme for type; a type the factory does not support throws
    // rdr::Exception "Security type not supported".
    virtual SSecurity* getSSecurity(rdr::U8 secType, bool reverseConnection) = 0;
    // Appends the offered types, in order of preference.
    virtual void getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) = 0;
    virtual bool isSecTypeSupported(rdr::U8 secType) = 0;
};

}  // namespace rfb
