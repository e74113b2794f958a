// The loading view: a ring of bubbles running round a circle, an optional message under the
// ring, and a faint cover under the view that takes the touches. One shared instance.
//
// States: idle (hidden, not loading) -> loading (after a start) -> stopping (not loading but
// visible, about 0.2 s) -> idle. A start while stopping is ignored; resumeLoading waits 0.3 s
// so that its start finds the view idle. The app coming back to the foreground restarts the
// animation once (the system drops animations in the background).
//
// Threads: startLoadingWithMessage and stopLoading may be called from any thread; the work is
// queued to the main queue in request order. The message and container of the last start are
// kept under m_lock, with the pending restart of a resume (a leaf lock: nothing is called
// while it is held). A caller's stopLoading drops a pending restart. Everything else,
// properties included, is main-thread only.
//
// Views for tests: "loadingView" (the view), "textMessage", "coverView", "bubble".
#pragma once

#include <memory>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

// Takes every touch and passes none on; starts no gesture recognizer.
class GQCoverView : public zmplatform::UIView {
public:
    using zmplatform::UIView::UIView;
    void touchesBegan(const zmplatform::UITouchSet&, const zmplatform::UIEvent&) override {}
    void touchesMoved(const zmplatform::UITouchSet&, const zmplatform::UIEvent&) override {}
    void touchesEnded(const zmplatform::UITouchSet&, const zmplatform::UIEvent&) override {}
    void touchesCancelled(const zmplatform::UITouchSet&, const zmplatform::UIEvent&) override {}
    bool ignoresGestureRecognizer(const zmplatform::UIGestureRecognizer&) const override { return true; }
};

// One bubble: a filled ellipse of its colour.
class GQVorbelActivityIndicatorBubbleView : public zmplatform::UIView {
public:
    explicit GQVorbelActivityIndicatorBubbleView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    zmplatform::UIColor color() const { return m_color; }
    void setColor(const zmplatform::UIColor& c) {
        m_color = c;
        setNeedsDisplay();
    }
    void drawRect(zmplatform::CGContext& ctx, const zmplatform::CGRect& rect) override;

private:
    zmplatform::UIColor m_color = zmplatform::UIColor::whiteColor();
};

class GQAmazingLoadingView : public zmplatform::UIView {
public:
    static std::shared_ptr<GQAmazingLoadingView> shareLoadingview();
    // Drops the shared instance (tests, between main loops).
    static void resetShared();

    GQAmazingLoadingView();
    ~GQAmazingLoadingView() override;

    void startLoadingWithMessage(std::optional<std::string> message, zmplatform::UIView* container);
    void stopLoading();
    void resumeLoading();

    int showMode = 0;  // 0 compact box, 1 full screen
    zmplatform::UIColor loadingBkColor{22.0 / 225, 180.0 / 255, 250.0 / 255, 1};
    zmplatform::UIColor textColor = zmplatform::UIColor::whiteColor();
    int animationType = 0;
    unsigned numberOfBubbles = 5;
    zmplatform::UIColor bubbleColor = zmplatform::UIColor::whiteColor();
    zmplatform::CGSize bubbleSize{6, 6};
    double animationDuration = 1.5;
    zmplatform::CGFloat loadingRadius = 12;
    zmplatform::CGPoint loadingCenter;

    bool isLoading() const { return m_isLoading; }
    zmplatform::UILabel* textMessage() const { return m_text.get(); }
    GQCoverView* coverView() const { return m_cover.get(); }

    bool ignoresGestureRecognizer(const zmplatform::UIGestureRecognizer&) const override { return true; }

private:
    void observeForeground();
    void startOnMain(std::optional<std::string> message, std::weak_ptr<zmplatform::UIView> container,
                     uint64_t stopsBefore);
    // A resume whose restart is dropped when a caller asked for a stop after stopsBefore.
    void resumeAfterStops(uint64_t stopsBefore);
    void stopOnMain();
    void queueStop();
    void layoutForMessage(const std::optional<std::string>& message, zmplatform::UIView* container);
    void startBubbles();

    std::shared_ptr<zmplatform::UILabel> m_text;
    std::shared_ptr<GQCoverView> m_cover;
    bool m_isLoading = false;
    zmplatform::CGPoint m_lastCenter;
    zmplatform::NotificationToken m_foreground;
    std::atomic<uint64_t> m_stopRequests{0};  // callers' stopLoading calls so far

    mutable std::mutex m_lock;  // guards the three below
    std::optional<std::string> m_lastMessage;
    std::weak_ptr<zmplatform::UIView> m_lastContainer;
    zmplatform::TimerToken m_resumeTimer;  // the restart a resume waits for
};
