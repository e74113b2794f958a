#include "framecore/base/WTime.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace WBASELIB {

namespace {

uint64_t RealUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// State of the drivable clock. The reading is base + (frozen ? 0 : real - realAtInstall) + offset.
struct ClockState {
    std::atomic<bool> installed{false};
    std::atomic<bool> frozen{false};
    std::atomic<uint64_t> baseUs{0};
    std::atomic<uint64_t> realAtInstallUs{0};
    std::atomic<uint64_t> offsetUs{0};
    // Keeps readings monotonic across Uninstall: what the real clock lags behind.
    std::atomic<uint64_t> carryUs{0};
    std::mutex lock;  // serialises Install/Advance/Uninstall
};

ClockState& State() {
    static ClockState s;
    return s;
}

uint64_t NowUs() {
    ClockState& s = State();
    if (!s.installed.load(std::memory_order_acquire)) return RealUs() + s.carryUs.load(std::memory_order_relaxed);
    uint64_t v = s.baseUs.load(std::memory_order_relaxed) + s.offsetUs.load(std::memory_order_relaxed);
    if (!s.frozen.load(std::memory_order_relaxed)) v += RealUs() - s.realAtInstallUs.load(std::memory_order_relaxed);
    return v;
}

}  // namespace

uint64_t timeGetTimeUs() { return NowUs(); }
uint64_t GetTickCount64() { return NowUs() / 1000; }
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }
uint32_t timeGetTime() { return GetTickCount(); }

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<uint64_t>(ms) * 1000)); }

uint32_t RealWaitSlice(uint32_t wantedMs) {
    if (!State().installed.load(std::memory_order_acquire)) return wantedMs;
    return wantedMs < 2 ? wantedMs : 2;
}

namespace TestClock {

void Install(bool frozen) {
    ClockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    uint64_t now = NowUs();
    s.baseUs.store(now);
    s.realAtInstallUs.store(RealUs());
    s.offsetUs.store(0);
    s.frozen.store(frozen);
    s.installed.store(true, std::memory_order_release);
}

void Advance(uint64_t ms) {
    ClockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.offsetUs.fetch_add(ms * 1000);
}

void Uninstall() {
    ClockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.installed.load()) return;
    uint64_t now = NowUs();
    uint64_t real = RealUs();
    s.carryUs.store(now > real ? now - real : 0);
    s.installed.store(false, std::memory_order_release);
}

bool Installed() { return State().installed.load(std::memory_order_acquire); }

}  // namespace TestClock

}  // namespace WBASELIB
