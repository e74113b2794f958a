#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"

#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/AppShell.h"
#include "Classes/Utils/CustomUI/PopSheetViewController.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/ResettableOnce.h"

using zmplatform::rx::Unit;

namespace {

zmplatform::ResettableOnce<MeetingRoomService>& RoomServiceHolder() {
    static auto* holder = new zmplatform::ResettableOnce<MeetingRoomService>();  // lives as long as the process
    return *holder;
}

const DataBlockList& NoBlocks() {
    static const DataBlockList none;
    return none;
}

}  // namespace

std::shared_ptr<MeetingRoomService> MeetingRoomService::shareInstance() { return RoomServiceHolder().get(&MeetingRoomService::Make); }

std::shared_ptr<MeetingRoomService> MeetingRoomService::current() { return RoomServiceHolder().peek(); }

void MeetingRoomService::destroy() {
    // Ended here, outside the holder's lock, even while a caller still holds it.
    std::shared_ptr<MeetingRoomService> gone = RoomServiceHolder().reset();
    if (gone) gone->Teardown();
}

std::shared_ptr<MeetingRoomService> MeetingRoomService::Make() {
    // Rights requests go to the room of the service being held.
    static const bool writerInstalled = [] {
        RolePermissionManager::shared().setRightsWriter([](const OperateRightsDataObj& request) {
            if (auto room = MeetingRoomService::current()) room->WriteQueryOperateRights(&request);
        });
        // The pop-up sheets lay their buttons out across the landscape width while the room is in landscape.
        PopSheetRowCell::setLandscapeQuery([] {
            const std::shared_ptr<MeetingRoomService> room = MeetingRoomService::current();
            return room && room->isLandscape();
        });
        return true;
    }();
    (void)writerInstalled;
    auto service = std::make_shared<MeetingRoomService>(Token{});
    service->bindWndLayout();
    service->bindViewModel();
    service->initMeetingRoomData();
    return service;
}

MeetingRoomService::MeetingRoomService(Token)
    : m_layoutModel(std::make_shared<LocalLayoutModel>()),
      m_roomWndModel(std::make_shared<RoomWndStateObj>()),
      m_currentRoomInfo(std::make_shared<RoomInfoObj>()),
      m_clientConfig(std::make_shared<ClientConfigObj>()) {
    m_adaptor = std::make_shared<MeetingRoomStateAdaptor>();
    m_adaptor->initWithUICallback(meetingInsideManager::shared());
}

MeetingRoomService::~MeetingRoomService() { Teardown(); }

void MeetingRoomService::Teardown() {
    if (m_tornDown) return;
    m_tornDown = true;
    m_wndLayoutDisposable.dispose();
    m_untilFreed.dispose();
    applyMaster.sendCompleted();
    showToolsBar.sendCompleted();
    exitMeetingRoomSubject.sendCompleted();
    networkIsNotAvailabeleSignal.sendCompleted();
    shareScreenSignal.sendCompleted();
    removeLocalShareScreenSignal.sendCompleted();
    debugPrint("MeetingRoomService dealloc +++++++");
    // Letting go of the adaptor removes the room listener.
    m_adaptor.reset();
}

void MeetingRoomService::bindWndLayout() {
    std::weak_ptr<MeetingRoomService> weak = weak_from_this();
    m_wndLayoutDisposable =
        meetingInsideManager::instance().signalWndState.signal().subscribe([weak](const std::shared_ptr<insideOnWndState>& w) {
            if (auto self = weak.lock()) self->onRemoteLayout(w);
        });
    auto broadcast = [weak](const auto&) {
        if (auto self = weak.lock()) self->localMainSpeakerBroadcastLayout();
    };
    const LocalLayoutModel& m = *m_layoutModel;
    m_untilFreed.add(m.mainViewLayout.signal().distinctUntilChanged().subscribe(broadcast));
    m_untilFreed.add(m.dataActiveBlockObj.signal().distinctUntilChanged().subscribe(broadcast));
    m_untilFreed.add(m.videoBlockList.signal().distinctUntilChanged().subscribe(broadcast));
    m_untilFreed.add(m.dataBlockList.signal().distinctUntilChanged().subscribe([weak](const auto&) {
        auto self = weak.lock();
        if (self && !self->m_dataBlockListInPlace) self->localMainSpeakerBroadcastLayout();
    }));
    m_untilFreed.add(m.fullVideoBlockObj.signal().distinctUntilChanged().subscribe(broadcast));
}

void MeetingRoomService::bindViewModel() {
    std::weak_ptr<MeetingRoomService> weak = weak_from_this();
    auto& hub = meetingInsideManager::instance();
    m_untilFreed.add(hub.signalSetAudioParamByRemote.signal().subscribe([weak](const std::shared_ptr<AudioParamObj>& p) {
        auto self = weak.lock();
        if (self && p && p->nPlayVolume > 0) self->m_isSlience.set(false);
    }));
    m_untilFreed.add(hub.signalRoomEnableChatCheck.signal().subscribe([weak](const bool& on) {
        if (auto self = weak.lock()) self->m_currentRoomInfo->bEnableChatCheck = on;
    }));
}

void MeetingRoomService::initMeetingRoomData() {
    auto& container = ConfDataContainerAdaptor::getInstance();
    container.getCurrentRoomInfo(m_currentRoomInfo.get());
    if (auto config = container.config()) config->ReadClientConfig(m_clientConfig.get());
    const auto& room = m_clientConfig->config;
    if (!room || room->bEnableVideo != 1)
        m_productType = 2;
    else
        m_productType = m_clientConfig->nInitWndMode == 2 ? 1 : 0;
}

void MeetingRoomService::onRemoteLayout(const std::shared_ptr<insideOnWndState>& wnd) {
    if (!wnd || !wnd->state) return;
    const std::shared_ptr<RoomWndStateObj> state = wnd->state;
    m_roomWndModel = state;
    m_isNewProtocol = wnd->isNewProtocol;
    m_needBroadcastLayout = false;
    LocalLayoutModel& model = *m_layoutModel;

    if (state->layoutMode == 3) {
        ZMAppGlobalVariables& globals = ZMAppGlobalVariables::shareInstance();
        if (globals.firstMainViewLayout() == UINT64_MAX) globals.setFirstMainViewLayout(0);
        model.mainViewLayout.set(0);
    } else {
        model.mainViewLayout.set(2);
    }

    // Held here: the broadcasts these changes start may replace the state's lists.
    const std::shared_ptr<AreaDataObj> tab = state->tabArea;
    const DataBlockList tabBlocks = tab ? tab->dataBlockList : DataBlockList{};
    const int32_t tabData = tab ? tab->userData : 0;
    bool mediaShare = false;
    if (wnd->isNewProtocol) {
        if (tab && tabData >= 0 && static_cast<size_t>(tabData) < tabBlocks.size() && tabBlocks[tabData]) {
            const std::shared_ptr<DataBlockObj> wanted = tabBlocks[tabData];
            bool known = false;
            for (const auto& block : model.dataBlockList.get()) {
                if (block && block->dataID == wanted->dataID) {
                    model.dataActiveBlockObj.set(wanted);
                    DataAreaService::instance()->signalUpdateThumbView.sendNext(Unit{});
                    known = true;
                    break;
                }
            }
            if (!known) mediaShare = wanted->dataType == 4;
            if (auto active = model.dataActiveBlockObj.get()) active->pos = static_cast<uint8_t>(tabData);
            model.activeDataType.set(wanted->dataType);
        }
        if (tabBlocks.empty()) model.activeDataType.set(0);
    } else {
        const int32_t wantedType = tabData;
        auto active = model.dataActiveBlockObj.get();
        if ((active ? active->dataType : 0) != wantedType) {
            for (const auto& block : model.dataBlockList.get()) {
                if (block && block->dataType == wantedType) {
                    model.dataActiveBlockObj.set(wantedType == 1 ? model.wbActiveBlockObj.get() : block);
                    break;
                }
            }
        }
        if (wantedType == 0 && model.dataBlockList.get().empty()) {
            model.dataActiveBlockObj.set(nullptr);
        } else {
            auto now = model.dataActiveBlockObj.get();
            mediaShare = wantedType == 4 && (now ? now->dataType : 0) != 4;
        }
        model.activeDataType.set(wantedType);
    }

    // The room shows a media share this client lacks: the data area opens it.
    if (mediaShare) meetingInsideManager::instance().signalMediaShare.sendNext(std::make_shared<insideOnMediaShareState>());

    model.videoBlockList.set(state->splitArea ? state->splitArea->dataBlockList : NoBlocks());
    model.isFullLocalVideo.set(false);
    model.fullVideoBlockObj.set(state->fullDataBlock);
    m_needBroadcastLayout = true;
}

void MeetingRoomService::localMainSpeakerBroadcastLayout() {
    if (!RolePermissionManager::shared().isCanAutoLayout()) return;
    RoomWndStateObj& w = *m_roomWndModel;
    if (!w.tabArea) w.tabArea = std::make_shared<AreaDataObj>();
    if (!w.splitArea) w.splitArea = std::make_shared<AreaDataObj>();
    const LocalLayoutModel& model = *m_layoutModel;
    const int64_t mainView = model.mainViewLayout.get();
    w.layoutMode = mainView == 2 ? (m_productType == 1 ? 2 : 1) : 3;
    if (mainView == 0) w.splitArea->userData = kVideoSplitStyle;
    const DataBlockList blocks = model.dataBlockList.get();
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]) blocks[i]->pos = static_cast<uint8_t>(i);
    w.tabArea->dataBlockList = blocks;
    const auto active = model.dataActiveBlockObj.get();
    w.tabArea->userData = active ? active->pos : 0;
    w.splitArea->dataBlockList = model.videoBlockList.get();
    w.fullArea = model.fullAreaObj.get();
    w.fullDataBlock = model.fullVideoBlockObj.get();
    if (m_adaptor) m_adaptor->OnWndState(&w, true, true);
}

void MeetingRoomService::changeDataBlockListInPlace(const std::function<void()>& change) {
    const bool outer = m_dataBlockListInPlace;
    m_dataBlockListInPlace = true;
    change();
    m_dataBlockListInPlace = outer;
}

void MeetingRoomService::setLayoutModelSplit(int64_t split) {
    m_needBroadcastLayout = true;
    if (auto full = m_layoutModel->fullAreaObj.get()) {
        full->style = 0;
        full->idSet.clear();
    }
    if (!m_roomWndModel->splitArea) m_roomWndModel->splitArea = std::make_shared<AreaDataObj>();
    m_roomWndModel->splitArea->userData = static_cast<int32_t>(split);
    localMainSpeakerBroadcastLayout();
    m_needBroadcastLayout = false;
}

void MeetingRoomService::addOrRemoveSharedUser(uint32_t userId, uint8_t state) {
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
    if (uint64_t{userId} == local.dwUserID) return;
    auto at = std::find(m_sharedUsers.begin(), m_sharedUsers.end(), userId);
    if (state == 0 && at != m_sharedUsers.end()) m_sharedUsers.erase(at);
    if (state == 2 && at == m_sharedUsers.end()) m_sharedUsers.push_back(userId);
}

void MeetingRoomService::WriteQueryOperateRights(const OperateRightsDataObj* data) {
    if (m_adaptor && data != nullptr) m_adaptor->WriteQueryOperateRights(data);
}
