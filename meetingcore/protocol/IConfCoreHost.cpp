#include "meetingcore/protocol/IConfCoreHost.h"

#include <atomic>

namespace {
std::atomic<IConfCoreHost*> g_host{nullptr};
}  // namespace

IConfCoreHost* SetConfCoreHost(IConfCoreHost* host) {
    return g_host.exchange(host);
}

IConfCoreHost* GetConfCoreHost() {
    return g_host.load();
}
