// What a contact call reads and calls around it: the network and presence state, the presence
// adaptor's invitations, the web API's instant meetings, the signed-in account, the app's
// flags, the current room and the meeting list's start-up. Each call has the app's answer as
// its default (the front service, the data container, the app's flags, the web facade), so a
// test derives and replaces only what it fakes.
//
// Main thread, but for the presence calls, which the adaptor allows from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/WebRecords.h"

class LoginParamObj;
class RoomInfoObj;
class UserOnlineAdaptor;

class ContactCallEnvironment {
public:
    virtual ~ContactCallEnvironment() = default;

    // ---- network and presence ----
    virtual bool isEnableInterNet();
    // The presence adaptor of the data container's presence component; null without one.
    virtual std::shared_ptr<UserOnlineAdaptor> userOnlineAdaptor();
    virtual bool isPaasOnlineReconnecting();
    // The adaptor's calls (null adaptor: -1, NO).
    virtual int64_t inviteUsers(const std::shared_ptr<UserOnlineAdaptor>& adaptor, const std::vector<int64_t>& userIds,
                                const std::shared_ptr<InviteDataObj>& data);
    virtual bool acceptInvite(const std::shared_ptr<UserOnlineAdaptor>& adaptor, uint64_t inviterUserId,
                              uint64_t inviteId, bool accept);
    virtual bool abandonInvite(const std::shared_ptr<UserOnlineAdaptor>& adaptor, uint64_t inviteId,
                               const std::vector<int64_t>& userIds);

    // ---- the web API ----
    virtual int64_t createInstantMeeting(const tagCreateInstantRoomInfoObj& request,
                                         WebRequestBack<tagInstantRoomDetailInfoObj> back);
    virtual int64_t addInstantMeetingUser(int32_t roomId, const std::vector<int64_t>& userIds,
                                          WebRequestBack<tagRespondInfoObj> back);
    virtual void cancelTask(int64_t taskId);
    // How long a web request may wait for its reply, in milliseconds.
    virtual uint32_t requestTimeOutMs();

    // ---- the account and the app ----
    // The signed-in web account (null before the account login).
    virtual std::shared_ptr<tagUserInfoObj> userInfoObj();
    virtual void getCachedLoginParam(LoginParamObj* param);
    virtual bool bPublicLogin();
    virtual bool isOnMeetingRoom();
    virtual bool isDoNotDisturbInMeeting();
    // The invite code of the room the user is in (0 outside a room).
    virtual int64_t roomInviteCode();
    // The room screen leaves the meeting.
    virtual void exitMeetingRoom();
    virtual bool getCurrentRoomInfo(RoomInfoObj* room);
    virtual int64_t joinMeetingWay();
    virtual void setJoinMeetingWay(int64_t way);
    // The live meeting list cancels the room start it began (nothing without a list).
    virtual void cancelStartupRoom();

    // The meeting list's cancel, installed by the app (the list is not this module's).
    static void setCancelStartupRoom(std::function<void()> cancel);

    static std::shared_ptr<ContactCallEnvironment> app();
    // The one new view models use from now on (null: the app's).
    static void install(std::shared_ptr<ContactCallEnvironment> environment);
    static std::shared_ptr<ContactCallEnvironment> current();
};
