// Threads that live for the process once started: the global queues' workers (each quality of
// service), the timer thread and the log writer. A screen test that counts threads at its end
// starts them once first, so that the first test to use them is not blamed for them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

inline void WarmUpWorkersOnce() {
    static const bool done = [] {
        using zmplatform::DispatchQueue;
        using zmplatform::QoS;
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (QoS qos : {QoS::Default, QoS::Background})
            for (int i = 0; i < width; ++i)
                DispatchQueue::global(qos).async([started, finished, width] {
                    ++*started;
                    zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                    ++*finished;
                });
        zmtest::WaitUntil([&] { return finished->load() == 2 * width; });
        auto fired = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global().after(0, [fired] { *fired = true; });
        zmtest::WaitUntil([&] { return fired->load(); });
        ZMLogInfo("%s", "worker warm-up");
        return true;
    }();
    (void)done;
}

}  // namespace zmtest
