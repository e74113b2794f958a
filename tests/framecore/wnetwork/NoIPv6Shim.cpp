#include "tests/framecore/wnetwork/NoIPv6Shim.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framecore/wnetwork/GlobalConfig.h"

namespace {

bool OnFromEnvironment() {
    const char* v = std::getenv("ZM_TEST_NO_IPV6");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

std::atomic<bool>& Flag() {
    static std::atomic<bool> on{OnFromEnvironment()};
    return on;
}

class AddressFamilyEnvironment : public ::testing::Environment {
public:
    void SetUp() override { WNET_NETWORK::CGlobalConfig::ProbeIPv6(); }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new AddressFamilyEnvironment);

}  // namespace

namespace noipv6 {
bool On() { return Flag().load(); }
void Set(bool on) { Flag().store(on); }
}  // namespace noipv6

extern "C" int socket(int domain, int type, int protocol) {
    using SocketFn = int (*)(int, int, int);
    static SocketFn next = reinterpret_cast<SocketFn>(dlsym(RTLD_NEXT, "socket"));
    if (domain == AF_INET6 && noipv6::On()) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    return next(domain, type, protocol);
}
