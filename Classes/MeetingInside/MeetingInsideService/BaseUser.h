// One participant of the meeting as the screens see it: the room's record of the user
// (RoomUserInfoObj), observable.
//
// Main thread only (the record is changed where the room's events arrive); the signal itself
// may be subscribed from any thread.
#pragma once

#include <memory>

#include "Classes/records/RoomRecords.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Subject.h"

class BaseUser : public zmplatform::Object {
public:
    explicit BaseUser(std::shared_ptr<RoomUserInfoObj> userInfo = nullptr) : m_userInfo(std::move(userInfo)) {}

    std::shared_ptr<RoomUserInfoObj> userInfo() const { return m_userInfo.get(); }
    // Replaces the record and tells the observers.
    void setUserInfo(std::shared_ptr<RoomUserInfoObj> userInfo) { m_userInfo.set(std::move(userInfo)); }
    // Tells the observers that fields of the record changed in place (a new nickname).
    void userInfoChanged() { m_userInfo.set(m_userInfo.get()); }

    // The record now, then again at every setUserInfo and userInfoChanged.
    zmplatform::rx::Signal<std::shared_ptr<RoomUserInfoObj>> userInfoSignal() const { return m_userInfo.signal(); }

private:
    zmplatform::rx::Property<std::shared_ptr<RoomUserInfoObj>> m_userInfo;
};
