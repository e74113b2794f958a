#include "ZODudu/rfb/SSecurityVncAuth.h"

#include <cstring>

#include "ZODudu/rfb/ConnExceptions.h"
#include "ZODudu/rfb/Des.h"
#include "ZODudu/rfb/InStream.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/Password.h"
#include "ZODudu/rfb/RandomStream.h"
#include "ZODudu/rfb/SConnection.h"

namespace rfb {

namespace {
LogWriter vncAuthLog("SVncAuth");
}

SSecurityVncAuth::~SSecurityVncAuth() {
    wipeBytes(challenge, sizeof challenge);
    wipeBytes(response, sizeof response);
}

bool SSecurityVncAuth::processMsg(SConnection* sc) {
    rdr::InStream* is = sc->getInStream();
    rdr::OutStream* os = sc->getOutStream();

    if (!sentChallenge) {
        rdr::RandomStream rs;
        if (rs.readBytes(challenge, 16) != 16) throw rdr::Exception("SSecurityVncAuth: no random challenge");
        os->writeBytes(challenge, 16);
        os->flush();
        sentChallenge = true;
        return false;
    }

    while (responsePos < 16 && is->check(1, 1, false) > 0) response[responsePos++] = is->readU8();
    if (responsePos < 16) return false;

    PlainPasswd passwd(pg ? pg->getVncAuthPasswd() : nullptr);
    if (!passwd.buf) throw AuthFailureException("No password configured for VNC Auth");

    unsigned char key[8] = {};
    size_t n = std::strlen(passwd.buf);
    std::memcpy(key, passwd.buf, n < 8 ? n : 8);
    unsigned char expected[16];
    {
        DesKey ks;
        deskey(key, EN0, &ks);
        des(ks, challenge, expected);
        des(ks, challenge + 8, expected + 8);
    }
    wipeBytes(key, 8);

    unsigned char diff = 0;
    for (int i = 0; i < 16; i++) diff |= static_cast<unsigned char>(expected[i] ^ response[i]);
    wipeBytes(expected, 16);
    if (diff == 0) return true;
    vncAuthLog.debug("response does not match");
    throw AuthFailureException("Authentication failure");
}

}  // namespace rfb
