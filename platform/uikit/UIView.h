// Views: rectangles on a layer (platform/quartz), in a tree, that lay out, draw and take
// touches; responders and the touches they get; gesture recognizers.
//
// Geometry lives on the view's layer: frame (in the superview's coordinates), bounds (own
// coordinates; its origin shifts the subviews, as a scroll offset does), centre and transform
// (about the centre). A frame, bounds or centre with NaN or infinity is refused (a console
// line, nothing changes). When a view's bounds size changes, its subviews follow their
// autoresizing masks (not those laid out by constraints).
//
// Tree: subviews are owned by their superview, in order from back to front. Adding a view
// that has a superview moves it. Adding a view to itself or under one of its own descendants
// is refused (false, a console line), so the tree never has a cycle. The subviews' layers keep
// the subviews' order among the layer's other sublayers, which stay where they are: adding and
// bringing to front put the layer above every sublayer, inserting above or below a sibling puts
// it next to the sibling's layer, inserting at an index just below the layer of the subview that
// follows (above everything when none does), and exchanging or sending to back (just below the
// first subview's layer) moves only the layers concerned. A subview whose layer was moved away
// by hand is passed over: the next sibling whose layer is here serves in its place.
//
// Layout happens in the main loop's turn commit (see UIWindow): a view marked with
// setNeedsLayout gets layoutSubviews there, after the constraints of its window are solved;
// layoutIfNeeded does the same at once for the view's tree. A layoutSubviews that marks views
// again gets another pass, at most 16 passes per commit, then a console line.
//
// Drawing: drawRect draws the view's own content on cairo (CGContext) over its background;
// setNeedsDisplay asks for a new picture of its window. Hit testing: hitTest and pointInside
// may be overridden; hidden views, views with alpha below 0.01 and views with user
// interaction off are skipped with their subviews.
//
// Everything here is main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Context.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Layer.h"

namespace zmplatform {

class UIView;
class UIWindow;
class UIViewController;
class UIEvent;
class UIGestureRecognizer;
class NSLayoutConstraint;
class ConstraintMaker;
using UIViewRef = std::shared_ptr<UIView>;
using NSLayoutConstraintRef = std::shared_ptr<NSLayoutConstraint>;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from its first contact until it lifts or is cancelled. It stays
// with the view it began on, wherever it moves.
class UITouch {
public:
    uint64_t identifier() const { return m_id; }
    UITouchPhase phase() const { return m_phase; }
    UIView* view() const;
    UIWindow* window() const { return m_window; }
    double timestamp() const { return m_timestamp; }
    int tapCount() const { return m_tapCount; }
    // The location in view's coordinates (the window's when view is null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

private:
    friend class UIWindow;
    friend class UIGestureRecognizer;
    uint64_t m_id = 0;
    UITouchPhase m_phase = UITouchPhase::Began;
    std::weak_ptr<UIView> m_view;
    UIWindow* m_window = nullptr;
    CGPoint m_location, m_previous;  // window coordinates
    double m_timestamp = 0;
    std::vector<std::weak_ptr<UIGestureRecognizer>> m_recognizers;
    bool m_toView = true;      // false once a recognizer took the touch from its view
    bool m_viewBegan = false;  // the view heard its beginning
    int m_tapCount = 1;
};
using UITouchRef = std::shared_ptr<UITouch>;
using UITouchSet = std::vector<UITouchRef>;

// Raw input for one finger, as the screen's input source gives it.
struct UITouchInput {
    uint64_t identifier = 0;
    UITouchPhase phase = UITouchPhase::Began;
    CGPoint location;  // window coordinates
};

enum class UIEventType { Touches, Motion, Presses };

// An input event: the raw finger input for a window, turned into touches by the window when
// UIApplication::sendEvent delivers it.
class UIEvent {
public:
    UIEvent(UIWindow* window, std::vector<UITouchInput> inputs, double timestamp = -1);
    UIEventType type() const { return UIEventType::Touches; }
    UIWindow* window() const { return m_window; }
    double timestamp() const { return m_timestamp; }
    const std::vector<UITouchInput>& inputs() const { return m_inputs; }
    // The touches of this delivery (filled by the window).
    const UITouchSet& allTouches() const { return m_touches; }
    UITouchSet touchesForView(const UIView* view) const;

private:
    friend class UIWindow;
    friend class UIGestureRecognizer;
    UIWindow* m_window;
    std::vector<UITouchInput> m_inputs;
    double m_timestamp;
    UITouchSet m_touches;
};

// Takes touches; what it does not handle goes to its next responder.
class UIResponder : public Object {
public:
    ~UIResponder() override;
    virtual UIResponder* nextResponder() const { return nullptr; }
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);

    // One responder at a time is first (it takes typing). Becoming first asks the current
    // one to resign first; a responder that refuses to resign keeps its place.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static UIResponder* currentFirstResponder();

protected:
    UIResponder() = default;
    // Released off the main thread: destroyed on it (UIKitBase.h).
    bool releaseElsewhere() override;
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
                               TopLeft, TopRight, BottomLeft, BottomRight };

inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;

// Constraint priorities (Constraints.h): 1...1000, 1000 is required.
using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;
enum class UILayoutConstraintAxis { Horizontal = 0, Vertical = 1 };

class UIView : public UIResponder {
public:
    explicit UIView(const CGRect& frame = CGRectZero);
    ~UIView() override;

    template <class T = UIView, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        return make<T>(std::forward<Args>(args)...);
    }
    UIViewRef ref() { return std::static_pointer_cast<UIView>(shared_from_this()); }

    const CALayerRef& layer() const { return m_layer; }

    // Geometry.
    CGRect frame() const;
    void setFrame(const CGRect& frame);
    CGRect bounds() const;
    void setBounds(const CGRect& bounds);
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGAffineTransform transform() const;
    void setTransform(const CGAffineTransform& t);
    unsigned autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(unsigned mask) { m_autoresizing = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    // Device pixels per point of the view's own content (1 unless set; drawables sized from the
    // bounds use it). Values that are not finite or not above 0 are refused.
    CGFloat contentScaleFactor() const { return m_contentScale; }
    void setContentScaleFactor(CGFloat scale);

    // Observers of the "frame" key path: called on the main thread after every change of the
    // frame (setFrame, setBounds, setCenter, setTransform, autoresizing), with the old and the new
    // frame, with no lock of this library held. An observer may change views and add or remove
    // observers; one removed during a notification is not called again. Ids start at 1.
    using FrameObserver = std::function<void(UIView& view, const CGRect& oldFrame, const CGRect& newFrame)>;
    uint64_t addFrameObserver(FrameObserver observer);
    bool removeFrameObserver(uint64_t id);

    // Appearance.
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    CGFloat alpha() const;
    void setAlpha(CGFloat alpha);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    UIColor backgroundColor() const;
    void setBackgroundColor(const UIColor& c);
    UIColor tintColor() const;
    void setTintColor(const UIColor& c);
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode m) { m_contentMode = m; }
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool on) { m_interaction = on; }
    bool isMultipleTouchEnabled() const { return m_multiTouch; }
    void setMultipleTouchEnabled(bool on) { m_multiTouch = on; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The name tests find the view by (an outlet name, as a rule).
    const std::string& accessibilityIdentifier() const { return m_accessibilityId; }
    void setAccessibilityIdentifier(std::string id);

    // Tree.
    UIView* superview() const { return m_superview; }
    const std::vector<UIViewRef>& subviews() const { return m_subviews; }
    UIWindow* window() const;
    bool addSubview(const UIViewRef& view);
    bool insertSubviewAt(const UIViewRef& view, size_t index);
    bool insertSubviewAbove(const UIViewRef& view, const UIView* sibling);
    bool insertSubviewBelow(const UIViewRef& view, const UIView* sibling);
    void exchangeSubviewAt(size_t a, size_t b);
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    UIView* viewWithTag(int tag);
    // The view itself or the first descendant (depth first) with that identifier.
    UIView* viewWithAccessibilityIdentifier(const std::string& id);
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}
    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}

    // Coordinates (a null view stands for the window's coordinates).
    CGPoint convertPointToView(CGPoint p, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint p, const UIView* view) const;
    CGRect convertRectToView(const CGRect& r, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& r, const UIView* view) const;

    // Hit testing, in this view's coordinates.
    virtual UIView* hitTest(CGPoint point, const UIEvent* event);
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews();
    virtual CGSize sizeThatFits(CGSize size) const;
    void sizeToFit();
    // (UIViewNoIntrinsicMetric, ...) for a dimension without one.
    virtual CGSize intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    // The part of the view that bars, the notch and the home indicator leave free.
    UIEdgeInsets safeAreaInsets() const;

    // Ends the editing of the first responder when it is this view or under it: it is asked
    // to resign (force: it may not refuse). True when nothing under the view edits any more.
    bool endEditing(bool force);
    // While true, a resigning text input may not refuse (endEditing with force, a view
    // leaving its window).
    static bool isForcedEndEditing();

    // Drawing.
    void setNeedsDisplay();
    virtual void drawRect(CGContext& ctx, const CGRect& rect) {}

    // Constraints installed on this view (constraints are solved per window).
    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on);
    const std::vector<NSLayoutConstraintRef>& constraints() const { return m_constraints; }
    void addConstraint(const NSLayoutConstraintRef& c);
    void addConstraints(const std::vector<NSLayoutConstraintRef>& cs);
    void removeConstraint(const NSLayoutConstraint* c);
    void removeConstraints(const std::vector<NSLayoutConstraintRef>& cs);
    // How firmly the intrinsic content size holds under constraints: hugging keeps the view
    // from growing past it, compression resistance from shrinking below it (250 and 750 unless
    // set; values outside 1...1000 are clamped).
    UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority(UILayoutPriority p, UILayoutConstraintAxis axis);
    UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(UILayoutPriority p, UILayoutConstraintAxis axis);
    // Chained constraint making (Constraints.h): make adds, update changes the constants of
    // made constraints with the same attributes and other item (adding the others), remake
    // drops every made constraint of this view first.
    std::vector<NSLayoutConstraintRef> makeConstraints(const std::function<void(ConstraintMaker&)>& block);
    std::vector<NSLayoutConstraintRef> updateConstraints(const std::function<void(ConstraintMaker&)>& block);
    std::vector<NSLayoutConstraintRef> remakeConstraints(const std::function<void(ConstraintMaker&)>& block);

    // Gesture recognizers get the touches of this view and its subviews alongside them.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
    void removeGestureRecognizer(const UIGestureRecognizer* g);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // Whether a recognizer of another view (an ancestor) may take a touch that began on this
    // view; controls keep their taps from the single-tap recognizers above them.
    virtual bool ignoresGestureRecognizer(const UIGestureRecognizer& g) const { return false; }

    // Responder chain: the controller whose root view this is, else the superview.
    UIResponder* nextResponder() const override;
    UIViewController* viewController() const { return m_controller; }

    // Animations: the changes made by animations take effect at once; completion(true) runs
    // on the main loop once the clock has passed delay + duration (at the next turn when both
    // are 0). Springs take the same time.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, double delay, const std::function<void()>& animations,
                        std::function<void(bool)> completion);
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& animations, std::function<void(bool)> completion);
    static void performWithoutAnimation(const std::function<void()>& actions);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool on);

    // The commit of one tree (constraints, then layout passes); the windows run it in every turn.
    static void CommitTree(UIView* root);
    // Asks the main loop for a turn so that the commit runs.
    static void ScheduleCommit();
    // Counts the changes that need a new picture.
    static uint64_t changeCount();

protected:
    // For views that draw with a layer of their own kind.
    UIView(const CGRect& frame, CALayerRef layer);

private:
    friend class UIWindow;
    friend class UIViewController;
    friend class NSLayoutConstraint;
    friend class ConstraintMaker;
    friend struct LayoutEngine;
    friend struct LayoutEngineAccess;

    void init(const CGRect& frame);
    // Where a subview's layer goes among all sublayers: on top of them all, next to a sibling's
    // layer, or just below the layer of the subview that follows it in the list.
    enum class LayerPlace { ByIndex, Top, AboveSibling, BelowSibling };
    bool insertAt(UIViewRef view, size_t index, LayerPlace place = LayerPlace::ByIndex, const CALayer* sibling = nullptr);
    void placeLayer(size_t index, LayerPlace place, const CALayer* sibling);
    void detach();
    void boundsSizeChanged(CGSize old);
    void autoresize(CGSize oldSuper, CGSize newSuper);
    void windowChanged(UIWindow* oldWindow, UIWindow* newWindow);
    void markDirty();
    void notifyFrame(const CGRect& old);

    CALayerRef m_layer;
    struct FrameObserverEntry {
        uint64_t id;
        std::shared_ptr<FrameObserver> observer;
    };
    std::vector<FrameObserverEntry> m_frameObservers;
    uint64_t m_nextFrameObserver = 1;
    CGFloat m_contentScale = 1;
    UIView* m_superview = nullptr;
    std::vector<UIViewRef> m_subviews;
    std::vector<NSLayoutConstraintRef> m_constraints;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_recognizers;
    UIViewController* m_controller = nullptr;
    UIColor m_tint = UIColor::colorWithRGB24(0x007AFF);
    unsigned m_autoresizing = UIViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_interaction = true;
    bool m_multiTouch = false;
    bool m_needsLayout = true;
    bool m_translatesMask = true;
    bool m_inSolver = false;
    bool m_inLayout = false;  // inside its own layoutSubviews
    UILayoutPriority m_hugging[2] = {250, 250};
    UILayoutPriority m_compression[2] = {750, 750};
    int m_tag = 0;
    UIViewContentMode m_contentMode = UIViewContentMode::ScaleToFill;
    std::string m_accessibilityId;
};

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& g) { return true; }
    // Asked before a new touch reaches the recognizer.
    virtual bool shouldReceiveTouch(UIGestureRecognizer& g, const UITouch& touch) { return true; }
    // Whether g and other may both recognize with the same touches (asked of both delegates).
    virtual bool shouldRecognizeSimultaneously(UIGestureRecognizer& g, UIGestureRecognizer& other) { return false; }
};

// Watches the touches of its view (and the view's subviews) and acts on a gesture.
//
// States: a discrete gesture (tap, swipe) goes from Possible to Ended (recognized) or Failed;
// a continuous one (pan, pinch, long press, edge pan) from Possible to Began, then Changed, then
// Ended or Cancelled, or to Failed. The actions run at Began, Changed, Ended and Cancelled.
// Once every touch of a finished recognizer (Ended, Cancelled, Failed) has lifted it is reset
// to Possible; a recognizer still Possible when its touches have lifted fails, unless it waits
// for more (a tap that wants a second tap, with a timer on the drivable clock).
//
// Recognizing (leaving Possible for Began or Ended) first asks shouldBegin and the delegate;
// a refusal fails the recognizer, and so does a view that is no longer in a window (a tap that
// waited for another to fail while its view left). A recognizer made to wait for others
// (requireGestureRecognizerToFail) holds its recognition until they fail, and fails when one
// of them recognizes. Once it recognizes, the other recognizers watching its touches fail
// unless a delegate lets them recognize together, and, with cancelsTouchesInView, the view
// that had the touches gets touchesCancelled and hears no more of them.
class UIGestureRecognizer : public Object {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    UIGestureRecognizer() = default;
    explicit UIGestureRecognizer(Action action) { addAction(std::move(action)); }
    ~UIGestureRecognizer() override;

    void addAction(Action action) { m_actions.push_back(std::move(action)); }
    UIView* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    // Turning a recognizer off in the middle of a gesture cancels it.
    void setEnabled(bool on);
    UIGestureRecognizerState state() const { return m_state; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouches = on; }
    std::function<bool(UIGestureRecognizer&)> shouldBegin;
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& d) { m_delegate = d; }
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);
    // The centre of its touches (the last one's place once they lifted).
    CGPoint locationInView(const UIView* view) const;
    size_t numberOfTouches() const;
    CGPoint locationOfTouch(size_t index, const UIView* view) const;

    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event) {}
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event) {}
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event) {}
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
    // Back to Possible, timers dropped (the recognizer's own state too).
    void reset();

protected:
    // Released off the main thread: destroyed on it (UIKitBase.h).
    bool releaseElsewhere() override;
    // Moves to state, as described above.
    void setState(UIGestureRecognizerState s);
    // Runs fire once after seconds on the main loop's drivable clock, unless the recognizer
    // is reset first. While armed a Possible recognizer waits rather than fails.
    void armTimer(double seconds, std::function<void()> fire);
    bool timerArmed() const { return m_timerArmed; }
    void cancelTimer();
    // The recognizer's own state, cleared by reset.
    virtual void resetState() {}
    // The live touches it watches.
    std::vector<UITouchRef> liveTouches() const;
    CGPoint m_location;  // window coordinates of the last touch

private:
    friend class UIView;
    friend class UIWindow;
    bool pending() const;
    bool simultaneousWith(UIGestureRecognizer& other);
    void failDirect();
    void recognized();
    void resetIfDone();
    std::vector<std::shared_ptr<UIGestureRecognizer>> waitingOn();

    UIView* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    UIGestureRecognizerState m_state = UIGestureRecognizerState::Possible;
    std::vector<Action> m_actions;
    std::weak_ptr<UIGestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<UITouch>> m_touches;
    std::vector<std::weak_ptr<UIGestureRecognizer>> m_mustFail;
    std::vector<std::weak_ptr<UIGestureRecognizer>> m_dependents;
    std::optional<UIGestureRecognizerState> m_deferred;
    uint64_t m_timerGeneration = 0;
    bool m_timerArmed = false;
};

}  // namespace zmplatform
