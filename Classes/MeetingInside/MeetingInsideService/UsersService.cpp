#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"

#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

UsersService& UsersService::shareInstance() {
    static UsersService* service = new UsersService();  // lives as long as the process
    return *service;
}

void UsersService::keepFirst() {
    if (!m_users.empty()) m_localUser.set(m_users.front());
}

std::shared_ptr<BaseUser> UsersService::localUser() {
    keepFirst();
    return m_localUser.get();
}

void UsersService::setUserList(std::vector<std::shared_ptr<BaseUser>> users) {
    m_users = std::move(users);
    keepFirst();
}

rx::Signal<std::string> UsersService::localUserNickName() const {
    return m_localUser.signal()
        .map([](const std::shared_ptr<BaseUser>& user) {
            if (!user) return rx::Signal<std::string>::value(std::string());
            return user->userInfoSignal().map([](const std::shared_ptr<RoomUserInfoObj>& info) {
                return info ? info->strNickName : std::string();
            });
        })
        .switchToLatest();
}

void UsersService::reset() {
    m_users.clear();
    m_localUser.set(nullptr);
}
