// Presence and invitations of the platform presence client as the screens see them: a user's
// presence with one entry per logged-in terminal, and an invitation into a meeting with its
// sender. The converters of RecordConverters.h fill them from and write them to the presence
// client's records (onlinemanager/IUserOnline.h, onlinemanager/JsonSerialization.h). Record
// rules: ClientConfigRecords.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One logged-in terminal of a user.
class UserTerminalInfoObj {
public:
    std::string mutexTerminal;  // the terminal's mutual-exclusion class
    int32_t terminalType = 0;
    uint64_t status = 0;
    // The presence statuses the terminal publishes: the decimal text of a bit mask, empty for
    // none; "1" while its user is in a meeting.
    std::string customInfo;
};

// The presence of one user.
class UserOnlineInfoObj {
public:
    UserOnlineInfoObj() = default;
    UserOnlineInfoObj(const UserOnlineInfoObj&) = delete;
    UserOnlineInfoObj& operator=(const UserOnlineInfoObj&) = delete;

    // Online (status not 0) and some terminal, in list order, publishes the in-meeting status.
    bool isInMeeting() const;

    int32_t userId = 0;
    uint64_t status = 0;  // 0 not online, anything else online
    uint64_t terminalHash = 0;  // changes when a terminal's class, status or text changes
    std::vector<std::shared_ptr<UserTerminalInfoObj>> terminalInfos;
};

// The sender of an invitation.
class InviterObj {
public:
    int32_t userId = 0;
    std::string userName;
    std::string terminal;
};

// An invitation into a meeting.
class InviteDataObj {
public:
    InviteDataObj() = default;
    InviteDataObj(const InviteDataObj&) = delete;
    InviteDataObj& operator=(const InviteDataObj&) = delete;

    std::shared_ptr<InviterObj> inviter = std::make_shared<InviterObj>();
    int32_t inviteCode = 0;  // the number under which the invitees join
    int32_t roomCreateTime = 0;
    int32_t roomCompanyId = 0;
    int32_t calloutType = 0;  // 1: an instant meeting called from the contacts
    int32_t isForce = 0;
    int32_t proxyUserId = 0;
};
