#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"

#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

class OverlayBridge final : public EnteringMeetingOverlay {
public:
    void startLoadingwithContent(const std::string& content, UIView* inview) override {
        MeetingRoomLoadingView::instance()->startLoadingwithContent(content, inview);
    }
    void stopLoading() override { MeetingRoomLoadingView::instance()->stopLoading(); }
};

constexpr double kPanelWidth = 260;
constexpr double kPanelHeight = 150;

}  // namespace

std::shared_ptr<MeetingRoomLoadingView> MeetingRoomLoadingView::instance() {
    static std::shared_ptr<MeetingRoomLoadingView>* one = [] {
        auto* p = new std::shared_ptr<MeetingRoomLoadingView>(
            make<MeetingRoomLoadingView>(UIScreen::mainScreen().bounds()));
        (*p)->SetUp();
        return p;
    }();
    return *one;
}

void MeetingRoomLoadingView::installOverlay() { ZMAppHUD::setEnteringMeetingOverlay(std::make_shared<OverlayBridge>()); }

MeetingRoomLoadingView::MeetingRoomLoadingView(const CGRect& frame) : UIView(frame) {}

void MeetingRoomLoadingView::SetUp() {
    setAccessibilityIdentifier("MeetingRoomLoadingView");
    setBackgroundColor(UIColor(0, 0, 0, 0.5));
    m_panel = make<UIView>();
    m_panel->setAccessibilityIdentifier("alertView");
    // The panel's art when the bundle has it; a plain white panel otherwise.
    if (UIImageRef art = UIImage::imageNamed("enterMeeting"); art && !art->isPlaceholder()) m_panel->layer()->setContents(art);
    m_panel->setBackgroundColor(UIColor::whiteColor());
    m_panel->layer()->setCornerRadius(8);
    addSubview(m_panel);
    m_activity = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Large);
    m_activity->setAccessibilityIdentifier("activity");
    m_panel->addSubview(m_activity);
    m_message = make<UILabel>();
    m_message->setAccessibilityIdentifier("contentMessage");
    m_message->setTextAlignment(NSTextAlignment::Center);
    m_message->setNumberOfLines(2);
    m_panel->addSubview(m_message);
    m_cancel = make<UIButton>();
    m_cancel->setAccessibilityIdentifier("cancelBtn");
    m_cancel->setTitle(ZMCommonString::getCommonStringByKey("Cancel"));
    m_cancel->setTitleColor(UIColor(40.0 / 255, 133.0 / 255, 1, 1));
    m_cancel->addTarget(
        [this](UIControl& c) {
            if (auto* b = dynamic_cast<UIButton*>(&c)) cancelBtnClicked(*b);
        },
        UIControlEventTouchUpInside);
    m_panel->addSubview(m_cancel);
}

void MeetingRoomLoadingView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_panel->setFrame({{(b.size.width - kPanelWidth) / 2, (b.size.height - kPanelHeight) / 2}, {kPanelWidth, kPanelHeight}});
    m_activity->setFrame({{kPanelWidth / 2 - 20, 16}, {40, 40}});
    m_message->setFrame({{10, 60}, {kPanelWidth - 20, 40}});
    m_cancel->setFrame({{0, kPanelHeight - 44}, {kPanelWidth, 44}});
}

void MeetingRoomLoadingView::startLoadingwithContent(const std::string& content, UIView* inview) {
    std::weak_ptr<UIView> target = inview ? std::static_pointer_cast<UIView>(inview->weak_from_this().lock()) : nullptr;
    auto self = std::static_pointer_cast<MeetingRoomLoadingView>(shared_from_this());
    DispatchQueue::main().async([self, target, content] {
        if (!(self->m_activity->isAnimating() && self->superview())) {
            auto view = target.lock();
            if (!view) return;
            self->m_cancel->setEnabled(true);
            self->m_activity->startAnimating();
            self->setFrame(UIScreen::mainScreen().bounds());
            view->addSubview(self);
            view->bringSubviewToFront(self.get());
        }
        self->m_message->setText(content);
    });
}

void MeetingRoomLoadingView::stopLoading() {
    auto self = std::static_pointer_cast<MeetingRoomLoadingView>(shared_from_this());
    DispatchQueue::main().async([self] {
        self->m_cancel->setEnabled(true);
        self->m_activity->stopAnimating();
        self->removeFromSuperview();
    });
}

bool MeetingRoomLoadingView::isLoading() const { return m_activity->isAnimating(); }

void MeetingRoomLoadingView::disableCancelBtn() { m_cancel->setEnabled(false); }

void MeetingRoomLoadingView::cancelBtnClicked(UIButton&) {
    m_onCancel.sendNext(rx::Unit());
    stopLoading();
}

rx::Subject<rx::Unit>& MeetingRoomLoadingView::onCancelSubject() { return m_onCancel; }
