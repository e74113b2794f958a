#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"

#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/AppShell.h"
#include "platform/uikit/Constraints.h"

using namespace zmplatform;

namespace {

struct LocalUser {
    uint64_t dwUserID = 0;
    uint8_t bDataState = 0;
};

// The local user as the core's user manager knows it.
LocalUser LocalCoreUser() {
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
    return {local.dwUserID, local.bDataState};
}

}  // namespace

DataBlockView::DataBlockView(const CGRect& frame) : UIView(frame) {}

DataBlockView::~DataBlockView() = default;

std::shared_ptr<DataBlockView> DataBlockView::initWithContentView(const UIViewRef& content, int32_t type) {
    auto block = make<DataBlockView>(CGRectZero);
    block->dataType = type;
    block->dwUserID = 0;
    if (!content) return block;
    content->removeFromSuperview();
    content->setTag(kContentTag);
    block->addSubview(content);
    UIView* owner = block.get();
    content->remakeConstraints([owner](ConstraintMaker& make) {
        make.center().equalTo(owner);
        make.size().equalTo(owner);
    });
    return block;
}

std::shared_ptr<DataBlockView> DataBlockView::initWithContentView(const UIViewRef& content, uint64_t vote,
                                                                  const std::string& title) {
    auto block = initWithContentView(content, 5);
    block->voteID = vote;
    block->voteName = title;
    return block;
}

UIView* DataBlockView::contentView() const {
    for (const auto& v : subviews())
        if (v->tag() == kContentTag) return v.get();
    return nullptr;
}

uint64_t DataBlockView::dataID() const {
    if (dataType == 5) return voteID;
    if (dataType == 1) {
        auto board = dynamic_cast<WBUIView*>(contentView());
        return board ? board->wbid : 0;
    }
    return dwUserID;
}

std::string DataBlockView::name() const {
    switch (dataType) {
    case 1: {
        auto board = dynamic_cast<WBUIView*>(contentView());
        return board ? board->wbName : std::string();
    }
    case 2: return getCommonStringByKey("screensharingTitle");
    case 4: return getCommonStringByKey("mediasharingTitle");
    case 5: return voteName;
    default: return std::string();
    }
}

std::string DataBlockView::nameAndPage() const {
    auto board = dataType == 1 ? dynamic_cast<WBUIView*>(contentView()) : nullptr;
    if (!board) return std::string();
    return board->wbName + "(" + std::to_string(board->current_Page) + "/" + std::to_string(board->totalPage) + ")";
}

void DataBlockView::destory(bool destroy) { destory(destroy, userID, rightsIndex, dwUserID, dataID(), dataType); }

void DataBlockView::destory(bool destroy, uint64_t owner, int32_t index, uint64_t sharer, uint64_t id, int32_t type) {
    const uint64_t local = LocalCoreUser().dwUserID;
    if (type == 5 || (owner == 0 && local != 0)) {
        dateViewDestoryImp(destroy, sharer, id, type);
        return;
    }
    auto& rights = RolePermissionManager::shared();
    const bool host = rights.isGiveHost();
    auto share = rights.shareHelper();
    const bool mayShare = share && share->enable();
    if (host && mayShare) return;
    if (!mayShare) {
        dateViewDestoryImp(destroy, sharer, id, type);
        return;
    }
    const int32_t code = owner == 0 ? 4 : type == 4 ? 5 : type == 1 ? 6 : 4;
    rights.requestOperateRights(0, code, static_cast<int32_t>(owner), index,
                                [destroy, sharer, id, type](bool success, const std::shared_ptr<OperateRightsDataObj>&) {
                                    if (!success) return;
                                    dateViewDestoryImp(destroy, sharer, id, type);
                                    dateViewReleaseAutoLayout();
                                });
}

void DataBlockView::dateViewDestoryImp(bool destroy, uint64_t sharer, uint64_t id, int32_t type) {
    switch (type) {
    case 1: {
        auto service = DataAreaService::instance();
        const auto board = static_cast<DataAreaService::WBID>(id);
        if (auto op = service->wbOperater()) op->close(board);
        if (destroy) {
            service->signalCloseWB.sendNext(board);
            service->removeSubFileList(id);
        } else {
            service->signalSaveWhiteBoard.sendNext(board);
        }
        break;
    }
    case 2: {
        if (sharer == 0) break;
        auto local = UsersService::shareInstance().localUser();
        auto info = local ? local->userInfo() : nullptr;
        auto room = MeetingRoomService::current();
        if (!room) break;
        if (info && sharer == info->dwUserID) {
            if (destroy)
                room->removeLocalShareScreenSignal.sendNext({});
            else
                room->shareScreenSignal.sendNext({});
        } else if (auto adaptor = room->adaptor_MeetingRoomState()) {
            adaptor->UserVNCState(sharer, 0);
        }
        break;
    }
    case 4: meetingInsideManager::instance().signalMediaShare.sendNext(nullptr); break;
    case 5:
        if (auto writer = ConfDataContainerAdaptor::getInstance().msgWriter()) writer->writeCloseVoteWithID(id, sharer);
        break;
    default: break;
    }
}

void DataBlockView::dateViewReleaseAutoLayout() {
    const LocalUser local = LocalCoreUser();
    for (const auto& block : DataAreaService::instance()->dataBlockViewArray.get())
        if (block && block->userID == local.dwUserID) return;
    auto& rights = RolePermissionManager::shared();
    if (local.bDataState == 2 || !rights.isCanAutoLayout()) return;
    rights.requestOperateRights(0, 1, static_cast<int32_t>(local.dwUserID), 0,
                                [](bool, const std::shared_ptr<OperateRightsDataObj>&) {});
}
