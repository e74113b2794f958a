#include "platform/replaykit/BroadcastService.h"

#include <cstdio>

namespace zmplatform {

BroadcastService& BroadcastService::shared() {
    static BroadcastService service;
    return service;
}

void BroadcastService::setLauncher(Launcher launcher) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_launcher = launcher ? std::make_shared<Launcher>(std::move(launcher)) : nullptr;
}

bool BroadcastService::hasLauncher() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_launcher != nullptr;
}

bool BroadcastService::requestStart() { return request(true); }

bool BroadcastService::requestStop() { return request(false); }

bool BroadcastService::request(bool start) {
    std::shared_ptr<Launcher> launcher;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        launcher = m_launcher;
    }
    if (!launcher) {
        std::fprintf(stderr, "BroadcastService: no broadcast extension is installed; cannot %s a broadcast\n",
                     start ? "start" : "stop");
        return false;
    }
    return (*launcher)(start);
}

}  // namespace zmplatform
