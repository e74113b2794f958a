// The search screen's rows: one item per pen the smart-pen service found, in the service's own
// order (the same found-pen rule keeps row and devices() indices equal), each with the pen's
// connection state as the service announces it.
//
// The bindings of SearchPeripheralViewModel end when it is released, which completes
// reloadDataSignal. Main-thread-only, like the service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"

class SearchPeripheralItemViewModel {
public:
    static std::shared_ptr<SearchPeripheralItemViewModel> initWithPenDevice(const zmplatform::pen::PenDeviceRef& device);

    std::string uuid;
    std::string name;
    std::string macAddress;
    // 0 not connected, 1 connecting, 2 connected.
    const zmplatform::rx::Property<int64_t> connectState{0};
};
using SearchPeripheralItemRef = std::shared_ptr<SearchPeripheralItemViewModel>;

class SearchPeripheralViewModel : public ZMViewModel {
public:
    ~SearchPeripheralViewModel() override;
    void initialize() override;

    const std::vector<SearchPeripheralItemRef>& dataSource() const { return m_dataSource; }
    // Sent when the rows must be redrawn.
    const zmplatform::rx::Subject<zmplatform::rx::Unit> reloadDataSignal;
    const std::shared_ptr<PeripheralService>& service() const { return m_service; }

private:
    void refreshConnected(const std::string& uuid);

    std::shared_ptr<PeripheralService> m_service;
    std::vector<SearchPeripheralItemRef> m_dataSource;
    zmplatform::rx::CompositeDisposable m_bindings;
};
