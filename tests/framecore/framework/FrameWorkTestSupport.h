// Helpers for the framework start-up and monitor agent suites: a stand-in session manager
// the framework embeds through its maker, and a home folder for one start.
#pragma once

#include <atomic>
#include <string>

#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "tests/support/TestSupport.h"

namespace fwtest {

// Answers ISessionManager and ISessionManager2; parses "TCP:<dotted ip>:<port>" entries of an
// address link; Start returns startResult.
class FakeSessionManager : public FRAMEWORKSDK::CFrameUnknown, public ISessionManager2 {
public:
    FakeSessionManager(IUnknown* outer, IComponentFactory* factory);
    ~FakeSessionManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    HRESULT Start(IComponentFactory* factory, bool server) override;
    HRESULT Stop() override;
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    uint32_t ParseAndSortAddrLink(const char* addrlink, uint32_t mask, uint32_t, void*,
                                  SESSIONSRVADDRITEM** out) override;
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) override;

    static std::atomic<HRESULT> startResult;
    static std::atomic<int> starts;
    static std::atomic<int> stops;
    static std::atomic<int> alive;
};

// Makers for FWSetSessionManagerMaker.
FRAMEWORKSDK::CFrameUnknown* MakeFakeSessionManager(IUnknown* outer, IComponentFactory* factory);

// Points the documents folder at a fresh temporary folder (with a "logs" folder and a
// LogConfig.xml) while it lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    std::string Home() const { return m_dir.str(); }
    std::string LogDir() const { return m_dir.str() + "/logs"; }
    std::wstring WideLogDir() const;
    // Every log file below the home folder, unmasked and concatenated.
    std::string AllLogText() const;

private:
    zmtest::TempDir m_dir;
    std::string m_savedEnv;
    bool m_hadEnv = false;
};

}  // namespace fwtest
