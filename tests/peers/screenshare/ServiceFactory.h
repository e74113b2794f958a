// A component factory for the screen-share components made through the module's entry: it offers
// what they query of their factory (a buffer allocator, a configuration centre and, when given
// one, a log centre) and makes no component. The services are the owner's and outlive the factory;
// the factory itself is not counted.
#pragma once

#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"

namespace sspeer {

class ServiceFactory : public IComponentFactory {
public:
    ServiceFactory(IMemoryAllocator* allocator, IConfigCenter* config, ILogCenter* logs = nullptr)
        : m_allocator(allocator), m_config(config), m_logs(logs) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (iid == IID_IMemoryAllocator) {
            *ppv = m_allocator;
            return S_OK;
        }
        if (iid == IID_IConfigCenter) {
            m_config->AddRef();
            *ppv = m_config;
            return S_OK;
        }
        if (iid == IID_ILogCenter && m_logs != nullptr) {
            m_logs->AddRef();
            *ppv = m_logs;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }

private:
    IMemoryAllocator* m_allocator;
    IConfigCenter* m_config;
    ILogCenter* m_logs;
};

}  // namespace sspeer
