#include "Classes/MeetingInside/DataArea/WhiteBoard/WhiteBoardViewController.h"

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "platform/quartz/Image.h"
#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

namespace {

const UIColor kTitleColor{240.0f / 255.0f, 242.0f / 255.0f, 246.0f / 255.0f, 1};

}  // namespace

WhiteBoardViewController::WhiteBoardViewController() = default;

WhiteBoardViewController::~WhiteBoardViewController() { m_subscriptions.dispose(); }

void WhiteBoardViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();

    titleView = make<UIView>();
    titleView->setBackgroundColor(kTitleColor);
    titleView->setAccessibilityIdentifier("titleView");
    root->addSubview(titleView);
    titleView->makeConstraints([root](ConstraintMaker& make) { make.top().leading().trailing().equalTo(root); });
    titleViewHeight = titleView->makeConstraints([](ConstraintMaker& make) { make.height().equalTo(kTitleHeight); })[0];

    titleLabel = make<UILabel>();
    titleLabel->setFont(UIFont::systemFontOfSize(16));
    titleLabel->setTextAlignment(NSTextAlignment::Center);
    titleLabel->setNumberOfLines(1);
    titleLabel->setTextColor(UIColor::blackColor());
    titleLabel->setBackgroundColor(kTitleColor);
    titleLabel->setAccessibilityIdentifier("titleLabel");
    root->addSubview(titleLabel);
    UIView* bar = titleView.get();
    titleLabel->makeConstraints([bar](ConstraintMaker& make) {
        make.bottom().equalTo(mas_bottom(bar));
        make.height().equalTo(kTitleHeight);
    });
    m_labelLeading = titleLabel->makeConstraints([root](ConstraintMaker& make) {
        make.leading().equalTo(mas_leading(root)).offset(kLabelInset);
    })[0];
    m_labelTrailing = titleLabel->makeConstraints([root](ConstraintMaker& make) {
        make.trailing().equalTo(mas_trailing(root)).offset(-kLabelInset);
    })[0];

    contentView = make<UIView>();
    contentView->setBackgroundColor(UIColor::whiteColor());
    contentView->setAccessibilityIdentifier("contentView");
    root->addSubview(contentView);
    UIView* label = titleLabel.get();
    contentView->makeConstraints([root, label](ConstraintMaker& make) {
        make.top().equalTo(mas_bottom(label));
        make.leading().trailing().bottom().equalTo(root);
    });

    saveWbBtn = make<UIButton>();
    saveWbBtn->setImage(UIImage::imageNamed("SaveWhiteBoard"), UIControlState::Normal);
    saveWbBtn->setAccessibilityIdentifier("saveWbBtn");
    root->addSubview(saveWbBtn);
    saveWbBtn->makeConstraints([bar, label](ConstraintMaker& make) {
        make.size().equalTo(CGSize{kSaveButtonSize, kSaveButtonSize});
        make.leading().equalTo(mas_leading(label));
        make.top().equalTo(mas_bottom(bar)).offset(kSaveButtonGap);
    });
    std::weak_ptr<WhiteBoardViewController> weak = std::static_pointer_cast<WhiteBoardViewController>(ref());
    saveWbBtn->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->saveWbBtnAction();
    }, UIControlEventTouchUpInside);

    saveWbBtnHidden();
    if (auto share = RolePermissionManager::shared().shareHelper())
        zm_addObserverWithPermissions(ref(), share->shareSaveWhiteBoardNotifyName(), [weak](const Notification&) {
            if (auto self = weak.lock()) self->saveWbBtnHidden();
        });
    bindViemModel();
}

void WhiteBoardViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const UIEdgeInsets safe = view()->safeAreaInsets();
    const double height = safe.top > 20 ? kTitleHeight + safe.top : kTitleHeight;
    if (titleViewHeight && titleViewHeight->constant() != height) titleViewHeight->setConstant(height);
    if (m_labelLeading && m_labelLeading->constant() != kLabelInset + safe.left)
        m_labelLeading->setConstant(kLabelInset + safe.left);
    if (m_labelTrailing && m_labelTrailing->constant() != -(kLabelInset + safe.right))
        m_labelTrailing->setConstant(-(kLabelInset + safe.right));
}

void WhiteBoardViewController::addWhiteBoard(const std::shared_ptr<DataBlockView>& block, uint64_t wbID) {
    if (block) wbDict[wbID] = block;
}

void WhiteBoardViewController::setCurrentActiveWbID(uint64_t wbID) {
    if (wbID != m_currentActiveWbID) {
        auto it = wbDict.find(wbID);
        if (it == wbDict.end()) return;
        m_currentActiveWbID = wbID;
        m_currentWBView = it->second;
    }
    reloadIfNeed();
}

void WhiteBoardViewController::removeWhiteBoardWithID(uint64_t wbID) {
    wbDict.erase(wbID);
    if (m_currentWBView && m_currentWBView->dataID() == wbID) m_currentWBView->removeFromSuperview();
}

void WhiteBoardViewController::reloadIfNeed() {
    if (!m_currentWBView) return;
    loadViewIfNeeded();
    if (m_currentWBView->superview() != contentView.get()) {
        if (!contentView->subviews().empty()) {
            UIViewRef last = contentView->subviews().back();
            last->removeFromSuperview();
        }
        m_currentWBView->removeFromSuperview();
        contentView->addSubview(m_currentWBView);
        UIView* area = contentView.get();
        m_currentWBView->remakeConstraints([area](ConstraintMaker& make) { make.edges().equalTo(area); });
    }
    if (auto board = dynamic_cast<WBUIView*>(m_currentWBView->contentView())) {
        board->reloadCurrentPage();
        updateWBLabel();
    }
}

void WhiteBoardViewController::updateWBLabel() {
    if (titleLabel) titleLabel->setText(m_currentWBView ? m_currentWBView->nameAndPage() : std::string());
}

void WhiteBoardViewController::saveWbBtnAction() {
    if (didClickSaveWhiteBoardBtn) didClickSaveWhiteBoardBtn();
}

void WhiteBoardViewController::saveWbBtnHidden() {
    if (!saveWbBtn) return;
    auto share = RolePermissionManager::shared().shareHelper();
    saveWbBtn->setHidden(!(share && share->whiteBoardSave()));
}

void WhiteBoardViewController::bindViemModel() {
    std::weak_ptr<WhiteBoardViewController> weak = std::static_pointer_cast<WhiteBoardViewController>(ref());
    m_subscriptions.add(
        meetingInsideManager::instance().signalRoomEnableSaveWB.signal().deliverOnMainThread().subscribe([weak](bool allowed) {
            auto self = weak.lock();
            if (!self || !self->saveWbBtn) return;
            auto local = UsersService::shareInstance().localUser();
            if (local && local->isListener())
                self->saveWbBtn->setHidden(true);
            else if (local && local->isAttender())
                self->saveWbBtn->setHidden(!allowed);
            else
                self->saveWbBtn->setHidden(false);
        }));
}
