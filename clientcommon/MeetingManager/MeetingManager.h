// What the application reads of the web client's state: the access token and the channel code.
#pragma once

#include <string>

namespace meetingmanager {

class MeetingManager {
public:
    static MeetingManager* GetInstance();
    // The stored access token; the text stays valid until the calling thread's next call.
    const char* GetAccountAuthentication();
    std::string GetChannelCode();
};

}  // namespace meetingmanager
