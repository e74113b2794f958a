#include "platform/reactive/Lifetime.h"

#include <mutex>

namespace zmplatform::rx {

namespace {

// One ending per object, kept as the object's associated value under this key, so a binding set
// up again and again on a long-lived object does not add a hook each time.
const char kEndingKey = 0;
// Taken alone, and only around the look-up and the first store (never while the ending is sent).
std::mutex g_endingMutex;

}  // namespace

Signal<Unit> willDealloc(Object& object) {
    std::lock_guard<std::mutex> lock(g_endingMutex);
    if (auto ending = object.associated<ReplaySubject<Unit>>(&kEndingKey)) return ending->signal();
    auto ending = std::make_shared<ReplaySubject<Unit>>(1);
    object.setAssociated(&kEndingKey, ending);
    object.addDeallocHook([end = *ending](Object&) { end.sendCompleted(); });
    return ending->signal();
}

}  // namespace zmplatform::rx
