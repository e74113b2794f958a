// A log centre whose one logger keeps its lines in memory, and a factory that hands it out (and,
// when given one, a configuration centre), for tests of what the AV device module logs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogCenter.h"
#include "tests/support/CaptureLogMgr.h"

namespace zmtest {

// A log centre whose one logger keeps its lines in memory, and a factory that hands it out.
class FakeCentre : public ILogCenter {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    ZbMeeting::ILogMgr* GetLogMgr() override { return &mgr; }
    int64_t RegisterLogger(const char* name, int32_t mode, ZbMeeting::LogLevel, PFN_LogLevelChanged) override {
        names.push_back(name);
        modes.push_back(mode);
        return zmtest::CaptureLogMgr::kLoggerId;
    }
    int64_t UnregisterLogger(int64_t id) override {
        unregistered.push_back(id);
        return 0;
    }
    HRESULT AddLogWriter(const char*, ZbMeeting::ILogWriter*) override { return S_OK; }
    HRESULT RemoveLogWriter(const char*, ZbMeeting::ILogWriter*) override { return S_OK; }

    zmtest::CaptureLogMgr mgr;
    std::atomic<int> refs{0};
    std::vector<std::string> names;
    std::vector<int32_t> modes;
    std::vector<int64_t> unregistered;
};

class FakeFactory : public IComponentFactory {
public:
    explicit FakeFactory(ILogCenter* centre, IConfigCenter* config = nullptr) : m_centre(centre), m_config(config) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_IConfigCenter && m_config != nullptr) {
            m_config->AddRef();
            *ppv = m_config;
            return S_OK;
        }
        if (iid != IID_ILogCenter || m_centre == nullptr) return E_NOINTERFACE;
        m_centre->AddRef();
        *ppv = m_centre;
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return S_OK; }

private:
    ILogCenter* m_centre;
    IConfigCenter* m_config;
};

}  // namespace zmtest
