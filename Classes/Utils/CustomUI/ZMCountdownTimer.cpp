#include "Classes/Utils/CustomUI/ZMCountdownTimer.h"

using namespace zmplatform;

ZMCountdownTimer::~ZMCountdownTimer() {
    if (m_timer) m_loop.CancelTimer(m_timer);
}

void ZMCountdownTimer::startWithBlock(Callback callback) {
    if (m_timer) return;
    m_callbackBlock = std::move(callback);
    m_count = 0;
    m_loop = MainLoop::Main();
    std::weak_ptr<ZMCountdownTimer> weak = weak_from_this();
    m_timer = m_loop.AddTimer(1000, [weak] {
        if (auto self = weak.lock()) self->clockTick();
    });
}

void ZMCountdownTimer::clockTick() {
    ++m_count;
    if (m_count >= kSeconds) countdownFinished();
}

void ZMCountdownTimer::countdownFinished() {
    if (!m_timer) return;
    m_count = 0;
    m_loop.CancelTimer(m_timer);
    m_timer = 0;
    // The callback may start the countdown again.
    Callback callback = m_callbackBlock;
    if (callback) callback(true);
}
