#include "tests/peers/fakecomponents/FakeAVEnv.h"

#include <cstring>

#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "tests/peers/fakecomponents/FakeRecorder.h"

namespace fakeav {
namespace {

std::mutex g_hwLock;
DeviceHwParam g_hw{};

class FakeAVEnv : public IAVEnv, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeAVEnv(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("AVEnv", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IAVEnv) return GetComponentInterface(static_cast<IAVEnv*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    void SetZbpMds(void* mds) override { rec.Note("SetZbpMds", mds ? "reporter" : "none"); }
    int GetHardWareParam(DeviceHwParam* param) override {
        rec.Note("GetHardWareParam");
        if (param == nullptr) return 0;
        std::lock_guard<std::mutex> g(g_hwLock);
        *param = g_hw;
        return 1;
    }
    void SetForbidRender(bool forbid) override { rec.Note("SetForbidRender", forbid); }

private:
    detail::Recorder rec{"AVEnv"};
};

constexpr char kAVEnv[] = "AVEnv";

}  // namespace

const ComponentTemplate g_ComponentTemplates_FakeAVEnv[] = {
    {kAVEnv, &CLSID_AVEnv, nullptr, detail::Make<FakeAVEnv, kAVEnv>},
};
const int32_t g_cComponentTemplates_FakeAVEnv = 1;

ZM_IMPLEMENT_COMPONENT_MODULE(FakeAVEnv, nullptr, nullptr)

void SetHardware(const DeviceHwParam& hw) {
    std::lock_guard<std::mutex> g(g_hwLock);
    g_hw = hw;
}

HRESULT RegisterAVEnv() { return FWRegisterComponentModule(ZMDll_FakeAVEnv); }

HRESULT CreateAVEnv(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    int32_t result = S_OK;
    FRAMEWORKSDK::INonDelegatingUnknown* object = detail::Make<FakeAVEnv, kAVEnv>(nullptr, nullptr, &result);
    if (object == nullptr) return FAILED(result) ? result : E_FAIL;
    object->NonDelegatingAddRef();
    const HRESULT hr = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return hr;
}

}  // namespace fakeav
