#include "platform/smartpen/PenKit.h"

#include "platform/smartpen/PenSimulator.h"

namespace zmplatform::pen {

PenKit& PenKit::shared() {
    static PenKit* kit = new PenKit;  // never destroyed: delegates may go at exit
    return *kit;
}

void PenKit::startScan(bool allPens) {
    m_scanning = true;
    PenSimulator& sim = PenSimulator::shared();
    if (CBCentralManager::deviceState() != CBManagerStatePoweredOn) return;
    for (const std::string& id : sim.m_order)
        if (id != sim.m_connected) sim.reportFound(id);  // a connected pen does not advertise
}

void PenKit::stopScan() { m_scanning = false; }

PenDeviceRef PenKit::connectedDevice() const {
    const PenSimulator& sim = PenSimulator::shared();
    return sim.m_connected.empty() ? nullptr : sim.recordOf(sim.m_connected);
}

void PenKit::connect(const PenDeviceRef& device) {
    if (device) PenSimulator::shared().connect(device->identifier);
}

void PenKit::disconnect() { PenSimulator::shared().disconnect(); }

void PenKit::setOriginOptimizationTransform(bool origin, bool optimization, bool transform) {
    m_config.origin = origin;
    m_config.optimization = optimization;
    m_config.transform = transform;
}

void PenKit::setSceneSize(float width, float height, bool horizontal) {
    m_config.sceneWidth = width;
    m_config.sceneHeight = height;
    m_config.horizontal = horizontal;
    ++m_config.sceneSizeCalls;
}

void PenKit::renameDevice(const std::string& name) { PenSimulator::shared().rename(name); }

void PenKit::reset() {
    m_delegate.reset();
    m_config = PenKitConfiguration();
    m_scanning = false;
}

}  // namespace zmplatform::pen
