#include "Adaptor/vncadaptor/VncViewMPAdaptor.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/RectEdges.h"
#include "Classes/records/AppShell.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"

namespace {

// The live viewer adaptors by serial number and the installed function; g_viewTableLock is a leaf.
std::mutex g_viewTableLock;
std::unordered_map<uint64_t, VncViewMPAdaptor*>& LiveViewAdaptors() {
    static auto* live = new std::unordered_map<uint64_t, VncViewMPAdaptor*>();
    return *live;
}
VncViewMPAdaptor::CurrentAdaptorFunction& CurrentViewFunction() {
    static auto* function = new VncViewMPAdaptor::CurrentAdaptorFunction();
    return *function;
}
std::atomic<uint64_t> g_viewSerial{0};
// The container runs one viewer: the start that made it (the number its notify record carries)
// and the adaptor whose start that was; 0 and 0 for none. Guarded by g_viewTableLock.
uint64_t g_runningStart = 0;
uint64_t g_runningAdaptor = 0;

struct ViewNotice {
    uint64_t start;
    uint64_t width, height, realWidth, realHeight;
    int32_t kind;
};

// On the main loop: the notice to its adaptor, when its viewer is still the running one and the
// adaptor is alive and the one the screen holds.
void DeliverViewNotice(const ViewNotice& n) {
    VncViewMPAdaptor* adaptor = nullptr;
    VncViewMPAdaptor::CurrentAdaptorFunction current;
    {
        std::lock_guard<std::mutex> hold(g_viewTableLock);
        // A viewer stopped or replaced since it sent the notice: no adaptor hears it.
        if (n.start == 0 || n.start != g_runningStart) return;
        auto it = LiveViewAdaptors().find(g_runningAdaptor);
        if (it == LiveViewAdaptors().end()) return;
        adaptor = it->second;
        current = CurrentViewFunction();
    }
    if (current && current() != adaptor) return;
    debugPrint("dwReserved = " + std::to_string(static_cast<uint32_t>(n.kind)));
    zmplatform::Value notice(zmplatform::Value::Array{zmplatform::Value(n.width), zmplatform::Value(n.height),
                                                      zmplatform::Value(n.realWidth), zmplatform::Value(n.realHeight),
                                                      zmplatform::Value(n.kind)});
    adaptor->onVncNotifyCallBack(&notice);
}

}  // namespace

void VncViewMPAdaptor::setCurrentAdaptorFunction(CurrentAdaptorFunction function) {
    CurrentAdaptorFunction old;  // released after the lock is let go
    std::lock_guard<std::mutex> hold(g_viewTableLock);
    old = std::exchange(CurrentViewFunction(), std::move(function));
}

VncViewMPAdaptor::VncViewMPAdaptor() : m_serial(++g_viewSerial) {
    std::lock_guard<std::mutex> hold(g_viewTableLock);
    LiveViewAdaptors().emplace(m_serial, this);
}

VncViewMPAdaptor::~VncViewMPAdaptor() {
    {
        std::lock_guard<std::mutex> hold(g_viewTableLock);
        LiveViewAdaptors().erase(m_serial);
        if (g_runningAdaptor == m_serial) g_runningStart = g_runningAdaptor = 0;
    }
    m_audioSourceID = 0;
    m_audioShareID = 0;
}

void VncViewMPAdaptor::ClearConfig(VNCViewConfig_S* r) { *r = VNCViewConfig_S{}; }

bool VncViewMPAdaptor::OCTOCPP(const VNCViewConfigObj* o, VNCViewConfig_S* r) {
    if (o == nullptr || r == nullptr) return false;
    r->hWndParent = o->hWndParent;
    r->rcView[0] = meetingcoreadaptor::CutEdge(o->rcView.origin.x);
    r->rcView[1] = meetingcoreadaptor::CutEdge(o->rcView.origin.y);
    r->rcView[2] = meetingcoreadaptor::CutEdge(o->rcView.origin.x + o->rcView.size.width);
    r->rcView[3] = meetingcoreadaptor::CutEdge(o->rcView.origin.y + o->rcView.size.height);
    r->bSendKeyboardEvent = o->bSendKeyboardEvent;
    r->bSendPointerEvent = o->bSendPointerEvent;
    r->bSendClipboard = o->bSendClipboard;
    r->bServerCutText = o->bServerCutText;
    r->hWndViewer = o->hWndViewer;
    r->bEnableMouseAutoScroll = o->bEnableMouseAutoScroll;
    r->nZoomPercent = o->nZoomPercent;
    return true;
}

bool VncViewMPAdaptor::CPPTOOC(const VNCViewConfig_S& r, VNCViewConfigObj* o) {
    if (o == nullptr) return false;
    o->hWndParent = r.hWndParent;
    o->rcView = zmplatform::CGRectMake(r.rcView[0], r.rcView[1], static_cast<double>(r.rcView[2]) - r.rcView[0],
                                       static_cast<double>(r.rcView[3]) - r.rcView[1]);
    o->bSendKeyboardEvent = r.bSendKeyboardEvent;
    o->bSendPointerEvent = r.bSendPointerEvent;
    o->bSendClipboard = r.bSendClipboard;
    o->bServerCutText = r.bServerCutText;
    o->hWndViewer = r.hWndViewer;
    o->bEnableMouseAutoScroll = r.bEnableMouseAutoScroll;
    o->nZoomPercent = r.nZoomPercent;
    return true;
}

int64_t VncViewMPAdaptor::startView(uint64_t userID, const VNCViewConfigObj* config,
                                    std::weak_ptr<VNCViewDelegate> delegate) {
    m_delegate.Set(std::move(delegate));
    VNCViewConfig_S record;
    ClearConfig(&record);
    if (!OCTOCPP(config, &record)) return 0;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &VncViewMPAdaptor::ViewCallback;
    notify.nMsgID = kViewMsgID;
    notify.dwUserData = ++g_viewSerial;
    {
        // Before the container stops the viewer it runs: that one's notices are dropped from now.
        std::lock_guard<std::mutex> hold(g_viewTableLock);
        g_runningStart = notify.dwUserData;
        g_runningAdaptor = m_serial;
    }
    m_view = CConfDataContainer::getInstance().StartVncViewEx(static_cast<uint32_t>(userID), &record, &notify);
    return m_view != nullptr ? 1 : 0;
}

bool VncViewMPAdaptor::OthersViewerRuns() const {
    std::lock_guard<std::mutex> hold(g_viewTableLock);
    return g_runningAdaptor != 0 && g_runningAdaptor != m_serial;
}

int64_t VncViewMPAdaptor::stopView() {
    {
        std::lock_guard<std::mutex> hold(g_viewTableLock);
        if (g_runningAdaptor == m_serial) g_runningStart = g_runningAdaptor = 0;
    }
    CConfDataContainer& c = CConfDataContainer::getInstance();
    // Another adaptor's start replaced this one's viewer: the running one is not this adaptor's.
    if ((m_view != nullptr || c.IsSupportZbp()) && !OthersViewerRuns()) c.StopVncView();
    m_view = nullptr;
    return 0;
}

int64_t VncViewMPAdaptor::setConfig(const VNCViewConfigObj* config) {
    IVncViewMP* running = CConfDataContainer::getInstance().GetVncView();
    if (m_view == nullptr || running == nullptr || OthersViewerRuns()) return 0;
    VNCViewConfig_S record;
    ClearConfig(&record);
    if (!OCTOCPP(config, &record)) return 0;
    return running->SetConfig(&record);
}

int64_t VncViewMPAdaptor::getConfig(VNCViewConfigObj* config) {
    IVncViewMP* running = CConfDataContainer::getInstance().GetVncView();
    if (m_view == nullptr || running == nullptr || OthersViewerRuns()) return 0;
    VNCViewConfig_S record;
    ClearConfig(&record);
    running->GetConfig(&record);
    return CPPTOOC(record, config) ? 1 : 0;
}

int64_t VncViewMPAdaptor::setUserAudioState(int64_t userID, uint8_t audioShareID) {
    if (userID == 0) return 0;
    const uint32_t sharer = static_cast<uint32_t>(userID);
    if (audioShareID != 0) {
        auto audio = AudioDeviceAdaptor::init();
        m_audioSourceID = audio == nullptr ? 0 : audio->addSource();
        m_audioShareID = audioShareID;
        if (m_audioSourceID == 0) return -1;
        auto mp = MultiAVMPAdaptor::init();
        return mp == nullptr ? 0 : mp->startRecvMedia(sharer, kSoundType, audioShareID, m_audioSourceID);
    }
    if (m_audioShareID == 0) return 0;
    if (auto audio = AudioDeviceAdaptor::init()) audio->removeSource(static_cast<uint32_t>(m_audioSourceID));
    auto mp = MultiAVMPAdaptor::init();
    const int64_t result =
        mp == nullptr ? 0 : mp->stopRecvMedia(sharer, kSoundType, static_cast<int32_t>(m_audioShareID));
    m_audioSourceID = 0;
    m_audioShareID = 0;
    return result;
}

void VncViewMPAdaptor::onVncNotifyCallBack(const zmplatform::Value* notice) {
    if (notice == nullptr) return;
    const zmplatform::Value& n = *notice;
    const zmplatform::CGSize size{static_cast<double>(n[size_t(0)].asUInt()), static_cast<double>(n[size_t(1)].asUInt())};
    const zmplatform::CGSize real{static_cast<double>(n[size_t(2)].asUInt()), static_cast<double>(n[size_t(3)].asUInt())};
    const int32_t kind = static_cast<int32_t>(n[size_t(4)].asInt());
    if (const std::shared_ptr<VNCViewDelegate> d = m_delegate.Load()) d->onVNCCallBack(size, real, kind);
}

int VncViewMPAdaptor::ViewCallback(uint32_t msgID, uint64_t first, int64_t second, uint32_t kind, uint64_t userData) {
    if (msgID != kViewMsgID) return 1;
    const uint64_t packed = static_cast<uint64_t>(second);
    const ViewNotice notice{userData, first / 65536, first & 0xFFFF, packed / 65536, packed & 0xFFFF,
                            static_cast<int32_t>(kind)};
    zmplatform::MainLoop::PostToMain([notice] { DeliverViewNotice(notice); });
    return 1;
}
