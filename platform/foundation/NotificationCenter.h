// App-wide notifications: a poster names an event, optionally the object it is about and a
// dictionary of details; every observer of that name (and object) hears of it.
//
// Delivery:
// - An observer added without a queue is called on the poster's thread, inside post(). A
//   post made on a thread that is delivering already (an observer posts) waits until that
//   delivery is over, so every observer hears the posts of one thread in the order made.
// - An observer added with a queue gets each delivery posted to that queue.
// - The observers of a post are those added when it is made: one added meanwhile misses it;
//   one removed before its call (also while the post is being delivered, or while a queued
//   delivery waits) is not called.
//
// An observation lasts until its token is reset or destroyed, or, through observe(), until
// its owner goes. Ending it waits for a call running on another thread to return (a call on
// the ending thread itself, such as an observer removing itself, is not waited for): after
// it, the callback is not running and will not run. So a callback must not wait for the
// thread that ends its observation.
//
// Locks: one per center and one per observer, never held while a callback runs or a block
// is posted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

struct Notification {
    std::string name;
    std::shared_ptr<Object> object;  // what the notification is about; may be null
    Value userInfo;                  // a dictionary, or null
};

using NotificationCallback = std::function<void(const Notification&)>;

namespace notification_detail {
struct CenterState;
struct Observer;
}  // namespace notification_detail

// Ends its observation when reset or destroyed.
class NotificationToken {
public:
    NotificationToken() = default;
    ~NotificationToken() { reset(); }
    NotificationToken(NotificationToken&& other) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept {
        if (this != &other) {
            reset();
            m_center = std::move(other.m_center);
            m_observer = std::move(other.m_observer);
        }
        return *this;
    }
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;

    void reset();
    explicit operator bool() const { return m_observer != nullptr; }

private:
    friend class NotificationCenter;
    std::weak_ptr<notification_detail::CenterState> m_center;
    std::shared_ptr<notification_detail::Observer> m_observer;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's center.
    static NotificationCenter& defaultCenter();

    // Observes notifications called name (every name when empty) about sender (about anything
    // when null), delivered on queue (on the poster's thread when the handle is empty). An
    // empty token when callback is empty.
    NotificationToken addObserver(std::string name, const std::shared_ptr<Object>& sender, DispatchQueue queue,
                                  NotificationCallback callback);

    // Observes for as long as owner lives: owner is held weakly, each call gets it, and the
    // observation ends when it goes. A delivery that finds it gone calls nothing.
    template <class T>
    bool observe(const std::shared_ptr<T>& owner, std::string name, DispatchQueue queue,
                 std::function<void(T&, const Notification&)> callback) {
        static_assert(std::is_base_of_v<Object, T>, "observers that end with their owner are Objects");
        if (!owner || !callback) return false;
        std::weak_ptr<T> weak = owner;
        auto token = std::make_shared<NotificationToken>(
            addObserver(std::move(name), nullptr, std::move(queue),
                        [weak, callback = std::move(callback)](const Notification& note) {
                            if (std::shared_ptr<T> strong = weak.lock()) callback(*strong, note);
                        }));
        owner->addDeallocHook([token](Object&) { token->reset(); });
        return true;
    }

    void post(Notification notification);
    void post(std::string name, std::shared_ptr<Object> object = nullptr, Value userInfo = Value()) {
        post(Notification{std::move(name), std::move(object), std::move(userInfo)});
    }

private:
    std::shared_ptr<notification_detail::CenterState> m_state;
};

}  // namespace zmplatform
