// The media processor as the client makes it: through the started framework's factory, with the
// real signalling connection (on the fake signalling server or the fake gateway) and the device
// fakes. The framework's session manager is either the real one or ListenManager, a stand-in
// whose UDP listens are scripted (ports refused, handles recorded) and whose sessions never open.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zbp_port/ConnectionFixture.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/MultiAVMPImpl.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "peers/fakecomponents/FakeAVComponents.h"
#include "peers/fakecomponents/FakeAVEnv.h"

namespace avmptest {

// The framework's session manager with scripted UDP listens. One lives at a time (the framework
// makes it); its record is static so that tests read it.
class ListenManager : public FRAMEWORKSDK::CFrameUnknown, public ISessionManager2 {
public:
    ListenManager(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("SessionManager", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_ISessionManager2 || iid == IID_ISessionManager)
            return GetComponentInterface(static_cast<ISessionManager2*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    HRESULT Start(IComponentFactory*, bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Send(uint16_t, unsigned char*, uint32_t) override { return E_FAIL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    uint32_t AddUdpListen2(uint32_t, uint16_t port, bool) override {
        std::lock_guard<std::mutex> g(lock);
        tried.push_back(port);
        if (taken.count(port)) return 0;
        const uint32_t handle = nextHandle++;
        open[handle] = port;
        return handle;
    }
    HRESULT RemoveUdpListen(uint32_t handle) override {
        std::lock_guard<std::mutex> g(lock);
        removed.push_back(handle);
        return open.erase(handle) ? S_OK : E_FAIL;
    }

    static FRAMEWORKSDK::CFrameUnknown* Make(IUnknown* outer, IComponentFactory* factory) {
        return new ListenManager(outer, factory);
    }
    static void Reset() {
        std::lock_guard<std::mutex> g(lock);
        taken.clear();
        tried.clear();
        open.clear();
        removed.clear();
        nextHandle = 100;
    }
    static uint16_t PortOf(uint32_t handle) {
        std::lock_guard<std::mutex> g(lock);
        auto it = open.find(handle);
        return it == open.end() ? 0 : it->second;
    }
    static size_t Tried() {
        std::lock_guard<std::mutex> g(lock);
        return tried.size();
    }
    static std::vector<uint32_t> Removed() {
        std::lock_guard<std::mutex> g(lock);
        return removed;
    }
    static size_t Open() {
        std::lock_guard<std::mutex> g(lock);
        return open.size();
    }

    static inline std::mutex lock;
    static inline std::set<uint16_t> taken;
    static inline std::vector<uint16_t> tried;
    static inline std::map<uint32_t, uint16_t> open;
    static inline std::vector<uint32_t> removed;
    static inline uint32_t nextHandle = 100;
};

// The connection fixture with the framework started and one media processor made by it.
class MultiAVMPFixture : public zbptest::ConnectionFixture {
protected:
    // onFramework: the connection is made with the framework's factory, so that it and the
    // media sessions share the framework's session manager (the executor threads serve one).
    explicit MultiAVMPFixture(PFN_SessionManagerMaker maker, bool onFramework = false)
        : m_maker(maker), m_onFramework(onFramework) {}

    void SetUp() override {
        ConnectionFixture::SetUp();
        if (HasFatalFailure()) return;
        // The processor holds references on the connection; the fixture deletes it at the end.
        conn->AddRef();
        ListenManager::Reset();
        fakeav::Reset();
        ::setenv("ZM_DOCUMENTS_DIR", home.str().c_str(), 1);
        m_previousMaker = FWSetSessionManagerMaker(m_maker);
        ASSERT_EQ(S_OK, FWInitFrameWorkFromPath(false, L"", nullptr, &factory));
        // The statistics reporter asks the AV environment for the hardware; a fake answers.
        ASSERT_EQ(S_OK, fakeav::RegisterAVEnv());
        if (m_onFramework) {
            conn.reset();
            // The first connection started the executor threads on the client's manager.
            wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
            HRESULT hr = E_FAIL;
            conn = std::make_unique<zbp_port::ZbpConnectionImpl>(nullptr, factory, &hr);
            ASSERT_EQ(S_OK, hr);
            conn->AddListener(&listener);
            conn->AddRef();
        }
        audio = static_cast<IAudioDevice*>(Make(CLSID_AudioDevice, IID_IAudioDevice));
        video = static_cast<IVideoRenderManager*>(Make(CLSID_VideoRenderManager, IID_IVideoRenderManager));
        vnc = static_cast<IVideoRenderManager*>(Make(CLSID_VNCRenderManager, IID_IVNCRenderManager));
        void* out = nullptr;
        ASSERT_EQ(S_OK, factory->CreateComponent(CLSID_MultiAVMP, IID_IMultiAVMP, nullptr, &out));
        avmp = static_cast<IMultiAVMP*>(out);
        impl = static_cast<wmultiavmp::CMultiAVMPImpl*>(avmp);
        // The module bound its logger at the first creation; the test reads the lines instead.
        wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
    }
    void TearDown() override {
        if (avmp) avmp->Release();
        avmp = nullptr;
        for (IUnknown* o : made) o->Release();
        made.clear();
        ConnectionFixture::TearDown();
        FWReleaseFrameWork();
        FWSetSessionManagerMaker(m_previousMaker);
        fakeav::Reset();
        ::unsetenv("ZM_DOCUMENTS_DIR");
    }
    void* Make(const _GUID& clsid, const _GUID& iid) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, fakeav::CreateAV(clsid, iid, &out));
        if (out) made.push_back(static_cast<IUnknown*>(out));
        return out;
    }
    // In group g1 as user7 on the signalling server, then Initialize.
    void Ready() {
        InGroup();
        ASSERT_EQ(S_OK, avmp->Initialize(conn.get(), audio, video, vnc, nullptr));
    }
    bool LoggedLine(const std::string& text) {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    zmtest::TempDir home;
    IComponentFactory* factory = nullptr;
    IAudioDevice* audio = nullptr;
    IVideoRenderManager* video = nullptr;
    IVideoRenderManager* vnc = nullptr;
    IMultiAVMP* avmp = nullptr;
    wmultiavmp::CMultiAVMPImpl* impl = nullptr;
    std::vector<IUnknown*> made;

private:
    PFN_SessionManagerMaker m_maker;
    bool m_onFramework;
    PFN_SessionManagerMaker m_previousMaker = nullptr;
};

}  // namespace avmptest
