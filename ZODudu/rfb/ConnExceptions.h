// Failures of the RFB handshake: the peer refused the connection (with its reason), or the
// authentication failed. Both carry their text like every rdr::Exception.
#pragma once

#include "ZODudu/rfb/Exception.h"

namespace rfb {

class ConnFailedException : public rdr::Exception {
public:
    explicit ConnFailedException(const char* text) : rdr::Exception(text) {}
};

class AuthFailureException : public rdr::Exception {
public:
    explicit AuthFailureException(const char* text = "Authentication failure") : rdr::Exception(text) {}
};

}  // namespace rfb
