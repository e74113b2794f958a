#include "Classes/MeetingInside/AV/AVViewModel.h"

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"

using namespace zmplatform;

void AVViewModel::initialize() {
    isSingleVideoFullScreen = false;
    isOpenLocalVideo = false;
    singleTapGestureSignal = std::make_shared<rx::Subject<TapInfo>>();
    singleViewFullScreenSignal = std::make_shared<rx::Subject<StreamInfo>>();
    singleViewExitFullScreenSignal = std::make_shared<rx::Subject<StreamInfo>>();
    m_switchSmallAndLarge = std::make_shared<rx::Subject<StreamInfo>>();
    m_userMediaInfos.clear();
    fullUserMedia = std::make_shared<UserMediaInfoObj>();
    ZMViewModel::initialize();
    bindViewModel();
}

AVViewModel::~AVViewModel() {
    m_tapSubscription.dispose();
    for (const auto& s : {singleViewFullScreenSignal, singleViewExitFullScreenSignal, m_switchSmallAndLarge})
        if (s) s->sendCompleted();
    if (singleTapGestureSignal) singleTapGestureSignal->sendCompleted();
}

void AVViewModel::bindViewModel() {
    std::weak_ptr<AVViewModel> weak = std::static_pointer_cast<AVViewModel>(shared_from_this());
    m_tapSubscription = singleTapGestureSignal->signal().subscribe([weak](const TapInfo& tap) {
        if (auto self = weak.lock()) self->onSingleTap(tap);
    });
}

void AVViewModel::onSingleTap(const TapInfo& tap) {
    const auto [isLarge, userID, mediaID] = tap;
    auto room = MeetingRoomService::current();
    if (isLarge) {
        if (room) room->showToolsBar.sendNext(rx::Unit{});
        return;
    }
    auto layout = room ? room->layoutModel() : nullptr;
    if (layout && layout->mainViewLayout.get() == 1) {
        room->showToolsBar.sendNext(rx::Unit{});
        return;
    }
    if (userID != 0) m_switchSmallAndLarge->sendNext(StreamInfo{userID, mediaID});
}

void AVViewModel::deleteOverflowedVideo() {
    RoomConfigObj config;
    ConfDataContainerAdaptor::getInstance().getRoomConfig(&config);
    if (m_userMediaInfos.size() <= config.dwVideoBrdCount) return;
    auto& users = UsersService::shareInstance();
    for (auto it = m_userMediaInfos.begin(); it != m_userMediaInfos.end(); ++it) {
        if (!*it) continue;
        auto user = users.queryUserByUserId((*it)->userID);
        auto info = user ? user->userInfo() : nullptr;
        if (!info) continue;
        if (info->bDataState != 2) {
            m_userMediaInfos.erase(it);
            return;
        }
    }
}

std::shared_ptr<DataBlockObj> AVViewModel::creatDataBlock(uint64_t dataID, uint64_t userData, int32_t dataType,
                                                          int64_t pos) {
    auto block = std::make_shared<DataBlockObj>();
    block->dataID = dataID;
    block->dataType = dataType;
    block->userData = uint32_t(userData);
    block->pos = uint8_t(pos & 0xff);
    auto room = MeetingRoomService::current();
    auto layout = room ? room->layoutModel() : nullptr;
    if (layout) {
        for (const auto& existing : layout->videoBlockList.get())
            if (existing && existing->dataID == dataID && uint64_t(existing->userData) == userData) {
                block->pos = existing->pos;
                break;
            }
    }
    return block;
}
