// The gesture recognizers: taps, pans, screen-edge pans, swipes, pinches and long presses.
// The state machine they share is UIGestureRecognizer's (UIView.h). Times come from the
// events' timestamps and the main loop's drivable clock.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include "platform/uikit/UIView.h"

namespace zmplatform {

// numberOfTapsRequired taps of numberOfTouchesRequired fingers, each lifted within 10 points of
// where it went down, each next tap starting within 0.35 s of the last lift and 45 points of
// the first tap. Discrete.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int n) { m_tapsRequired = std::max(1, n); }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int n) { m_touchesRequired = std::max(1, n); }
    static constexpr double kTapInterval = 0.35;

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

protected:
    void resetState() override;

private:
    int m_tapsRequired = 1, m_touchesRequired = 1;
    int m_taps = 0;        // taps completed
    int m_down = 0;        // fingers down in this tap
    int m_maxDown = 0;     // most fingers down at once in this tap
    CGPoint m_start, m_first;
};

// A drag: begins once a finger moved 10 points from where it went down (minimumNumberOfTouches
// to maximumNumberOfTouches fingers), changes with every move, ends when the fingers lift.
// Translation and velocity are in the coordinates of the view asked for.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    CGPoint translationInView(const UIView* view) const;
    // Sets what translationInView answers now (the start moves).
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second over the last moves (zero once the finger stayed still 0.1 s).
    CGPoint velocityInView(const UIView* view) const;
    size_t minimumNumberOfTouches() const { return m_min; }
    void setMinimumNumberOfTouches(size_t n) { m_min = std::max<size_t>(1, n); }
    size_t maximumNumberOfTouches() const { return m_max; }
    void setMaximumNumberOfTouches(size_t n) { m_max = std::max<size_t>(1, n); }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

protected:
    void resetState() override;
    // Whether a drag that started at start (window coordinates) may begin: all by default.
    virtual bool acceptsStart(CGPoint start) const { return true; }
    // Whether the drag so far (window coordinates) is one this recognizer takes.
    virtual bool acceptsMove(CGPoint delta) const;

private:
    CGPoint centroid() const;
    void sample(double time);
    size_t m_min = 1, m_max = SIZE_MAX;
    CGPoint m_start;   // window coordinates, where the drag is measured from
    CGPoint m_offset;  // window-coordinate shift set by setTranslation
    CGPoint m_last;
    double m_lastTime = 0;
    CGPoint m_velocity;  // window coordinates, points per second
    bool m_began = false;
};

enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1 << 0,
    UIRectEdgeLeft = 1 << 1,
    UIRectEdgeBottom = 1 << 2,
    UIRectEdgeRight = 1 << 3,
    UIRectEdgeAll = 0xF,
};

// A pan that starts within 20 points of an edge of the window and moves away from it (the
// back swipe takes the left edge).
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
public:
    using UIPanGestureRecognizer::UIPanGestureRecognizer;
    unsigned edges() const { return m_edges; }
    void setEdges(unsigned edges) { m_edges = edges; }

protected:
    bool acceptsStart(CGPoint start) const override;
    bool acceptsMove(CGPoint delta) const override;

private:
    unsigned m_edges = UIRectEdgeLeft;
};

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A quick stroke: 50 points along an allowed direction within 0.5 s, straying less than half
// as far across it. Discrete.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned d) { m_direction = d; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

private:
    void check(const UITouchSet& touches, const UIEvent& event, bool final);
    unsigned m_direction = UISwipeGestureRecognizerDirectionRight;
    CGPoint m_start;
    double m_startTime = 0;
};

// Two fingers moving apart or together: scale is the distance between them over the distance
// when both were down; begins once that changed by 5 %.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double scale() const { return m_scale; }
    void setScale(double s);
    double velocity() const { return m_velocity; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

protected:
    void resetState() override;

private:
    double distance() const;
    double m_startDistance = 0;
    double m_scale = 1, m_base = 1;
    double m_velocity = 0, m_lastTime = 0;
};

// A finger held still (within allowableMovement) for minimumPressDuration begins it; moves
// change it; lifting ends it.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double s) { m_duration = s >= 0 && s < 1e6 ? s : 0.5; }
    double allowableMovement() const { return m_movement; }
    void setAllowableMovement(double p) { m_movement = p >= 0 ? p : 10; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

private:
    double m_duration = 0.5, m_movement = 10;
    CGPoint m_start;
};

}  // namespace zmplatform
