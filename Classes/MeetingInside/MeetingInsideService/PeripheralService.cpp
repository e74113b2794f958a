#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"

#include <cmath>

#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"

using namespace zmplatform;
using zmplatform::pen::PenKit;

namespace {

// Never destroyed: a service still alive at exit is not torn down behind the loop's back.
std::shared_ptr<PeripheralService>& PenServiceInstance() {
    static auto* instance = new std::shared_ptr<PeripheralService>;
    return *instance;
}

PeripheralService::EventPoster& PenEventPoster() {
    static PeripheralService::EventPoster poster;
    return poster;
}

constexpr const char* kPenTimeOutKey = "disconnectDevice";
constexpr const char* kPenSwitchKey = "switchDevice";
constexpr const char* kPenRefreshKey = "refreshDevice";

}  // namespace

std::shared_ptr<PeripheralService> PeripheralService::sharedInstance() {
    std::shared_ptr<PeripheralService>& instance = PenServiceInstance();
    if (!instance) {
        instance.reset(new PeripheralService);
        instance->start();
    }
    return instance;
}

void PeripheralService::setEventPoster(EventPoster poster) { PenEventPoster() = std::move(poster); }

PeripheralService::~PeripheralService() {
    m_bindings.dispose();
    debugPrint("PeripheralService dealloc");
}

void PeripheralService::start() {
    m_connectIndex = -1;
    m_devices.clear();
    m_timers = std::make_unique<NamedTimers>(DispatchQueue::main());
    m_centralManager = CBCentralManager::make(weak_from_this(), DispatchQueue::main());
    PenKit& kit = PenKit::shared();
    kit.setDelegate(weak_from_this());
    kit.setAutoConnectCheck(false);
    bindViewModel();
}

void PeripheralService::bindViewModel() {
    Subject<Unit> merged = mergeErrorSignal;
    m_bindings.add(addDataSignal.signal()
                       .map([](const DeviceRef&) { return Unit{}; })
                       .merge(stopSearchSignal.signal())
                       .subscribe([merged](const Unit& u) { merged.sendNext(u); }));
    // The kit's scene follows the drawing area, whether or not a pen is connected.
    m_bindings.add(areaSize.signal().subscribe([](const PeripheralAreaSize& size) {
        PenKit::shared().setSceneSize(static_cast<float>(size.width), static_cast<float>(size.height), false);
    }));
    std::weak_ptr<PeripheralService> weak = weak_from_this();
    m_search = std::make_shared<rx::Command<Unit, Unit>>([weak](const Unit&) {
        auto self = weak.lock();
        return self ? self->search() : rx::Signal<Unit>::empty();
    });
    m_bindings.add(modifyDeviceNameSignal.signal().subscribe(
        [](const std::string& name) { PenKit::shared().renameDevice(name); }));
    meetingInsideManager& room = meetingInsideManager::instance();
    m_bindings.add(room.signalCloseRoom.signal()
                       .map([](const int64_t&) { return Unit{}; })
                       .merge(room.signalUserKicked.signal().map([](const uint64_t&) { return Unit{}; }))
                       .subscribe([weak](const Unit&) {
                           auto self = weak.lock();
                           if (self && self->m_connectIndex != -1) self->disconnectDevice();
                       }));
}

rx::Signal<PeripheralService::Unit> PeripheralService::search() {
    std::weak_ptr<PeripheralService> weak = weak_from_this();
    rx::Signal<Unit> run = rx::Signal<Unit>::create([weak](const rx::Subscriber<Unit>& sub) {
        auto self = weak.lock();
        if (!self) {
            sub.sendCompleted();
            return rx::Disposable();
        }
        self->m_devices.clear();
        PenKit& kit = PenKit::shared();
        kit.startScan(true);
        // A pen still connected heads the new list.
        if (DeviceRef connected = kit.connectedDevice(); connected && self->m_connectIndex != -1) {
            self->m_currentConnectDevice = connected;
            self->m_devices.push_back(connected);
            self->addDataSignal.sendNext(connected);
            self->m_connectIndex = 0;
            self->sendRecord(0, self->m_state == kConnected ? 2 : 1);
        }
        // Nothing found in time: stop the scan and end the search. A search that ended before
        // (a pen found, a stop request) leaves the scan to whatever search runs now.
        DispatchQueue::main().after(kSearchTimeoutMs, [weak, sub] {
            auto self = weak.lock();
            if (!self || sub.isDisposed() || !self->m_devices.empty()) return;
            PenKit::shared().stopScan();
            sub.sendCompleted();
        });
        return rx::Disposable();
    });
    return run.takeUntil(mergeErrorSignal.signal());
}

int64_t PeripheralService::positionOf(const DeviceRef& device) const {
    if (!device) return kNotInList;
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i] == device) return static_cast<int64_t>(i);
    return kNotInList;
}

int64_t PeripheralService::findDevice(const std::string& identifier) const {
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i]->identifier == identifier) return static_cast<int64_t>(i);
    return -1;
}

void PeripheralService::sendRecord(int64_t index, int64_t connectState) const {
    connectDeviceSignal.sendNext(PeripheralConnectRecord{index, connectState});
}

void PeripheralService::stopScanDevice() { PenKit::shared().stopScan(); }

PeripheralService::DeviceRef PeripheralService::connectDeviceInfo() const { return PenKit::shared().connectedDevice(); }

void PeripheralService::connectDevice(int64_t index) {
    if (PenEventPoster())
        PenEventPoster()("end_setting_bluetooth");
    else
        analytics::QPLAgent::postEvent("end_setting_bluetooth");
    // Torn down with its meeting: a pen connected now would be connected to nobody.
    if (m_destroyed || static_cast<uint64_t>(index) >= m_devices.size()) return;
    const DeviceRef& wanted = m_devices[static_cast<size_t>(index)];
    if (m_state == kConnected && m_currentConnectDevice) {
        // Switch: the old row goes, the new one connects once the old pen is gone.
        m_state = kSwitching;
        const int64_t old = positionOf(m_currentConnectDevice);
        m_currentConnectDevice = wanted;
        sendRecord(old, 0);
        sendRecord(index, 1);
        if (m_timers)
            m_timers->performAfter<PeripheralService>(shared_from_this(), kPenSwitchKey, kSwitchDelayMs,
                                                      [](PeripheralService& s) { s.disconnectDevice(); });
    } else if (m_state != kIdle) {
        if (!m_currentConnectDevice || wanted->identifier != m_currentConnectDevice->identifier)
            errorSignal.sendNext(ZMCommonString::getCommonStringByKey("DeviceConnecting"));
    } else {
        m_state = kConnecting;
        m_currentConnectDevice = wanted;
        sendRecord(index, 1);
        connectDevice();
    }
}

void PeripheralService::connectDevice() {
    if (m_destroyed) return;
    PenKit::shared().connect(m_currentConnectDevice);
    if (m_timers)
        m_timers->performAfter<PeripheralService>(shared_from_this(), kPenTimeOutKey, kConnectTimeoutMs,
                                                  [](PeripheralService& s) { s.disconnectCurrentDevice(); });
}

void PeripheralService::disconnectDevice() {
    m_state = kDisconnecting;
    PenKit::shared().disconnect();
}

void PeripheralService::disconnectCurrentDevice() {
    if (m_state == kConnected) return;
    const int64_t index = positionOf(m_currentConnectDevice);
    if (index == kNotInList) return;
    disconnectDevice();
    sendRecord(index, 0);
    errorSignal.sendNext(ZMCommonString::getCommonStringByKey("TimeOutHint"));
    m_state = kIdle;
}

void PeripheralService::penDeviceStateChanged(int64_t state) {
    switch (state) {
        case pen::kPenStateUnknownError:
            debugPrint("未知错误");
            break;
        case pen::kPenStateConnecting:
            debugPrint("正在连接ing");
            m_state = kConnecting;
            break;
        case pen::kPenStateConnected:
            debugPrint("已连接");
            onConnected();
            break;
        case pen::kPenStateConnectFailed:
            debugPrint("连接失败");
            onFailed();
            break;
        case pen::kPenStateDisconnected:
            debugPrint("已断开");
            onDisconnected();
            break;
        default:
            break;  // not a state the kit has
    }
}

void PeripheralService::configureKit() const {
    PenKit& kit = PenKit::shared();
    kit.setOriginOptimizationTransform(false, true, false);
    const PeripheralAreaSize size = areaSize.get();
    kit.setSceneSize(static_cast<float>(size.width), static_cast<float>(size.height), false);
    kit.setStrokeWidth(kStrokeWidth);
}

void PeripheralService::onConnected() {
    m_state = kConnected;
    m_oldConnectDevice = m_currentConnectDevice;
    if (m_timers) m_timers->cancelPerform(this, kPenTimeOutKey);
    m_connectIndex = positionOf(m_currentConnectDevice);
    sendRecord(m_connectIndex, 2);
    configureKit();
    if (m_connectIndex == kNotInList || !m_timers) return;
    // Read the pen's name and MAC address back once the connection has settled.
    DeviceRef captured = m_currentConnectDevice;
    m_timers->performAfter<PeripheralService>(shared_from_this(), kPenRefreshKey, kRefreshDelayMs,
                                              [captured](PeripheralService& s) {
                                                  DeviceRef connected = s.connectDeviceInfo();
                                                  if (!connected || connected->identifier != captured->identifier)
                                                      return;
                                                  captured->deviceName =
                                                      connected->peripheral ? connected->peripheral->name() : "";
                                                  captured->deviceMac = connected->macAddress;
                                                  s.updateDeviceInfoSignal.sendNext(captured->identifier);
                                              });
}

void PeripheralService::onFailed() {
    const int64_t index = positionOf(m_currentConnectDevice);
    if (index != kNotInList) {
        if (m_timers) m_timers->cancelPerform(this, kPenTimeOutKey);
        disconnectDevice();
        sendRecord(index, 0);
        errorSignal.sendNext(ZMCommonString::getCommonStringByKey("TimeOutHint"));
    }
    m_state = kIdle;
}

void PeripheralService::onDisconnected() {
    m_state = kDisconnected;
    // The old pen is gone already: a switch's pending disconnect step would now hit the new one.
    if (m_timers) m_timers->cancelPerform(this, kPenSwitchKey);
    if (bluetoothState.get() == 1 && m_oldConnectDevice && m_currentConnectDevice &&
        m_oldConnectDevice->identifier != m_currentConnectDevice->identifier) {
        // The old pen of a switch is gone: connect the new one.
        m_state = kConnecting;
        m_oldConnectDevice = m_currentConnectDevice;
        connectDevice();
        return;
    }
    m_state = kIdle;
    m_oldConnectDevice.reset();
    m_currentConnectDevice.reset();
    const int64_t index = m_connectIndex;
    sendRecord(index, 0);
    m_connectIndex = -1;
}

void PeripheralService::penDeviceFound(const DeviceRef& device) {
    if (!device) return;
    const int64_t index = findDevice(device->identifier);
    if (index >= 0) m_devices.erase(m_devices.begin() + index);
    if (index >= 0 && static_cast<size_t>(index) < m_devices.size())
        m_devices.insert(m_devices.begin() + index, device);
    else
        m_devices.push_back(device);
    addDataSignal.sendNext(device);
}

void PeripheralService::penOptimizedPoint(const pen::PenOptimizedPoint& point) {
    if (point.touchState == pen::kPenTouchNone || point.touchState == pen::kPenTouchHover) return;
    // A point the whiteboard cannot place is dropped.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    markSignal.sendNext(point);
}

void PeripheralService::penStorageAndBattery(int32_t, int32_t value, int32_t) {
    if (battery.get() != value) battery.set(value);
}

void PeripheralService::centralManagerDidUpdateState(int64_t state) {
    switch (state) {
        case CBManagerStateUnknown:
            debugPrint("未知");
            break;
        case CBManagerStateResetting:
            debugPrint("重启");
            break;
        case CBManagerStateUnsupported:
            debugPrint("不支持");
            break;
        case CBManagerStateUnauthorized:
            debugPrint("未授权");
            break;
        case CBManagerStatePoweredOff:
            debugPrint("蓝牙未打开");
            bluetoothState.set(bluetoothState.get() == 1 ? 2 : 0);
            if (m_connectIndex != -1) {
                disconnectDevice();
                m_currentConnectDevice.reset();
                m_connectIndex = -1;
            }
            m_state = kIdle;
            break;
        case CBManagerStatePoweredOn:
            debugPrint("蓝牙已打开");
            bluetoothState.set(1);
            break;
        default:
            break;  // not a state the radio has
    }
}

void PeripheralService::destory() {
    if (m_destroyed) return;
    const std::shared_ptr<PeripheralService> keep = shared_from_this();  // the instance may be the last holder
    m_destroyed = true;
    // A pen still being connected is given up too: connected after the service is gone, it
    // would stay connected to nobody (and, no longer advertising, out of every later search).
    if (m_connectIndex != -1 || m_state == kConnecting || m_state == kSwitching) disconnectDevice();
    errorSignal.sendCompleted();
    addDataSignal.sendCompleted();
    markSignal.sendCompleted();
    connectDeviceSignal.sendCompleted();
    modifyDeviceNameSignal.sendCompleted();
    stopSearchSignal.sendCompleted();
    mergeErrorSignal.sendCompleted();
    updateDeviceInfoSignal.sendCompleted();
    m_bindings.dispose();
    m_search.reset();
    m_centralManager.reset();
    m_timers.reset();
    m_connectIndex = -1;
    std::shared_ptr<PeripheralService>& instance = PenServiceInstance();
    if (instance.get() == this) instance.reset();
}
