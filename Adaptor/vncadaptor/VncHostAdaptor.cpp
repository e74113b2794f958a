#include "Adaptor/vncadaptor/VncHostAdaptor.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/RectEdges.h"
#include "Classes/records/AppShell.h"
#include "ZODudu/DavEduzo/IVncMP.h"
#include "meetingcore/core/ConfDataContainer.h"

struct VncHostAdaptor::Shared {
    meetingcoreadaptor::DelegateRef<VncHostDelegate> delegate;

    void Notify(uint64_t event, int64_t param, uint32_t kind) {
        debugPrint("onHostVncNotifyCallback dwReserved == " + std::to_string(static_cast<long>(kind)));
        if (kind != kRateChangeKind) return;
        const std::shared_ptr<VncHostDelegate> d = delegate.Load();
        if (auto* rate = dynamic_cast<VncHostFrameRateDelegate*>(d.get())) rate->dynamicallyControlFrameRate(event, param);
    }
};

namespace {

// The live host adaptors by serial number; g_hostTableLock is a leaf.
std::mutex g_hostTableLock;
std::unordered_map<uint64_t, std::shared_ptr<VncHostAdaptor::Shared>>& LiveHostAdaptors() {
    static auto* live = new std::unordered_map<uint64_t, std::shared_ptr<VncHostAdaptor::Shared>>();
    return *live;
}
std::atomic<uint64_t> g_hostSerial{0};

// The container holds one host: g_hostLock guards which adaptor started it (g_hostOwner, 0 for
// none) and every adaptor's m_host.
std::mutex g_hostLock;
uint64_t g_hostOwner = 0;

}  // namespace

VncHostAdaptor::VncHostAdaptor() : m_serial(++g_hostSerial), m_shared(std::make_shared<Shared>()) {
    std::lock_guard<std::mutex> hold(g_hostTableLock);
    LiveHostAdaptors().emplace(m_serial, m_shared);
}

VncHostAdaptor::~VncHostAdaptor() {
    {
        std::lock_guard<std::mutex> hold(g_hostTableLock);
        LiveHostAdaptors().erase(m_serial);
    }
    // Only the host this adaptor started: a later start elsewhere replaced (and freed) it.
    if (TakeHost() != nullptr) CConfDataContainer::getInstance().StopVncHost();
}

IVncHostMP* VncHostAdaptor::TakeHost() {
    std::lock_guard<std::mutex> host(g_hostLock);
    IVncHostMP* held = std::exchange(m_host, nullptr);
    if (g_hostOwner != m_serial) return nullptr;
    g_hostOwner = 0;
    return held;
}

IVncHostMP* VncHostAdaptor::RunningHost() const { return g_hostOwner == m_serial ? m_host : nullptr; }

IVncHostMP* VncHostAdaptor::vncHostMP() const {
    std::lock_guard<std::mutex> host(g_hostLock);
    return RunningHost();
}

std::shared_ptr<VncHostDelegate> VncHostAdaptor::delegate() const { return m_shared->delegate.Load(); }

void VncHostAdaptor::setDelegate(std::weak_ptr<VncHostDelegate> delegate) { m_shared->delegate.Set(std::move(delegate)); }

void VncHostAdaptor::ClearConfig(VNCHostConfig* r) {
    r->nShareMode = 0;
    r->rcShare = VNCHostRect{0, 0, 0, 0};
    r->dwSharedProcessID = 0;
    r->hSharedWnd = nullptr;
    r->bAcceptKeyboardEvent = r->bAcceptPointerEvent = r->bAcceptClipboard = r->bSendClipboard = 0;
    r->bDisableLocalInputs = r->bRemoveWallpaper = r->bRemovePattern = r->bDisableEffects = 0;
    r->bUseCaptureBlt = r->bUseCopyRect = r->bPollConsoleWindows = r->bSupportsLocalCursor = 0;
    r->bSupportsDesktopResize = r->bUseMirrorDriver = 0;
    r->bShareSound = 0;
    r->nQualityBias = 0;
    r->imageSource = nullptr;
}

bool VncHostAdaptor::OCTOCPP(const VncHostConfigObj* o, VNCHostConfig* r) {
    if (o == nullptr || r == nullptr) return false;
    r->nShareMode = static_cast<uint32_t>(o->nShareMode);
    r->rcShare.left = meetingcoreadaptor::CutEdge(o->rcShare.origin.x);
    r->rcShare.top = meetingcoreadaptor::CutEdge(o->rcShare.origin.y);
    r->rcShare.right = meetingcoreadaptor::CutEdge(o->rcShare.origin.x + o->rcShare.size.width);
    r->rcShare.bottom = meetingcoreadaptor::CutEdge(o->rcShare.origin.y + o->rcShare.size.height);
    r->dwSharedProcessID = static_cast<uint32_t>(o->dwSharedProcessID);
    r->hSharedWnd = o->hSharedWnd;
    r->bAcceptKeyboardEvent = o->bAcceptKeyboardEvent;
    r->bAcceptPointerEvent = o->bAcceptPointerEvent;
    r->bAcceptClipboard = o->bAcceptClipboard;
    r->bSendClipboard = o->bSendClipboard;
    r->bDisableLocalInputs = o->bDisableLocalInputs;
    r->bRemoveWallpaper = o->bRemoveWallpaper;
    r->bRemovePattern = o->bRemovePattern;
    r->bDisableEffects = o->bDisableEffects;
    r->bUseCaptureBlt = o->bUseCaptureBlt;
    r->bUseCopyRect = o->bUseCopyRect;
    r->bPollConsoleWindows = o->bPollConsoleWindows;
    r->bSupportsLocalCursor = o->bSupportsLocalCursor;
    r->bSupportsDesktopResize = o->bSupportsDesktopResize;
    r->bUseMirrorDriver = o->bUseMirrorDriver;
    r->nQualityBias = o->nQualityBias;
    return true;
}

bool VncHostAdaptor::CPPTOOC(const VNCHostConfig& r, VncHostConfigObj* o) {
    if (o == nullptr) return false;
    o->nShareMode = static_cast<int32_t>(r.nShareMode);
    o->rcShare = zmplatform::CGRectMake(r.rcShare.left, r.rcShare.top,
                                        static_cast<double>(r.rcShare.right) - r.rcShare.left,
                                        static_cast<double>(r.rcShare.bottom) - r.rcShare.top);
    o->dwSharedProcessID = r.dwSharedProcessID;
    o->hSharedWnd = r.hSharedWnd;
    o->bAcceptKeyboardEvent = r.bAcceptKeyboardEvent != 0;
    o->bAcceptPointerEvent = r.bAcceptPointerEvent != 0;
    o->bAcceptClipboard = r.bAcceptClipboard != 0;
    o->bSendClipboard = r.bSendClipboard != 0;
    o->bDisableLocalInputs = r.bDisableLocalInputs != 0;
    o->bRemoveWallpaper = r.bRemoveWallpaper != 0;
    o->bRemovePattern = r.bRemovePattern != 0;
    o->bDisableEffects = r.bDisableEffects != 0;
    o->bUseCaptureBlt = r.bUseCaptureBlt != 0;
    o->bUseCopyRect = r.bUseCopyRect != 0;
    o->bPollConsoleWindows = r.bPollConsoleWindows != 0;
    o->bSupportsLocalCursor = r.bSupportsLocalCursor != 0;
    o->bSupportsDesktopResize = r.bSupportsDesktopResize != 0;
    o->bUseMirrorDriver = r.bUseMirrorDriver != 0;
    o->nQualityBias = r.nQualityBias;
    return true;
}

int64_t VncHostAdaptor::startVncHost(const VncHostConfigObj* config) {
    VNCHostConfig record;
    ClearConfig(&record);
    if (!OCTOCPP(config, &record)) return 0;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &VncHostAdaptor::HostCallback;
    notify.nMsgID = kHostMsgID;
    notify.dwUserData = m_serial;
    // No frame reaches the host the container stops first, whichever adaptor started it.
    {
        std::lock_guard<std::mutex> host(g_hostLock);
        m_host = nullptr;
        g_hostOwner = 0;
    }
    IVncHostMP* started = CConfDataContainer::getInstance().StartVncHostEx(&record, &notify);
    std::lock_guard<std::mutex> host(g_hostLock);
    m_host = started;
    g_hostOwner = started != nullptr ? m_serial : 0;
    return m_host != nullptr ? 1 : 0;
}

void VncHostAdaptor::stopVncHost() {
    if (TakeHost() != nullptr) CConfDataContainer::getInstance().StopVncHost();
}

int64_t VncHostAdaptor::setConfig(const VncHostConfigObj* config) {
    VNCHostConfig record;
    ClearConfig(&record);
    std::lock_guard<std::mutex> host(g_hostLock);
    IVncHostMP* running = RunningHost();
    if (running == nullptr || !OCTOCPP(config, &record)) return 0;
    return running->SetConfig(&record);
}

int64_t VncHostAdaptor::getConfig(VncHostConfigObj* config) {
    VNCHostConfig record;
    ClearConfig(&record);
    std::lock_guard<std::mutex> host(g_hostLock);
    IVncHostMP* running = RunningHost();
    if (running == nullptr || config == nullptr) return 0;
    running->GetConfig(&record);
    return CPPTOOC(record, config) ? 1 : 0;
}

int64_t VncHostAdaptor::writeRawH264(const uint8_t* data, uint32_t dataLength) {
    std::lock_guard<std::mutex> host(g_hostLock);
    IVncHostMP* running = RunningHost();
    return running == nullptr ? 0 : running->WriteRawH264(data, dataLength);
}

void VncHostAdaptor::onHostVncNotifyCallback(uint64_t event, int64_t param, uint32_t kind) {
    m_shared->Notify(event, param, kind);
}

int VncHostAdaptor::HostCallback(uint32_t msgID, uint64_t event, int64_t param, uint32_t kind, uint64_t userData) {
    debugPrint("HostVncNotifyCallback");
    if (msgID != kHostMsgID) return 1;
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard<std::mutex> hold(g_hostTableLock);
        auto it = LiveHostAdaptors().find(userData);
        if (it != LiveHostAdaptors().end()) shared = it->second;
    }
    if (shared != nullptr) shared->Notify(event, param, kind);
    return 1;
}
