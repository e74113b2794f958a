// Signals about objects: the end of an Object, and the calls of a method.
#pragma once

#include <tuple>

#include "platform/foundation/Object.h"
#include "platform/reactive/Signal.h"

namespace zmplatform::rx {

// Completes (without a value) when object's will-dealloc hooks run, on the thread that lets
// go of it; a subscription made after that completes at once. The signal does not keep the
// object alive. Typical use: something.takeUntil(willDealloc(*this)).
Signal<Unit> willDealloc(Object& object);

// "A method was called": the owner of the method calls fire() with the method's arguments at
// the end of its body; every subscriber gets them on the caller's thread, as a tuple.
template <class... Args>
class EventStream {
public:
    void fire(const Args&... args) const { m_subject.sendNext(std::tuple<Args...>(args...)); }
    Signal<std::tuple<Args...>> signal() const { return m_subject.signal(); }
    size_t subscriberCount() const { return m_subject.subscriberCount(); }

private:
    Subject<std::tuple<Args...>> m_subject;
};

}  // namespace zmplatform::rx
