// What the booking pages get when they ask for their init data ("initPage"): the base's
// interface address, client credential and language, plus the page's own fields. Empty texts
// are left out of the reply (a page tells "no nickname" by the key's absence).
#pragma once

#include <cstdint>
#include <string>

#include "Classes/Base/WebPage/TQDataModel.h"

// "createMeeting": the web client's token, the user's last nickname and id.
class BookMeetingInitData : public TQDataModel {
public:
    std::string token;
    std::string nickName;
    int64_t userId = 0;
    zmplatform::Value toValue() const override;
};

// "meetingDetail": the token, the booked room, the user's id, audio and camera off.
class BookMeetingDetailInitData : public TQDataModel {
public:
    std::string token;
    int64_t room = 0;
    int64_t userId = 0;
    int64_t openAudio = 0;
    int64_t openCamera = 0;
    zmplatform::Value toValue() const override;
};
