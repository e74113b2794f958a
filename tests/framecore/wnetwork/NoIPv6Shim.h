// Lets a test binary run as on a host whose kernel has no IPv6 sockets. The binary that links
// NoIPv6Shim.cpp replaces socket(): while the shim is on, socket(AF_INET6, ...) fails with
// EAFNOSUPPORT, as on such a kernel, and every other call goes to the C library. It is on from
// the start when the environment variable ZM_TEST_NO_IPV6 is set (and not 0); tests may switch it.
//
// The suites that link it (TCP, listeners, UDP) also run on the address-family path the
// socket layer chooses at start-up: the settings' IPv6 probe runs before the first test, so
// that connections, any-address listeners and any-address UDP sockets are dual-stack ones on
// an IPv6 host, and IPv4 ones under the shim.
#pragma once

namespace noipv6 {

bool On();
void Set(bool on);

// Switches the shim for a scope.
class Scope {
public:
    explicit Scope(bool on) : m_before(On()) { Set(on); }
    ~Scope() { Set(m_before); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool m_before;
};

}  // namespace noipv6
