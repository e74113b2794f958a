// Input as a person gives it, put into the application the way the screen's input source does:
// touches through UIApplication::sendEvent, typing through the first responder, turning the
// device, the life cycle, memory warnings and the network status.
//
// Targets are a point in the key window's coordinates or a view named by its
// accessibilityIdentifier (its centre, in its own window). Views are looked up in every living
// window, key window first; where several carry the name, the one that shows (in a shown
// window, no hidden ancestor, alpha above 0.01) wins; where none or several show, the lookup
// fails and the error lists the candidates.
//
// Gestures take time: the injector lets the clock pass between a gesture's phases through the
// wait it is given (the test clock advanced and the loop run when headless, real time with the
// loop running in a window), so recognizers that measure time see a person's pace.
//
// Main-thread-only; never from inside a task of the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UIApplication.h"

namespace zmplatform {
class UITextInput;
}

namespace zmplatform {

struct InputTarget {
    std::string identifier;  // empty: point
    CGPoint point;           // key window coordinates

    static InputTarget at(CGPoint p) { return {std::string(), p}; }
    static InputTarget named(std::string id) { return {std::move(id), {}}; }
    std::string describe() const;
};

enum class SwipeDirection { Left, Right, Up, Down };

class InputInjector {
public:
    // Lets ms of the clock pass with the main loop running (0: runs what is due now).
    using Wait = std::function<void(uint32_t ms)>;
    explicit InputInjector(Wait wait);

    struct Found {
        UIView* view = nullptr;
        std::string error;  // why nothing was found (with the candidates)
    };
    // The view named id (see the head of this file).
    static Found find(const std::string& id);
    // Every view carrying id in the living windows, key window first, depth first.
    static std::vector<UIView*> findAll(const std::string& id);
    // Whether view shows: in a shown window, not hidden, every alpha on the way above 0.01.
    static bool isShown(const UIView* view);

    // Touches. Each returns false with why set when the target is not found or no window
    // takes the point. A tap on a named view first lets a scroll view that holds it glide to
    // rest (up to 3 s), so that it lands where the view comes to be.
    bool tap(const InputTarget& target, std::string* why = nullptr);
    bool longPress(const InputTarget& target, uint32_t ms = 800, std::string* why = nullptr);
    // From the target by (dx, dy) points, in steps 16 ms apart.
    bool drag(const InputTarget& target, CGPoint by, std::string* why = nullptr);
    // A quick flick of 120 points: its moves are stamped 10 ms apart whatever time the waits
    // between them take, so a busy machine does not turn it into a slow drag.
    bool swipe(const InputTarget& target, SwipeDirection direction, std::string* why = nullptr);
    // Two fingers about the target, their distance multiplied by scale.
    bool pinch(const InputTarget& target, double scale, std::string* why = nullptr);
    // One finger's raw input in window w (for input sources that track their own fingers).
    // timestamp below 0: now.
    static void touch(UIWindow& w, uint64_t finger, UITouchPhase phase, CGPoint p, double timestamp = -1);

    // Typing into the first responder; false with why when nothing takes typing.
    bool type(const std::string& text, std::string* why = nullptr);
    bool backspace(int count = 1, std::string* why = nullptr);
    bool returnKey(std::string* why = nullptr);
    // Composing text of an input method (empty text removes it); commit keeps it as typed.
    bool setMarkedText(const std::string& text, std::string* why = nullptr);
    bool commitMarkedText(std::string* why = nullptr);

    // Turns the device (the orientation notification, then viewWillTransitionToSize).
    void rotate(UIDeviceOrientation orientation);
    void background();
    void foreground();
    void memoryWarning();
    // Sets the fake network status (kReachabilityViaWiFi, ...); false with why when the
    // shared reachability manager is not a FakeReachability.
    bool setNetwork(int status, std::string* why = nullptr);

private:
    bool resolve(const InputTarget& target, UIWindow*& window, CGPoint& point, std::string* why);
    UITextInput* typingTarget(std::string* why);
    Wait m_wait;
    uint64_t m_nextFinger = 1000;
};

}  // namespace zmplatform
