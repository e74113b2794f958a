#include "Classes/Base/Overlays/LegacyOverlays.h"

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/Utils/Config/ZBConfig.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

// Made once by createBusyViews; main thread only.
struct BusyViews {
    std::shared_ptr<UIView> container;
    std::shared_ptr<UIView> box;
    std::shared_ptr<UIActivityIndicatorView> boxIndicator;
    std::shared_ptr<UIActivityIndicatorView> freeIndicator;
    std::shared_ptr<UILabel> prompt;
    std::shared_ptr<UIActivityIndicatorView> third;
};
std::unique_ptr<BusyViews> g_busy;

const CGRect kBoxFrame{{80, 257.5}, {160, 70}};

UIWindow* DelegateWindow() {
    UIApplicationDelegate* d = UIApplication::sharedApplication().delegate();
    if (d && d->window()) return d->window().get();
    return ZMAppHUD::mainWindow();
}

void NetworkIndicator(bool on) { UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(on); }

// The key-value store's shared instance makes the busy views when it is created.
[[maybe_unused]] const bool g_busyViewsAtStoreCreation =
    (ZBConfig::setCreationTask(&ZMBusyOverlays::createBusyViews), true);

}  // namespace

void ZMBusyOverlays::createBusyViews() {
    if (g_busy) return;
    g_busy = std::make_unique<BusyViews>();
    auto& v = *g_busy;
    v.container = UIView::create<UIView>(CGRect{{0, 0}, {1024, 768}});
    v.container->setBackgroundColor(UIColor::clearColor());
    v.box = UIView::create<UIView>(kBoxFrame);
    v.box->setAccessibilityIdentifier("busyBox");
    v.box->setBackgroundColor(UIColor(1.0 / 3, 1.0 / 3, 1.0 / 3, 1));
    v.box->setAlpha(0.8);
    v.box->layer()->setBorderWidth(1);
    v.box->layer()->setCornerRadius(5);
    const CGRect spinner{{(kBoxFrame.size.width - 25) / 2, 5}, {25, 25}};
    v.boxIndicator = UIView::create<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    v.boxIndicator->setFrame(spinner);
    v.boxIndicator->setAccessibilityIdentifier("busyIndicator");
    v.box->addSubview(v.boxIndicator);
    v.freeIndicator = UIView::create<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    v.freeIndicator->setFrame(spinner);
    v.freeIndicator->setAccessibilityIdentifier("freeIndicator");
    v.prompt = UIView::create<UILabel>(CGRect{{0, 55.0 / 3}, {kBoxFrame.size.width, kBoxFrame.size.height - 10}});
    v.prompt->setAccessibilityIdentifier("busyPrompt");
    v.prompt->setBackgroundColor(UIColor::clearColor());
    v.prompt->setNumberOfLines(2);
    v.prompt->setFont(UIFont::boldSystemFontOfSize(15));
    v.prompt->setTextColor(UIColor::whiteColor());
    v.prompt->setTextAlignment(NSTextAlignment::Center);
    v.box->addSubview(v.prompt);
}

void ZMBusyOverlays::startBusyAnimationWithString(const std::string& text, const CGRect& frame) {
    createBusyViews();
    auto& v = *g_busy;
    NetworkIndicator(true);
    v.prompt->setText(text);
    v.box->setFrame(frame);
    if (UIWindow* w = DelegateWindow()) {
        w->addSubview(v.box);
        w->bringSubviewToFront(v.box.get());
    }
    v.boxIndicator->startAnimating();
}

void ZMBusyOverlays::startBusyAnimationWithString(const std::string& text) { startBusyAnimationWithString(text, kBoxFrame); }
void ZMBusyOverlays::startBusyAnimation() { startBusyAnimationWithString("正在请求数据"); }
void ZMBusyOverlays::startActivityIndicatorAnimation() { startBusyAnimationWithString("正在下载中,请您耐心等待!"); }

void ZMBusyOverlays::startBusyAnimationWithString(const std::string* text, CGFloat offsetY) {
    startBusyAnimationWithString(text ? *text : std::string("正在请求数据..."), CGRect{{80, offsetY}, {160, 70}});
}

void ZMBusyOverlays::startAutoAnimationWithString(const std::string& text) {
    DispatchQueue::main().after(1000, [] { UIMessageView::sharedMessageView().stopMessage(); });
    startBusyAnimationWithString(text);
}

void ZMBusyOverlays::stopActivityIndicatorViewAnimation() {
    if (g_busy) {
        auto& v = *g_busy;
        v.freeIndicator->stopAnimating();
        v.freeIndicator->removeFromSuperview();
        v.boxIndicator->stopAnimating();
        v.box->removeFromSuperview();
        v.container->removeFromSuperview();
    }
    NetworkIndicator(false);
}

void ZMBusyOverlays::startBusyAnimationCenter() { startBusyAnimationByCenter({0, 0}); }

void ZMBusyOverlays::startBusyAnimationByCenter(CGPoint point) {
    createBusyViews();
    auto& v = *g_busy;
    NetworkIndicator(true);
    if (point.x == 0 && point.y == 0)
        v.freeIndicator->setFrame({{140, 245}, {40, 40}});
    else
        v.freeIndicator->setFrame({point, {50, 50}});
    if (UIWindow* w = DelegateWindow()) {
        w->addSubview(v.container);
        w->addSubview(v.freeIndicator);
        w->bringSubviewToFront(v.freeIndicator.get());
    }
    v.freeIndicator->startAnimating();
}

void ZMBusyOverlays::startBusyAnimationWithFrame(const CGRect& frame) {
    createBusyViews();
    NetworkIndicator(true);
    g_busy->boxIndicator->setFrame(frame);
    g_busy->boxIndicator->startAnimating();
}

void ZMBusyOverlays::create_UIActivityIndView(CGPoint point) {
    createBusyViews();
    auto& v = *g_busy;
    if (!v.third) {
        v.third = UIView::create<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
        v.third->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    }
    if (point.x == 0 && point.y == 0)
        v.third->setFrame({{15, 980}, {200, 200}});
    else
        v.third->setFrame({point, {200, 200}});
    v.third->startAnimating();
    v.third->sizeToFit();
    if (UIWindow* w = DelegateWindow()) w->addSubview(v.third);
}

void ZMBusyOverlays::startActivityIndicatorAnimationNOView() {
    if (!UIApplication::sharedApplication().isNetworkActivityIndicatorVisible()) NetworkIndicator(true);
}
void ZMBusyOverlays::stopActivityIndicatorViewAnimationNOView() { NetworkIndicator(false); }

UIView* ZMBusyOverlays::box() { return g_busy ? g_busy->box.get() : nullptr; }
UILabel* ZMBusyOverlays::prompt() { return g_busy ? g_busy->prompt.get() : nullptr; }
UIActivityIndicatorView* ZMBusyOverlays::freeIndicator() { return g_busy ? g_busy->freeIndicator.get() : nullptr; }

void ZMBusyOverlays::reset() {
    if (g_busy) {
        for (UIView* v : {static_cast<UIView*>(g_busy->box.get()), static_cast<UIView*>(g_busy->container.get()),
                          static_cast<UIView*>(g_busy->freeIndicator.get())})
            v->removeFromSuperview();
        if (g_busy->third) g_busy->third->removeFromSuperview();
    }
    g_busy.reset();
}

UIMessageView& UIMessageView::sharedMessageView() {
    static UIMessageView* shared = new UIMessageView();  // made once, under the static's lock
    return *shared;
}

UIMessageView::UIMessageView() {}

void UIMessageView::reset() {
    m_timer.cancel();
    m_timer = TimerToken();
    if (m_box) m_box->removeFromSuperview();
    m_box.reset();
    m_label.reset();
    m_shown = false;
}

void UIMessageView::showWithMessage(const std::string& text) { showWithMessage(text, {{0, 44}, {320, 30}}); }

void UIMessageView::showWithMessage(const std::string& text, const CGRect& frame) {
    if (!m_box) {
        m_box = UIView::create<UIView>();
        m_box->setAccessibilityIdentifier("messageBox");
        m_box->setBackgroundColor(UIColor(1.0 / 3, 1.0 / 3, 1.0 / 3, 1));
        m_box->setAlpha(0.8);
        m_box->layer()->setBorderWidth(1);
        m_box->layer()->setCornerRadius(5);
        m_label = UIView::create<UILabel>();
        m_label->setAccessibilityIdentifier("messageLabel");
        m_label->setTextAlignment(NSTextAlignment::Center);
        m_label->setTextColor(UIColor::whiteColor());
        m_label->setBackgroundColor(UIColor::clearColor());
        m_box->addSubview(m_label);
    }
    m_shown = true;
    m_box->setFrame(frame);
    m_label->setFrame({{0, 0}, frame.size});
    m_label->setText(text);
    if (UIWindow* w = DelegateWindow()) w->addSubview(m_box);
    if (!m_timer.pending()) m_timer = DispatchQueue::main().after(5000, [this] { hideMessageView(); });
}

void UIMessageView::hideMessageView() {
    if (!m_shown) return;
    m_shown = false;
    m_timer = TimerToken();
    if (m_box) m_box->removeFromSuperview();
}

void UIMessageView::hideMessageViewWing() {
    m_timer.cancel();
    hideMessageView();
}

void UIMessageView::stopMessage() { ZMBusyOverlays::stopActivityIndicatorViewAnimation(); }

namespace {
std::shared_ptr<IntroductionCoverView> g_cover;  // main thread
}

std::shared_ptr<IntroductionCoverView> IntroductionCoverView::instance() {
    if (!g_cover) {
        g_cover = UIView::create<IntroductionCoverView>();
        std::weak_ptr<UIView> weak = g_cover;
        auto tap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
            if (auto self = std::static_pointer_cast<IntroductionCoverView>(weak.lock())) self->dismiss();
        });
        g_cover->addGestureRecognizer(tap);
    }
    return g_cover;
}

void IntroductionCoverView::resetShared() {
    if (g_cover) g_cover->removeFromSuperview();
    g_cover.reset();
}

IntroductionCoverView::IntroductionCoverView() : UIView(UIScreen::mainScreen().bounds()) {
    setAccessibilityIdentifier("introductionCover");
    setBackgroundColor(UIColor::blackColor());
    setAlpha(0.6);
    setClipsToBounds(true);
}

void IntroductionCoverView::showWithUI(std::function<void()> ui) {
    std::weak_ptr<UIView> weak = ref();
    DispatchQueue::main().async([weak, ui = std::move(ui)] {
        auto self = weak.lock();
        if (!self) return;
        zmext::removeAllSubviews(*self);
        if (ui) ui();
        self->setFrame(UIScreen::mainScreen().bounds());
        if (UIWindow* w = ZMAppHUD::mainWindow()) {
            w->addSubview(self);
            w->bringSubviewToFront(self.get());
        }
    });
}

void IntroductionCoverView::dismiss() {
    std::weak_ptr<UIView> weak = ref();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
}
