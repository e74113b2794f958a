// The component "FileMP2" made through its module entry over a given session manager and
// buffer pool, for tests of the component and of whole transfers through it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "filetransfer/FileMP.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace fttest {

// A factory that hands out one buffer pool and nothing else.
class PoolFactory : public IComponentFactory {
public:
    explicit PoolFactory(IMemoryAllocator* alloc) : m_alloc(alloc) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (iid == IID_IMemoryAllocator) {
            m_alloc->AddRef();
            *ppv = m_alloc;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return E_FAIL; }

private:
    IMemoryAllocator* m_alloc;
};

// The component, initialised with sessions; released (every transfer stopped) when it goes.
class Component {
public:
    Component(ISessionManager* sessions, IMemoryAllocator* alloc) : m_factory(alloc) {
        EXPECT_EQ(WDllCreateComponent_FileMP2(CLSID_FileMP2, IID_IFileMP2, nullptr, &m_factory,
                                              reinterpret_cast<void**>(&mp)),
                  S_OK);
        if (mp) {
            EXPECT_EQ(mp->Initialize(reinterpret_cast<IUnknown*>(sessions)), S_OK);
        }
    }
    ~Component() {
        if (mp) mp->Release();
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    IFileMP2* mp = nullptr;

private:
    PoolFactory m_factory;
};

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace fttest
