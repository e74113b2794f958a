// The module's entries: the entry table, the templates, and the set-up
// of the first creation: the "vncmp" logger, the video module and the RFB core's log routing, once.
#include <gtest/gtest.h>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WVideo/WVideo.h"
#include "ZODudu/rfb/LogWriter.h"
#include "tests/ZODudu/ROdaVU/HostRig.h"

namespace {

using namespace hosttest;

TEST(DavEduzoModule, EntryTable) {
    EXPECT_EQ(ZMDll_DavEduzo(nullptr), E_POINTER);
    for (uint32_t size : {0u, 39u, 41u, 64u}) {
        ComponentDll t{};
        t.cbSize = size;
        EXPECT_EQ(ZMDll_DavEduzo(&t), E_FAIL) << size;
        EXPECT_EQ(t.CreateComponent, nullptr);
    }
    ComponentDll t{};
    t.cbSize = 40;
    ASSERT_EQ(ZMDll_DavEduzo(&t), S_OK);
    EXPECT_EQ(t.GetInfo, &WDllGetInfo_DavEduzo);
    EXPECT_EQ(t.GetComponentObject, &WDllGetComponentObject_DavEduzo);
    EXPECT_EQ(t.CanUnloadNow, &WDllCanUnloadNow_DavEduzo);
    EXPECT_EQ(t.CreateComponent, &WDllCreateComponent_DavEduzo);

    uint32_t version = 0, count = 0, reserved = 9;
    EXPECT_EQ(t.GetInfo(&version, &count, &reserved), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(reserved, 0u);
    const ComponentTemplate* table = nullptr;
    int32_t n = 0;
    EXPECT_EQ(t.GetComponentObject(&table, &n), S_OK);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(table[0].m_pszName, "VncHostMP");
    EXPECT_EQ(*table[0].m_pClsid, CLSID_VncHostMP);
    EXPECT_STREQ(table[1].m_pszName, "VncViewMP");
    EXPECT_EQ(*table[1].m_pClsid, CLSID_VncViewMP);
    EXPECT_STREQ(table[2].m_pszName, "VNCRenderManager");
    EXPECT_EQ(*table[2].m_pClsid, CLSID_VNCRenderManager);
}

// One test: the first creation of the process is this test's.
TEST(DavEduzoModule, FirstCreationSetsUpOnce) {
    ASSERT_FALSE(g_bVncMPInitFlag);
    ASSERT_EQ(WVideo::g_pVideoFactory.load(), nullptr);
    IVncHostMP* host = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &Factory(),
                                           reinterpret_cast<void**>(&host)),
              S_OK);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(g_bVncMPInitFlag);
    EXPECT_EQ(Services().logs.names, std::vector<std::string>{"vncmp"});
    EXPECT_EQ(Log().Count("Create WncMP Component,Version = 03.09.15.01."), 1);
    EXPECT_EQ(WVideo::g_pVideoFactory.load(), &Factory()) << "the video module was not set up";

    // RFB log lines of every writer reach the module's log, whatever their level up to 100.
    rfb::LogWriter writer("HostModuleProbe");
    rfb::LogWriter::setLogParams("HostModuleProbe:WVNCLOG:100");
    writer.debug("probe %d", 7);
    EXPECT_EQ(Log().Count("HostModuleProbe:probe 7.\r\n"), 1);

    // Later creations set nothing up again; the viewer's components are not made yet.
    HostServices other;
    HostFactory otherFactory(&other);
    IVncHostMP* second = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &otherFactory,
                                           reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_TRUE(other.logs.names.empty());
    EXPECT_EQ(Services().logs.names.size(), 1u);
    EXPECT_EQ(WVideo::g_pVideoFactory.load(), &Factory());
    EXPECT_EQ(Log().Count("Create WncMP Component"), 1);
    // The viewer and the render manager, each through its interfaces; the render manager does not
    // answer the viewer's.
    IVncViewMP* viewer = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncViewMP, IID_IVncViewMP, nullptr, &Factory(),
                                           reinterpret_cast<void**>(&viewer)),
              S_OK);
    void* getter = nullptr;
    EXPECT_EQ(viewer->QueryInterface(IID_IImageGetter, &getter), S_OK);
    EXPECT_EQ(static_cast<IImageGetter*>(getter)->GetImage(), nullptr);
    static_cast<IImageGetter*>(getter)->Release();
    EXPECT_EQ(viewer->QueryInterface(IID_IVncViewMP, nullptr), E_POINTER);
    void* rm = nullptr;
    ASSERT_EQ(WDllCreateComponent_DavEduzo(CLSID_VNCRenderManager, IID_IVNCRenderManager, nullptr, &Factory(), &rm),
              S_OK);
    void* inner = nullptr;
    EXPECT_EQ(static_cast<IVideoRenderManager*>(rm)->QueryInterface(IID_IInnerVncViewRM, &inner), S_OK);
    static_cast<IInnerVncViewRM*>(inner)->Release();
    void* wrong = reinterpret_cast<void*>(1);
    EXPECT_NE(static_cast<IVideoRenderManager*>(rm)->QueryInterface(IID_IVncViewMP, &wrong), S_OK);
    static_cast<IVideoRenderManager*>(rm)->Release();
    viewer->Release();
    // None of the three is made without its factory.
    for (const _GUID* clsid : {&CLSID_VncHostMP, &CLSID_VncViewMP, &CLSID_VNCRenderManager}) {
        void* none = nullptr;
        EXPECT_NE(WDllCreateComponent_DavEduzo(*clsid, IID_IUnknown, nullptr, nullptr, &none), S_OK);
        EXPECT_EQ(none, nullptr);
    }

    second->Release();
    host->Release();
    EXPECT_EQ(WDllCanUnloadNow_DavEduzo(), S_OK);
}

// The module's own set-up of the video module (references to the factory's configuration centre
// and timer manager) goes back at the unload check once none of its components lives, and the
// next creation sets it up again; a set-up the AV device module made and marked stays that
// module's.
TEST(DavEduzoModule, TheUnloadCheckGivesBackTheVideoSetUpTheModuleMade) {
    ASSERT_FALSE(WVideo::g_bVideoInitialized.load());
    HostServices services;
    HostFactory factory(&services);
    const auto makeHost = [&factory] {
        IVncHostMP* host = nullptr;
        EXPECT_EQ(WDllCreateComponent_DavEduzo(CLSID_VncHostMP, IID_IVncHostMP, nullptr, &factory,
                                               reinterpret_cast<void**>(&host)),
                  S_OK);
        return host;
    };
    // Nothing of the module lives: whatever an earlier creation set up is given back.
    EXPECT_EQ(WDllCanUnloadNow_DavEduzo(), S_OK);
    ASSERT_EQ(WVideo::g_pVideoConfigCenter.load(), nullptr);
    const int refs = services.config.refs.load();

    IVncHostMP* host = makeHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), &services.config) << "the creation did not set the video module up";
    EXPECT_EQ(services.config.refs.load(), refs + 1);
    // While a component lives the set-up stays.
    WDllCanUnloadNow_DavEduzo();
    EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), &services.config);
    host->Release();
    EXPECT_EQ(WDllCanUnloadNow_DavEduzo(), S_OK);
    EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), nullptr);
    EXPECT_EQ(services.config.refs.load(), refs) << "the configuration centre's reference was not given back";

    // The AV device module's set-up: this module's creation takes nothing, its unload check gives
    // nothing back.
    HostServices avServices;
    HostFactory avFactory(&avServices);
    ASSERT_EQ(WVideo_Initialize(nullptr, nullptr, &avFactory), 1);
    WVideo_EnvInit();
    host = makeHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(services.config.refs.load(), refs);
    host->Release();
    EXPECT_EQ(WDllCanUnloadNow_DavEduzo(), S_OK);
    EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), &avServices.config);
    WVideo_Release();  // as the AV device module's unload check does
    EXPECT_EQ(avServices.config.refs.load(), 1);
}

}  // namespace
