#include "platform/dispatch/DispatchSync.h"

#include <utility>
#include <vector>

#include "platform/dispatch/DispatchCore.h"

namespace zmplatform {

using dispatch_detail::WaitDriven;

struct DispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;
};

DispatchSemaphore::DispatchSemaphore(uint32_t initial) : m_state(std::make_shared<State>()) {
    m_state->count = initial;
}

void DispatchSemaphore::signal() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->count;
    m_state->cv.notify_one();
}

bool DispatchSemaphore::wait(uint32_t timeoutMs) const {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!WaitDriven(lock, s.cv, timeoutMs, [&s] { return s.count > 0; })) return false;
    --s.count;
    return true;
}

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t inFlight = 0;
    std::vector<std::pair<DispatchQueue, DispatchBlock>> notifies;
};

namespace {

// Leaves the group once, when the block it rides with has run or was destroyed unrun.
struct GroupLeave {
    explicit GroupLeave(DispatchGroup g) : group(std::move(g)) {}
    ~GroupLeave() { group.leave(); }
    GroupLeave(const GroupLeave&) = delete;
    GroupLeave& operator=(const GroupLeave&) = delete;
    DispatchGroup group;
};

}  // namespace

DispatchGroup::DispatchGroup() : m_state(std::make_shared<State>()) {}

void DispatchGroup::enter() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->inFlight;
}

bool DispatchGroup::leave() const {
    std::vector<std::pair<DispatchQueue, DispatchBlock>> due;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->inFlight == 0) return false;
        if (--m_state->inFlight > 0) return true;
        due.swap(m_state->notifies);
        m_state->cv.notify_all();
    }
    for (auto& entry : due) entry.first.async(std::move(entry.second));
    return true;
}

bool DispatchGroup::async(const DispatchQueue& queue, DispatchBlock block) const {
    if (!block || !queue.alive()) return false;
    enter();
    auto leave = std::make_shared<GroupLeave>(*this);
    // When the queue refuses, the block (and with it the leave) is destroyed in there.
    return queue.async([leave, block = std::move(block)] { block(); });
}

bool DispatchGroup::notify(const DispatchQueue& queue, DispatchBlock block) const {
    if (!block) return false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->inFlight > 0) {
            m_state->notifies.emplace_back(queue, std::move(block));
            return true;
        }
    }
    queue.async(std::move(block));
    return true;
}

bool DispatchGroup::wait(uint32_t timeoutMs) const {
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    return WaitDriven(lock, s.cv, timeoutMs, [&s] { return s.inFlight == 0; });
}

}  // namespace zmplatform
