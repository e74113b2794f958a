#include "Classes/Base/Overlays/GQAmazingLoadingView.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/Animation.h"
#include "platform/quartz/Context.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Path.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {
std::shared_ptr<GQAmazingLoadingView> g_shared;  // main thread
}  // namespace

GQVorbelActivityIndicatorBubbleView::GQVorbelActivityIndicatorBubbleView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setAccessibilityIdentifier("bubble");
}

void GQVorbelActivityIndicatorBubbleView::drawRect(CGContext& ctx, const CGRect&) {
    CGPath path;
    path.addEllipseInRect(bounds());
    ctx.setFillColor(m_color);
    ctx.addPath(path);
    ctx.fillPath();
}

std::shared_ptr<GQAmazingLoadingView> GQAmazingLoadingView::shareLoadingview() {
    if (!g_shared) {
        g_shared = UIView::create<GQAmazingLoadingView>();
        g_shared->observeForeground();
    }
    return g_shared;
}

void GQAmazingLoadingView::resetShared() {
    if (!g_shared) return;
    g_shared->m_foreground.reset();
    g_shared->m_cover->removeFromSuperview();
    g_shared->removeFromSuperview();
    g_shared.reset();
}

GQAmazingLoadingView::GQAmazingLoadingView() : UIView(CGRectZero) {
    setAccessibilityIdentifier("loadingView");
    setHidden(true);
    layer()->setCornerRadius(8);
    m_text = UIView::create<UILabel>();
    m_text->setAccessibilityIdentifier("textMessage");
    m_text->setTextAlignment(NSTextAlignment::Center);
    m_text->setNumberOfLines(0);
    m_text->setLineBreakMode(NSLineBreakMode::WordWrapping);
    m_text->setHidden(true);
    addSubview(m_text);
    m_cover = UIView::create<GQCoverView>(UIScreen::mainScreen().bounds());
    m_cover->setAccessibilityIdentifier("coverView");
    m_cover->setBackgroundColor(UIColor::blackColor());
    m_cover->setAlpha(0.1);
}

GQAmazingLoadingView::~GQAmazingLoadingView() = default;

void GQAmazingLoadingView::observeForeground() {
    std::weak_ptr<UIView> weak = ref();
    m_foreground = NotificationCenter::defaultCenter().addObserver(
        UIApplicationWillEnterForegroundNotification, nullptr, DispatchQueue(), [weak](const Notification&) {
            // The poster may be any thread; the restart runs on the main thread and the poster waits.
            auto run = [weak] {
                if (auto self = std::static_pointer_cast<GQAmazingLoadingView>(weak.lock())) self->resumeLoading();
            };
            if (DispatchQueue::main().isCurrent())
                run();
            else
                DispatchQueue::main().sync(run);
        });
}

void GQAmazingLoadingView::startLoadingWithMessage(std::optional<std::string> message, UIView* container) {
    std::weak_ptr<UIView> weakContainer = container ? container->ref() : std::weak_ptr<UIView>();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lastMessage = message;
        m_lastContainer = weakContainer;
    }
    std::weak_ptr<UIView> self = ref();
    const uint64_t stops = m_stopRequests.load();
    DispatchQueue::main().async([self, message, weakContainer, stops] {
        if (auto view = std::static_pointer_cast<GQAmazingLoadingView>(self.lock()))
            view->startOnMain(message, weakContainer, stops);
    });
}

void GQAmazingLoadingView::startOnMain(std::optional<std::string> message, std::weak_ptr<UIView> weakContainer,
                                       uint64_t stopsBefore) {
    auto container = weakContainer.lock();
    if (!container) return;
    setBackgroundColor(loadingBkColor);
    setTransform(CGAffineTransformIdentity);
    layer()->setCornerRadius(showMode == 0 ? 8 : 0);
    if (!superview() && !isHidden()) {
        // The container it ran in went away without a stop: start afresh in the new one
        // rather than take the view for loading forever.
        m_isLoading = false;
        layer()->removeAllAnimations();
        for (const auto& sub : std::vector<UIViewRef>(subviews()))
            if (!dynamic_cast<UILabel*>(sub.get())) sub->removeFromSuperview();
        setHidden(true);
    }
    if (!m_isLoading && isHidden()) {
        m_cover->removeFromSuperview();
        removeFromSuperview();
        container->addSubview(ref());
        container->bringSubviewToFront(this);
        container->insertSubviewBelow(m_cover, this);
        m_cover->setCenter({container->bounds().size.width / 2, container->bounds().size.height / 2});
        layoutForMessage(message, container.get());
        m_lastCenter = loadingCenter;
        m_isLoading = true;
        setHidden(false);
        setAlpha(1);
        m_cover->setAlpha(0.1);
        setTransform(CGAffineTransformMakeScale(0.01, 0.01));
        startBubbles();
        return;
    }
    if (!m_isLoading) return;  // stopping: ignored
    if (message.value_or("") == m_text->text()) return;
    layoutForMessage(message, container.get());
    if (std::fabs(loadingCenter.x - m_lastCenter.x) < 8 && std::fabs(loadingCenter.y - m_lastCenter.y) < 8) return;
    if (m_text->text().empty() && showMode == 1) return;
    resumeAfterStops(stopsBefore);
    m_lastCenter = loadingCenter;
}

void GQAmazingLoadingView::layoutForMessage(const std::optional<std::string>& message, UIView* container) {
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    const CGFloat W = screen.width, H = screen.height;
    const bool hasMessage = message && !zmext::zm_isEmptyString(*message);
    m_text->setHidden(!hasMessage);
    if (showMode == 0)
        setFrame({{0, 0}, {0.6 * W, 100}});
    else
        setFrame({{0, 0}, {W, H}});
    const CGFloat bubbleWidth = bubbleSize.width;
    loadingCenter = {bounds().size.width / 2,
                     showMode == 0 ? loadingRadius + bubbleWidth + 14 : H / 2 - loadingRadius - bubbleWidth - 14};
    if (hasMessage) {
        m_text->setText(*message);
        m_text->setTextColor(textColor);
        m_text->setAlpha(1);
        const CGFloat labelWidth = (showMode == 0 ? 0.6 : 0.8) * W;
        const CGFloat textHeight = m_text->sizeThatFits({labelWidth, std::numeric_limits<CGFloat>::infinity()}).height;
        if (showMode == 0) {
            CGRect f = frame();
            f.size.height = textHeight + loadingCenter.y + loadingRadius + 36;
            setFrame(f);
        }
        m_text->setFrame({{0, loadingCenter.y + loadingRadius + 18}, {bounds().size.width, textHeight}});
    } else {
        m_text->setText("");
        if (showMode == 0) setFrame({{0, 0}, {100, 100}});
        loadingCenter = {bounds().size.width / 2, bounds().size.height / 2};
    }
    if (container) setCenter({container->bounds().size.width / 2, container->bounds().size.height / 2});
}

void GQAmazingLoadingView::startBubbles() {
    UIView::animateWithSpring(0.1, 0, 0.6, 1, [this] { setTransform(CGAffineTransformIdentity); }, nullptr);
    const unsigned n = numberOfBubbles;
    for (unsigned i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(n);
        const CAMediaTimingFunction curve(0.5, x + 0.1, 0.25, 1.0);
        auto bubble = UIView::create<GQVorbelActivityIndicatorBubbleView>(CGRect{{0, 0}, bubbleSize});
        bubble->setColor(bubbleColor);
        bubble->setCenter(loadingCenter);

        auto position = CAKeyframeAnimation::animationWithKeyPath("position");
        constexpr int kSteps = 36;
        for (int s = 0; s <= kSteps; ++s) {
            const double angle = 3 * M_PI / 2 + 2 * M_PI * s / kSteps;
            position->values.push_back(
                CGPoint{loadingCenter.x + loadingRadius * std::cos(angle), loadingCenter.y + loadingRadius * std::sin(angle)});
        }
        position->duration = animationDuration;
        position->repeatCount = std::numeric_limits<double>::infinity();
        position->timingFunction = curve;
        bubble->layer()->addAnimation(position, "position");

        auto scale = CABasicAnimation::animationWithKeyPath("transform.scale");
        const double from = 1 - x, to = x + 0.2;
        scale->fromValue = from;
        scale->toValue = to;
        scale->duration = animationDuration;
        scale->repeatCount = std::numeric_limits<double>::infinity();
        scale->timingFunction = from > to ? CAMediaTimingFunction::easeIn() : CAMediaTimingFunction::easeOut();
        bubble->layer()->addAnimation(scale, "scale");

        bubble->setAlpha(0);
        addSubview(bubble);
        UIView::animate(0.8, [b = bubble.get()] { b->setAlpha(1); });
    }
}

void GQAmazingLoadingView::stopLoading() {
    // A stop asked for by a caller also drops the restart of a resume still waiting: the view
    // must not come back after it was stopped.
    ++m_stopRequests;
    TimerToken pending;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        pending = std::move(m_resumeTimer);
        m_resumeTimer = TimerToken();
    }
    pending.cancel();
    queueStop();
}

void GQAmazingLoadingView::queueStop() {
    std::weak_ptr<UIView> self = ref();
    DispatchQueue::main().async([self] {
        if (auto view = std::static_pointer_cast<GQAmazingLoadingView>(self.lock())) view->stopOnMain();
    });
}

void GQAmazingLoadingView::stopOnMain() {
    if (!m_isLoading) return;
    m_isLoading = false;
    setTransform(CGAffineTransformIdentity);
    setAlpha(1);
    m_cover->setAlpha(0.1);
    std::weak_ptr<UIView> self = ref();
    UIView::animateWithSpring(
        0.2, 0, 0.9, 2,
        [this] {
            setTransform(CGAffineTransformMakeScale(0.01, 0.01));
            setAlpha(0);
            m_cover->setAlpha(0);
        },
        [self](bool) {
            auto view = std::static_pointer_cast<GQAmazingLoadingView>(self.lock());
            if (!view) return;
            std::vector<UIViewRef> leaving;
            for (const auto& sub : view->subviews())
                if (!dynamic_cast<UILabel*>(sub.get())) leaving.push_back(sub);
            for (const auto& sub : leaving) {
                UIView::animate(0.1, [s = sub.get()] { s->setAlpha(0); }, [sub](bool) {
                    sub->layer()->removeAllAnimations();
                    sub->removeFromSuperview();
                });
            }
            // A start that came in meanwhile owns the view again: leave it shown.
            if (view->m_isLoading) return;
            view->setHidden(true);
            view->m_cover->removeFromSuperview();
        });
}

void GQAmazingLoadingView::resumeLoading() { resumeAfterStops(m_stopRequests.load()); }

void GQAmazingLoadingView::resumeAfterStops(uint64_t stopsBefore) {
    if (!m_isLoading) return;
    queueStop();
    std::weak_ptr<UIView> self = ref();
    TimerToken timer = DispatchQueue::main().after(300, [self, stopsBefore] {
        auto view = std::static_pointer_cast<GQAmazingLoadingView>(self.lock());
        if (!view || view->m_stopRequests.load() != stopsBefore) return;
        std::optional<std::string> message;
        std::weak_ptr<UIView> container;
        {
            std::lock_guard<std::mutex> hold(view->m_lock);
            message = view->m_lastMessage;
            container = view->m_lastContainer;
        }
        view->startLoadingWithMessage(message, container.lock().get());
    });
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::swap(m_resumeTimer, timer);
    }
    timer.cancel();  // an earlier resume's restart: this one replaces it
}
