// The count of the AV device module's living device components (video device, audio device,
// audio processor, audio group mixer): each holds one ModuleComponent as its first member, so the
// count goes down only once the rest of the component is gone. The module's unload check reads it
// (the framework's own count of living objects includes the framework's services and the module's
// environment, so it never reaches 0 while the framework runs). Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace av_device {

class ModuleComponent {
public:
    ModuleComponent() { s_live.fetch_add(1, std::memory_order_acq_rel); }
    ~ModuleComponent() { s_live.fetch_sub(1, std::memory_order_acq_rel); }
    ModuleComponent(const ModuleComponent&) = delete;
    ModuleComponent& operator=(const ModuleComponent&) = delete;

    static int32_t Live() { return s_live.load(std::memory_order_acquire); }

private:
    static inline std::atomic<int32_t> s_live{0};
};

}  // namespace av_device
