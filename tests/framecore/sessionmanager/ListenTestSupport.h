// Fakes around a listen manager: the address configuration, a factory that hands it out,
// and a listen manager whose device addresses the test sets.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/sessionmanager/ListenManager.h"

namespace sesstest {

// The address configuration: GetAddrList answers the configured text; "fail" answers E_FAIL.
class FakeAddrConfig : public IAddrConfig {
public:
    std::string list;
    bool fail = false;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT SetAddr(const char*, uint32_t, int) override { return S_OK; }
    HRESULT GetAddrList(char* out, uint32_t size) override {
        if (fail) return E_FAIL;
        std::snprintf(out, size, "%s", list.c_str());
        return S_OK;
    }
    int refs = 0;
};

// A factory that hands out the address configuration (or nothing).
class FakeFactory : public IComponentFactory {
public:
    FakeAddrConfig* config = nullptr;
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv && config && iid == IID_IAddrConfig) {
            config->AddRef();
            *ppv = static_cast<IAddrConfig*>(config);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }
};

class TestListenManager : public CListenManager {
public:
    std::vector<std::string> device;
    bool deviceFails = false;

protected:
    bool QueryDeviceAddresses(std::vector<std::string>& out) override {
        if (deviceFails) return false;
        out = device;
        return true;
    }
};

}  // namespace sesstest
