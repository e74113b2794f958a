// The video module's set-up and release: which services it takes from the factory, what a second
// set-up changes, and what the release gives back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>

#include "ZODudu/WVideo/VideoCode/HWAccController.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/ZODudu/WVideo/VideoLogCapture.h"
#include "tests/support/TestSupport.h"

namespace {

// A factory that hands out a configuration centre and counts what it hands out; the timer
// manager is refused.
class ServiceFactory : public IComponentFactory {
public:
    explicit ServiceFactory(IConfigCenter* centre) : m_centre(centre) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (iid == IID_IConfigCenter && m_centre != nullptr) {
            m_centre->AddRef();
            *ppv = m_centre;
            ++handedOut;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID, REFIID, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(REFGUID, PFN_EnumCallback, uint64_t) override { return S_OK; }

    std::atomic<int> handedOut{0};

private:
    IConfigCenter* m_centre;
};

std::atomic<int> g_otherLines{0};
void OtherLog(const char*, int, const char*, ...) { ++g_otherLines; }

// The centre's reference count, read by counting one up and down.
uint32_t Refs(IConfigCenter* centre) {
    centre->AddRef();
    return centre->Release();
}

TEST(WVideoModule, InitialiseOnceTakeOverTheLogAndReleaseEverything) {
    zmtest::TempDir dir;
    auto* owned = new CConfigCenter(nullptr, nullptr, (dir.path() / "none.json").string().c_str());
    IConfigCenter* first = nullptr;
    ASSERT_EQ(owned->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&first)), S_OK);
    auto* owned2 = new CConfigCenter(nullptr, nullptr, (dir.path() / "other.json").string().c_str());
    IConfigCenter* second = nullptr;
    ASSERT_EQ(owned2->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&second)), S_OK);
    ServiceFactory factory(first), other(second);
    const uint32_t baseRefs = Refs(first);

    {
        wvideotest::VideoLogCapture log;
        const WVideo::PFN_WVideoLog capture = WVideo::g_pVideoLog.load();
        EXPECT_EQ(WVideo_Initialize(reinterpret_cast<void*>(uintptr_t(42)), capture, &factory), 1);
        EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), first);
        EXPECT_EQ(WVideo::g_hwAccController.GetConfigCenter(), first);
        EXPECT_EQ(Refs(first), baseRefs + 1);
        EXPECT_EQ(WVideo::g_hVideoModule.load(), reinterpret_cast<void*>(uintptr_t(42)));
        EXPECT_EQ(log.Count("QueryInterface IZbTimerManager Component failed."), 1);
        EXPECT_EQ(log.Count("Initialized video,Module = 42."), 1);
        EXPECT_EQ(WVideo_EnvInit(), 1);

        // A second set-up (another module's) takes over the log function and nothing else.
        EXPECT_EQ(WVideo_Initialize(nullptr, &OtherLog, &other), 0);
        EXPECT_EQ(WVideo::g_pVideoLog.load(), &OtherLog);
        EXPECT_EQ(other.handedOut.load(), 0);
        EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), first);
        EXPECT_EQ(WVideo::g_hVideoModule.load(), reinterpret_cast<void*>(uintptr_t(42)));
        EXPECT_EQ(WVideo::g_pVideoFactory.load(), &factory);
        // Without a log function even the hook stays.
        EXPECT_EQ(WVideo_Initialize(nullptr, nullptr, &other), 0);
        EXPECT_EQ(WVideo::g_pVideoLog.load(), &OtherLog);

        WVideo::g_pVideoLog.store(capture);
        WVideo_Release();
        EXPECT_EQ(log.Count("Release video."), 1);
        EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), nullptr);
        EXPECT_EQ(WVideo::g_hwAccController.GetConfigCenter(), nullptr);
        EXPECT_EQ(Refs(first), baseRefs);
        EXPECT_FALSE(WVideo::g_bVideoInitialized.load());

        // Released, the module can be set up again.
        EXPECT_EQ(WVideo_Initialize(nullptr, nullptr, &other), 1);
        EXPECT_EQ(WVideo::g_pVideoConfigCenter.load(), second);
        WVideo_Release();
    }
    first->Release();
    second->Release();
}

}  // namespace
