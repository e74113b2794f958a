// Client security schemes.
#pragma once

#include "ZODudu/rfb/SecTypes.h"

namespace rfb {

class CConnection;

class CSecurity {
public:
    virtual ~CSecurity() = default;
    // Runs the scheme on what the connection's input holds; true when it is done.
    virtual bool processMsg(CConnection* cc) = 0;
    virtual void release() { delete this; }
    virtual int getType() const = 0;
    virtual const char* description() const = 0;
};

class CSecurityNone : public CSecurity {
public:
    bool processMsg(CConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
    const char* description() const override { return "No Encryption"; }
};

}  // namespace rfb
