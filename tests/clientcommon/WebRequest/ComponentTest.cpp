// The web request component as the framework sees it: module entry table, creation through
// the template table, interface queries and reference counting.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "clientcommon/WebRequest/WebRequest.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

using namespace webrequest;

namespace {

// Just enough of a factory to be handed to the creator.
struct StubFactory : IComponentFactory {
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return S_OK; }
};

struct Collect : IRespondNotify {
    std::mutex lock;
    uint32_t code = 12345;
    std::string body;
    void OnHeaderRespond(uint32_t, char*, uint32_t) override {}
    void OnDataRespond(uint32_t, char*, uint32_t) override {}
    void OnCompleteRespond(uint32_t, uint32_t c, char* data, uint32_t len) override {
        std::lock_guard<std::mutex> g(lock);
        code = c;
        body.assign(data ? data : "", data ? len : 0);
    }
};

TEST(WebRequestModule, EntryTableAndTemplate) {
    EXPECT_EQ(ZMDll_WebRequest(nullptr), E_POINTER);
    ComponentDll table{};
    table.cbSize = COMPONENTDLL_FRAMEWORK_SIZE;
    EXPECT_EQ(ZMDll_WebRequest(&table), E_FAIL);
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(ZMDll_WebRequest(&table), S_OK);
    ASSERT_TRUE(table.GetInfo && table.GetComponentObject && table.CanUnloadNow && table.CreateComponent);

    uint32_t version = 0, count = 0, reserved = 7;
    EXPECT_EQ(table.GetInfo(&version, &count, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reserved, 0u);

    const ComponentTemplate* templates = nullptr;
    int32_t n = 0;
    EXPECT_EQ(table.GetComponentObject(&templates, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(templates[0].m_pszName, "WebRequest");
    EXPECT_TRUE(*templates[0].m_pClsid == CLSID_WebRequest);
    EXPECT_EQ(templates[0].m_pCategory, nullptr);
}

TEST(WebRequestModule, CreatedComponentSendsRequestsAndGoesAwayOnRelease) {
    ComponentDll table{};
    table.cbSize = COMPONENTDLL_MODULE_SIZE;
    ASSERT_EQ(ZMDll_WebRequest(&table), S_OK);
    StubFactory factory;
    void* out = &factory;

    EXPECT_EQ(table.CreateComponent(CLSID_WebRequest, IID_IWebRequest, nullptr, nullptr, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(table.CreateComponent(IID_IWebRequest, IID_IWebRequest, nullptr, &factory, &out), E_FAIL);
    const _GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_TRUE(FAILED(table.CreateComponent(CLSID_WebRequest, other, nullptr, &factory, &out)));
    EXPECT_EQ(table.CanUnloadNow(), S_OK);  // the refused objects are gone again

    ASSERT_EQ(table.CreateComponent(CLSID_WebRequest, IID_IWebRequest, nullptr, &factory, &out), S_OK);
    auto* web = static_cast<IWebRequest*>(out);
    EXPECT_EQ(table.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(web->QueryInterface(IID_IWebRequest, nullptr), E_POINTER);
    void* again = nullptr;
    ASSERT_EQ(web->QueryInterface(IID_IUnknown, &again), S_OK);
    static_cast<IUnknown*>(again)->Release();

    zmtest::FakeWebApi api;
    api.SetReply("/c", zmtest::ScriptedReply{200, R"({"resCode":1})"});
    Collect collect;
    ASSERT_EQ(web->Initialize(&collect), S_OK);
    std::string url = api.BaseUrl() + "/c";
    Request r;
    r.url = url.c_str();
    r.timeoutMs = 3000;
    ASSERT_NE(web->AsynRequest(&r), 0u);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> g(collect.lock);
        return collect.code == RESPOND_OK;
    }));
    EXPECT_EQ(web->Uninstall(), S_OK);
    EXPECT_EQ(web->Release(), 0u);
    EXPECT_EQ(table.CanUnloadNow(), S_OK);
}

}  // namespace
