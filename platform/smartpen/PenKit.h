// The smart-pen kit: one shared manager that scans for pens, connects one at a time, renames it,
// and hands its strokes to the app as optimised points in the scene the app sets.
//
// Reports go to the delegate (held weakly), always on the main queue, each in a later turn of
// the main loop than the call that caused it:
// - device state: 0 unknown error, 1 connecting, 2 connected, 3 connect failed, 4 disconnected;
// - found pen: a device record, each time a scan sees a pen (a new record each time);
// - optimised point: x, y in the scene and the touch state (1 down, 2 move, 3 up);
// - storage and battery: stored notes, battery, note-storage percentage.
//
// The kit itself talks to the pens; here the PenSimulator (PenSimulator.h) stands for them.
//
// Main-thread-only: the app, the simulator and the reports all run on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/corebluetooth/CBCentralManager.h"

namespace zmplatform::pen {

enum PenDeviceState : int64_t {
    kPenStateUnknownError = 0,
    kPenStateConnecting = 1,
    kPenStateConnected = 2,
    kPenStateConnectFailed = 3,
    kPenStateDisconnected = 4,
};

enum PenTouchState : int32_t {
    kPenTouchNone = 0,
    kPenTouchDown = 1,
    kPenTouchMove = 2,
    kPenTouchUp = 3,
    kPenTouchHover = 4,
};

// One pen as a scan or the connection sees it.
struct PenDevice {
    std::string identifier;
    std::shared_ptr<CBPeripheral> peripheral;
    std::string macAddress;
    // Settable by the app (the kit does not read them).
    std::string deviceName;
    std::string deviceMac;
    // 0-6 the charge in steps, 7 charging, 8 fully charged.
    int32_t batteryStep = 0;
};
using PenDeviceRef = std::shared_ptr<PenDevice>;

struct PenOptimizedPoint {
    float x = 0;
    float y = 0;
    int32_t touchState = kPenTouchNone;
};

class PenKitDelegate {
public:
    virtual ~PenKitDelegate() = default;
    virtual void penDeviceStateChanged(int64_t state) = 0;
    virtual void penDeviceFound(const PenDeviceRef& device) = 0;
    virtual void penOptimizedPoint(const PenOptimizedPoint& point) = 0;
    virtual void penStorageAndBattery(int32_t storedNotes, int32_t battery, int32_t storagePercent) = 0;
};

// What the app last configured (read by tests and the simulator).
struct PenKitConfiguration {
    bool autoConnectCheck = true;
    bool origin = false;
    bool optimization = false;
    bool transform = false;
    float sceneWidth = 0;
    float sceneHeight = 0;
    bool horizontal = false;
    float strokeWidth = 1;
    int sceneSizeCalls = 0;  // how often the scene size was set
};

class PenSimulator;

class PenKit {
public:
    static PenKit& shared();

    void setDelegate(std::weak_ptr<PenKitDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<PenKitDelegate> delegate() const { return m_delegate.lock(); }
    void setAutoConnectCheck(bool on) { m_config.autoConnectCheck = on; }

    // Reports each pen in range that is not connected (and each one that comes into range or is
    // disconnected) until stopScan.
    void startScan(bool allPens);
    void stopScan();
    bool scanning() const { return m_scanning; }
    // A new record of the connected pen, or null.
    PenDeviceRef connectedDevice() const;
    // Connects to the pen of device (found by its identifier): connecting, then connected,
    // failed, or nothing, as that pen answers. A pen already connected is disconnected first.
    void connect(const PenDeviceRef& device);
    // Disconnects the connected pen (reported as disconnected); nothing when none is.
    void disconnect();
    void setOriginOptimizationTransform(bool origin, bool optimization, bool transform);
    void setSceneSize(float width, float height, bool horizontal);
    void setStrokeWidth(float width) { m_config.strokeWidth = width; }
    // Renames the connected pen (its peripheral's name); nothing when none is.
    void renameDevice(const std::string& name);

    const PenKitConfiguration& configuration() const { return m_config; }
    // Forgets the delegate, the scan and the configuration (tests).
    void reset();

private:
    friend class PenSimulator;
    PenKit() = default;

    std::weak_ptr<PenKitDelegate> m_delegate;
    PenKitConfiguration m_config;
    bool m_scanning = false;
};

}  // namespace zmplatform::pen
