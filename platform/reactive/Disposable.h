// Disposables: what ends a subscription or frees what a piece of work holds.
//
// - Disposable: a handle; copies share one disposal. dispose() is idempotent and may be called
//   from any thread; the action runs once, on the thread whose dispose() came first. An empty
//   handle does nothing and reads as not disposed.
// - CompositeDisposable: disposes every member once it is disposed; a member added afterwards
//   is disposed at once.
// - SerialDisposable: holds one member at a time; setting a new one disposes the old one, and
//   after disposal a new one is disposed at once.
//
// Locks: one mutex per composite and per serial disposable, never held while a member is
// disposed. A composite asks its members whether they are disposed (to prune them) under its
// lock, so a member's lock is taken inside it: a composite must not (through its members)
// contain itself. An action runs without any lock of this file.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zmplatform::rx {

class Disposable {
public:
    // What a handle disposes.
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual void dispose() = 0;
        virtual bool isDisposed() const = 0;
    };

    Disposable() = default;
    explicit Disposable(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

    // Runs action (when set) at the first dispose().
    static Disposable create(std::function<void()> action);
    // A disposable that reads as disposed from the start.
    static Disposable disposed();

    void dispose() const {
        if (m_impl) m_impl->dispose();
    }
    bool isDisposed() const { return m_impl && m_impl->isDisposed(); }
    explicit operator bool() const { return m_impl != nullptr; }
    bool operator==(const Disposable& other) const { return m_impl == other.m_impl; }

private:
    std::shared_ptr<Impl> m_impl;
};

class CompositeDisposable {
public:
    CompositeDisposable();

    // Adds d, or disposes it at once when this one is disposed. Empty handles are ignored.
    void add(Disposable d) const;
    // Takes d out without disposing it.
    void remove(const Disposable& d) const;
    void dispose() const;
    bool isDisposed() const;
    // Members held now (disposed ones are pruned as members are added).
    size_t size() const;

    Disposable asDisposable() const;
    operator Disposable() const { return asDisposable(); }

private:
    class State;
    std::shared_ptr<State> m_state;
};

class SerialDisposable {
public:
    SerialDisposable();

    // Holds d, disposing the member it held; when this one is disposed, disposes d at once.
    void set(Disposable d) const;
    Disposable get() const;
    void dispose() const;
    bool isDisposed() const;

    Disposable asDisposable() const;
    operator Disposable() const { return asDisposable(); }

private:
    class State;
    std::shared_ptr<State> m_state;
};

}  // namespace zmplatform::rx
