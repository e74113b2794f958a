// Animations of layer properties by key path ("opacity", "position", "transform.rotation.z",
// ...; CALayer lists them). Adding an animation never changes the layer's model value: the
// caller sets the model to the end value itself, and the drawn (presentation) value follows the
// media clock (CACurrentMediaTime, the drivable tick clock of framecore/base in seconds) from
// the animation's from-value to its to-value. When an animation ends, its completion runs on
// the main loop (once, with finished = true; false when it was removed or replaced first).
//
// Animations are copied when added; changing one afterwards does not change the running copy.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"

namespace zmplatform {

// Seconds of the drivable clock.
double CACurrentMediaTime();

// A value that animations interpolate: up to six numbers (a number, a point, a size, a
// rectangle, a colour or a transform).
struct AnimValue {
    std::array<double, 6> v{};
    int count = 0;

    AnimValue() = default;
    AnimValue(double d) : count(1) { v[0] = d; }
    AnimValue(CGPoint p) : count(2) { v[0] = p.x; v[1] = p.y; }
    AnimValue(CGSize s) : count(2) { v[0] = s.width; v[1] = s.height; }
    AnimValue(const CGRect& r) : count(4) { v = {r.origin.x, r.origin.y, r.size.width, r.size.height, 0, 0}; }
    AnimValue(const UIColor& c) : count(4) { v = {c.red(), c.green(), c.blue(), c.alpha(), 0, 0}; }
    AnimValue(const CGAffineTransform& t) : count(6) { v = {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

    double number() const { return v[0]; }
    CGPoint point() const { return {v[0], v[1]}; }
    CGSize size() const { return {v[0], v[1]}; }
    CGRect rect() const { return {{v[0], v[1]}, {v[2], v[3]}}; }
    UIColor color() const { return {v[0], v[1], v[2], v[3]}; }
    CGAffineTransform transform() const { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
    bool operator==(const AnimValue&) const = default;
};

AnimValue Interpolate(const AnimValue& a, const AnimValue& b, double t);

// A cubic timing curve from (0, 0) to (1, 1).
class CAMediaTimingFunction {
public:
    CAMediaTimingFunction(double c1x, double c1y, double c2x, double c2y) : m_c{c1x, c1y, c2x, c2y} {}
    static CAMediaTimingFunction linear() { return {0, 0, 1, 1}; }
    static CAMediaTimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static CAMediaTimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static CAMediaTimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static CAMediaTimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }
    // The eased progress at time fraction t (0 to 1).
    double apply(double t) const;

private:
    std::array<double, 4> m_c;
};

enum class CAFillMode { Removed, Forwards, Backwards, Both };

class CAAnimation {
public:
    virtual ~CAAnimation() = default;
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

    std::string keyPath;
    double duration = 0;            // seconds; 0 means 0.25
    double beginTime = 0;           // media time; 0 means when added
    double timeOffset = 0;
    double repeatCount = 0;         // 0 plays once
    bool autoreverses = false;
    bool removedOnCompletion = true;
    CAFillMode fillMode = CAFillMode::Removed;
    std::optional<CAMediaTimingFunction> timingFunction;  // none: linear
    // Runs on the main loop when the animation stops.
    std::function<void(bool finished)> completion;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    // Seconds from the start to the end, repeats and reversal included.
    double activeDuration() const;
    // The value at elapsed seconds since the start; nullopt before the start or after the end
    // without a fill mode that holds it. model is the layer's value when the animation was added.
    std::optional<AnimValue> valueAt(double elapsed, const AnimValue& model) const;

protected:
    // progress: the eased fraction of one pass; elapsedInPass: seconds into that pass.
    virtual AnimValue valueAtProgress(double progress, double elapsedInPass, const AnimValue& model) const = 0;
};

class CABasicAnimation : public CAAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }

    // Missing from: the model value; missing to: from + by, else the model value.
    std::optional<AnimValue> fromValue, toValue, byValue;

protected:
    AnimValue valueAtProgress(double progress, double elapsedInPass, const AnimValue& model) const override;
    AnimValue from(const AnimValue& model) const;
    AnimValue to(const AnimValue& model) const;
};

// A damped spring from fromValue to toValue; its own clock, so timingFunction is not used.
// Set duration to settlingDuration() to see it come to rest.
class CASpringAnimation : public CABasicAnimation {
public:
    static std::shared_ptr<CASpringAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CASpringAnimation>(*this); }

    double mass = 1;
    double stiffness = 100;
    double damping = 10;
    double initialVelocity = 0;  // in units of the whole distance per second

    // The fraction of the way at t seconds (1 at rest).
    double springFraction(double t) const;
    // Seconds until the spring stays within 0.1 % of its end.
    double settlingDuration() const;

protected:
    AnimValue valueAtProgress(double progress, double elapsedInPass, const AnimValue& model) const override;
};

enum class CAAnimationCalculationMode { Linear, Discrete };

class CAKeyframeAnimation : public CAAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }

    std::vector<AnimValue> values;
    // One time (0 to 1, rising) per value; empty or mismatched: evenly spaced.
    std::vector<double> keyTimes;
    // One per segment (values - 1); empty: linear.
    std::vector<CAMediaTimingFunction> timingFunctions;
    CAAnimationCalculationMode calculationMode = CAAnimationCalculationMode::Linear;

protected:
    AnimValue valueAtProgress(double progress, double elapsedInPass, const AnimValue& model) const override;
};

// Groups the animations added on this thread between begin and commit: the completion block
// runs on the main loop once all of them have stopped (at the next turn when there were none).
// Transactions nest; an inner one's animations count for it alone.
class CATransaction {
public:
    static void begin();
    static void commit();
    static void setCompletionBlock(std::function<void()> block);
};

// A main-loop timer at the display's 60 frames per second, on the drivable clock. The callback
// runs on the main loop with timestamp() the media time of the frame; a frame that falls behind
// by more than one period is skipped, not repeated.
class CADisplayLink {
public:
    static std::shared_ptr<CADisplayLink> displayLinkWithCallback(std::function<void(CADisplayLink&)> callback);
    ~CADisplayLink();

    // Starts the frames on the main loop (false when there is none); again does nothing.
    bool addToMainLoop();
    // Stops for good and lets go of the callback.
    void invalidate();
    void setPaused(bool paused);
    bool isPaused() const;
    double timestamp() const;
    double targetTimestamp() const;
    double duration() const { return 1.0 / 60; }

    struct Core;

private:
    explicit CADisplayLink(std::shared_ptr<Core> core) : m_core(std::move(core)) {}
    std::shared_ptr<Core> m_core;
};

}  // namespace zmplatform
