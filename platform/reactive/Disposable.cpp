#include "platform/reactive/Disposable.h"

#include <algorithm>
#include <utility>

namespace zmplatform::rx {

namespace {

class ActionDisposable : public Disposable::Impl {
public:
    explicit ActionDisposable(std::function<void()> action) : m_action(std::move(action)) {}
    void dispose() override {
        if (m_disposed.exchange(true, std::memory_order_acq_rel)) return;
        // Only the first caller gets here: the action is its alone.
        std::function<void()> action = std::move(m_action);
        m_action = nullptr;
        if (action) action();
    }
    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_disposed{false};
    std::function<void()> m_action;
};

}  // namespace

Disposable Disposable::create(std::function<void()> action) {
    return Disposable(std::make_shared<ActionDisposable>(std::move(action)));
}

Disposable Disposable::disposed() {
    Disposable d = create(nullptr);
    d.dispose();
    return d;
}

class CompositeDisposable::State : public Disposable::Impl {
public:
    void Add(Disposable d) {
        if (!d) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_disposed) {
                // Members that ended by themselves are dropped now and then, so a long-lived
                // composite that takes many short ones does not grow without end.
                if (m_members.size() >= m_pruneAt) {
                    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                                   [](const Disposable& m) { return m.isDisposed(); }),
                                    m_members.end());
                    m_pruneAt = std::max<size_t>(8, m_members.size() * 2);
                }
                m_members.push_back(std::move(d));
                return;
            }
        }
        d.dispose();
    }

    void Remove(const Disposable& d) {
        Disposable taken;  // released outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_members.begin(), m_members.end(), d);
        if (it == m_members.end()) return;
        taken = std::move(*it);
        m_members.erase(it);
    }

    void dispose() override {
        std::vector<Disposable> members;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_disposed) return;
            m_disposed = true;
            members.swap(m_members);
        }
        for (const Disposable& m : members) m.dispose();
    }

    bool isDisposed() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disposed;
    }

    size_t Size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_members.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Disposable> m_members;
    size_t m_pruneAt = 8;
    bool m_disposed = false;
};

CompositeDisposable::CompositeDisposable() : m_state(std::make_shared<State>()) {}
void CompositeDisposable::add(Disposable d) const { m_state->Add(std::move(d)); }
void CompositeDisposable::remove(const Disposable& d) const { m_state->Remove(d); }
void CompositeDisposable::dispose() const { m_state->dispose(); }
bool CompositeDisposable::isDisposed() const { return m_state->isDisposed(); }
size_t CompositeDisposable::size() const { return m_state->Size(); }
Disposable CompositeDisposable::asDisposable() const { return Disposable(m_state); }

class SerialDisposable::State : public Disposable::Impl {
public:
    void Set(Disposable d) {
        Disposable old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_disposed) {
                old = std::exchange(m_current, std::move(d));
            } else {
                old = std::move(d);
            }
        }
        old.dispose();
    }

    Disposable Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_current;
    }

    void dispose() override {
        Disposable old;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_disposed) return;
            m_disposed = true;
            old = std::move(m_current);
            m_current = Disposable();
        }
        old.dispose();
    }

    bool isDisposed() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disposed;
    }

private:
    mutable std::mutex m_mutex;
    Disposable m_current;
    bool m_disposed = false;
};

SerialDisposable::SerialDisposable() : m_state(std::make_shared<State>()) {}
void SerialDisposable::set(Disposable d) const { m_state->Set(std::move(d)); }
Disposable SerialDisposable::get() const { return m_state->Get(); }
void SerialDisposable::dispose() const { m_state->dispose(); }
bool SerialDisposable::isDisposed() const { return m_state->isDisposed(); }
Disposable SerialDisposable::asDisposable() const { return Disposable(m_state); }

}  // namespace zmplatform::rx
