#include "Classes/MeetingInside/ContactCall/ContactCallEnvironment.h"

#include <mutex>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"

namespace {

std::mutex g_lock;
std::shared_ptr<ContactCallEnvironment> g_installed;
std::function<void()> g_cancelStartupRoom;

std::shared_ptr<PaasOnlineAdaptor> Paas() {
    std::shared_ptr<OnlineMgrAdaptor> online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    return online ? online->paasOnlineAdaptor() : nullptr;
}

}  // namespace

bool ContactCallEnvironment::isEnableInterNet() { return NetworkConfigUtils::isEnableInterNet(); }

std::shared_ptr<UserOnlineAdaptor> ContactCallEnvironment::userOnlineAdaptor() {
    std::shared_ptr<PaasOnlineAdaptor> paas = Paas();
    return paas ? paas->userOnlineAdaptor() : nullptr;
}

bool ContactCallEnvironment::isPaasOnlineReconnecting() {
    std::shared_ptr<PaasOnlineAdaptor> paas = Paas();
    return paas && paas->isPaasOnlineReconnecting();
}

int64_t ContactCallEnvironment::inviteUsers(const std::shared_ptr<UserOnlineAdaptor>& adaptor,
                                            const std::vector<int64_t>& userIds,
                                            const std::shared_ptr<InviteDataObj>& data) {
    return adaptor ? adaptor->inviteUsersWithUserIds(userIds, data) : -1;
}

bool ContactCallEnvironment::acceptInvite(const std::shared_ptr<UserOnlineAdaptor>& adaptor, uint64_t inviterUserId,
                                          uint64_t inviteId, bool accept) {
    return adaptor && adaptor->acceptInviteWithInviterUserId(inviterUserId, inviteId, accept);
}

bool ContactCallEnvironment::abandonInvite(const std::shared_ptr<UserOnlineAdaptor>& adaptor, uint64_t inviteId,
                                           const std::vector<int64_t>& userIds) {
    return adaptor && adaptor->abandonInviteWithInviteId(inviteId, userIds);
}

int64_t ContactCallEnvironment::createInstantMeeting(const tagCreateInstantRoomInfoObj& request,
                                                     WebRequestBack<tagInstantRoomDetailInfoObj> back) {
    return MeetingFrontManager::instance().createInstantMeeting(&request, std::move(back));
}

int64_t ContactCallEnvironment::addInstantMeetingUser(int32_t roomId, const std::vector<int64_t>& userIds,
                                                      WebRequestBack<tagRespondInfoObj> back) {
    return MeetingFrontManager::instance().addInstantMeetingUser(roomId, userIds, std::move(back));
}

void ContactCallEnvironment::cancelTask(int64_t taskId) { MeetingFrontManager::instance().cancelTask(taskId); }

uint32_t ContactCallEnvironment::requestTimeOutMs() {
    const double seconds = MeetingFrontManager::instance().mgrTimeOut();
    return seconds > 0 ? static_cast<uint32_t>(seconds * 1000) : static_cast<uint32_t>(MeetingFrontManager::kDefaultTimeOut * 1000);
}

std::shared_ptr<tagUserInfoObj> ContactCallEnvironment::userInfoObj() { return MeetingFrontService::instance().userInfoObj(); }

void ContactCallEnvironment::getCachedLoginParam(LoginParamObj* param) {
    MeetingFrontService::instance().getCachedLoginParam(param);
}

bool ContactCallEnvironment::bPublicLogin() { return MeetingFrontService::instance().bPublicLogin(); }

bool ContactCallEnvironment::isOnMeetingRoom() { return AppDelegateFlags::shared()->isOnMeetingRoom; }

bool ContactCallEnvironment::isDoNotDisturbInMeeting() { return AppDelegateState::flags().isDoNotDisturbInMeeting(); }

int64_t ContactCallEnvironment::roomInviteCode() {
    std::shared_ptr<MeetingRoomService> room = MeetingRoomService::current();
    return room ? room->inviteCode() : 0;
}

void ContactCallEnvironment::exitMeetingRoom() {
    if (std::shared_ptr<MeetingRoomService> room = MeetingRoomService::current())
        room->exitMeetingRoomSubject.sendNext(zmplatform::rx::Unit{});
}

bool ContactCallEnvironment::getCurrentRoomInfo(RoomInfoObj* room) {
    return ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(room);
}

int64_t ContactCallEnvironment::joinMeetingWay() { return ZMAppGlobalVariables::shareInstance().joinMeetingWay(); }

void ContactCallEnvironment::setJoinMeetingWay(int64_t way) { ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(way); }

void ContactCallEnvironment::cancelStartupRoom() {
    std::function<void()> cancel;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        cancel = g_cancelStartupRoom;
    }
    if (cancel) cancel();
}

void ContactCallEnvironment::setCancelStartupRoom(std::function<void()> cancel) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_cancelStartupRoom = std::move(cancel);
}

std::shared_ptr<ContactCallEnvironment> ContactCallEnvironment::app() {
    static const std::shared_ptr<ContactCallEnvironment> app = std::make_shared<ContactCallEnvironment>();
    return app;
}

void ContactCallEnvironment::install(std::shared_ptr<ContactCallEnvironment> environment) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_installed = std::move(environment);
}

std::shared_ptr<ContactCallEnvironment> ContactCallEnvironment::current() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_installed) return g_installed;
    }
    return app();
}
