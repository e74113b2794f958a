#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewController.h"

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewCell.h"
#include "Classes/MeetingInside/Media/EmptyTipView.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"

using namespace zmplatform;

namespace wbthumb {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<LocalLayoutModel> Layout() { return MeetingRoomService::shareInstance()->layoutModel(); }
bool Landscape() { return MeetingRoomService::shareInstance()->isLandscape(); }

uint64_t LocalUserID() {
    auto local = UsersService::shareInstance().localUser();
    auto info = local ? local->userInfo() : nullptr;
    return info ? info->dwUserID : 0;
}

bool LocalIsPresenter() {
    auto local = UsersService::shareInstance().localUser();
    return local && local->isMainSpeaker();
}

}  // namespace wbthumb


std::shared_ptr<WBThumbCollectionViewController> WBThumbCollectionViewController::initWithDataBlockViewArray(
    const Blocks& blocks) {
    auto vc = make<WBThumbCollectionViewController>();
    vc->m_blocks = blocks;
    return vc;
}

WBThumbCollectionViewController::WBThumbCollectionViewController() = default;

WBThumbCollectionViewController::~WBThumbCollectionViewController() {
    m_subscriptions.dispose();
    ZMLogInfo("WBThumbCollectionViewController dealloc");
}

std::shared_ptr<WBThumbCollectionViewController> WBThumbCollectionViewController::self() {
    return std::static_pointer_cast<WBThumbCollectionViewController>(ref());
}

unsigned WBThumbCollectionViewController::supportedInterfaceOrientations() const {
    return UIViewController::supportedInterfaceOrientations() | 0xFFu;
}

double WBThumbCollectionViewController::titleViewHeight() const {
    return m_titleViewHeight ? m_titleViewHeight->constant() : 0;
}

void WBThumbCollectionViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setAccessibilityIdentifier("thumbView");
    root->setBackgroundColor(zmext::zm_rgbByHexString("f4f5f7"));

    m_titleBar = make<UIView>();
    m_titleBar->setBackgroundColor(UIColor::whiteColor());
    root->addSubview(m_titleBar);
    auto heights = m_titleBar->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(64);
        make.left().right().top().equalTo(root);
    });
    m_titleViewHeight = heights[0];
    m_titleLabel = make<UILabel>();
    m_titleLabel->setAccessibilityIdentifier("thumbTitleLabel");
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextColor(zmext::zm_rgbByHexString("28282d"));
    m_titleLabel->setText(wbthumb::Text("Switch"));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleBar->addSubview(m_titleLabel);
    m_titleLabel->makeConstraints([&](ConstraintMaker& make) {
        make.centerX().equalTo(m_titleBar);
        make.bottom().equalTo(m_titleBar);
        make.height().equalTo(42);
    });
    m_exitBtn = make<UIButton>();
    m_exitBtn->setAccessibilityIdentifier("thumbExitBtn");
    m_exitBtn->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    m_exitBtn->setTitleColor(zmext::zm_rgbByHexString("3290f6"), UIControlState::Normal);
    m_exitBtn->setTitle(wbthumb::Text("done"));
    m_titleBar->addSubview(m_exitBtn);
    m_exitBtn->makeConstraints([&](ConstraintMaker& make) {
        make.right().equalTo(m_titleBar).offset(-12);
        make.bottom().equalTo(m_titleBar);
        make.height().equalTo(42);
        make.width().equalTo(64);
    });

    m_layout = std::make_shared<UICollectionViewFlowLayout>();
    m_layout->setMinimumLineSpacing(20);
    m_collectionView = make<UICollectionView>(CGRectZero, m_layout);
    m_collectionView->setAccessibilityIdentifier("thumbCollectionView");
    m_collectionView->setBackgroundColor(UIColor::clearColor());
    root->addSubview(m_collectionView);
    m_collectionView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(root);
        make.top().equalTo(mas_bottom(m_titleBar));
    });

    m_emptyTipView = EmptyTipView::initWithFrame(m_collectionView->frame());
    m_emptyTipView->setAccessibilityIdentifier("thumbEmptyTip");
    m_emptyTipView->setTipImage(UIImage::imageNamed("switchEmpty"));
    m_emptyTipView->setTipStr(wbthumb::Text("SwitchEmpty"));
    m_emptyTipView->setHidden(true);
    m_emptyTipView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_collectionView->addSubview(m_emptyTipView);
    m_emptyTipView->makeConstraints([&](ConstraintMaker& make) {
        make.center().equalTo(m_collectionView);
        make.size().equalTo(m_collectionView);
    });

    updateTitleHeight();
    m_collectionView->registerClass<WBThumbCollectionViewCell>(kReuseIdentifier);
    auto me = self();
    m_collectionView->setDelegate(std::static_pointer_cast<UICollectionViewDelegate>(me));
    m_collectionView->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(me));
    bindHandles();
    DataAreaService::instance()->isThumbing.set(true);
}

void WBThumbCollectionViewController::updateTitleHeight() {
    const double h = wbthumb::Landscape() ? 42 : (GlobalMethods::isiPhoneX() ? 88 : 64);
    if (m_titleViewHeight && m_titleViewHeight->constant() != h) m_titleViewHeight->setConstant(h);
}

void WBThumbCollectionViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    updateTitleHeight();
    if (m_collectionView) m_collectionView->invalidateLayout();
}

void WBThumbCollectionViewController::updateEmptyTip() {
    if (m_emptyTipView) m_emptyTipView->setHidden(!m_blocks.empty());
}

void WBThumbCollectionViewController::reload() {
    if (m_collectionView) m_collectionView->reloadData();
}

void WBThumbCollectionViewController::bindHandles() {
    std::weak_ptr<WBThumbCollectionViewController> weak = self();
    auto layout = wbthumb::Layout();
    auto exit = [weak] {
        if (auto s = weak.lock()) s->exitWBThumbView();
    };
    m_subscriptions.add(layout->mainViewLayout.signal().distinctUntilChanged().skip(1).subscribe(
        [exit](const int64_t&) { exit(); }));
    m_subscriptions.add(layout->dataActiveBlockObj.signal().subscribe([weak](const std::shared_ptr<DataBlockObj>&) {
        if (auto s = weak.lock()) s->updateEmptyTip();
    }));
    m_subscriptions.add(layout->dataActiveBlockObj.signal().skip(1).subscribe([exit](const std::shared_ptr<DataBlockObj>& o) {
        if (!o) exit();
    }));
    m_subscriptions.add(meetingInsideManager::instance().signalUserDataState.signal().subscribe(
        [exit](const std::shared_ptr<insideOnUserDataState>& e) {
            if (e && static_cast<uint64_t>(e->dwStateUserID) == wbthumb::LocalUserID()) exit();
        }));
    m_exitBtn->addTarget([exit](UIControl&) { exit(); }, UIControlEventTouchUpInside);
    m_subscriptions.add(layout->fullVideoBlockObj.signal().skip(1).subscribe([exit](const std::shared_ptr<DataBlockObj>& o) {
        if (o && o->dataID != 0) exit();
    }));
    auto service = DataAreaService::instance();
    m_subscriptions.add(service->signalUpdateThumbView.signal().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
        if (auto s = weak.lock()) s->reload();
    }));
    // The data area's list as it changes while the screen is open.
    m_subscriptions.add(service->dataBlockViewArray.signal().skip(1).subscribe([weak](const DataAreaService::ViewList& list) {
        auto s = weak.lock();
        if (!s) return;
        s->m_blocks = list;
        s->updateEmptyTip();
        s->reload();
    }));
    zm_addObserverWithPermissions(self(), {78, 79, 80}, [weak](const Notification&) {
        if (auto s = weak.lock()) s->reload();
    });
}

void WBThumbCollectionViewController::exitWBThumbView() {
    if (m_exited) return;
    m_exited = m_exiting = true;
    DataAreaService::instance()->isThumbing.set(false);
    m_subscriptions.dispose();
    dismissViewController(true);
}

DataBlockView* WBThumbCollectionViewController::findDataBlock(uint64_t dataID) const {
    for (const auto& b : m_blocks)
        if (b->dataID() == dataID) return b.get();
    return nullptr;
}

bool WBThumbCollectionViewController::deleteButtonIsHidden(const DataBlockView& b) const {
    auto share = RolePermissionManager::shared().shareHelper();
    bool closeOther = true;
    switch (b.dataType) {
        case 1: closeOther = share && share->closeOtherWhiteBoard(); break;
        case 4: closeOther = share && share->closeOtherMediashare(); break;
        case 2: closeOther = share && share->closeOtherScreen(); break;
        default: return false;
    }
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(&local);
    return b.userID != local.dwUserID && !closeOther;
}

long WBThumbCollectionViewController::numberOfItemsInSection(UICollectionView&, long) {
    return static_cast<long>(m_blocks.size());
}

UICollectionViewCellRef WBThumbCollectionViewController::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath p) {
    if (p.item() < 0 || static_cast<size_t>(p.item()) >= m_blocks.size()) return nullptr;
    auto cell = std::dynamic_pointer_cast<WBThumbCollectionViewCell>(c.dequeueReusableCellWithReuseIdentifier(kReuseIdentifier, p));
    if (!cell) return nullptr;
    std::shared_ptr<DataBlockView> b = m_blocks[static_cast<size_t>(p.item())];
    if (m_exiting) return cell;  // closing: the block views stay where the data area put them
    cell->setAccessibilityIdentifier("thumbCard" + std::to_string(b->dataType) + "_" + std::to_string(b->dataID()));
    cell->setThumbnailImage(nullptr);
    cell->nameLabel()->setText(b->name());
    cell->deleteBtn()->setHidden(!wbthumb::LocalIsPresenter());
    b->removeFromSuperview();
    auto active = wbthumb::Layout()->dataActiveBlockObj.get();
    if (active && b->dataID() == active->dataID) {
        cell->layer()->setBorderColor(UIColor(44 / 255.0, 130 / 255.0, 226 / 255.0, 1));
    } else {
        cell->layer()->setBorderColor(UIColor::clearColor());
        b->setFrame(cell->blockSuperView()->frame());
    }
    cell->layer()->setBorderWidth(2);
    std::weak_ptr<DataBlockView> weakBlock = b;
    cell->setDeleteAction([weakBlock] {
        if (auto block = weakBlock.lock()) block->destory(false);
    });
    for (const auto& sub : std::vector<UIViewRef>(cell->blockSuperView()->subviews())) sub->removeFromSuperview();
    if (b->dataType == 2 && b->dwUserID == wbthumb::LocalUserID()) {
        cell->nameLabel()->setText(wbthumb::Text("meetingInsideShareScreen"));
        cell->shareScreenTipLabel()->setText(wbthumb::Text("meetingInsideShareScreening"));
        cell->setThumbnailImage(UIImage::imageNamed("share_screen_bg"));
        cell->setIsShareScreen(true);
        return cell;
    }
    cell->setIsShareScreen(false);
    if (b->thumbnailImage) {
        cell->setThumbnailImage(b->thumbnailImage);
    } else {
        cell->setThumbnailImage(nullptr);
        UIView* body = cell->blockSuperView();
        body->addSubview(b);
        b->makeConstraints([&](ConstraintMaker& make) {
            make.center().equalTo(body);
            make.size().equalTo(body);
        });
    }
    if (deleteButtonIsHidden(*b)) cell->deleteBtn()->setHidden(true);
    else cell->deleteBtn()->setHidden(false);
    return cell;
}

void WBThumbCollectionViewController::didSelectItemAtIndexPath(UICollectionView& c, NSIndexPath p) {
    if (p.item() < 0 || static_cast<size_t>(p.item()) >= m_blocks.size()) return;
    std::shared_ptr<DataBlockView> b = m_blocks[static_cast<size_t>(p.item())];
    m_exiting = true;  // the picked block goes back to the data area, not into a card again
    auto layout = wbthumb::Layout();
    const DataBlockList list = layout->dataBlockList.get();
    for (const auto& d : list) {
        if (!d) continue;
        if (b->dataType == 2 || b->dataType == 4) {
            if (d->dataID == b->dwUserID && d->dataType == b->dataType) layout->dataActiveBlockObj.set(d);
        } else if (d->dataID == b->dataID()) {
            layout->dataActiveBlockObj.set(d);
            if (d->dataType == 1 && wbthumb::LocalIsPresenter())
                if (auto op = DataAreaService::instance()->wbOperater()) op->setActive(static_cast<uint32_t>(d->dataID), true);
        }
    }
    reload();
    exitWBThumbView();
}

std::optional<CGSize> WBThumbCollectionViewController::sizeForItemAtIndexPath(UICollectionView& c, NSIndexPath) {
    const bool land = wbthumb::Landscape();
    const double side = land ? 68 : 15;
    const double spacing = land ? 66 : 25;
    m_layout->setMinimumInteritemSpacing(spacing);
    const double w = (c.frame().size.width - side - side - spacing) * 0.5;
    return CGSize{w, w * 1.1};
}

std::optional<UIEdgeInsets> WBThumbCollectionViewController::insetForSectionAtIndex(UICollectionView&, long) {
    const double side = wbthumb::Landscape() ? 68 : 15;
    return UIEdgeInsets{15, side, 20, side};
}
