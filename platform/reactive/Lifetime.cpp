#include "platform/reactive/Lifetime.h"

namespace zmplatform::rx {

Signal<Unit> willDealloc(Object& object) {
    ReplaySubject<Unit> ended(1);
    object.addDeallocHook([ended](Object&) { ended.sendCompleted(); });
    return ended.signal();
}

}  // namespace zmplatform::rx
