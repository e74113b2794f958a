// Helpers shared by the suites that send requests through the fake web API: a recorder of one
// request's result and the Basic credentials text the engine must send.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "framecore/base/WBase64.h"

namespace wiretest {

// Records the result a request's callback delivers, with the error record of its task.
template <class T>
struct Got {
    std::atomic<int> calls{0};
    uint32_t taskId = 0;
    T value{};
    meetingmanager::RespondErrorInfo error;
    std::function<void(uint32_t, const T&)> Callback(meetingmanager::CMeetingFrontManager* fm) {
        return [this, fm](uint32_t id, const T& v) {
            taskId = id;
            value = v;
            if (meetingmanager::RespondErrorInfo* e = fm->GetErrorInfo(id)) error = *e;
            ++calls;
        };
    }
};

// Base64 of "id:secret", as it follows "Basic " in the Authorization header.
inline std::string Basic(const std::string& plain) {
    std::string out(CBase64::GetEncodeLen((int)plain.size()) + 1, '\0');
    int n = CBase64::EncodeBase64((const unsigned char*)plain.data(), (int)plain.size(), (unsigned char*)out.data(),
                                  (int)out.size());
    out.resize(n > 0 ? n : 0);
    return out;
}

}  // namespace wiretest
