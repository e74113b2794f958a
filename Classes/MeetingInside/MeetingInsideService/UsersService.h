// The in-meeting participant service: the room's users, the first of them being the local
// user. One per process (shareInstance), made on first use.
//
// localUser is the first user of the list while the list has any, else the one kept last (none
// before the first user arrived). localUserNickName follows the key path
// "localUser.userInfo.strNickName": the nickname now, then again whenever the local user, its
// record or the record's fields (BaseUser::userInfoChanged) change.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "platform/reactive/Subject.h"

class UsersService {
public:
    static UsersService& shareInstance();

    std::shared_ptr<BaseUser> localUser();

    const std::vector<std::shared_ptr<BaseUser>>& userList() const { return m_users; }
    // Replaces the list (the room's users, the local one first).
    void setUserList(std::vector<std::shared_ptr<BaseUser>> users);

    // The local user's nickname now ("" without a user or a record), then every change.
    zmplatform::rx::Signal<std::string> localUserNickName() const;

    // Forgets the users and the kept local user (between tests).
    void reset();

private:
    UsersService() = default;
    void keepFirst();

    std::vector<std::shared_ptr<BaseUser>> m_users;
    zmplatform::rx::Property<std::shared_ptr<BaseUser>> m_localUser{nullptr, zmplatform::rx::Publish::DistinctValues};
};
