// The framework as the AV device module's component suites start it: the module's log bound to an
// in-memory centre, the fake session manager, a temporary home, when given one a module of the
// suite's own rows registered, and the framework's configuration centre held while it runs. A
// base of those suites' fixtures, which start and stop it in their SetUp and TearDown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"

namespace avmodtest {

class LoggedFramework {
protected:
    // Call as ASSERT_NO_FATAL_FAILURE(StartLoggedFramework(...)): a step that fails ends it.
    void StartLoggedFramework(PFN_ZMDll module = nullptr) {
        ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK);
        m_previous = FWSetSessionManagerMaker(&fwtest::MakeFakeSessionManager);
        ASSERT_EQ(FWInitFrameWorkFromPath(false, L"", m_home.WideLogDir().c_str(), &m_factory), S_OK);
        if (module != nullptr) ASSERT_EQ(FWRegisterComponentModule(module), S_OK);
        ASSERT_EQ(m_factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_cc)), S_OK);
    }
    // After the fixture released what it made through the factory.
    void StopLoggedFramework() {
        if (m_cc != nullptr) m_cc->Release();
        m_cc = nullptr;
        FWReleaseFrameWork();
        FWSetSessionManagerMaker(m_previous);
        av_device::AVDevice_ReleaseLog();
    }
    // How many of the module's log lines are exactly `line`.
    int Logged(const std::string& line) {
        int n = 0;
        for (const std::string& l : m_centre.mgr.Lines()) n += l == line;
        return n;
    }

    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
    fwtest::TempHome m_home;
    PFN_SessionManagerMaker m_previous = nullptr;
    IComponentFactory* m_factory = nullptr;
    IConfigCenter* m_cc = nullptr;
};

}  // namespace avmodtest
