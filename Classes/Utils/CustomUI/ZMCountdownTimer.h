// A 60-second countdown with one final callback (the ringing of an incoming call): a repeating
// 1-second timer on the main loop counts the seconds and, at the sixtieth, stops and calls
// back once with YES. Made with std::make_shared (the timer holds the countdown weakly: one
// its owners let go of stops without calling back).
//
// Main-thread-only.
#pragma once

#include <functional>
#include <memory>

#include "platform/MainLoop.h"

class ZMCountdownTimer : public std::enable_shared_from_this<ZMCountdownTimer> {
public:
    using Callback = std::function<void(bool finished)>;
    static constexpr long kSeconds = 60;

    ~ZMCountdownTimer();

    // Starts counting from 0 with callback; ignored (the callback too) while it runs.
    void startWithBlock(Callback callback);
    // One second passed.
    void clockTick();
    // Stops a running countdown and calls back with YES; nothing when it does not run.
    void countdownFinished();

    long count() const { return m_count; }
    bool isRunning() const { return m_timer != 0; }

private:
    long m_count = 0;
    zmplatform::LoopTimerId m_timer = 0;
    zmplatform::LoopRef m_loop;
    Callback m_callbackBlock;
};
