#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"

#include <algorithm>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/Document/DocumentViewController.h"
#include "Classes/MeetingInside/DataArea/Document/WhiteBoardTitleView.h"
#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewController.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageUIView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/DataArea/WhiteBoard/WhiteBoardViewController.h"
#include "Classes/MeetingInside/DataArea/WhiteBoardMarkView/WhiteBoardMarkViewController.h"
#include "Classes/MeetingInside/Media/EmptyTipView.h"
#include "Classes/MeetingInside/Media/mediaShareViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/VNC/VNCViewController.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "Classes/MeetingInside/Vote/VoteViewController.h"
#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/VerticalAlignLabel.h"
#include "Classes/Utils/CustomUI/ZBImagePickerViewController.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/records/NetworkSettings.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/CaptureAuthorization.h"
#include "platform/photos/Photos.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace dataareactl {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

constexpr const char* kOpenSettingsURL = "app-settings:";

std::shared_ptr<LocalLayoutModel> Layout() { return MeetingRoomService::shareInstance()->layoutModel(); }

bool LocalIsPresenter() {
    auto local = UsersService::shareInstance().localUser();
    return local && local->isMainSpeaker();
}

// The local participant's id in the container's record.
uint64_t LocalRecordID() {
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
    return local.dwUserID;
}

WBUIView* BoardOf(const DataBlockView* block) {
    return block ? dynamic_cast<WBUIView*>(block->contentView()) : nullptr;
}

}  // namespace dataareactl

using zmvnc::VncClientSocketManager;

// ---- creation ----

DataAreaViewController::DataAreaViewController() {
    m_viewModel = ZMViewModel::create<DataAreaViewModel>();
    m_vncVC = make<VNCViewController>();
    m_mediaVC = mediaShareViewController::create();
    m_blocks.reserve(11);
    handOver();
    m_wbVC = make<WhiteBoardViewController>();
}

DataAreaViewController::~DataAreaViewController() {
    m_subscriptions.dispose();
    errors.sendCompleted();
    ZMLogInfo("DataAreaViewController dealloc");
}

std::shared_ptr<DataAreaViewController> DataAreaViewController::self() {
    return std::static_pointer_cast<DataAreaViewController>(ref());
}

std::shared_ptr<VNCViewController> DataAreaViewController::vncVC() { return m_vncVC; }

bool DataAreaViewController::isLocalShareScreen() { return m_vncVC && m_vncVC->isLocalShareScreen(); }

uint64_t DataAreaViewController::vncHostUserId() { return m_vncVC ? m_vncVC->dwVncHostUserId : 0; }

int DataAreaViewController::calls(const std::string& operation) const {
    auto it = m_calls.find(operation);
    return it == m_calls.end() ? 0 : it->second;
}

void DataAreaViewController::postEvent(const std::string& event) {
    if (m_postEvent)
        m_postEvent(event);
    else
        analytics::QPLAgent::postEvent(event);
}

uint64_t DataAreaViewController::localUserID() const {
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

void DataAreaViewController::handOver() { DataAreaService::instance()->dataBlockViewArray.set(m_blocks); }

void DataAreaViewController::appendBlock(const std::shared_ptr<DataBlockView>& block) {
    m_blocks.push_back(block);
    handOver();
}

DataBlockView* DataAreaViewController::findDataBlock(uint64_t dataID) const {
    for (const auto& b : m_blocks)
        if (b->dataID() == dataID) return b.get();
    return nullptr;
}

DataBlockView* DataAreaViewController::findDataBlock(uint64_t dataID, int32_t dataType) const {
    for (const auto& b : m_blocks)
        if (b->dataID() == dataID && b->dataType == dataType) return b.get();
    return nullptr;
}

size_t DataAreaViewController::wbDataBlockCount() const {
    return static_cast<size_t>(std::count_if(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b->dataType == 1; }));
}

// ---- views ----

void DataAreaViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setAccessibilityIdentifier("dataAreaControllerView");
    root->setBackgroundColor(UIColor::whiteColor());

    m_titleView = make<WhiteBoardTitleView>();
    m_titleView->setAccessibilityIdentifier("dataAreaTitleView");
    root->addSubview(m_titleView);
    m_titleView->makeConstraints([&](ConstraintMaker& make) {
        make.width().equalTo(root);
        make.height().equalTo(0);
        make.centerX().equalTo(root);
        make.top().equalTo(root);
    });
    auto label = make<VerticalAlignLabel>();
    label->setBottomInterval(5);
    m_wbNameAndPageLabel = label;
    m_titleView->addSubview(m_wbNameAndPageLabel);
    m_wbNameAndPageLabel->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(m_titleView); });
    m_saveWBButton = make<UIButton>();
    m_saveWBButton->setHidden(true);
    m_titleView->addSubview(m_saveWBButton);

    m_contentView = make<UIView>();
    m_contentView->setAccessibilityIdentifier("dataAreaContentView");
    root->addSubview(m_contentView);
    m_contentView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });

    m_emptyTipView = EmptyTipView::initWithFrame(m_contentView->frame());
    m_emptyTipView->setAccessibilityIdentifier("dataAreaEmptyTip");
    m_emptyTipView->setTipImage(UIImage::imageNamed("noFile"));
    m_emptyTipView->setTipStr(dataareactl::Text("ShareEmpty"));
    m_emptyTipView->setHidden(true);
    root->addSubview(m_emptyTipView);
    m_emptyTipView->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(root); });

    std::weak_ptr<DataAreaViewController> weak = self();
    m_wbVC->didClickSaveWhiteBoardBtn = [weak] {
        if (auto s = weak.lock()) s->saveWBToPicture();
    };
    bindViewModel();
}

void DataAreaViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    m_viewModel->willAppearSignal().sendNext(rx::Unit());
}

void DataAreaViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    m_viewModel->didAppearSignal().sendNext(rx::Unit());
}

void DataAreaViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    m_viewModel->willDisappearSignal().sendNext(rx::Unit());
}

void DataAreaViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const double h = view()->bounds().size.height;
    if (h == m_lastHeight) return;
    if (dynamic_cast<WhiteBoardMarkViewController*>(presentedViewController())) return;
    if (!m_contentView->subviews().empty() && m_contentView->subviews().back() == m_wbVC->viewRef()) m_wbVC->reloadIfNeed();
    m_lastHeight = h;
}

// ---- subscriptions ----

void DataAreaViewController::bindViewModel() {
    std::weak_ptr<DataAreaViewController> weak = self();
    auto vm = m_viewModel;
    auto service = DataAreaService::instance();
    auto& subs = m_subscriptions;

    if (auto op = service->wbOperater())
        subs.add(op->setCurPageCalls.signal().subscribe([weak](const std::tuple<uint32_t, int32_t>&) {
            auto s = weak.lock();
            if (!s) return;
            s->m_wbVC->updateWBLabel();
            if (s->m_wbNameAndPageLabel) s->m_wbNameAndPageLabel->setText("");
        }));
    subs.add(vm->signalAddWBBlock.signal().subscribe([weak](const std::tuple<uint64_t, std::shared_ptr<WBData>>& t) {
        if (auto s = weak.lock()) s->addWBBlock(std::get<0>(t), std::get<1>(t));
    }));
    subs.add(vm->signalAddMediaShareBlock.signal().subscribe([weak](const std::shared_ptr<insideOnMediaShareState>& e) {
        if (auto s = weak.lock()) s->addMediaShareBlock(e);
    }));
    subs.add(vm->signalAddVNCBlock.signal().subscribe([weak](const std::shared_ptr<insideOnVNCState>& e) {
        if (auto s = weak.lock()) s->addVNCBlock(e);
    }));
    subs.add(vm->signalModifyVNCAudio.signal().subscribe([weak](const std::shared_ptr<insideOnVNCAudioState>& e) {
        auto s = weak.lock();
        if (s && e) s->m_vncVC->onUserVNCAudioStateWithDwStateUserID(static_cast<uint64_t>(e->dwStateUserID), e->bAudioShareID);
    }));
    subs.add(vm->signalSetProgress.signal().subscribe([weak](const std::tuple<uint64_t, int32_t>& t) {
        if (auto s = weak.lock()) s->setProgress(std::get<0>(t), std::get<1>(t));
    }));
    subs.add(vm->signalActiveDataBlock.signal().subscribe([weak](const std::shared_ptr<DataBlockObj>& o) {
        if (auto s = weak.lock()) s->showBlock(o);
    }));
    subs.add(vm->signalRemoveDataBlock.signal().subscribe([weak](const std::shared_ptr<DataBlockObj>& o) {
        if (auto s = weak.lock()) s->removeBlock(o);
    }));
    subs.add(vm->signalSetCurPage.signal().subscribe([weak](const std::tuple<uint64_t, int32_t>& t) {
        if (auto s = weak.lock()) s->setCurPage(std::get<0>(t), std::get<1>(t));
    }));
    subs.add(vm->signalInteractionEnabled.signal().subscribe([weak](const bool& on) {
        if (auto s = weak.lock())
            for (const auto& b : s->m_blocks) b->setUserInteractionEnabled(on);
    }));
    subs.add(vm->signalCloseAllDataBlock.signal().subscribe([weak](const rx::Unit&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->m_vncVC->isLocalShareScreen()) {
            VncClientSocketManager::instance()->stopShareScreen();
            if (auto area = dataareactl::Layout()->fullAreaObj.get()) area->idSet.clear();
        }
        s->closeAllDataBlock();
    }));
    subs.add(vm->signalGo2Document.signal().subscribe([weak](const rx::Unit&) {
        auto s = weak.lock();
        if (!s) return;
        if (UINavigationController* nav = s->navigationController()) nav->pushViewController(make<DocumentViewController>(), true);
    }));
    subs.add(vm->signalLoseSpeaker.signal().subscribe([weak](const rx::Unit&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->m_imagePC && (s->m_imagePC->presentingViewController() || s->m_imagePC->isBeingPresented()))
            s->m_imagePC->dismissViewController(true);
        AVService::sharedInstance()->startVideoCaptureSessionRunning.sendNext({});
    }));
    subs.add(vm->signalAddVoteBlock.signal().subscribe([weak](const std::shared_ptr<CVoteInfoObj>& info) {
        auto s = weak.lock();
        if (s && info) s->onAddVote(info);
    }));
    subs.add(vm->signalStopVote.signal().subscribe([weak](const uint64_t& id) {
        auto s = weak.lock();
        if (!s) return;
        auto it = s->m_votes.find(id);
        if (it != s->m_votes.end()) it->second->setNeedStopVote(true);
    }));
    subs.add(vm->signalSaveWhiteBoard.signal().subscribe([weak](const DataAreaViewModel::SaveRequest& r) {
        if (auto s = weak.lock()) s->saveWhiteBoardHint(r.dataID, r.isCloseAll);
    }));
    auto tip = [](const std::string& text) {
        DispatchQueue::main().async([text] { ZMAppHUD::showHUDAddTo(nullptr, text); });
    };
    subs.add(vm->signalSaveWhiteBoardResult.signal().subscribe(tip));
    subs.add(vm->signalDeviceCanNotMark.signal().subscribe(tip));
    subs.add(meetingInsideManager::instance().signalOperateRightsWithResult.signal().subscribe([weak](const std::string& key) {
        auto s = weak.lock();
        if (!s) return;
        s->presentAlert(s.get(), dataareactl::Text("AlertViewTitleInfo"), dataareactl::Text(key), {{dataareactl::Text("iknow"), nullptr}}, true);
    }));
    subs.add(MeetingRoomService::shareInstance()->removeLocalShareScreenSignal.signal().subscribe([weak](const rx::Unit&) {
        if (auto s = weak.lock()) s->sendRemoveLocalScreen();
    }));
    subs.add(vm->signalStopLocalVNC.signal().subscribe([weak](const rx::Unit&) {
        if (auto s = weak.lock()) s->stopLocalShareScreen();
    }));
    // The thumbnail screen takes the live block views into its cards: once it closes, the
    // active block comes back here (also when it closed without a pick).
    subs.add(service->isThumbing.signal().skip(1).distinctUntilChanged().subscribe([weak](const bool& thumbing) {
        auto s = weak.lock();
        if (s && !thumbing) s->showBlock(dataareactl::Layout()->dataActiveBlockObj.get());
    }));
    subs.add(ZMNetworking::shareInstance()->networkSettingReceive.signal().subscribe([weak](const bool& receive) {
        auto s = weak.lock();
        if (s && !receive && s->m_vncVC->isLocalShareScreen()) s->stopLocalShareScreen();
    }));
}

// ---- adding blocks ----

void DataAreaViewController::addWBBlock(uint64_t wbID, const std::shared_ptr<WBData>& d) {
    if (findDataBlock(wbID) || !d || !d->m_status || !d->m_document) return;
    if (d->m_document->m_doc_type == 1 && dataareactl::LocalIsPresenter() && d->m_status->m_userId == localUserID()) {
        if (auto block = m_viewModel->creatDataBlock(wbID, 1)) dataareactl::Layout()->dataActiveBlockObj.set(block);
    }
    auto board = WBUIView::create();
    board->wbid = wbID;
    board->wbName = d->m_status->m_name;
    board->docSize = d->m_document->m_page_size;
    board->totalPage = static_cast<int32_t>(d->m_document->m_page_count);
    board->current_Page = d->m_status->m_page;
    board->wbData = d;
    board->reloadData();
    board->setCurrentPageIndex(d->m_status->m_page - 1, false);
    board->bindHandles();
    auto block = DataBlockView::initWithContentView(board, 1);
    block->userID = d->m_status->m_userId;
    if (d->m_status->m_rightsIndex != 0) block->rightsIndex = static_cast<int32_t>(d->m_status->m_rightsIndex);
    block->setAccessibilityIdentifier("dataBlock1_" + std::to_string(wbID));
    appendBlock(block);
    m_wbVC->addWhiteBoard(block, block->dataID());
}

void DataAreaViewController::addMediaShareBlock(const std::shared_ptr<insideOnMediaShareState>& e) {
    if (!e) return;
    m_mediaVC->mediaShareUserId = static_cast<uint64_t>(e->dwStateUserID);
    m_mediaVC->OnUserMediaShareWithDwStateUserID(e->dwStateUserID, e->bAudioShareID, e->bVideoShareID, e->bMediaShareState);
    const uint64_t id = static_cast<uint64_t>(e->dwStateUserID);
    if (findDataBlock(id, 4)) return;
    auto block = DataBlockView::initWithContentView(m_mediaVC->viewRef(), 4);
    block->dwUserID = block->userID = id;
    block->setAccessibilityIdentifier("dataBlock4_" + std::to_string(id));
    appendBlock(block);
}

void DataAreaViewController::addVNCBlock(const std::shared_ptr<insideOnVNCState>& e) {
    if (!e) return;
    const uint64_t id = static_cast<uint64_t>(e->dwStateUserID);
    if (id == localUserID()) return;
    const uint64_t old = m_vncVC->dwVncHostUserId;
    m_vncVC->dwVncHostUserId = id;
    if (ZMNetworking::shareInstance()->networkSettingReceive.get()) {
        if (old != id) m_vncVC->stopVncView();
        m_vncVC->startVncView();
    } else {
        m_vncVC->stopVncView();
        m_vncVC->setIsStartVnc(true);
    }
    if (findDataBlock(id, 2)) return;
    auto block = DataBlockView::initWithContentView(m_vncVC->viewRef(), 2);
    block->dwUserID = block->userID = id;
    block->setAccessibilityIdentifier("dataBlock2_" + std::to_string(id));
    appendBlock(block);
}

// ---- showing, paging, removing ----

void DataAreaViewController::showBlock(const std::shared_ptr<DataBlockObj>& o) {
    if (!m_contentView) return;
    if (!o) {
        if (dataareactl::Layout()->dataBlockList.get().empty()) {
            m_contentView->setHidden(true);
            m_emptyTipView->setHidden(false);
        }
        return;
    }
    UIViewRef v;
    switch (o->dataType) {
        case 1:
            v = m_wbVC->viewRef();
            m_wbVC->setCurrentActiveWbID(o->dataID);
            break;
        case 2:
            if (UIView* sv = m_vncVC->view()->superview()) v = sv->ref();
            break;
        case 4:
            if (UIView* sv = m_mediaVC->view()->superview()) v = sv->ref();
            break;
        case 5: {
            auto it = m_votes.find(o->dataID);
            if (it != m_votes.end())
                if (UIView* sv = it->second->view()->superview()) v = sv->ref();
            break;
        }
        default: return;
    }
    if (!v) return;
    m_contentView->setHidden(false);
    m_emptyTipView->setHidden(true);
    UIViewRef t = m_contentView->subviews().empty() ? nullptr : m_contentView->subviews().back();
    if (t == v) return;
    if (t) {
        if (t.get() == m_mediaVC->view()->superview()) m_mediaVC->saveCurrentZoom();
        t->removeFromSuperview();
    }
    v->removeFromSuperview();
    m_contentView->addSubview(v);
    v->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(m_contentView); });
    view()->layoutIfNeeded();
    switch (o->dataType) {
        case 4: m_mediaVC->resetZoom(); break;
        case 5: {
            auto* block = dynamic_cast<DataBlockView*>(v.get());
            auto it = m_votes.find(o->dataID);
            if (block && !block->thumbnailImage && it != m_votes.end()) block->thumbnailImage = it->second->getCurrentThumbnail();
            break;
        }
        case 1: m_wbVC->reloadIfNeed(); break;
        default: break;
    }
}

void DataAreaViewController::setProgress(uint64_t wbID, int32_t progress) {
    WBUIView* board = dataareactl::BoardOf(findDataBlock(wbID));
    if (!board) return;
    if (progress >= 0 && progress <= 99)
        board->waitingForOpeningDocument();
    else if (progress == 100 || progress == -1)
        board->endOpenDocument();
}

std::shared_ptr<VoteViewController> DataAreaViewController::getVoteViewControllerWithVoteInfo(
    const std::shared_ptr<CVoteInfoObj>& info) {
    if (!info) return nullptr;
    const uint64_t k = info->getVoteID();
    auto it = m_votes.find(k);
    if (it != m_votes.end()) {
        it->second->setVoteInfo(info);
        return it->second;
    }
    auto vote = make<VoteViewController>();
    std::string name;
    info->getName(&name);
    auto block = DataBlockView::initWithContentView(vote->viewRef(), k, name);
    block->dwUserID = info->dwSrcUserID();
    block->setAccessibilityIdentifier("dataBlock5_" + std::to_string(k));
    vote->setVoteInfo(info);
    appendBlock(block);
    m_votes[k] = vote;
    return vote;
}

void DataAreaViewController::onAddVote(const std::shared_ptr<CVoteInfoObj>& info) {
    auto vote = getVoteViewControllerWithVoteInfo(info);
    if (!vote) return;
    vote->setNeedStopVote(false);
    DataBlockView* block = findDataBlock(info->getVoteID());
    if (!block) return;
    const bool onScreen = !m_contentView->subviews().empty() && m_contentView->subviews().back().get() == block;
    block->thumbnailImage = onScreen ? vote->getCurrentThumbnail() : nullptr;
}

void DataAreaViewController::closeAllDataBlock() {
    const auto blocks = m_blocks;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) (*it)->destory(true);
}

void DataAreaViewController::removeBlock(const std::shared_ptr<DataBlockObj>& o) {
    if (!o) return;
    DataBlockView* found = (o->dataType == 2 || o->dataType == 4)
                               ? findDataBlock(o->dataID, o->dataType)
                               : findDataBlock(o->dataID);
    if (!found) return;
    auto it = std::find_if(m_blocks.begin(), m_blocks.end(), [found](const auto& b) { return b.get() == found; });
    std::shared_ptr<DataBlockView> block = *it;
    block->removeFromSuperview();
    m_blocks.erase(it);
    handOver();
    switch (block->dataType) {
        case 1: m_wbVC->removeWhiteBoardWithID(block->dataID()); break;
        case 2:
            m_vncVC->dwVncHostUserId = 0;
            if (m_vncVC->isStartVnc())
                m_vncVC->stopVncView();
            else if (m_vncVC->isLocalShareScreen())
                m_vncVC->userVNCState(0);
            break;
        case 4: m_mediaVC->stopMediaShare(); break;
        case 5: {
            auto v = m_votes.find(o->dataID);
            if (v != m_votes.end()) {
                v->second->setNeedStopVote(true);
                m_votes.erase(v);
            }
            break;
        }
        default: break;
    }
}

void DataAreaViewController::setCurPage(uint64_t wbID, int32_t page) {
    WBUIView* board = dataareactl::BoardOf(findDataBlock(wbID));
    if (!board) return;
    DataAreaService::instance()->isHandSetCurPage = false;
    board->current_Page = page;
    board->setCurrentPageIndex(page - 1, false);
    board->updataScrollAvailable();
    m_wbVC->updateWBLabel();
}

// ---- share flows ----

UIViewController* DataAreaViewController::alertPresenter() {
    UIViewController* top = GlobalMethods::currentViewController();
    return top ? top : this;
}

void DataAreaViewController::presentAlert(UIViewController* presenter, const std::string& title, const std::string& message,
                                          const std::vector<std::pair<std::string, std::function<void()>>>& actions,
                                          bool firstIsCancel) {
    auto alert = UIAlertController::alertControllerWithTitle(title, message, UIAlertControllerStyle::Alert);
    for (size_t i = 0; i < actions.size(); ++i) {
        auto handler = actions[i].second;
        alert->addAction(UIAlertAction::actionWithTitle(
            actions[i].first, i == 0 && firstIsCancel ? UIAlertActionStyle::Cancel : UIAlertActionStyle::Default,
            [handler](UIAlertAction&) {
                if (handler) handler();
            }));
    }
    (presenter ? presenter : this)->presentViewController(alert, true);
}

bool DataAreaViewController::checkCanShare() {
    if (!DataAreaService::instance()->checkHaveWhiteBoardSharePermission()) return false;
    RoomInfoObj room;
    ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room);
    if (room.bEnableMultiDataSharer == 0 && !MeetingRoomService::shareInstance()->meetingRoomSharedUsers().empty()) {
        presentAlert(this, dataareactl::Text("AlertViewTitleInfo"), dataareactl::Text("OnlyOnePersonCanShareTips"), {{dataareactl::Text("iknow"), nullptr}}, true);
        return false;
    }
    return true;
}

void DataAreaViewController::createWB() {
    count("createWB");
    if (checkCanShare()) m_viewModel->createWhiteBoardCommand->execute({});
}

void DataAreaViewController::shareDocument() {
    count("shareDocument");
    if (checkCanShare()) m_viewModel->shareDocumentCommand->execute({});
}

void DataAreaViewController::updateWBAccessMode() {
    count("updateWBAccessMode");
    m_viewModel->updateWBAccessModeCommand->execute({});
}

void DataAreaViewController::sharePicture() {
    count("sharePicture");
    if (!checkCanShare()) return;
    const PHAuthorizationStatus status = PHPhotoLibrary::authorizationStatus();
    if (status == PHAuthorizationStatus::Restricted || status == PHAuthorizationStatus::Denied) {
        cannotAccessPhotos();
        return;
    }
    m_imagePC = make<ZBImagePickerViewController>();
    if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary))
        m_imagePC->setSourceType(UIImagePickerControllerSourceType::PhotoLibrary);
    m_imagePC->setBarTintColor(zmext::zm_rgbByHexString("ffffff"));
    m_imagePC->setTintColor(zmext::zm_rgbByHexString("28282d"));
    m_imagePC->setDelegate(std::static_pointer_cast<UIImagePickerControllerDelegate>(self()));
    m_imagePC->setAllowsEditing(false);
    m_imagePC->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    pushImagePicker(m_imagePC);
}

void DataAreaViewController::sharePhoto() {
    count("sharePhoto");
    if (!checkCanShare()) return;
    const CaptureAuthorizationStatus status = captureAuthorizationStatus(CaptureMediaType::Video);
    if (status == CaptureAuthorizationStatus::Restricted || status == CaptureAuthorizationStatus::Denied) {
        presentAlert(alertPresenter(), "", dataareactl::Text("AppCannotAccessYourCamera"),
                     {{dataareactl::Text("Cancel"), nullptr},
                      {dataareactl::Text("go to settings"), [] { UIApplication::sharedApplication().openURL(dataareactl::kOpenSettingsURL); }}},
                     false);
        return;
    }
    m_imagePC = make<ZBImagePickerViewController>();
    if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera))
        m_imagePC->setSourceType(UIImagePickerControllerSourceType::Camera);
    m_imagePC->setDelegate(std::static_pointer_cast<UIImagePickerControllerDelegate>(self()));
    m_imagePC->setAllowsEditing(false);
    m_imagePC->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    pushImagePicker(m_imagePC);
    AVService::sharedInstance()->stopVideoCaptureSessionRunning.sendNext({});
}

void DataAreaViewController::pushImagePicker(const std::shared_ptr<ZBImagePickerViewController>& picker) {
    if (!picker) return;
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone) {
        if (UIPopoverPresentationController* popover = picker->popoverPresentationController()) {
            popover->setSourceRect(view()->bounds());
            popover->setSourceView(viewRef());
        }
    }
    UIViewController* presenter = nullptr;
    if (auto top = ParentViewController::topVC(); top && top->isViewLoaded() && top->view()->window()) presenter = top.get();
    if (!presenter) presenter = this;
    // The top screen may already present something (an alert): the picker goes over it.
    while (presenter->presentedViewController() && !presenter->presentedViewController()->isBeingDismissed())
        presenter = presenter->presentedViewController();
    presenter->presentViewController(picker, true);
}

void DataAreaViewController::restartCapture() { AVService::sharedInstance()->startVideoCaptureSessionRunning.sendNext({}); }

void DataAreaViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                               const UIImagePickerMediaInfo& info) {
    std::weak_ptr<DataAreaViewController> weak = self();
    picker.dismissViewController(true, [weak] {
        if (auto s = weak.lock()) s->restartCapture();
    });
    // Only a picture goes on; another medium or a result without one is dropped.
    if (info.mediaType != kUTTypeImage || !info.originalImage) {
        ZMLogInfo("image picker result ignored: media type %s", info.mediaType.c_str());
        return;
    }
    m_viewModel->openWithImage(info.mediaType, info.originalImage);
}

bool DataAreaViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    std::weak_ptr<DataAreaViewController> weak = self();
    picker.dismissViewController(true, [weak] {
        if (auto s = weak.lock()) s->restartCapture();
    });
    return true;
}

void DataAreaViewController::markWB() {
    count("markWB");
    auto o = dataareactl::Layout()->dataActiveBlockObj.get();
    DataBlockView* b = o ? findDataBlock(o->dataID, o->dataType) : nullptr;
    const bool mine = (b ? b->userID : 0) == dataareactl::LocalRecordID();
    auto share = RolePermissionManager::shared().shareHelper();
    const bool mayMark = share && share->whiteBoardMark();
    const char* tip = nullptr;
    if (!mine && !mayMark)
        tip = "MeetingInsideNotPermissionTip";
    else if (!b)
        tip = "MarkUnEnableHint";
    else if (b->dataType == 2)
        tip = "VNCMarkUnEnableHint";
    else if (b->dataType == 4)
        tip = "MediaMarkUnEnableHint";
    else if (b->dataType == 5)
        tip = "VoteMarkUnableHint";
    if (tip) {
        ZMAppHUD::showHUDAddTo(nullptr, dataareactl::Text(tip));
        return;
    }
    std::shared_ptr<DataBlockView> block;
    for (const auto& x : m_blocks)
        if (x.get() == b) block = x;
    auto bar = make<WhiteBoardMarkViewController>(block);
    bar->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presentViewController(bar, true);
}

void DataAreaViewController::switchDataBlock() {
    count("switchDataBlock");
    postEvent("share_tool_switch");
    m_mediaVC->saveCurrentZoom();
    auto thumbs = WBThumbCollectionViewController::initWithDataBlockViewArray(m_blocks);
    thumbs->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presentViewController(thumbs, true);
}

void DataAreaViewController::saveWBToPicture() {
    count("saveWBToPicture");
    postEvent("share_menu_whiteboard_save");
    auto active = dataareactl::Layout()->dataActiveBlockObj.get();
    const uint64_t id = active ? active->dataID : 0;
    DataBlockView* b = static_cast<int64_t>(id) >= 1 ? findDataBlock(id) : nullptr;
    std::shared_ptr<DataBlockView> block;
    for (const auto& x : m_blocks)
        if (x.get() == b) block = x;
    std::weak_ptr<DataAreaViewController> weak = self();
    std::weak_ptr<DataBlockView> weakBlock = block;
    switch (PHPhotoLibrary::authorizationStatus()) {
        case PHAuthorizationStatus::NotDetermined:
            PHPhotoLibrary::requestAuthorization([weak, weakBlock](PHAuthorizationStatus status) {
                DispatchQueue::main().async([weak, weakBlock, status] {
                    ZMLogInfo("photo library authorization: %d", static_cast<int>(status));
                    auto s = weak.lock();
                    if (!s) return;
                    if (status == PHAuthorizationStatus::Denied)
                        s->cannotAccessPhotos();
                    else
                        s->saveWhiteBoard(weakBlock.lock().get());
                });
            });
            break;
        case PHAuthorizationStatus::Denied: cannotAccessPhotos(); break;
        default: saveWhiteBoard(b); break;
    }
}

void DataAreaViewController::saveWhiteBoard(DataBlockView* b) {
    if (!b || b->dataType != 1) return;
    WBUIView* board = dataareactl::BoardOf(b);
    WBPageUIView* page = board ? board->currentPageView() : nullptr;
    if (!page || !page->innerView()) return;
    m_viewModel->saveWBToPicture(zmimage::zm_imageByView(*page->innerView()));
}

void DataAreaViewController::cannotAccessPhotos() {
    presentAlert(alertPresenter(), "", dataareactl::Text("AppCannotAccessYourPhotos"),
                 {{dataareactl::Text("Cancel"), nullptr},
                  {dataareactl::Text("go to settings"), [] { UIApplication::sharedApplication().openURL(dataareactl::kOpenSettingsURL); }}},
                 false);
}

void DataAreaViewController::saveWhiteBoardHint(uint64_t dataID, bool isCloseAll) {
    std::weak_ptr<DataAreaViewController> weak = self();
    presentAlert(alertPresenter(), "", dataareactl::Text("WhetherSaveWB"),
                 {{dataareactl::Text("Cancel"),
                   [weak, dataID, isCloseAll] {
                       if (auto s = weak.lock()) s->m_viewModel->closeWhiteBoardWithDataID(dataID, isCloseAll);
                   }},
                  {dataareactl::Text("Ok"),
                   [weak, dataID, isCloseAll] {
                       auto s = weak.lock();
                       if (!s) return;
                       s->saveWBToPicture();
                       s->m_viewModel->closeWhiteBoardWithDataID(dataID, isCloseAll);
                   }}},
                 true);
}

void DataAreaViewController::userVNCState(uint8_t state) {
    count("userVNCState " + std::to_string(state));
    if (state != 2) {
        sendRemoveLocalScreen();
        return;
    }
    m_vncVC->userVNCState(2);
    const uint64_t local = localUserID();
    if (findDataBlock(local, 2)) return;
    auto block = DataBlockView::initWithContentView(m_vncVC->viewRef(), 2);
    block->dwUserID = block->userID = local;
    block->setAccessibilityIdentifier("dataBlock2_" + std::to_string(local));
    appendBlock(block);
}

void DataAreaViewController::sendRemoveLocalScreen() {
    auto o = std::make_shared<DataBlockObj>();
    o->dataID = localUserID();
    o->dataType = 2;
    m_viewModel->signalRemoveDataBlock.sendNext(o);
}

void DataAreaViewController::stopLocalShareScreen() {
    count("stopLocalShareScreen");
    if (!m_vncVC->isLocalShareScreen()) return;
    sendRemoveLocalScreen();
    VncClientSocketManager::instance()->stopShareScreen();
    if (auto area = dataareactl::Layout()->fullAreaObj.get()) area->idSet.clear();
}

bool DataAreaViewController::checkLocalUserState() {
    auto local = UsersService::shareInstance().localUser();
    if (local && local->isMainSpeaker()) return true;
    if (local) local->applyMainSpeaker();
    return false;
}
