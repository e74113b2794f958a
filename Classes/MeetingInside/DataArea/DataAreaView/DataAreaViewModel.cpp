#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"

#include <algorithm>
#include <array>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfMsgWriterAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

using Unit = rx::Unit;

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// The extension of a file name: what follows its last dot, "" without one.
std::string ExtensionOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

bool Matches(const DataBlockObj& b, const DataBlockObj& other) {
    return b.dataID == other.dataID && b.dataType == other.dataType;
}

// The permission types whose notifications push the access mode (when the helper is missing).
const std::vector<int64_t> kAccessModePermissions{31, 29, 30, 33};

}  // namespace

DataAreaViewModel::~DataAreaViewModel() {
    m_subscriptions.dispose();
    signalRemoveDataBlock.sendCompleted();
    signalActiveDataBlock.sendCompleted();
    signalAddWBBlock.sendCompleted();
    signalAddVNCBlock.sendCompleted();
    signalModifyVNCAudio.sendCompleted();
    signalAddMediaShareBlock.sendCompleted();
    signalSetProgress.sendCompleted();
    signalSetCurPage.sendCompleted();
    signalInteractionEnabled.sendCompleted();
    signalCloseAllDataBlock.sendCompleted();
    signalGo2Document.sendCompleted();
    signalLoseSpeaker.sendCompleted();
    signalAddVoteBlock.sendCompleted();
    signalStopVote.sendCompleted();
    signalSaveWhiteBoard.sendCompleted();
    signalSaveWhiteBoardResult.sendCompleted();
    signalDeviceCanNotMark.sendCompleted();
    signalStopLocalVNC.sendCompleted();
}

void DataAreaViewModel::initialize() {
    ZMViewModel::initialize();
    dwWBNameIndex = 1;
    lastMediaShareInfo = std::make_shared<insideOnMediaShareState>();
    fileTypeErrorDict.clear();

    std::weak_ptr<Object> weakObject = weak_from_this();
    auto weak = [weakObject] { return std::static_pointer_cast<DataAreaViewModel>(weakObject.lock()); };
    using rx::Command;
    using rx::Signal;
    updateWBAccessModeCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        if (auto self = weak()) self->updateWBAccessMode();
        return Signal<Unit>::empty();
    });
    createWhiteBoardCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        if (auto self = weak()) {
            const std::string name = self->wbNewName();
            self->openFileCommand->execute(OpenFile{name, CGSize{0, 0}, 0});
            self->layout()->mainViewLayout.set(2);
        }
        return Signal<Unit>::empty();
    });
    openFileCommand = std::make_shared<Command<OpenFile, Unit>>([weak](const OpenFile& file) {
        if (auto self = weak()) self->openFile(file);
        return Signal<Unit>::empty();
    });
    shareDocumentCommand = std::make_shared<Command<Unit, Unit>>([weak](const Unit&) {
        if (auto self = weak()) {
            if (self->checkWhiteBoardCount())
                self->signalGo2Document.sendNext(Unit{});
            else
                self->layout()->mainViewLayout.set(2);
        }
        return Signal<Unit>::empty();
    });

    auto& subs = m_subscriptions;
    auto layoutModel = layout();
    auto& hub = meetingInsideManager::instance();
    auto service = DataAreaService::instance();
    // On the main queue, for the service's subjects sent on the component's thread.
    auto main = [weakObject](auto f) {
        return [weakObject, f](const auto& value) {
            DispatchQueue::main().async([weakObject, f, value] {
                if (auto self = std::static_pointer_cast<DataAreaViewModel>(weakObject.lock())) f(*self, value);
            });
        };
    };
    auto here = [weak](auto f) {
        return [weak, f](const auto& value) {
            if (auto self = weak()) f(*self, value);
        };
    };

    // 1 to 3: the active block, appearing and disappearing.
    subs.add(layoutModel->dataActiveBlockObj.signal().subscribe(
        here([](DataAreaViewModel& self, const BlockRef& n) { self.followActiveBlock(n); })));
    subs.add(willAppearSignal().signal().subscribe(here([](DataAreaViewModel& self, const Unit&) {
        DataAreaService::instance()->isCanMark = true;
        self.signalActiveDataBlock.sendNext(self.layout()->dataActiveBlockObj.get());
    })));
    subs.add(willDisappearSignal().signal().subscribe(
        here([](DataAreaViewModel&, const Unit&) { DataAreaService::instance()->isCanMark = false; })));
    // 4 to 9: shares and participants.
    subs.add(hub.signalMediaShare.signal().subscribe(
        here([](DataAreaViewModel& self, const std::shared_ptr<insideOnMediaShareState>& e) { self.onMediaShare(e); })));
    subs.add(hub.signalUserVNCState.signal().subscribe(
        here([](DataAreaViewModel& self, const std::shared_ptr<insideOnVNCState>& e) { self.onVNCState(e); })));
    subs.add(hub.signalUserDataState.signal().subscribe(here(
        [](DataAreaViewModel& self, const std::shared_ptr<insideOnUserDataState>& e) { self.onUserDataState(e); })));
    subs.add(hub.signalUserVNCAudioState.signal().subscribe(here(
        [](DataAreaViewModel& self, const std::shared_ptr<insideOnVNCAudioState>& e) { self.onVNCAudioState(e); })));
    subs.add(hub.signalUserEnter.signal().subscribe([weakObject](const std::shared_ptr<RoomUserInfoObj>& u) {
        DispatchQueue::main().after(kUserEnterDelayMs, [weakObject, u] {
            if (auto self = std::static_pointer_cast<DataAreaViewModel>(weakObject.lock())) self->onUserEnter(u);
        });
    }));
    subs.add(hub.signalUserLeave.signal().subscribe(here([](DataAreaViewModel& self, const std::optional<uint64_t>& n) {
        if (n) self.onUserLeave(*n);
    })));
    // 10 to 13: the whiteboard component's boards.
    subs.add(service->signalCloseAllWB.signal().subscribe(
        main([](DataAreaViewModel& self, const Unit&) { self.OnCloseAllWB(); })));
    subs.add(service->signalInitWB.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::shared_ptr<WBData>>& t) {
            self.OnInitWB(std::get<0>(t), std::get<1>(t));
        })));
    subs.add(service->signalActiveWB.signal().subscribe(
        main([](DataAreaViewModel& self, const uint32_t& w) { self.OnActiveWB(w); })));
    subs.add(service->signalCloseWB.signal().subscribe(
        main([](DataAreaViewModel& self, const uint32_t& w) { self.OnCloseWB(w); })));
    // 14: the local user's mark state.
    subs.add(hub.signalUserWBMarkState.signal().subscribe(
        here([](DataAreaViewModel& self, const std::shared_ptr<insideOnUserWBMarkState>& e) {
            auto users = ConfDataContainerAdaptor::getInstance().userMgr();
            if (!e || !users || static_cast<uint64_t>(e->dwStateUserID) != users->getLocalUserID()) return;
            self.updateWBAccessModeCommand->execute(Unit{});
        })));
    // 15 to 21: pages, messages and transfers.
    subs.add(service->signalSetCurPage.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, int32_t>& t) {
            self.signalSetCurPage.sendNext({std::get<0>(t), std::get<1>(t)});
        })));
    subs.add(service->signalMessage.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, int32_t, std::string>& t) {
            if (!std::get<2>(t).empty()) self.sendError(std::get<2>(t), ZMError::kMessageBox);
        })));
    subs.add(service->signalWillRecvFile.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::string>& t) {
            self.signalSetProgress.sendNext({std::get<0>(t), 0});
        })));
    subs.add(service->signalRecvFileProgress.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::string, int32_t>& t) {
            const int32_t p = std::get<2>(t);
            if (p < -1 || p > 100) {
                ZMLogWarn("board %u: download progress %d dropped", std::get<0>(t), p);
                return;
            }
            self.signalSetProgress.sendNext({std::get<0>(t), p});
            if (p == -1) self.sendError(Text("AnErrorInDownloadingDocument"), ZMError::kOverlayText);
        })));
    subs.add(service->signalRecvSubFileComplete.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::string, int64_t, DataAreaService::PictureRef>& t) {
            self.signalSetProgress.sendNext({std::get<0>(t), 100});
            if (const auto& pic = std::get<3>(t)) self.pictureCheck(std::get<0>(t), ExtensionOf(pic->m_file_name));
        })));
    subs.add(service->signalRecvFileComplete.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::string, std::string>& t) {
            self.signalSetProgress.sendNext({std::get<0>(t), 100});
            self.pictureCheck(std::get<0>(t), std::get<2>(t));
        })));
    subs.add(service->signalSendFileProgress.signal().subscribe(
        main([](DataAreaViewModel& self, const std::tuple<uint32_t, std::string, int32_t>& t) {
            if (std::get<2>(t) == -1) self.sendError(Text("AnErrorInUploadingDocument"), ZMError::kOverlayText);
        })));
    // 22, 23: the thumbnail screen, a local close of everything.
    subs.add(service->isThumbing.signal().subscribe(
        here([](DataAreaViewModel& self, const bool& thumbing) { self.signalInteractionEnabled.sendNext(!thumbing); })));
    subs.add(service->localCloseAllWBSignal.signal().subscribe(here([](DataAreaViewModel& self, const Unit&) {
        const auto active = self.layout()->dataActiveBlockObj.get();
        self.saveWhiteBoardWhenCloseWhiteBoard(active ? active->dataID : 0, true);
    })));
    // 24, 25: closing shares.
    subs.add(service->closeAllSelfShareSignal.signal().subscribe(
        here([](DataAreaViewModel& self, const Unit&) { self.closeShares(true); })));
    subs.add(service->closeAllShareSignal.signal().subscribe(
        here([](DataAreaViewModel& self, const Unit&) { self.closeShares(false); })));
    // 26: a board closed (the component's thread, or the main thread): the question or the close
    // runs on the main thread, where the presenter, the pen and the layout are.
    subs.add(service->signalSaveWhiteBoard.signal().subscribe(
        main([](DataAreaViewModel& self, const uint32_t& w) { self.saveWhiteBoardWhenCloseWhiteBoard(w, false); })));
    // 27: this device cannot annotate.
    subs.add(service->signalCanNotMark.signal().subscribe(
        here([](DataAreaViewModel& self, const std::string& text) { self.signalDeviceCanNotMark.sendNext(text); })));
    // 28 to 30: votes.
    subs.add(hub.signalStartVote.signal().subscribe(
        here([](DataAreaViewModel& self, const std::shared_ptr<CVoteInfoObj>& v) { self.onStartVote(v); })));
    subs.add(hub.signalStopVote.signal().subscribe(
        here([](DataAreaViewModel& self, const uint64_t& n) { self.signalStopVote.sendNext(n); })));
    subs.add(hub.signalCloseVote.signal().subscribe(
        here([](DataAreaViewModel& self, const uint64_t& n) { self.removeDataBlock(n, 5); })));
    // 31: permission changes push the access mode (as long as the view model lives).
    const auto helper = RolePermissionManager::shared().shareHelper();
    zm_addObserverWithPermissions(shared_from_this(), helper ? helper->updateWBAccessModeNotifyName() : kAccessModePermissions,
                                  [weak](const Notification&) {
                                      if (auto self = weak()) self->updateWBAccessModeCommand->execute(Unit{});
                                  });
    // 32: the permission tip.
    subs.add(service->signalCheckSharePermissionTip.signal().subscribe(
        main([](DataAreaViewModel&, const std::string& tip) { ZMAppHUD::showHUDAddTo(nullptr, tip); })));
}

// ---- helpers ----

std::shared_ptr<LocalLayoutModel> DataAreaViewModel::layout() const {
    return MeetingRoomService::shareInstance()->layoutModel();
}

uint64_t DataAreaViewModel::localUserID() const {
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

bool DataAreaViewModel::localIsPresenter() const {
    auto local = UsersService::shareInstance().localUser();
    return local && local->isMainSpeaker();
}

void DataAreaViewModel::setActive(const BlockRef& block) { layout()->dataActiveBlockObj.set(block); }

void DataAreaViewModel::setBlocks(const DataBlockList& list) {
    auto room = MeetingRoomService::shareInstance();
    room->changeDataBlockListInPlace([&] { room->layoutModel()->dataBlockList.set(list); });
}

void DataAreaViewModel::sendError(const std::string& text, uint64_t messageType) {
    errors().sendNext(ZMError::zm_defaultErrorWithDescription(text, messageType));
}

void DataAreaViewModel::postEvent(const std::string& event) {
    if (m_postEvent)
        m_postEvent(event);
    else
        analytics::QPLAgent::postEvent(event);
}

// ---- blocks ----

DataAreaViewModel::BlockRef DataAreaViewModel::creatDataBlock(uint64_t dataID, int32_t dataType) {
    if (dataType != 1 && dataType != 2 && dataType != 4 && dataType != 5) {
        ZMLogWarn("data block of unknown type %d (id %llu) not made", dataType, static_cast<unsigned long long>(dataID));
        return nullptr;
    }
    auto model = layout();
    DataBlockList list = model->dataBlockList.get();
    for (const auto& b : list)
        if (b && b->dataID == dataID && b->dataType == dataType) return b;
    auto block = std::make_shared<DataBlockObj>();
    block->dataID = dataID;
    block->dataType = dataType;
    block->pos = static_cast<uint8_t>(list.size());
    list.push_back(block);
    setBlocks(list);
    return block;
}

void DataAreaViewModel::removeDataBlock(uint64_t dataID, int64_t dataType) {
    auto gone = std::make_shared<DataBlockObj>();
    gone->dataID = dataID;
    gone->dataType = static_cast<int32_t>(dataType);
    signalRemoveDataBlock.sendNext(gone);

    auto model = layout();
    DataBlockList list = model->dataBlockList.get();
    const bool byType = dataType == 2 || dataType == 4;
    const auto found = std::find_if(list.begin(), list.end(), [&](const BlockRef& b) {
        return b && b->dataID == dataID && (!byType || b->dataType == dataType);
    });
    if (found != list.end()) list.erase(found);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->pos = static_cast<uint8_t>(i);
    setBlocks(list);

    if (list.empty()) {
        model->dataActiveBlockObj.set(nullptr);
        model->wbActiveBlockObj.set(nullptr);
        model->activeDataType.set(0);
    } else {
        const auto active = model->dataActiveBlockObj.get();
        const bool listed = active && std::any_of(list.begin(), list.end(), [&](const BlockRef& b) {
                                return b && (b == active || Matches(*b, *active));
                            });
        if (!listed) {
            const auto last = list.back();
            model->dataActiveBlockObj.set(last);
            model->activeDataType.set(last ? last->dataType : 0);
            if (last && localIsPresenter())
                DataAreaService::instance()->wbOperater()->setActive(static_cast<uint32_t>(last->dataID), true);
        }
    }
    DataAreaService::instance()->signalUpdateThumbView.sendNext(Unit{});
}

DataAreaViewModel::BlockRef DataAreaViewModel::createVoteDataBlockWithVoteID(uint64_t voteID) {
    for (const auto& b : layout()->dataBlockList.get())
        if (b && b->dataID == voteID) return b;
    return creatDataBlock(voteID, 5);
}

uint64_t DataAreaViewModel::wbDataBlockCount() const {
    const auto list = layout()->dataBlockList.get();
    return static_cast<uint64_t>(std::count_if(list.begin(), list.end(), [](const BlockRef& b) { return b && b->dataType == 1; }));
}

bool DataAreaViewModel::checkWhiteBoardCount() {
    if (wbDataBlockCount() < kMaxWhiteBoards) return true;
    sendError(Text("wbnotmorethanfive"), ZMError::kOverlayText);
    return false;
}

bool DataAreaViewModel::judgeMainSpeakerHaveShare() const {
    const uint64_t local = localUserID();
    for (const auto& v : DataAreaService::instance()->dataBlockViewArray.get())
        if (v && v->userID == local) return true;
    return false;
}

void DataAreaViewModel::followActiveBlock(const BlockRef& n) {
    auto service = DataAreaService::instance();
    const auto& o = service->oldActiveBlockObj;
    if (o && n && o->dataID != n->dataID) {
        service->isFirstCanNotMark = true;
        service->oldActiveBlockObj = n;
    } else if (!o && n) {
        service->oldActiveBlockObj = n;
    }
    signalActiveDataBlock.sendNext(n);
}

// ---- whiteboards ----

void DataAreaViewModel::updateWBAccessMode() {
    auto& rights = RolePermissionManager::shared();
    const auto helper = rights.shareHelper();
    uint32_t mode = 0;
    if (helper && helper->whiteBoardMark()) mode += 1;
    if (helper && helper->whiteBoardShare()) mode += 2;
    if (helper && helper->whiteBoardSave()) mode += 4;
    if (rights.isCanAutoLayout()) mode += 24;
    DataAreaService::instance()->wbOperater()->setAccessMode(mode);
}

std::string DataAreaViewModel::wbNewName() {
    const std::string name = Text("WhiteBoardName") + " " + std::to_string(dwWBNameIndex);
    ++dwWBNameIndex;
    return name;
}

void DataAreaViewModel::openFile(const OpenFile& file) {
    if (!checkWhiteBoardCount()) return;
    auto service = DataAreaService::instance();
    if (!service->checkHaveWhiteBoardSharePermission()) return;
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
    std::weak_ptr<DataAreaService> weakService = service;
    RolePermissionManager::shared().sharedWithLayoutRights(
        1, 6, static_cast<int32_t>(local.dwUserID), 0,
        [weakService, file](bool success, const std::shared_ptr<OperateRightsDataObj>& r) {
            auto service = weakService.lock();
            if (!service || !success || !r) return;
            service->wbOperater()->openWithUserID(r->user, r->rights_index, std::get<0>(file), std::get<1>(file),
                                                  static_cast<uint32_t>(std::get<2>(file)));
        });
}

void DataAreaViewModel::openWithImage(const std::string& mediaType, const UIImageRef& image) {
    if (checkWhiteBoardCount()) DataAreaService::instance()->openWithImage(mediaType, image);
}

void DataAreaViewModel::OnInitWB(uint64_t wbID, const std::shared_ptr<WBData>& d) {
    updateWBAccessModeCommand->execute(Unit{});
    if (!d || !d->m_document) {
        ZMLogWarn("board %llu initialised without a document: ignored", static_cast<unsigned long long>(wbID));
        return;
    }
    if (d->m_document->m_doc_type != 1) {
        sendError(Text("meetingDataArea_UnSupportWhiteBoard_PPT"), ZMError::kMessageBox);
        return;
    }
    auto b = creatDataBlock(wbID, 1);
    signalAddWBBlock.sendNext({wbID, d});
    auto service = DataAreaService::instance();
    if (service->fileCache().entries(static_cast<uint32_t>(wbID)).empty() && !d->m_document->m_file_path.empty())
        signalSetProgress.sendNext({wbID, 0});

    auto model = layout();
    const uint64_t local = localUserID();
    // The owner as the component reports it: a signed 32-bit id.
    const int64_t owner = d->m_status ? static_cast<int32_t>(d->m_status->m_userId) : 0;
    const bool ownBoard = d->m_status && owner == static_cast<int64_t>(local);
    auto& rights = RolePermissionManager::shared();
    if (localIsPresenter()) {
        if (ownBoard) {
            service->wbOperater()->setActive(static_cast<uint32_t>(wbID), true);
            setActive(b);
        } else if (model->mainViewLayout.get() == 2 && !judgeMainSpeakerHaveShare() && !model->dataActiveBlockObj.get()) {
            setActive(b);
        } else {
            MeetingRoomService::shareInstance()->localMainSpeakerBroadcastLayout();
        }
        return;
    }
    const auto active = model->dataActiveBlockObj.get();
    if (!active || ownBoard) {
        if (rights.isCanAutoLayout()) service->wbOperater()->setActive(static_cast<uint32_t>(wbID), true);
        setActive(b);
        model->mainViewLayout.set(2);
    } else if (rights.isCanAutoLayout()) {
        service->wbOperater()->setActive(static_cast<uint32_t>(active->dataID), true);
    }
}

void DataAreaViewModel::OnActiveWB(uint64_t wbID) {
    auto model = layout();
    for (const auto& b : model->dataBlockList.get()) {
        if (!b || b->dataID != wbID) continue;
        if (model->activeDataType.get() == 1) model->dataActiveBlockObj.set(b);
        model->wbActiveBlockObj.set(b);
    }
}

void DataAreaViewModel::OnCloseWB(uint64_t wbID) { removeDataBlock(wbID, 1); }

void DataAreaViewModel::OnCloseAllWB() {
    auto model = layout();
    DataBlockList kept;
    for (const auto& b : model->dataBlockList.get()) {
        if (!b) continue;
        if (b->dataType == 1)
            signalRemoveDataBlock.sendNext(b);
        else
            kept.push_back(b);
    }
    for (size_t i = 0; i < kept.size(); ++i) kept[i]->pos = static_cast<uint8_t>(i);
    setBlocks(kept);
    model->dataActiveBlockObj.set(kept.empty() ? nullptr : kept.back());
}

bool DataAreaViewModel::isWrongFormat(const std::string& extension) {
    static const std::array<const char*, 6> kAccepted{"jpg", "jpeg", "bmp", "png", "ico", "gif"};
    return std::none_of(kAccepted.begin(), kAccepted.end(), [&](const char* f) { return extension == f; });
}

void DataAreaViewModel::pictureCheck(uint64_t wbID, const std::string& extension) {
    if (fileTypeErrorDict.count(wbID) || !isWrongFormat(extension)) return;
    fileTypeErrorDict[wbID] = 1;
    sendError(Text("picturewrongfromat"), ZMError::kOverlayText);
}

void DataAreaViewModel::saveWhiteBoardWhenCloseWhiteBoard(uint64_t wbID, bool isCloseAll) {
    auto service = DataAreaService::instance();
    if (localIsPresenter() && PeripheralService::sharedInstance()->connectIndex() != -1 && service->isFirstSaveWBPrompt) {
        service->isFirstSaveWBPrompt = false;
        signalSaveWhiteBoard.sendNext(SaveRequest{wbID, isCloseAll});
        return;
    }
    closeWhiteBoardWithDataID(wbID, isCloseAll);
}

void DataAreaViewModel::closeWhiteBoardWithDataID(uint64_t wbID, bool isCloseAll) {
    auto service = DataAreaService::instance();
    if (!isCloseAll) {
        service->signalCloseWB.sendNext(static_cast<uint32_t>(wbID));
        service->removeSubFileList(wbID);
        return;
    }
    auto room = MeetingRoomService::shareInstance();
    auto model = room->layoutModel();
    if (room->productType() == 0) model->mainViewLayout.set(0);
    if (room->productType() == 1 && ZMAppGlobalVariables::shareInstance().firstMainViewLayout() == 0)
        model->mainViewLayout.set(2);
    setBlocks(DataBlockList{});
    model->dataActiveBlockObj.set(nullptr);
    signalCloseAllDataBlock.sendNext(Unit{});
    service->clearWBFileCache();
    service->wbOperater()->closeAll();
}

std::string DataAreaViewModel::albumTitle() {
    return GlobalMethods::isZBMeetingStand() ? kAlbumTitleStandard : kAlbumTitleOther;
}

std::shared_ptr<PHAssetCollection> DataAreaViewModel::fetchAssetCollection(const std::string& title) {
    for (const auto& album : PHPhotoLibrary::sharedPhotoLibrary().fetchAlbums())
        if (album->localizedTitle() == title) return album;
    return nullptr;
}

void DataAreaViewModel::saveWBToPicture(const UIImageRef& image) {
    if (!image) return;
    const std::string title = albumTitle();
    // The result goes out on the library's thread; a view model gone by then has completed the
    // subject, which then takes nothing.
    auto result = signalSaveWhiteBoardResult;
    PHPhotoLibrary::sharedPhotoLibrary().performChanges(
        [image, title] {
            auto asset = PHAssetChangeRequest::creationRequestForAssetFromImage(image);
            auto album = fetchAssetCollection(title);
            auto request = album ? PHAssetCollectionChangeRequest::changeRequestForAssetCollection(album)
                                 : PHAssetCollectionChangeRequest::creationRequestForAssetCollectionWithTitle(title);
            if (asset && request) request->addAssets({asset->placeholderForCreatedAsset()});
        },
        [result](bool success, const Error& error) {
            if (!success) ZMLogWarn("saving the whiteboard failed: %s", error.localizedDescription().c_str());
            result.sendNext(Text(success ? "SaveWhiteBoardSuccess" : "SaveWhiteBoardFailed"));
        });
}

// ---- shares ----

void DataAreaViewModel::onVNCState(const std::shared_ptr<insideOnVNCState>& e) {
    if (!e) return;
    const auto id = static_cast<uint64_t>(e->dwStateUserID);
    if (e->bVNCState != 0) {
        auto b = creatDataBlock(id, 2);
        signalAddVNCBlock.sendNext(e);
        RoomUserInfoObj sharer;
        auto users = ConfDataContainerAdaptor::getInstance().userMgr();
        const bool known = users && users->getUser(id, &sharer);
        postEvent(known && sharer.TerminalType == 16 ? "Receive_casting_screen" : "Receive_sharing_screen");
        if (localIsPresenter()) MeetingRoomService::shareInstance()->setNeedBroadcastLayout(true);
        setActive(b);
        if (!UsersService::shareInstance().hasMainSpeaker()) layout()->mainViewLayout.set(2);
        return;
    }
    if (id == localUserID()) {
        signalStopLocalVNC.sendNext(Unit{});
    } else {
        auto audio = std::make_shared<insideOnVNCAudioState>();
        audio->dwStateUserID = e->dwStateUserID;
        audio->bAudioShareID = 0;
        signalModifyVNCAudio.sendNext(audio);
    }
    removeDataBlock(id, 2);
}

void DataAreaViewModel::onVNCAudioState(const std::shared_ptr<insideOnVNCAudioState>& e) {
    if (e && (e->bAudioShareID == 253 || e->bAudioShareID == 0)) signalModifyVNCAudio.sendNext(e);
}

void DataAreaViewModel::onMediaShare(const std::shared_ptr<insideOnMediaShareState>& e) {
    if (e && (e->bAudioShareID != 0 || e->bVideoShareID != 0 || e->bMediaShareState != 0)) {
        lastMediaShareInfo = e;
        signalAddMediaShareBlock.sendNext(e);
        setActive(creatDataBlock(static_cast<uint64_t>(e->dwStateUserID), 4));
        return;
    }
    if (e) {
        // The kept record may be the hub's own: a copy is changed.
        auto ended = std::make_shared<insideOnMediaShareState>(*lastMediaShareInfo);
        ended->dwStateUserID = 0;
        ended->bAudioShareID = 0;
        ended->bVideoShareID = 0;
        lastMediaShareInfo = ended;
        removeDataBlock(static_cast<uint64_t>(e->dwStateUserID), 4);
        return;
    }
    if (auto writer = ConfDataContainerAdaptor::getInstance().msgWriter())
        writer->writeCloseMediaShareWithState(lastMediaShareInfo.get());
    removeDataBlock(static_cast<uint64_t>(lastMediaShareInfo->dwStateUserID), 4);
}

void DataAreaViewModel::onUserDataState(const std::shared_ptr<insideOnUserDataState>& e) {
    if (!e || static_cast<uint64_t>(e->dwStateUserID) != localUserID()) return;
    if (e->bDataState == 0) {
        signalLoseSpeaker.sendNext(Unit{});
    } else if (e->bDataState == 2) {
        const auto active = layout()->dataActiveBlockObj.get();
        if (active && active->dataType == 1)
            DataAreaService::instance()->wbOperater()->setActive(static_cast<uint32_t>(active->dataID), true);
    }
}

void DataAreaViewModel::onUserEnter(const std::shared_ptr<RoomUserInfoObj>& u) {
    if (!u) return;
    auto& hub = meetingInsideManager::instance();
    const auto id = static_cast<int64_t>(u->dwUserID);
    MeetingRoomService::shareInstance()->addOrRemoveSharedUser(static_cast<uint32_t>(u->dwUserID), u->bDataSharer);
    if (u->bVNCAudioID == 253 && u->bVNCState == 2) {
        auto audio = std::make_shared<insideOnVNCAudioState>();
        audio->dwStateUserID = id;
        audio->bAudioShareID = 253;
        hub.signalUserVNCAudioState.sendNext(audio);
    }
    if (u->bVNCState == 2) {
        auto vnc = std::make_shared<insideOnVNCState>();
        vnc->dwStateUserID = id;
        vnc->bVNCState = 2;
        hub.signalUserVNCState.sendNext(vnc);
    }
    if (u->bDataState == 2 && (u->bAudioShareID != 0 || u->bVideoShareID != 0)) {
        auto media = std::make_shared<insideOnMediaShareState>();
        media->dwStateUserID = id;
        media->bAudioShareID = u->bAudioShareID;
        media->bVideoShareID = u->bVideoShareID;
        media->bMediaShareState = u->bMediaShareState;
        hub.signalMediaShare.sendNext(media);
    }
    auto model = layout();
    const int32_t type = model->activeDataType.get();
    const auto active = model->dataActiveBlockObj.get();
    if (type == 2 || type == 4) {
        for (const auto& b : model->dataBlockList.get()) {
            if (!b || b->dataType != type) continue;
            if (b != active) model->dataActiveBlockObj.set(b);
            break;
        }
    } else if (type == 1) {
        const auto wb = model->wbActiveBlockObj.get();
        if (UsersService::shareInstance().hasMainSpeaker() && !localIsPresenter() && wb && wb != active)
            model->dataActiveBlockObj.set(wb);
    }
}

void DataAreaViewModel::onUserLeave(uint64_t userID) {
    auto user = UsersService::shareInstance().queryUserByUserId(userID);
    auto info = user ? user->userInfo() : nullptr;
    if (!info) return;
    if (info->bVNCState == 2) {
        auto audio = std::make_shared<insideOnVNCAudioState>();
        audio->dwStateUserID = static_cast<int64_t>(userID);
        signalModifyVNCAudio.sendNext(audio);
        removeDataBlock(userID, 2);
    }
    if (info->bMediaShareState == 2) removeDataBlock(userID, 4);
}

void DataAreaViewModel::closeShares(bool onlyLocal) {
    const uint64_t local = localUserID();
    // Collected first: closing changes the service's list.
    std::vector<std::shared_ptr<DataBlockView>> closing;
    for (const auto& v : DataAreaService::instance()->dataBlockViewArray.get())
        if (v && (!onlyLocal || v->userID == local)) closing.push_back(v);
    for (const auto& v : closing)
        make<DataBlockView>()->destory(false, v->userID, v->rightsIndex, v->dwUserID, v->dataID(), v->dataType);
    if (onlyLocal) RolePermissionManager::shared().setIsGiveHost(false);
}

void DataAreaViewModel::onStartVote(const std::shared_ptr<CVoteInfoObj>& v) {
    if (!v) return;
    signalAddVoteBlock.sendNext(v);
    setActive(createVoteDataBlockWithVoteID(v->getVoteID()));
    if (UIApplication::sharedApplication().applicationState() != UIApplicationState::Background) return;
    UNNotificationRequest note;
    note.identifier = "vote-" + std::to_string(v->getVoteID());
    for (const auto& user : UsersService::shareInstance().usersList()) {
        auto info = user ? user->userInfo() : nullptr;
        if (info && info->dwUserID == v->dwSrcUserID()) {
            note.body = info->strNickName + Text("voteinit");
            break;
        }
    }
    UNUserNotificationCenter::currentNotificationCenter().addNotificationRequest(note);
}
