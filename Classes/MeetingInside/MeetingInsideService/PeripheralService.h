// The app's one owner of the Bluetooth smart pen: finds pens, keeps the list of the current
// search, connects, switches and disconnects a pen, and hands its strokes to the whiteboard as
// points in the page's own coordinates.
//
// One service per meeting: sharedInstance makes it on first use; destory (called when the user
// leaves the meeting) disconnects a pen connected or being connected, completes every subject
// and lets the next sharedInstance make a fresh one.
//
// Connection states (state()): 0 idle, 1 switching to another pen, 2 disconnect asked of the
// kit, 3 disconnected (only while that report is handled), 4 connecting, 5 connected. Each
// change of a pen's row is sent on connectDeviceSignal as {connectIndex, connectState} with
// connectState 0 not connected, 1 connecting, 2 connected; connectIndex is the row in devices(),
// or -1 / kNotInList when the pen is not listed (the list ignores both).
//
// A row is the position of the record object itself: a pen reported again replaces its older
// record in place (it keeps its row), and a pen being connected whose record was replaced is
// then not in the list.
//
// Timing (main loop timers, so the test clock drives them): a search that found nothing stops
// the scan and ends after kSearchTimeoutMs; a switch disconnects the old pen kSwitchDelayMs
// after the request and connects the new one once the kit reports the old one gone; a connect
// request not confirmed within kConnectTimeoutMs is given up ("TimeOutHint"); a connected pen's
// name and MAC address are read back kRefreshDelayMs after the connection.
//
// Main-thread-only: the kit and the central manager report on the main queue, every timer runs
// there, and subscribers get values on the main thread. Nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/corebluetooth/CBCentralManager.h"
#include "platform/dispatch/NamedTimers.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/smartpen/PenKit.h"

// One change of a pen's row.
struct PeripheralConnectRecord {
    int64_t connectIndex = -1;
    int64_t connectState = 0;
    bool operator==(const PeripheralConnectRecord&) const = default;
};

// The drawing area, in whiteboard-page points.
struct PeripheralAreaSize {
    double width = 0;
    double height = 0;
    bool operator==(const PeripheralAreaSize&) const = default;
};

class PeripheralService : public zmplatform::pen::PenKitDelegate,
                          public zmplatform::CBCentralManagerDelegate,
                          public std::enable_shared_from_this<PeripheralService> {
public:
    using DeviceRef = zmplatform::pen::PenDeviceRef;
    using Unit = zmplatform::rx::Unit;
    template <class T>
    using Subject = zmplatform::rx::Subject<T>;
    using EventPoster = std::function<void(const std::string&)>;

    static constexpr int64_t kNotInList = std::numeric_limits<int64_t>::max();
    static constexpr uint32_t kSearchTimeoutMs = 10000;
    static constexpr uint32_t kSwitchDelayMs = 500;
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    static constexpr uint32_t kRefreshDelayMs = 500;
    static constexpr float kStrokeWidth = 3.0f;

    enum State : int64_t {
        kIdle = 0,
        kSwitching = 1,
        kDisconnecting = 2,
        kDisconnected = 3,
        kConnecting = 4,
        kConnected = 5,
    };

    // The service of this meeting, made on the first call after start or after destory.
    static std::shared_ptr<PeripheralService> sharedInstance();
    // Where the usage events go (the analytics agent unless replaced; tests).
    static void setEventPoster(EventPoster poster);

    ~PeripheralService() override;
    PeripheralService(const PeripheralService&) = delete;
    PeripheralService& operator=(const PeripheralService&) = delete;

    // Bluetooth power as far as the service knows: 0 not reported on, 1 on, 2 switched off after
    // having been on. Every assignment is published (the search screen writes 0 to be asked).
    const zmplatform::rx::Property<int64_t> bluetoothState{0};
    // The last battery value the pen reported (the kit's raw value).
    const zmplatform::rx::Property<int64_t> battery{0};
    // The drawing area; each assignment is handed to the kit as its scene size.
    const zmplatform::rx::Property<PeripheralAreaSize> areaSize{PeripheralAreaSize{}};
    void setAreaSize(double width, double height) { areaSize.set(PeripheralAreaSize{width, height}); }

    const std::vector<DeviceRef>& devices() const { return m_devices; }
    int64_t connectIndex() const { return m_connectIndex; }
    int64_t state() const { return m_state; }
    const DeviceRef& currentConnectDevice() const { return m_currentConnectDevice; }
    const DeviceRef& oldConnectDevice() const { return m_oldConnectDevice; }
    const std::shared_ptr<zmplatform::CBCentralManager>& centralManager() const { return m_centralManager; }

    // Localised error texts for the search screen.
    const Subject<std::string> errorSignal;
    // Each record added to or replaced in devices().
    const Subject<DeviceRef> addDataSignal;
    // Each pen point to draw: touch state 1 down, 2 move, 3 up (never 0 or 4), x and y finite.
    const Subject<zmplatform::pen::PenOptimizedPoint> markSignal;
    const Subject<PeripheralConnectRecord> connectDeviceSignal;
    // Input: a new name for the connected pen.
    const Subject<std::string> modifyDeviceNameSignal;
    // Input: ends a running search (the scan goes on until stopScanDevice).
    const Subject<Unit> stopSearchSignal;
    // The identifier of a pen whose name and MAC address were read back after connecting.
    const Subject<std::string> updateDeviceInfoSignal;
    // Fires on every added pen and every stop request; ends the search.
    const Subject<Unit> mergeErrorSignal;
    // The search; refuses a second execution while one runs. Null after destory.
    const std::shared_ptr<zmplatform::rx::Command<Unit, Unit>>& searchDeviceCommand() const { return m_search; }

    void stopScanDevice();
    // Connect the pen at index of devices(), or switch to it from the connected one.
    void connectDevice(int64_t index);
    // Asks the kit to connect currentConnectDevice() and arms the connect time-out.
    void connectDevice();
    void disconnectDevice();
    // The connect time-out step.
    void disconnectCurrentDevice();
    // The kit's connected pen (a fresh record), or null.
    DeviceRef connectDeviceInfo() const;
    // Row of the first record with that identifier; -1 when none.
    int64_t findDevice(const std::string& identifier) const;
    void destory();

    // Kit reports.
    void penDeviceStateChanged(int64_t state) override;
    void penDeviceFound(const DeviceRef& device) override;
    void penOptimizedPoint(const zmplatform::pen::PenOptimizedPoint& point) override;
    void penStorageAndBattery(int32_t storedNotes, int32_t battery, int32_t storagePercent) override;
    // Radio reports.
    void centralManagerDidUpdateState(int64_t state) override;

private:
    PeripheralService() = default;
    void start();
    void bindViewModel();
    zmplatform::rx::Signal<Unit> search();
    // Row of that very record object; kNotInList when it is not listed.
    int64_t positionOf(const DeviceRef& device) const;
    void sendRecord(int64_t index, int64_t connectState) const;
    void configureKit() const;
    void onConnected();
    void onFailed();
    void onDisconnected();

    std::vector<DeviceRef> m_devices;
    int64_t m_connectIndex = -1;
    int64_t m_state = kIdle;
    DeviceRef m_currentConnectDevice;
    DeviceRef m_oldConnectDevice;
    std::shared_ptr<zmplatform::CBCentralManager> m_centralManager;
    std::shared_ptr<zmplatform::rx::Command<Unit, Unit>> m_search;
    zmplatform::rx::CompositeDisposable m_bindings;
    std::unique_ptr<zmplatform::NamedTimers> m_timers;
    bool m_destroyed = false;
};
