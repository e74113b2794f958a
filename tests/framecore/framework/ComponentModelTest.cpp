#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/FrameWorkDll.h"

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::CFrameUnknown;
using FRAMEWORKSDK::INonDelegatingUnknown;

namespace {

// {11111111-2222-3333-4444-555555555555}
constexpr _GUID IID_ICounter = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr _GUID IID_IOther = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
constexpr _GUID CLSID_Counter = {0xAAAAAAAA, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
constexpr _GUID CLSID_Second = {0xAAAAAAAA, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
constexpr _GUID CLSID_Unknown = {0xAAAAAAAA, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x99}};

struct ICounter : public IUnknown {
    virtual int Value() = 0;
};

std::atomic<int> g_destroyed{0};

class CCounter : public CFrameUnknown, public ICounter {
public:
    CCounter(IUnknown* outer, IComponentFactory* factory, int value = 7)
        : CFrameUnknown("Counter", outer, factory), m_value(value) {}
    ~CCounter() override { ++g_destroyed; }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_ICounter) return GetComponentInterface(static_cast<ICounter*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    int Value() override { return m_value; }
    uint32_t RefCount() const { return m_cRef; }

private:
    int m_value;
};

// An outer object that aggregates a CCounter and exposes its ICounter as its own.
class COuter : public CFrameUnknown, public IUnknown {
public:
    COuter() : CFrameUnknown("Outer", nullptr, nullptr) {
        m_inner = new CCounter(GetOwner(), nullptr, 42);
        m_inner->NonDelegatingAddRef();
    }
    ~COuter() override { m_inner->NonDelegatingRelease(); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_ICounter) return m_inner->NonDelegatingQueryInterface(iid, ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    uint32_t RefCount() const { return m_cRef; }
    CCounter* Inner() const { return m_inner; }

private:
    CCounter* m_inner;
};

int g_createCalls = 0;
HRESULT g_createResult = S_OK;
enum class Make { Object, Nothing };
Make g_make = Make::Object;

INonDelegatingUnknown* CreateCounter(IUnknown* outer, IComponentFactory* factory, int32_t* result) {
    ++g_createCalls;
    *result = g_createResult;
    if (g_make == Make::Nothing) return nullptr;
    return new CCounter(outer, factory);
}

INonDelegatingUnknown* CreateSecond(IUnknown* outer, IComponentFactory* factory, int32_t* result) {
    *result = S_OK;
    return new CCounter(outer, factory, 2);
}

const ComponentTemplate g_templates[] = {
    {"NoCreate", &CLSID_Second, nullptr, nullptr},  // skipped: no creation function
    {"NoClsid", nullptr, nullptr, CreateSecond},    // skipped: no class id
    {"Counter", &CLSID_Counter, nullptr, CreateCounter},
    {"Second", &CLSID_Second, nullptr, CreateSecond},
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_createCalls = 0;
        g_createResult = S_OK;
        g_make = Make::Object;
        g_destroyed = 0;
        m_liveBefore = CFrameBaseObject::m_cObjects.load();
    }
    void TearDown() override { EXPECT_EQ(CFrameBaseObject::m_cObjects.load(), m_liveBefore); }
    int m_liveBefore = 0;
};

TEST_F(ComponentTest, ReferenceCountingAndQueryInterface) {
    auto* c = new CCounter(nullptr, nullptr);
    EXPECT_EQ(c->NonDelegatingAddRef(), 1u);
    EXPECT_EQ(c->NonDelegatingAddRef(), 2u);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c->NonDelegatingQueryInterface(IID_IOther, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(c->NonDelegatingQueryInterface(IID_ICounter, nullptr), E_POINTER);

    // The interface's IUnknown operations land in the object's own count.
    ICounter* counter = nullptr;
    ASSERT_EQ(c->QueryInterface(IID_ICounter, reinterpret_cast<void**>(&counter)), S_OK);
    EXPECT_EQ(c->RefCount(), 3u);
    IUnknown* unk = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(c->RefCount(), 4u);
    EXPECT_EQ(unk->Release(), 3u);
    EXPECT_EQ(counter->Release(), 2u);

    EXPECT_EQ(c->NonDelegatingRelease(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(c->NonDelegatingRelease(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComponentTest, AggregatedObjectForwardsToOuterAndDiesWithIt) {
    auto* outer = new COuter;
    outer->NonDelegatingAddRef();
    EXPECT_TRUE(outer->Inner()->IsAggregated());
    EXPECT_FALSE(outer->IsAggregated());

    ICounter* counter = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_ICounter, reinterpret_cast<void**>(&counter)), S_OK);
    EXPECT_EQ(counter->Value(), 42);
    // The reference went to the outer object; the inner keeps only the outer's one.
    EXPECT_EQ(outer->RefCount(), 2u);
    EXPECT_EQ(outer->Inner()->RefCount(), 1u);

    // Asking the inner interface for IUnknown yields the outer's identity.
    IUnknown* unk = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    IUnknown* outerUnk = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerUnk)), S_OK);
    EXPECT_EQ(unk, outerUnk);
    unk->Release();
    outerUnk->Release();

    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(outer->NonDelegatingRelease(), 0u);
    EXPECT_EQ(g_destroyed, 1);  // the inner CCounter
}

TEST_F(ComponentTest, CreateComponentPaths) {
    struct Case {
        const char* name;
        const _GUID* clsid;
        int32_t count;
        Make make;
        HRESULT createResult;
        const _GUID* iid;
        HRESULT expected;
        int expectedCalls;
        int expectedDestroyed;
    };
    const Case cases[] = {
        {"unknown class", &CLSID_Unknown, 4, Make::Object, S_OK, &IID_ICounter, E_FAIL, 0, 0},
        {"empty table", &CLSID_Counter, 0, Make::Object, S_OK, &IID_ICounter, E_FAIL, 0, 0},
        {"made nothing", &CLSID_Counter, 4, Make::Nothing, S_OK, &IID_ICounter, E_OUTOFMEMORY, 1, 0},
        {"made nothing, failed", &CLSID_Counter, 4, Make::Nothing, E_INVALIDARG, &IID_ICounter, E_INVALIDARG, 1, 0},
        {"made object but failed", &CLSID_Counter, 4, Make::Object, E_HANDLE, &IID_ICounter, E_HANDLE, 1, 1},
        {"interface not offered", &CLSID_Counter, 4, Make::Object, S_OK, &IID_IOther, E_NOINTERFACE, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_createCalls = 0;
        g_destroyed = 0;
        g_make = c.make;
        g_createResult = c.createResult;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CPDllCreateComponent2(c.clsid ? *c.clsid : GUID_NULL, *c.iid, nullptr, nullptr, &out, g_templates,
                                        c.count),
                  c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(g_createCalls, c.expectedCalls);
        EXPECT_EQ(g_destroyed, c.expectedDestroyed);
    }
    EXPECT_EQ(CPDllCreateComponent2(CLSID_Counter, IID_ICounter, nullptr, nullptr, nullptr, g_templates, 4), E_POINTER);
}

TEST_F(ComponentTest, CreateComponentTakesFirstUsableTemplateAndLeavesOneReference) {
    ICounter* second = nullptr;
    ASSERT_EQ(CPDllCreateComponent2(CLSID_Second, IID_ICounter, nullptr, nullptr, reinterpret_cast<void**>(&second),
                                    g_templates, 4),
              S_OK);
    EXPECT_EQ(second->Value(), 2);  // the record without a creation function was skipped
    EXPECT_EQ(CPDllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(CPDllCanUnloadNow(), m_liveBefore == 0 ? S_OK : S_FALSE);
}

TEST_F(ComponentTest, LiveObjectCountStaysExactUnderConcurrency) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                ICounter* c = nullptr;
                if (CPDllCreateComponent2(CLSID_Second, IID_ICounter, nullptr, nullptr, reinterpret_cast<void**>(&c),
                                          g_templates, 4) == S_OK) {
                    c->AddRef();
                    c->Release();
                    c->Release();
                }
            }
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_destroyed, kThreads * kRounds);
    EXPECT_EQ(CFrameBaseObject::m_cObjects.load(), m_liveBefore);
}

// A module defined through the entry macro.
int g_prepareCalls = 0;
int g_unloadCalls = 0;
void PrepareTestModule() { ++g_prepareCalls; }
void UnloadTestModule() { ++g_unloadCalls; }

}  // namespace

const ComponentTemplate g_ComponentTemplates_TestModule[] = {
    {"Second", &CLSID_Second, nullptr, CreateSecond},
};
const int32_t g_cComponentTemplates_TestModule = 1;
ZM_DECLARE_COMPONENT_MODULE(TestModule)
ZM_IMPLEMENT_COMPONENT_MODULE(TestModule, PrepareTestModule, UnloadTestModule)

namespace {

TEST_F(ComponentTest, ModuleEntryTable) {
    EXPECT_EQ(ZMDll_TestModule(nullptr), E_POINTER);
    for (uint32_t size : {0u, 32u, 64u}) {
        ComponentDll table{};
        table.cbSize = size;
        EXPECT_EQ(ZMDll_TestModule(&table), E_FAIL) << size;
        EXPECT_EQ(table.CreateComponent, nullptr);
    }

    ComponentDll table{};
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(ZMDll_TestModule(&table), S_OK);
    EXPECT_EQ(table.InitFrameWork, nullptr);

    uint32_t version = 0, count = 0, reserved = 5;
    EXPECT_EQ(table.GetInfo(&version, &count, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(table.GetInfo(nullptr, nullptr, nullptr), E_POINTER);

    const ComponentTemplate* templates = nullptr;
    int32_t n = 0;
    EXPECT_EQ(table.GetComponentObject(&templates, &n), S_OK);
    EXPECT_EQ(templates, g_ComponentTemplates_TestModule);
    EXPECT_EQ(n, 1);

    g_prepareCalls = g_unloadCalls = 0;
    ICounter* c = nullptr;
    ASSERT_EQ(table.CreateComponent(CLSID_Second, IID_ICounter, nullptr, nullptr, reinterpret_cast<void**>(&c)), S_OK);
    EXPECT_EQ(g_prepareCalls, 1);
    EXPECT_EQ(table.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(g_unloadCalls, 0);
    c->Release();
    if (m_liveBefore == 0) {
        EXPECT_EQ(table.CanUnloadNow(), S_OK);
        EXPECT_EQ(g_unloadCalls, 1);
    }
}

// A stand-in framework object for the framework module's start and release entries.
int g_makes = 0;
int g_inits = 0;
HRESULT g_initResult = S_OK;

class CFakeFrameWork : public FRAMEWORKSDK::CFrameWorkRoot {
public:
    CFakeFrameWork() : CFrameWorkRoot("FrameWork", nullptr, nullptr) {}
    ~CFakeFrameWork() override { ++g_destroyed; }
    HRESULT InitFrameWork(bool, const wchar_t* pathList, const wchar_t*) override {
        ++g_inits;
        return pathList ? g_initResult : E_INVALIDARG;
    }
};

FRAMEWORKSDK::CFrameWorkRoot* MakeFake() {
    ++g_makes;
    return new CFakeFrameWork;
}

std::vector<std::string> g_logLines;
void CaptureLog(int level, const char*, int, const char* text) { g_logLines.push_back(std::to_string(level) + ":" + text); }

TEST_F(ComponentTest, FrameWorkModuleEntries) {
    ComponentDll small{};
    small.cbSize = COMPONENTDLL_MODULE_SIZE;
    EXPECT_EQ(ZMDll_FrameWork(&small), E_FAIL);
    EXPECT_EQ(ZMDll_FrameWork(nullptr), E_POINTER);

    ComponentDll table{};
    table.cbSize = COMPONENTDLL_FRAMEWORK_SIZE;
    ASSERT_EQ(ZMDll_FrameWork(&table), S_OK);
    ASSERT_NE(table.InitFrameWork, nullptr);
    ASSERT_NE(table.ReleaseFrameWork, nullptr);
    ASSERT_NE(table.GetInterface, nullptr);

    // The framework object cannot be created through the factory path.
    g_logLines.clear();
    auto previous = FRAMEWORKSDK::SetFrameLogSink(CaptureLog);
    void* out = nullptr;
    EXPECT_EQ(table.CreateComponent(CLSID_FrameWorkObject, IID_IUnknown, nullptr, nullptr, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    FRAMEWORKSDK::SetFrameLogSink(previous);
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_EQ(g_logLines[0], "2:Create framework Component,Version = 03.08.05.03.\n");

    // No framework yet.
    EXPECT_EQ(table.GetInterface(IID_IUnknown, &out), E_UNEXPECTED);
    FWSetFrameWorkObjectMaker(nullptr);
    EXPECT_EQ(table.InitFrameWork(false, L"/x;", L""), E_UNEXPECTED);

    FWSetFrameWorkObjectMaker(MakeFake);
    g_makes = g_inits = 0;

    // A failed start leaves the object; the next call finds it and starts nothing.
    g_initResult = E_UNEXPECTED;
    EXPECT_EQ(table.InitFrameWork(false, L"/x;", L""), E_UNEXPECTED);
    EXPECT_EQ(table.InitFrameWork(false, L"/x;", L""), S_OK);
    EXPECT_EQ(g_makes, 1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(CPDllCanUnloadNow(), S_FALSE);

    IUnknown* unk = nullptr;
    ASSERT_EQ(table.GetInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(unk->Release(), 1u);  // the last reference never destroys the framework object
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(table.GetInterface(IID_IOther, &out), E_NOINTERFACE);

    EXPECT_EQ(table.ReleaseFrameWork(), S_OK);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(table.GetInterface(IID_IUnknown, &out), E_UNEXPECTED);
    EXPECT_EQ(table.ReleaseFrameWork(), S_OK);  // nothing left to release

    // After a release the whole start can happen again.
    g_initResult = S_OK;
    EXPECT_EQ(table.InitFrameWork(false, L"/x;", L""), S_OK);
    EXPECT_EQ(g_makes, 2);
    EXPECT_EQ(table.ReleaseFrameWork(), S_OK);
    FWSetFrameWorkObjectMaker(nullptr);
}

TEST(GetComponentInterfaceTest, NullOutIsRefused) {
    EXPECT_EQ(GetComponentInterface(nullptr, nullptr), E_POINTER);
}

}  // namespace
