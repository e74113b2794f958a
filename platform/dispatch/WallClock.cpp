#include "platform/dispatch/WallClock.h"

#include <chrono>
#include <mutex>

#include "framecore/base/WTime.h"

namespace zmplatform {

namespace {

struct WallPin {
    std::mutex mutex;
    bool pinned = false;
    double seconds = 0;
    uint64_t atUs = 0;  // the driven clock's reading when pinned
};

WallPin& ThePin() {
    static WallPin* pin = new WallPin();
    return *pin;
}

}  // namespace

namespace WallClock {

double Now() {
    WallPin& pin = ThePin();
    {
        std::lock_guard<std::mutex> lock(pin.mutex);
        if (pin.pinned) return pin.seconds + static_cast<double>(WBASELIB::timeGetTimeUs() - pin.atUs) / 1e6;
    }
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

void Pin(double secondsSince1970) {
    WallPin& pin = ThePin();
    std::lock_guard<std::mutex> lock(pin.mutex);
    pin.pinned = true;
    pin.seconds = secondsSince1970;
    pin.atUs = WBASELIB::timeGetTimeUs();
}

void Unpin() {
    WallPin& pin = ThePin();
    std::lock_guard<std::mutex> lock(pin.mutex);
    pin.pinned = false;
}

bool Pinned() {
    WallPin& pin = ThePin();
    std::lock_guard<std::mutex> lock(pin.mutex);
    return pin.pinned;
}

}  // namespace WallClock

}  // namespace zmplatform
