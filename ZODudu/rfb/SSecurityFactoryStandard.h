// The standard server security factory: offers None (1) and VncAuth (2) as the parameters
// "SecurityTypes" (ordinary connections) and "ReverseSecurityTypes" (connections the server made)
// list them; VncAuth checks against "Password", else the file named by "PasswordFile".
#pragma once

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/SSecurity.h"
#include "ZODudu/rfb/SSecurityVncAuth.h"

namespace rfb {

// The "Password" parameter: the obfuscated password as bytes (hex text when set from text).
// Without it the password comes from the file named by the password-file parameter, which must
// be a regular file readable by its owner only (anything else is refused with a log line).
class VncAuthPasswdParameter : public BinaryParameter, public VncAuthPasswdGetter {
public:
    VncAuthPasswdParameter(const char* name, const char* desc, StringParameter* passwdFile);
    char* getVncAuthPasswd() override;

private:
    StringParameter* passwdFile;
};

class SSecurityFactoryStandard : public SSecurityFactory {
public:
    SSecurity* getSSecurity(rdr::U8 secType, bool reverseConnection) override;
    void getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) override;
    bool isSecTypeSupported(rdr::U8 secType) override;

    static StringParameter sec_types;
    static StringParameter rev_sec_types;
    static StringParameter vncAuthPasswdFile;
    static VncAuthPasswdParameter vncAuthPasswd;
};

}  // namespace rfb
