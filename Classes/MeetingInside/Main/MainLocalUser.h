// What the main screen's parts read of the local user and the localised texts. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"

namespace mainscreen {

inline std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

inline std::shared_ptr<BaseUser> LocalUser() { return UsersService::shareInstance().localUser(); }

inline std::shared_ptr<RoomUserInfoObj> LocalRecord() {
    auto user = LocalUser();
    return user ? user->userInfo() : nullptr;
}

// bState of the local user's audio channel (0 off, 1 requested, 2 speaking); 0 without a user.
inline int64_t LocalAudioState() {
    auto info = LocalRecord();
    return info && info->audioChannel ? info->audioChannel->bState : 0;
}

}  // namespace mainscreen
