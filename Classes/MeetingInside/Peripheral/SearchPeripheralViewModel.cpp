#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewModel.h"

#include <algorithm>

using namespace zmplatform;

std::shared_ptr<SearchPeripheralItemViewModel> SearchPeripheralItemViewModel::initWithPenDevice(
    const pen::PenDeviceRef& device) {
    auto item = std::make_shared<SearchPeripheralItemViewModel>();
    if (!device) return item;
    item->uuid = device->identifier;
    item->name = device->peripheral ? device->peripheral->name() : std::string();
    item->macAddress = device->macAddress;
    return item;
}

SearchPeripheralViewModel::~SearchPeripheralViewModel() {
    m_bindings.dispose();
    reloadDataSignal.sendCompleted();
}

void SearchPeripheralViewModel::initialize() {
    ZMViewModel::initialize();
    m_service = PeripheralService::sharedInstance();
    std::weak_ptr<SearchPeripheralViewModel> weak =
        std::static_pointer_cast<SearchPeripheralViewModel>(shared_from_this());

    // Back on screen (after a rename, say): the connected pen's name and address again.
    m_bindings.add(willAppearSignal().signal().subscribe([weak](const rx::Unit&) {
        auto self = weak.lock();
        if (!self) return;
        if (pen::PenDeviceRef connected = self->m_service->connectDeviceInfo())
            self->refreshConnected(connected->identifier);
    }));
    if (auto search = m_service->searchDeviceCommand()) {
        m_bindings.add(search->executing().subscribe([weak](const bool& executing) {
            auto self = weak.lock();
            if (self && executing) self->m_dataSource.clear();
        }));
    }
    m_bindings.add(m_service->addDataSignal.signal().subscribe([weak](const pen::PenDeviceRef& device) {
        auto self = weak.lock();
        if (!self || !device) return;
        SearchPeripheralItemRef item = SearchPeripheralItemViewModel::initWithPenDevice(device);
        auto& rows = self->m_dataSource;
        auto same = std::find_if(rows.begin(), rows.end(), [&](const SearchPeripheralItemRef& r) { return r->uuid == item->uuid; });
        if (same != rows.end()) {
            const size_t at = static_cast<size_t>(same - rows.begin());
            rows.erase(same);
            if (at < rows.size())
                rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), item);
            else
                rows.push_back(item);
        } else {
            rows.push_back(item);
        }
        self->reloadDataSignal.sendNext({});
    }));
    m_bindings.add(m_service->connectDeviceSignal.signal().subscribe([weak](const PeripheralConnectRecord& record) {
        auto self = weak.lock();
        if (!self) return;
        const int64_t index = record.connectIndex;
        if (index < 0 || index == PeripheralService::kNotInList ||
            static_cast<uint64_t>(index) >= self->m_dataSource.size())
            return;
        self->m_dataSource[static_cast<size_t>(index)]->connectState.set(record.connectState);
    }));
    m_bindings.add(m_service->updateDeviceInfoSignal.signal().subscribe([weak](const std::string& uuid) {
        if (auto self = weak.lock()) self->refreshConnected(uuid);
    }));
}

void SearchPeripheralViewModel::refreshConnected(const std::string& uuid) {
    auto item = std::find_if(m_dataSource.begin(), m_dataSource.end(),
                             [&](const SearchPeripheralItemRef& r) { return r->uuid == uuid; });
    if (item == m_dataSource.end()) return;
    pen::PenDeviceRef connected = m_service->connectDeviceInfo();
    if (!connected) return;
    (*item)->name = connected->peripheral ? connected->peripheral->name() : std::string();
    (*item)->macAddress = connected->macAddress;
    reloadDataSignal.sendNext({});
}
