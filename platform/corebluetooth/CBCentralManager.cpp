#include "platform/corebluetooth/CBCentralManager.h"

#include <algorithm>
#include <vector>

namespace zmplatform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<CBCentralManager>> managers;
    int64_t state = CBManagerStatePoweredOn;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: managers may go at exit
    return *registry;
}

bool ValidState(int64_t state) { return state >= CBManagerStateUnknown && state <= CBManagerStatePoweredOn; }

}  // namespace

CBCentralManager::CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate, DispatchQueue queue)
    : m_queue(std::move(queue)), m_delegate(std::move(delegate)) {}

CBCentralManager::~CBCentralManager() = default;

std::shared_ptr<CBCentralManager> CBCentralManager::make(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                                         DispatchQueue queue) {
    if (!queue.alive()) queue = DispatchQueue::main();
    std::shared_ptr<CBCentralManager> manager(new CBCentralManager(std::move(delegate), std::move(queue)));
    int64_t state = 0;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        std::erase_if(r.managers, [](const std::weak_ptr<CBCentralManager>& m) { return m.expired(); });
        r.managers.push_back(manager);
        state = r.state;
    }
    manager->report(state);
    return manager;
}

int64_t CBCentralManager::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void CBCentralManager::setDelegate(std::weak_ptr<CBCentralManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

void CBCentralManager::report(int64_t state) {
    std::weak_ptr<CBCentralManager> weak = shared_from_this();
    m_queue.async([weak, state] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<CBCentralManagerDelegate> delegate;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_state = state;
            delegate = self->m_delegate.lock();
        }
        if (delegate) delegate->centralManagerDidUpdateState(state);
    });
}

bool CBCentralManager::setDeviceState(int64_t state) {
    if (!ValidState(state)) return false;
    std::vector<std::shared_ptr<CBCentralManager>> live;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.state == state) return true;
        r.state = state;
        for (const auto& m : r.managers)
            if (auto manager = m.lock()) live.push_back(std::move(manager));
    }
    for (const auto& manager : live) manager->report(state);
    return true;
}

int64_t CBCentralManager::deviceState() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.state;
}

void CBCentralManager::resetDevice() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.state = CBManagerStatePoweredOn;
}

int64_t CBCentralManager::stateOfWord(const std::string& word) {
    if (word == "on") return CBManagerStatePoweredOn;
    if (word == "off") return CBManagerStatePoweredOff;
    return -1;
}

}  // namespace zmplatform
