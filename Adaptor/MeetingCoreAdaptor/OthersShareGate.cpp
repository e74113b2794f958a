#include "Adaptor/MeetingCoreAdaptor/OthersShareGate.h"

#include <mutex>
#include <utility>

namespace meetingcoreadaptor {
namespace {

std::mutex& GateLock() {
    static std::mutex lock;
    return lock;
}

OthersShareCheck& Gate() {
    static OthersShareCheck* check = new OthersShareCheck();
    return *check;
}

}  // namespace

void SetOthersShareCheck(OthersShareCheck check) {
    std::lock_guard<std::mutex> hold(GateLock());
    Gate() = std::move(check);
}

bool MayShowOthersShare(OthersShare kind) {
    OthersShareCheck check;
    {
        std::lock_guard<std::mutex> hold(GateLock());
        check = Gate();
    }
    return check && check(kind);
}

}  // namespace meetingcoreadaptor
