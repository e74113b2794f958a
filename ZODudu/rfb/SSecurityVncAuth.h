// VNC authentication at the server: a 16-byte random challenge, which the client must return
// encrypted with DES under its password (the first 8 characters, zero-padded).
#pragma once

#include "ZODudu/rfb/SSecurity.h"

namespace rfb {

class VncAuthPasswdGetter {
public:
    virtual ~VncAuthPasswdGetter() = default;
    // A new plain password text (new[], freed by the caller), or null when none is configured.
    virtual char* getVncAuthPasswd() = 0;
};

class SSecurityVncAuth : public SSecurity {
public:
    explicit SSecurityVncAuth(VncAuthPasswdGetter* pg) : pg(pg) {}
    ~SSecurityVncAuth() override;
    // First call: sends the challenge. Later calls collect the response over as many calls as
    // it takes, then check it: "No password configured for VNC Auth" or "Authentication failure"
    // as AuthFailureException.
    bool processMsg(SConnection* sc) override;
    int typeNumber() const override { return secTypeVncAuth; }

private:
    rdr::U8 challenge[16] = {};
    rdr::U8 response[16] = {};
    int responsePos = 0;
    bool sentChallenge = false;
    VncAuthPasswdGetter* pg;
};

}  // namespace rfb
