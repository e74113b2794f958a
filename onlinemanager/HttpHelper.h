// The presence component's blocking HTTP client, handed to the signalling connection for the
// access-server query. Each HttpGet or HttpPost starts its request with the asynchronous
// web-request component and waits for the completion of that very request (by the id the
// component gave it), at most the request's time-out plus a margin on the drivable clock.
// Any number of threads may request at once; each gets its own reply. HttpClose ends the
// waits of the requests to one URL; a completion that comes after its caller gave up is
// dropped.
//
// Threads and locks: callers block on their own request's record (its mutex and condition);
// completions arrive on the web-request component's threads. One process-wide lock guards the
// table of requests waited for. It is held while a request is handed to the component, so that
// the request's completion (which takes it too) cannot come before the table entry; it is
// taken before a record's mutex, never after, and never held while a caller waits.
#pragma once

#include <cstdint>

#include "ZODudu/wmultiavmp/zbp_port/IZbpHttpClient.h"
#include "framecore/framework/FrameUnknown.h"

namespace webrequest {
class IWebRequest;
}

namespace onlinemanager {

class HttpHelper : public avcore::IZbpHttpClient {
public:
    // Per-attempt time-out handed to the component, and how much longer a caller waits for
    // the completion before it gives up.
    static constexpr uint32_t kRequestTimeoutSec = 10;
    static constexpr uint32_t kWaitMarginMs = 2000;

    HttpHelper();
    // Ends the waits of this client's requests and releases the component.
    ~HttpHelper() override;
    HttpHelper(const HttpHelper&) = delete;
    HttpHelper& operator=(const HttpHelper&) = delete;

    // Takes the web-request interface of the component (one reference); false for null or a
    // component without it. The component must have been initialised by its owner.
    bool Init(IUnknown* webRequest);

    // The reply body of a 2xx reply; the empty text for no client yet, a null URL, a request the
    // component refused, a failed request, a reply of another status or of 0 bytes, a closed
    // request and one that ran out of time.
    WBASELIB::TStringBase<char> HttpPost(const char* url, const char* body) override;
    WBASELIB::TStringBase<char> HttpGet(const char* url) override;
    // Wakes this client's requests to url (only those); returns 0.
    int32_t HttpClose(const char* url) override;

private:
    WBASELIB::TStringBase<char> WaitResponse(uint32_t type, const char* url, const char* body);

    webrequest::IWebRequest* m_web = nullptr;
};

}  // namespace onlinemanager
