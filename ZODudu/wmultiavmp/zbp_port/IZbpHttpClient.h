// The blocking HTTP client the signalling connection is given for the access-server query
// (implemented by the presence component's onlinemanager::HttpHelper). No IUnknown part; the
// connection does not own it.
#pragma once

#include <cstdint>

#include "framecore/base/WString.h"

namespace avcore {

class IZbpHttpClient {
public:
    // Each call blocks until its own request has ended and returns the reply body, or the empty
    // text when the request failed, was closed or ran out of time.
    virtual WBASELIB::TStringBase<char> HttpPost(const char* url, const char* body) = 0;
    virtual WBASELIB::TStringBase<char> HttpGet(const char* url) = 0;
    // Ends the requests to this URL that callers wait for (they return the empty text); 0.
    virtual int32_t HttpClose(const char* url) = 0;
    virtual ~IZbpHttpClient() = default;
};

}  // namespace avcore
