#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zmplatform {

namespace notification_detail {

struct Observer {
    std::string name;
    std::weak_ptr<Object> sender;
    bool anySender = true;
    DispatchQueue queue;
    bool queued = false;  // delivered on queue, else on the poster's thread
    NotificationCallback callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool removed = false;
    std::vector<std::thread::id> calling;  // threads inside the callback now

    bool Matches(const Notification& note) const {
        if (!name.empty() && name != note.name) return false;
        if (anySender) return true;
        if (!note.object) return false;
        return !sender.owner_before(note.object) && !note.object.owner_before(sender);
    }

    void Call(const Notification& note) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (removed) return;
            calling.push_back(std::this_thread::get_id());
        }
        callback(note);
        NotificationCallback doomed;  // released outside the lock
        std::lock_guard<std::mutex> lock(mutex);
        calling.erase(std::find(calling.begin(), calling.end(), std::this_thread::get_id()));
        idle.notify_all();
        if (removed && calling.empty()) doomed = std::move(callback);
    }

    // No call starts after this; waits for the calls of other threads to return. The
    // callback's captures go with the last call (here when none runs).
    void Retire() {
        NotificationCallback doomed;  // released outside the lock
        std::unique_lock<std::mutex> lock(mutex);
        removed = true;
        std::thread::id self = std::this_thread::get_id();
        idle.wait(lock, [&] {
            return std::all_of(calling.begin(), calling.end(), [self](std::thread::id id) { return id == self; });
        });
        if (calling.empty()) doomed = std::move(callback);
        lock.unlock();
    }
};

struct CenterState {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;  // in the order added

    void Remove(const std::shared_ptr<Observer>& observer) {
        std::lock_guard<std::mutex> lock(mutex);
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }

    void Deliver(const std::shared_ptr<const Notification>& note) {
        std::vector<std::shared_ptr<Observer>> hearing;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& observer : observers)
                if (observer->Matches(*note)) hearing.push_back(observer);
        }
        for (const auto& observer : hearing) {
            if (observer->queued)
                observer->queue.async([observer, note] { observer->Call(*note); });
            else
                observer->Call(*note);
        }
    }
};

}  // namespace notification_detail

using notification_detail::CenterState;
using notification_detail::Observer;

namespace {

// Posts made on this thread while it delivers wait here for their turn.
struct ThreadDeliveries {
    bool delivering = false;
    std::deque<std::pair<std::shared_ptr<CenterState>, std::shared_ptr<const Notification>>> waiting;
};

thread_local ThreadDeliveries t_deliveries;

}  // namespace

void NotificationToken::reset() {
    std::shared_ptr<Observer> observer = std::move(m_observer);
    std::shared_ptr<CenterState> center = m_center.lock();
    m_center.reset();
    if (!observer) return;
    if (center) center->Remove(observer);
    observer->Retire();
}

NotificationCenter::NotificationCenter() : m_state(std::make_shared<CenterState>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationToken NotificationCenter::addObserver(std::string name, const std::shared_ptr<Object>& sender,
                                                  DispatchQueue queue, NotificationCallback callback) {
    NotificationToken token;
    if (!callback) return token;
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->anySender = !sender;
    observer->queued = queue != DispatchQueue();
    observer->queue = std::move(queue);
    observer->callback = std::move(callback);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    token.m_center = m_state;
    token.m_observer = std::move(observer);
    return token;
}

void NotificationCenter::post(Notification notification) {
    ThreadDeliveries& here = t_deliveries;
    here.waiting.emplace_back(m_state, std::make_shared<const Notification>(std::move(notification)));
    if (here.delivering) return;  // the delivery running on this thread takes it up next
    here.delivering = true;
    while (!here.waiting.empty()) {
        auto next = std::move(here.waiting.front());
        here.waiting.pop_front();
        next.first->Deliver(next.second);
    }
    here.delivering = false;
}

}  // namespace zmplatform
