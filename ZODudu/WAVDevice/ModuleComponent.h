// The count of a component module's living components: each component holds one counter of its
// module as its first member, so the count goes down only once the rest of the component is gone.
// A module's unload check reads it (the framework's own count of living objects includes the
// framework's services, and for the AV device module its environment, so it never reaches 0 while
// the framework runs). Any thread.
//
// ModuleComponent counts the AV device module's device components (video device, audio device,
// audio processor, audio group mixer, video render manager); another module counts its own with
// LiveComponent<its own tag>.
#pragma once

#include <atomic>
#include <cstdint>

namespace av_device {

template <typename Module>
class LiveComponent {
public:
    LiveComponent() { s_live.fetch_add(1, std::memory_order_acq_rel); }
    ~LiveComponent() { s_live.fetch_sub(1, std::memory_order_acq_rel); }
    LiveComponent(const LiveComponent&) = delete;
    LiveComponent& operator=(const LiveComponent&) = delete;

    static int32_t Live() { return s_live.load(std::memory_order_acquire); }

private:
    static inline std::atomic<int32_t> s_live{0};
};

struct AVDeviceModule;
using ModuleComponent = LiveComponent<AVDeviceModule>;

}  // namespace av_device
