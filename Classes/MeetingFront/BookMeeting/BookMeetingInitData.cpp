#include "Classes/MeetingFront/BookMeeting/BookMeetingInitData.h"

using zmplatform::Value;

namespace {

void SetText(Value& v, const char* key, const std::string& text) {
    if (!text.empty()) v.set(key, Value(text));
}

}  // namespace

Value BookMeetingInitData::toValue() const {
    Value v = TQDataModel::toValue();
    SetText(v, "token", token);
    SetText(v, "nickName", nickName);
    v.set("userId", Value(userId));
    return v;
}

Value BookMeetingDetailInitData::toValue() const {
    Value v = TQDataModel::toValue();
    SetText(v, "token", token);
    v.set("room", Value(room));
    v.set("userId", Value(userId));
    v.set("openAudio", Value(openAudio));
    v.set("openCamera", Value(openCamera));
    return v;
}
