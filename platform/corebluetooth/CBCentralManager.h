// The device's Bluetooth radio as the app sees it: a central manager reports the radio's power
// state to its delegate on the queue it was made with, once soon after it is made and again on
// every change; a peripheral is a device seen over the radio, with a name that may change.
//
// A desktop has no radio. Its state is the device's, set by the caller through setDeviceState
// (a test, or the script command "bluetooth on|off"); it starts powered on. States: 0 unknown,
// 1 resetting, 2 unsupported, 3 unauthorised, 4 powered off, 5 powered on. A state outside
// these is refused (false) and nobody hears of it.
//
// Locks: the registry's lock (the live managers and the device state); a manager's own lock
// (its delegate). The registry's is taken first; neither is held while a delegate runs, so a
// delegate may do anything, including letting go of its manager. A report queued for a
// manager that is gone by its turn is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace zmplatform {

enum CBManagerState : int64_t {
    CBManagerStateUnknown = 0,
    CBManagerStateResetting = 1,
    CBManagerStateUnsupported = 2,
    CBManagerStateUnauthorized = 3,
    CBManagerStatePoweredOff = 4,
    CBManagerStatePoweredOn = 5,
};

// A device seen over the radio. The identifier stays; the name is the one it advertises now.
class CBPeripheral {
public:
    explicit CBPeripheral(std::string identifier, std::string name = std::string())
        : m_identifier(std::move(identifier)), m_name(std::move(name)) {}
    const std::string& identifier() const { return m_identifier; }
    std::string name() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_name;
    }
    void setName(std::string name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = std::move(name);
    }

private:
    const std::string m_identifier;
    mutable std::mutex m_mutex;  // guards m_name
    std::string m_name;
};

class CBCentralManagerDelegate {
public:
    virtual ~CBCentralManagerDelegate() = default;
    // The radio's state, on the manager's queue.
    virtual void centralManagerDidUpdateState(int64_t state) = 0;
};

class CBCentralManager : public std::enable_shared_from_this<CBCentralManager> {
public:
    // A manager reporting to delegate (held weakly) on queue (the main queue when empty).
    static std::shared_ptr<CBCentralManager> make(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                                  DispatchQueue queue = DispatchQueue());
    ~CBCentralManager();
    CBCentralManager(const CBCentralManager&) = delete;
    CBCentralManager& operator=(const CBCentralManager&) = delete;

    // The radio's state as this manager last reported it (unknown before its first report).
    int64_t state() const;
    void setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate);

    // The device's radio: every live manager hears of a change (a setting to the same state
    // is not a change). False for a state outside 0-5.
    static bool setDeviceState(int64_t state);
    static int64_t deviceState();
    // Powered on again, as at start (tests).
    static void resetDevice();
    // "on" → 5, "off" → 4; -1 for any other word.
    static int64_t stateOfWord(const std::string& word);

private:
    CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate, DispatchQueue queue);
    void report(int64_t state);

    const DispatchQueue m_queue;
    mutable std::mutex m_mutex;
    std::weak_ptr<CBCentralManagerDelegate> m_delegate;  // guarded by m_mutex
    int64_t m_state = CBManagerStateUnknown;             // guarded by m_mutex
};

}  // namespace zmplatform
