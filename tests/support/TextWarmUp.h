// Screens with text start pango's short-lived font threads (its set-up and matching threads,
// for new fonts too). Such a thread starts under the process's name and renames itself
// "[pango] ..." a moment later, or ends, so under load a UITestHarness that counts threads at
// its end may count one as left behind. WarmUpTextOnce measures a text once per process;
// SettleThreads waits, bounded (a few seconds), until at most n threads bear other names than
// pango's: a thread that really stays still fails the harness's check after it.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/quartz/TextMeasurer.h"
#include "platform/shell/UITestHarness.h"

namespace zmtest {

struct TextWarmUpProbe : zmplatform::UITestHarness {
    static size_t Count() { return Threads().size(); }
    void TestBody() override {}
};

inline void SettleThreads(size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TextWarmUpProbe::Count() > n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

inline void WarmUpTextOnce() {
    static const bool done = [] {
        const size_t before = TextWarmUpProbe::Count();
        zmplatform::TextMeasurer::shared()->sizeOf("Warm up", zmplatform::UIFont::systemFontOfSize(16));
        SettleThreads(before);
        return true;
    }();
    (void)done;
}

}  // namespace zmtest
