#include "platform/reactive/Signal.h"

namespace zmplatform::rx::detail {

void SubscriptionState::dispose() {
    m_stopped.store(true, std::memory_order_release);
    m_resources.dispose();
}

void SubscriptionState::ReleaseResources() { m_resources.dispose(); }

namespace {

class WeakHandle final : public Disposable::Impl {
public:
    explicit WeakHandle(const std::shared_ptr<SubscriptionState>& state) : m_state(state) {}
    void dispose() override {
        if (auto state = m_state.lock()) state->dispose();
    }
    bool isDisposed() const override {
        auto state = m_state.lock();
        return !state || state->isDisposed();
    }

private:
    std::weak_ptr<SubscriptionState> m_state;
};

}  // namespace

Disposable WeakSubscription(const std::shared_ptr<SubscriptionState>& state) {
    return Disposable(std::make_shared<WeakHandle>(state));
}

}  // namespace zmplatform::rx::detail
