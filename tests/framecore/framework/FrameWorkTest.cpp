// Start and stop of the framework object: services by interface id, the module registry,
// repeated and failed starts, restarts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "clientcommon/WebRequest/WebRequest.h"
#include "clientcommon/WebRequest/WebRequestLog.h"
#include "framecore/framework/AddrConfig.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/FrameWorkDll.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/UserDataChecker.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "framecore/framework/startup/FWSessionManager.h"
#include "framecore/framework/startup/FrameWorkObject.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "framecore/framework/startup/IMonitorAgent.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "tests/framecore/framework/FrameWorkTestSupport.h"

using fwtest::FakeSessionManager;

namespace {

constexpr _GUID kZero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr _GUID kUnknownId = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

CFrameWorkObject* Framework() { return dynamic_cast<CFrameWorkObject*>(g_pFrameWork); }

// The factory's socket layer makes a TCP connection to a peer on 127.0.0.1.
void ExpectSocketLayerConnects(IComponentFactory* f) {
    IWNetwork* net = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);
    zmtest::RawTcpPeer peer([](zmtest::RawConn& c) { c.WaitClosed(std::chrono::milliseconds(2000)); });
    WBASE_NOTIFY none{};
    const uint32_t sock = net->TCP_Connect(htonl(INADDR_LOOPBACK), peer.port(), 0, &none, 0);
    EXPECT_NE(sock, 0u);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return peer.accepted() == 1; }));
    net->TCP_Close(sock);
    net->Release();
}

class FrameWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSessionManager::startResult = S_OK;
        previousMaker = FWSetSessionManagerMaker(&fwtest::MakeFakeSessionManager);
    }
    void TearDown() override {
        FWReleaseFrameWork();
        FWSetSessionManagerMaker(previousMaker);
    }
    HRESULT Start(IComponentFactory** out) { return FWInitFrameWorkFromPath(false, L"", home.WideLogDir().c_str(), out); }

    // Lines of the "FrameCore" logger written while the capture is attached.
    void CaptureFrameCore(IComponentFactory* f) {
        ILogCenter* center = nullptr;
        ASSERT_EQ(f->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center)), S_OK);
        ASSERT_EQ(center->AddLogWriter("FrameCore", &lines), S_OK);
        captureCenter = center;
    }
    void EndCapture() {
        if (captureCenter) {
            captureCenter->RemoveLogWriter("FrameCore", &lines);
            captureCenter->Release();
            captureCenter = nullptr;
        }
    }
    bool Logged(const std::string& text) {
        return zmtest::WaitUntil([&] {
            for (auto& l : lines.Lines())
                if (l.text.find(text) != std::string::npos) return true;
            return false;
        }, std::chrono::milliseconds(2000));
    }

    fwtest::TempHome home;
    PFN_SessionManagerMaker previousMaker = nullptr;
    logtest::CaptureWriter lines;
    ILogCenter* captureCenter = nullptr;
};

TEST_F(FrameWorkTest, StartFromAFreshHomeHandsOutEveryServiceOfOneObject) {
    FWSetSessionManagerMaker(&FWMakeSessionManager);
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(Framework(), nullptr);
    EXPECT_TRUE(FWIsFrameWorkInitialized());
    EXPECT_TRUE(Framework()->IsInitialized());

    const std::vector<std::pair<const char*, _GUID>> services = {
        {"IComponentFactory", IID_IComponentFactory}, {"ITimerAllocator", IID_ITimerAllocator},
        {"IMemoryAllocator", IID_IMemoryAllocator},   {"IWNetwork", IID_IWNetwork},
        {"ILogCenter", IID_ILogCenter},               {"IWLogAllocator", IID_IWLogAllocator},
        {"IIPConfig", IID_IIPConfig},                 {"IAddrConfig", IID_IAddrConfig},
        {"IConfigCenter", IID_IConfigCenter},         {"ISessionManager", IID_ISessionManager},
        {"ISessionManager2", IID_ISessionManager2},   {"IMonitorAgent", IID_IMonitorAgent},
        {"IZbTimerManager", IID_IZbTimerManager},     {"IUserDataCheckerAgent", IID_IUserDataCheckerAgent},
    };
    std::vector<void*> got;
    for (const auto& [name, iid] : services) {
        void* p = nullptr;
        EXPECT_EQ(f->QueryInterface(iid, &p), S_OK) << name;
        EXPECT_NE(p, nullptr) << name;
        got.push_back(p);
    }
    // IIPConfig and IAddrConfig: two interfaces of one object.
    EXPECT_NE(got[6], got[7]);
    EXPECT_NE(got[6], nullptr);
    // ISessionManager and ISessionManager2: two faces of one object.
    EXPECT_NE(got[9], got[10]);
    // Releasing every service many times never destroys the framework: references of the
    // embedded services land on the framework object, which only FWReleaseFrameWork ends.
    for (void* p : got) {
        for (int i = 0; i < 3; ++i) static_cast<IUnknown*>(p)->Release();
    }
    f->Release();
    f->Release();
    EXPECT_NE(Framework(), nullptr);

    // The services work: the memory allocator hands out buffers, a timer can be made.
    IMemoryAllocator* mem = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&mem)), S_OK);
    IWBuffer* buffer = nullptr;
    EXPECT_EQ(mem->Alloc(1000, &buffer), S_OK);
    ASSERT_NE(buffer, nullptr);
    buffer->Release();
    mem->Release();
    IZbTimerManager* timers = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&timers)), S_OK);
    EXPECT_NE(timers->CreateTimer(), nullptr);
    timers->Release();

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->QueryInterface(kUnknownId, &p), E_NOINTERFACE);
    EXPECT_EQ(f->QueryInterface(IID_IWNetwork, nullptr), E_POINTER);
    void* unk = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IUnknown, &unk), S_OK);
}

TEST_F(FrameWorkTest, WithoutASessionLayerTheStartSucceedsAndSaysSo) {
    FWSetSessionManagerMaker(nullptr);
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->QueryInterface(IID_ISessionManager2, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(f->QueryInterface(IID_ISessionManager, &p), E_NOINTERFACE);
    IWNetwork* net = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);
    FWReleaseFrameWork();
    EXPECT_NE(home.AllLogText().find("InitFrameWork::Session manager not available."), std::string::npos);
}

TEST_F(FrameWorkTest, TheRealSessionManagerStartsWithTheFrameworkAndAgainAfterARestart) {
    FWSetSessionManagerMaker(&FWMakeSessionManager);
    for (int life = 0; life < 2; ++life) {
        IComponentFactory* f = nullptr;
        ASSERT_EQ(Start(&f), S_OK) << life;
        ISessionManager2* sm = nullptr;
        ASSERT_EQ(f->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sm)), S_OK);
        SESSIONSRVADDRITEM* items = nullptr;
        ASSERT_EQ(sm->ParseAndSortAddrLink("TCP:127.0.0.1:5000", 1, 0, nullptr, &items), 1u);
        EXPECT_EQ(items[0].wPort, 5000);
        EXPECT_EQ(items[0].dwIP, htonl(INADDR_LOOPBACK));
        sm->FreeSrvAddrItem(items);
        f->Release();   // the query's reference
        EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    }
}

// Both interfaces of the embedded manager are faces of one object whose references are the
// framework's: a listen opened through the older face shows in the newer face's address link,
// each face finds the other, and IUnknown through either is the framework's own.
TEST_F(FrameWorkTest, TheSessionManagersTwoFacesAreOneComponentOwnedByTheFramework) {
    FWSetSessionManagerMaker(&FWMakeSessionManager);
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    ISessionManager2* sm2 = nullptr;
    ISessionManager* sm = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&sm2)), S_OK);
    ASSERT_EQ(sm2->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&sm)), S_OK);
    ASSERT_NE(sm, nullptr);
    EXPECT_NE(static_cast<void*>(sm), static_cast<void*>(sm2));
    void* back = nullptr;
    ASSERT_EQ(sm->QueryInterface(IID_ISessionManager2, &back), S_OK);
    EXPECT_EQ(back, static_cast<void*>(sm2));
    sm2->Release();
    void* unkFromFace = nullptr;
    void* unkFromFramework = nullptr;
    ASSERT_EQ(sm->QueryInterface(IID_IUnknown, &unkFromFace), S_OK);
    ASSERT_EQ(f->QueryInterface(IID_IUnknown, &unkFromFramework), S_OK);
    EXPECT_EQ(unkFromFace, unkFromFramework);
    static_cast<IUnknown*>(unkFromFace)->Release();
    static_cast<IUnknown*>(unkFromFramework)->Release();

    uint32_t listen = 0;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && listen == 0; ++attempt) {
        port = zmtest::FreeTcpPort();
        listen = sm->AddTcpListen(htonl(INADDR_LOOPBACK), port);
    }
    ASSERT_NE(listen, 0u);
    char link[256] = {};
    uint32_t len = sizeof(link);
    ASSERT_EQ(sm2->GetAddrLink(link, &len, true, false), S_OK);
    std::string portText = ":";
    portText += std::to_string(port);
    EXPECT_NE(std::string(link).find(portText), std::string::npos) << link;
    EXPECT_EQ(sm->RemoveTcpListen(listen), S_OK);
    // Unknown ids are refused through either face.
    EXPECT_EQ(sm->Send(1234, reinterpret_cast<unsigned char*>(link), 1), E_FAIL);
    EXPECT_EQ(sm2->GetEvent(1234), nullptr);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(sm->QueryInterface(IID_IMonitorAgent, &none), S_OK);  // the framework answers for its services
    static_cast<IUnknown*>(none)->Release();
    sm2->Release();
    sm->Release();
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
}

TEST_F(FrameWorkTest, SecondStartReturnsAtOnceWithoutASecondFramework) {
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    CFrameWorkObject* first = Framework();
    int starts = FakeSessionManager::starts.load();
    IComponentFactory* again = reinterpret_cast<IComponentFactory*>(0x1);
    EXPECT_EQ(Start(&again), S_OK);
    EXPECT_EQ(again, reinterpret_cast<IComponentFactory*>(0x1));   // left untouched
    EXPECT_EQ(Framework(), first);
    EXPECT_EQ(FakeSessionManager::starts.load(), starts);
}

TEST_F(FrameWorkTest, ReleaseStopsInReverseOrderAndAFullRestartWorks) {
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    int stops = FakeSessionManager::stops.load();
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    EXPECT_FALSE(FWIsFrameWorkInitialized());
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(FakeSessionManager::stops.load(), stops + 1);
    EXPECT_EQ(FakeSessionManager::alive.load(), 0);
    void* p = nullptr;
    EXPECT_EQ(DllGetInterface_FrameWork(IID_IComponentFactory, &p), E_UNEXPECTED);
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);   // nothing started: nothing to do

    const std::string log = home.AllLogText();
    const char* order[] = {
        "InitFrameWork::Finish init log allocator.",   "InitFrameWork::Finish load components.",
        "InitFrameWork::Finish init memory allocator.", "InitFrameWork::Finish init network,runserver = 0.",
        "InitFrameWork::Finish init IPList.",          "InitFrameWork::Framework init success.",
        "ReleaseFrameWork::Released network.",         "ReleaseFrameWork::cleared memory.",
        "ReleaseFrameWork::freed all components.",     "ReleaseFrameWork::released log center.",
    };
    size_t at = 0;
    for (const char* line : order) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }

    // A full second life: every service starts again, the socket layer included.
    IComponentFactory* f2 = nullptr;
    ASSERT_EQ(Start(&f2), S_OK);
    ASSERT_NE(f2, nullptr);
    ExpectSocketLayerConnects(f2);
}

TEST_F(FrameWorkTest, FailedStartUndoesEverythingAndTheNextStartTriesAgain) {
    FakeSessionManager::startResult = HRESULT(0x80070005);
    IComponentFactory* f = nullptr;
    EXPECT_EQ(Start(&f), HRESULT(0x80070005));
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(FWIsFrameWorkInitialized());
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(FakeSessionManager::alive.load(), 0);

    // A null path list is refused, and also leaves nothing behind.
    void* out = nullptr;
    EXPECT_EQ(InternalInitFrameWork(false, nullptr, "", &out), E_INVALIDARG);
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(InternalInitFrameWork(false, "x;", "", nullptr), E_POINTER);
    EXPECT_EQ(g_pFrameWork, nullptr);

    // The socket layer was released by the failed start: a new one starts.
    FakeSessionManager::startResult = S_OK;
    ASSERT_EQ(Start(&f), S_OK);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Framework()->IsInitialized());
    IWNetwork* net = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Whatever step of the start fails, the start undoes all it brought up: no thread of it keeps
// running, the framework's log binding is given back, the failure is in the log, and the next
// start begins from nothing and works.
TEST_F(FrameWorkTest, EachFailingStartStepUndoesTheWholeStart) {
    const struct {
        const char* name;
        uint32_t step;
        HRESULT result;
        const char* line;
    } cases[] = {
        {"memory allocator", FW_STEP_MEMORY_ALLOCATOR, E_OUTOFMEMORY, "InitFrameWork::Failed to init memory allocator."},
        {"socket layer", FW_STEP_NETWORK, E_UNEXPECTED, "InitFrameWork::Failed to init network,runserver = 0."},
        {"address list", FW_STEP_ADDRESS_LIST, E_UNEXPECTED, "InitFrameWork::Failed to init IPList."},
        {"timer wheel", FW_STEP_TIMER_WHEEL, E_UNEXPECTED, "InitFrameWork::Failed to start the timer wheel."},
    };
    const size_t threadsBefore = ThreadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FWSetFailingStartSteps(c.step);
        IComponentFactory* f = nullptr;
        EXPECT_EQ(Start(&f), c.result);
        FWSetFailingStartSteps(0);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(g_pFrameWork, nullptr);
        EXPECT_FALSE(FWIsFrameWorkInitialized());
        EXPECT_EQ(FakeSessionManager::alive.load(), 0);
        EXPECT_EQ(g_zb_log_mgr.load(), nullptr);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return ThreadCount() == threadsBefore; })) << ThreadCount();
        EXPECT_NE(home.AllLogText().find(c.line), std::string::npos);

        ASSERT_EQ(Start(&f), S_OK);
        ExpectSocketLayerConnects(f);
        EXPECT_EQ(FWReleaseFrameWork(), S_OK);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return ThreadCount() == threadsBefore; })) << ThreadCount();
    }
}

TEST_F(FrameWorkTest, MissingOrNullLogFolderStillStarts) {
    for (const wchar_t* dir : {L"/nonexistent/zm-logs", static_cast<const wchar_t*>(nullptr), L""}) {
        IComponentFactory* f = nullptr;
        EXPECT_EQ(FWInitFrameWorkFromPath(false, nullptr, dir, &f), S_OK);
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    }
}

struct Enumerated {
    std::vector<_GUID> classes;
};

int Collect(REFGUID, REFCLSID clsid, uint64_t user) {
    reinterpret_cast<Enumerated*>(user)->classes.push_back(clsid);
    return 0;
}

TEST_F(FrameWorkTest, CategoryEnumerationListsEveryClassInRegistryOrder) {
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    EXPECT_EQ(Framework()->GetModuleCount(), 8u);
    const std::vector<_GUID> expected = {
        {0x03663AB5, 0xFBFA, 0x43D8, {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}},
        {0x01E61E19, 0xF77F, 0x40C3, {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}},
        {0xF0645FDB, 0xA8E3, 0x45BD, {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}},
        {0xA18A0F2B, 0x0503, 0x4DA0, {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}},
        {0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}},
        {0xCDA3D81E, 0x70EE, 0x4A63, {0xA6, 0xD7, 0x87, 0xA0, 0x91, 0x25, 0xB3, 0xFE}},
        {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}},
        {0x633B9917, 0x776A, 0x4267, {0xAE, 0x8E, 0xB6, 0x7D, 0x29, 0x36, 0x6C, 0xB5}},
        {0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}},
        {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}},
        {0xD93A968D, 0xF897, 0x42EE, {0x9E, 0x16, 0xA2, 0xE7, 0xE3, 0xDE, 0x61, 0x51}},
        {0x32EB6143, 0xFE08, 0x4321, {0xB1, 0x1F, 0x05, 0xB8, 0xEE, 0x9D, 0xB1, 0x8A}},
        {0xB54ADC65, 0x1B1A, 0x4E08, {0x9A, 0x17, 0x18, 0x68, 0x9E, 0x6F, 0x15, 0xAD}},
        {0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xF4}},
        {0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC0, 0xF1, 0xE2, 0xF3, 0xE4}},
        {0xDE2395A4, 0x4268, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xE5}},
        {0x2CBDB34D, 0xC74A, 0x4C0F, {0x8D, 0x31, 0x17, 0xB7, 0xA2, 0x0D, 0x45, 0x70}},
        {0x4022BD11, 0xA92F, 0x4F6D, {0x90, 0x31, 0xEE, 0xB9, 0x2E, 0x99, 0x88, 0x06}},
    };
    Enumerated all;
    EXPECT_EQ(f->EnumCategory(kZero, &Collect, reinterpret_cast<uint64_t>(&all)), S_OK);
    ASSERT_EQ(all.classes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(all.classes[i] == expected[i]) << "class " << i;

    Enumerated none;
    EXPECT_EQ(f->EnumCategory(kUnknownId, &Collect, reinterpret_cast<uint64_t>(&none)), S_OK);
    EXPECT_TRUE(none.classes.empty());
    EXPECT_EQ(f->EnumCategory(kZero, nullptr, 0), E_POINTER);
}

TEST_F(FrameWorkTest, ComponentsAreCreatedByTheModuleThatListsTheirClass) {
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    CaptureFrameCore(f);

    webrequest::IWebRequest* web = nullptr;
    ASSERT_EQ(f->CreateComponent(webrequest::CLSID_WebRequest, webrequest::IID_IWebRequest, nullptr, reinterpret_cast<void**>(&web)), S_OK);
    ASSERT_NE(web, nullptr);
    web->Release();

    // The media module makes its media processor.
    const _GUID multiAVMP = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
    void* p = nullptr;
    ASSERT_EQ(f->CreateComponent(multiAVMP, IID_IUnknown, nullptr, &p), S_OK);
    ASSERT_NE(p, nullptr);
    static_cast<IUnknown*>(p)->Release();
    EXPECT_FALSE(Logged("CreateComponent,MultiAVMP is not available."));

    // The screen-share module makes its viewer.
    const _GUID vncViewMP = {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};
    p = nullptr;
    ASSERT_EQ(f->CreateComponent(vncViewMP, IID_IUnknown, nullptr, &p), S_OK);
    ASSERT_NE(p, nullptr);
    static_cast<IUnknown*>(p)->Release();
    EXPECT_FALSE(Logged("CreateComponent,VncViewMP is not available."));

    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateComponent(kUnknownId, IID_IUnknown, nullptr, &p), E_FAIL);
    EXPECT_EQ(p, nullptr);
    EndCapture();
}

TEST_F(FrameWorkTest, AModuleLogIsBoundAfreshAfterARestart) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        IComponentFactory* f = nullptr;
        ASSERT_EQ(Start(&f), S_OK);
        webrequest::IWebRequest* web = nullptr;
        ASSERT_EQ(f->CreateComponent(webrequest::CLSID_WebRequest, webrequest::IID_IWebRequest, nullptr,
                                     reinterpret_cast<void**>(&web)),
                  S_OK);
        ASSERT_NE(webrequest::g_wr_log_mgr, nullptr);
        WR_LOG("module log bound in round %d\n", round);  // must reach a live log manager
        web->Release();
        FWReleaseFrameWork();
        EXPECT_EQ(webrequest::g_wr_log_mgr, nullptr);  // given back with the framework
    }
}

// Threads of modules log through bindings that may outlive the framework: a line written
// while the framework stops, or after it went, is dropped and never touches what it released.
// Meant for the sanitizer builds, where a use after free or a data race fails the test.
TEST_F(FrameWorkTest, StartAndReleaseInALoopWhileAModuleThreadKeepsLogging) {
    std::atomic<bool> stop{false};
    std::atomic<ZbMeeting::ILogMgr*> moduleMgr{nullptr};
    std::atomic<int64_t> moduleId{0};
    std::atomic<uint64_t> written{0};
    std::thread module([&] {
        while (!stop.load()) {
            // A fatal line passes every level filter, also for an id the manager forgot.
            ZBLOG(moduleMgr.load(), moduleId.load(), ZbMeeting::ZBLOG_FATAL, "module line %llu\n",
                  static_cast<unsigned long long>(written.load()));
            FWLOG(ZbMeeting::ZBLOG_TRACE, "framework line\n");
            FRAME_LOG(2, "framework sink line\n");
            written.fetch_add(1);
            // Paced: each stop writes out what its loggers still queue, and an unpaced writer
            // keeps them full.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    auto letModuleWrite = [&] {
        const uint64_t from = written.load();
        EXPECT_TRUE(zmtest::WaitUntil([&] { return written.load() >= from + 3; }));
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        IComponentFactory* f = nullptr;
        ASSERT_EQ(Start(&f), S_OK);
        ZbMeeting::ILogMgr* mgr = nullptr;
        int64_t id = 0;
        ASSERT_EQ(FWInitZBLogger2(f, "LoopModule", 1, &mgr, &id), S_OK);
        moduleId.store(id);
        moduleMgr.store(mgr);
        // A socket thread runs and logs while the framework stops.
        IWNetwork* net = nullptr;
        ASSERT_EQ(f->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&net)), S_OK);
        zmtest::RawTcpPeer peer([](zmtest::RawConn& c) { c.WaitClosed(std::chrono::milliseconds(2000)); });
        WBASE_NOTIFY none{};
        EXPECT_NE(net->TCP_Connect(htonl(INADDR_LOOPBACK), peer.port(), 0, &none, 0), 0u);
        net->Release();
        letModuleWrite();
        // The module's binding is never given back: it outlives the framework.
        EXPECT_EQ(FWReleaseFrameWork(), S_OK);
        letModuleWrite();
    }
    stop.store(true);
    module.join();
}

// Entry functions of modules that misbehave.
const _GUID kGoodClass = {0xAAAA0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const _GUID kGoodCategory = {0xCCCC0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const _GUID kRefusedClass = {0xAAAA0002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
FRAMEWORKSDK::INonDelegatingUnknown* NoObject(IUnknown*, IComponentFactory*, int32_t* r) {
    *r = E_OUTOFMEMORY;
    return nullptr;
}
const ComponentTemplate kGoodTemplates[] = {{"Good", &kGoodClass, &kGoodCategory, NoObject}};
const ComponentTemplate kRefusedTemplates[] = {{"Refused", &kRefusedClass, nullptr, NoObject}};

HRESULT ObjectsGood(const ComponentTemplate** t, int32_t* c) {
    *t = kGoodTemplates;
    *c = 1;
    return S_OK;
}
HRESULT ObjectsRefused(const ComponentTemplate** t, int32_t* c) {
    *t = kRefusedTemplates;
    *c = 1;
    return S_OK;
}
HRESULT ObjectsFail(const ComponentTemplate**, int32_t*) { return E_FAIL; }
HRESULT InfoOtherVersion(uint32_t* v, uint32_t* c, uint32_t*) {
    *v = 0x01000002;
    *c = 1;
    return S_OK;
}
HRESULT CreateFromTable(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* f, void** ppv) {
    return CPDllCreateComponent2(clsid, iid, outer, f, ppv, kGoodTemplates, 1);
}
HRESULT FillGood(ComponentDll* t) {
    if (t->cbSize != COMPONENTDLL_MODULE_SIZE) return E_FAIL;
    t->GetInfo = CPDllGetInfo;
    t->GetComponentObject = ObjectsGood;
    t->CanUnloadNow = CPDllCanUnloadNow;
    t->CreateComponent = CreateFromTable;
    return S_OK;
}
HRESULT EntryRejects(ComponentDll*) { return E_FAIL; }
HRESULT EntryOtherVersion(ComponentDll* t) {
    FillGood(t);
    t->GetComponentObject = ObjectsRefused;
    t->GetInfo = InfoOtherVersion;
    return S_OK;
}
HRESULT EntryObjectsFail(ComponentDll* t) {
    FillGood(t);
    t->GetComponentObject = ObjectsFail;
    return S_OK;
}

TEST_F(FrameWorkTest, ModulesThatFailOrReportAnotherVersionAreSkippedAndLogged) {
    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    CaptureFrameCore(f);
    CFrameWorkObject* fw = Framework();
    size_t modules = fw->GetModuleCount();

    struct Case {
        const char* name;
        PFN_ZMDll entry;
        const char* logLine;   // null: none expected
    };
    const Case cases[] = {
        {"entry refuses the table", EntryRejects, "TryLoadComponentDll,Call function failed."},
        {"other version", EntryOtherVersion, "TryLoadComponentDll,Version mismatch,Version = 16777218."},
        {"templates unreadable", EntryObjectsFail, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(fw->TryLoadComponentDll(c.entry)) << c.name;
        EXPECT_EQ(fw->GetModuleCount(), modules) << c.name;
        if (c.logLine) {
            EXPECT_TRUE(Logged(c.logLine)) << c.name;
        }
    }
    void* p = nullptr;
    EXPECT_EQ(f->CreateComponent(kRefusedClass, IID_IUnknown, nullptr, &p), E_FAIL);

    // A sound module joins, its category is enumerated, and its creation result is passed on.
    EXPECT_TRUE(fw->TryLoadComponentDll(FillGood));
    EXPECT_EQ(fw->GetModuleCount(), modules + 1);
    Enumerated cat;
    EXPECT_EQ(f->EnumCategory(kGoodCategory, &Collect, reinterpret_cast<uint64_t>(&cat)), S_OK);
    ASSERT_EQ(cat.classes.size(), 1u);
    EXPECT_TRUE(cat.classes[0] == kGoodClass);
    EXPECT_EQ(f->CreateComponent(kGoodClass, IID_IUnknown, nullptr, &p), E_OUTOFMEMORY);
    EndCapture();
}

}  // namespace

namespace {

// A module registered after the start: it takes over the media component's class id from the
// media module and brings a class of its own.
const _GUID kMultiAVMPClass = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};
const _GUID kZbpConnectionClass = {0x633B9917, 0x776A, 0x4267, {0xAE, 0x8E, 0xB6, 0x7D, 0x29, 0x36, 0x6C, 0xB5}};
const _GUID kLateOwnClass = {0xAAAA0003, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

class LateThing : public FRAMEWORKSDK::CFrameUnknown {
public:
    LateThing(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("LateThing", outer, f) {}
};
FRAMEWORKSDK::INonDelegatingUnknown* MakeLateThing(IUnknown* outer, IComponentFactory* f, int32_t* r) {
    *r = S_OK;
    return new LateThing(outer, f);
}
const ComponentTemplate kLateTemplates[] = {{"MultiAVMP", &kMultiAVMPClass, nullptr, MakeLateThing},
                                            {"LateOwn", &kLateOwnClass, nullptr, MakeLateThing}};
HRESULT ObjectsLate(const ComponentTemplate** t, int32_t* c) {
    *t = kLateTemplates;
    *c = 2;
    return S_OK;
}
HRESULT CreateFromLateTable(REFCLSID clsid, REFIID iid, IUnknown* outer, IComponentFactory* f, void** ppv) {
    return CPDllCreateComponent2(clsid, iid, outer, f, ppv, kLateTemplates, 2);
}
HRESULT FillLate(ComponentDll* t) {
    FillGood(t);
    t->GetComponentObject = ObjectsLate;
    t->CreateComponent = CreateFromLateTable;
    return S_OK;
}

size_t CountClass(IComponentFactory* f, const _GUID& clsid) {
    Enumerated all;
    f->EnumCategory(kZero, &Collect, reinterpret_cast<uint64_t>(&all));
    size_t n = 0;
    for (const auto& c : all.classes) n += c == clsid ? 1 : 0;
    return n;
}

TEST_F(FrameWorkTest, AModuleRegisteredAfterTheStartServesThePendingModulesClassIds) {
    EXPECT_EQ(FWRegisterComponentModule(FillLate), E_UNEXPECTED) << "no framework yet";

    IComponentFactory* f = nullptr;
    ASSERT_EQ(Start(&f), S_OK);
    EXPECT_EQ(FWRegisterComponentModule(EntryRejects), E_FAIL);
    EXPECT_EQ(FWRegisterComponentModule(nullptr), E_FAIL);
    ASSERT_EQ(FWRegisterComponentModule(FillLate), S_OK);

    for (const _GUID* clsid : {&kMultiAVMPClass, &kLateOwnClass}) {
        IUnknown* made = nullptr;
        ASSERT_EQ(f->CreateComponent(*clsid, IID_IUnknown, nullptr, reinterpret_cast<void**>(&made)), S_OK);
        ASSERT_NE(made, nullptr);
        made->Release();
        EXPECT_EQ(CountClass(f, *clsid), 1u) << "listed once";
    }
    // The media module keeps the class the late one does not list: the signalling connection,
    // made with the framework's session manager and timer allocator.
    void* p = nullptr;
    ASSERT_EQ(f->CreateComponent(kZbpConnectionClass, IID_IUnknown, nullptr, &p), S_OK);
    ASSERT_NE(p, nullptr);
    static_cast<IUnknown*>(p)->Release();
    wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
    EXPECT_EQ(CountClass(f, kZbpConnectionClass), 1u);

    // A restart registers the modules of the start only: the media module makes its own
    // media processor again.
    FWReleaseFrameWork();
    ASSERT_EQ(Start(&f), S_OK);
    p = nullptr;
    ASSERT_EQ(f->CreateComponent(kMultiAVMPClass, IID_IUnknown, nullptr, &p), S_OK);
    ASSERT_NE(p, nullptr);
    void* media = nullptr;
    EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(IID_IMultiAVMP, &media), S_OK);
    if (media) static_cast<IUnknown*>(media)->Release();
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(CountClass(f, kLateOwnClass), 0u);
}

}  // namespace
