#include "ZODudu/WVideo/Render/render_proxy_manager.h"

#include <algorithm>
#include <utility>

#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/Render/render_proxy_raw_video.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"
#include "ZODudu/WVideo/WVideo.h"
#include "framecore/base/WTime.h"

namespace wvideo {

namespace {

constexpr const char* kManagerSource = "ZODudu/WVideo/Render/render_proxy_manager";
constexpr int32_t kRenderFail = int32_t(0x80004005);

}  // namespace

RenderProxyBase* CreateRenderProxy(const RenderProxyParams& p) {
    if (p.dataType == kFourCCTexture) return nullptr;
    if (p.dataType == kFourCCH264 || p.dataType == kFourCCH265) {
        return new RenderProxyCodecVideo(p.renderId, p.window, p.notify, p.pool, p.streamId);
    }
    return new RenderProxyRawVideo(p.renderId, p.window, p.notify, p.streamId);
}

// ---------------------------------------------------------------------------------------------
// RenderProxyWrapper

RenderProxyWrapper::RenderProxyWrapper(uint32_t renderId, void* window, const WBASE_NOTIFY& notify,
                                       std::shared_ptr<BytesObjectPool> pool, uint32_t streamId, uint32_t dataType,
                                       RenderProxyFactory factory)
    : m_renderId(renderId),
      m_notify(notify),
      m_pool(std::move(pool)),
      m_streamId(streamId),
      m_factory(factory ? std::move(factory) : RenderProxyFactory(&CreateRenderProxy)),
      m_dataType(dataType) {
    m_kept.window = window;
    ReBuildRender();
}

RenderProxyWrapper::~RenderProxyWrapper() {
    std::shared_ptr<RenderProxyBase> proxy;
    {
        WBASELIB::WAutoLock lock(&m_stateLock);
        proxy.swap(m_proxy);
    }
    proxy.reset();
}

std::shared_ptr<RenderProxyBase> RenderProxyWrapper::Current() {
    WBASELIB::WAutoLock lock(&m_stateLock);
    return m_proxy;
}

std::shared_ptr<RenderProxyBase> RenderProxyWrapper::Proxy() { return Current(); }

void* RenderProxyWrapper::Window() {
    WBASELIB::WAutoLock lock(&m_stateLock);
    return m_kept.window;
}

std::shared_ptr<RenderProxyBase> RenderProxyWrapper::Keep(const std::function<void(Kept&)>& change, bool* rebuilding) {
    WBASELIB::WAutoLock lock(&m_stateLock);
    change(m_kept);
    ++m_keptGeneration;
    if (rebuilding != nullptr) *rebuilding = m_rebuilding;
    return m_proxy ? m_proxy : m_pending;
}

int32_t RenderProxyWrapper::KeepResult(const std::function<void(Kept&)>& change,
                                       const std::function<int32_t(RenderProxyBase&)>& call) {
    bool rebuilding = false;
    auto proxy = Keep(change, &rebuilding);
    if (proxy) return call(*proxy);
    // Stored, and given to the proxy being made before it is put in place.
    return rebuilding ? 0 : kRenderFail;
}

namespace {
bool KeptRectsEqual(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

void RenderProxyWrapper::Replay(RenderProxyBase* proxy, const Kept& kept, const Kept* given) {
    // given: what an earlier round gave this proxy; only what changed since is given again, and a
    // statistic switched off meanwhile is stopped.
    const bool all = given == nullptr;
    if (all || kept.shown != given->shown) proxy->Show(kept.shown);
    if (all || kept.paused != given->paused) proxy->Pause(kept.paused);
    if (all || kept.displayMode != given->displayMode) proxy->SetDisplayMode(kept.displayMode);
    if (all || kept.rawUser != given->rawUser || kept.rawFrameCallback != given->rawFrameCallback) {
        proxy->SetRawDataCallback(kept.rawUser, kept.rawFrameCallback, nullptr);
    }
    if (all || kept.sync != given->sync) proxy->SetSyncTime(kept.sync);
    if (all || kept.reversed != given->reversed) proxy->SetReversedDataCallback(kept.reversed);
    if (all || kept.sink != given->sink) proxy->SetCommonDataSink(kept.sink);
    if (kept.winPosSet && (all || !given->winPosSet || !KeptRectsEqual(kept.winPos, given->winPos))) {
        tagRECT rect = kept.winPos;
        proxy->SetRenderWinPos(&rect);
    }
    if (kept.recvStats && (all || !given->recvStats)) {
        proxy->StartRecvStats();
    } else if (!all && !kept.recvStats && given->recvStats) {
        proxy->StopRecvStats();
    }
    if (kept.cartonStats && (all || !given->cartonStats)) {
        proxy->StartCartonStats();
    } else if (!all && !kept.cartonStats && given->cartonStats) {
        proxy->StopCartonStats();
    }
    if (kept.p2pStats && (all || !given->p2pStats || kept.p2pInterval != given->p2pInterval ||
                          kept.p2pParam != given->p2pParam)) {
        proxy->StartP2pRttStats(kept.p2pInterval, kept.p2pParam);
    } else if (!all && !kept.p2pStats && given->p2pStats) {
        proxy->StopP2pRttStats();
    }
}

void RenderProxyWrapper::ReBuildRender() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_destroyed) return;
    ReBuildRenderLocked(nullptr);
}

void RenderProxyWrapper::ReBuildRenderLocked(const bool* forbid) {
    std::shared_ptr<RenderProxyBase> old;
    void* window = nullptr;
    {
        WBASELIB::WAutoLock state(&m_stateLock);
        old.swap(m_proxy);
        window = m_kept.window;
        m_rebuilding = true;
    }
    if (old) {
        old->PreDestory();
        old.reset();  // deleted here unless a caller is still inside it
    }
    const RenderProxyParams params{DataType(), m_renderId, window, m_notify, m_pool.get(), m_streamId};
    std::shared_ptr<RenderProxyBase> proxy(m_factory(params));
    if (!proxy) {
        WBASELIB::WAutoLock state(&m_stateLock);
        m_rebuilding = false;
        return;
    }
    proxy->Open();
    // The frame that made this rebuild is written to the new proxy with its own flag.
    if (forbid != nullptr) proxy->SetForbidRender(*forbid);
    {
        WBASELIB::WAutoLock state(&m_stateLock);
        m_pending = proxy;  // setters from now on reach it themselves
    }
    // The settings are replayed without the settings lock (the proxy may call out); what changed
    // meanwhile is given again (a statistic switched off is stopped) before the proxy is put in
    // place, so the proxy ends with the kept settings.
    void* keptWindow = window;
    Kept given;
    bool first = true;
    for (;;) {
        Kept kept;
        uint64_t generation = 0;
        {
            WBASELIB::WAutoLock state(&m_stateLock);
            kept = m_kept;
            generation = m_keptGeneration;
        }
        Replay(proxy.get(), kept, first ? nullptr : &given);
        given = kept;
        first = false;
        WBASELIB::WAutoLock state(&m_stateLock);
        if (generation != m_keptGeneration) continue;
        keptWindow = kept.window;
        m_proxy = proxy;
        m_pending.reset();
        m_rebuilding = false;
        break;
    }
    // The window moved while the proxy was being made for the old one.
    if (keptWindow != window) proxy->SetRenderWnd(keptWindow);
}

void RenderProxyWrapper::Destroy() {
    std::shared_ptr<RenderProxyBase> proxy;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_destroyed = true;
        WBASELIB::WAutoLock state(&m_stateLock);
        proxy.swap(m_proxy);
    }
    if (proxy) proxy->Destroy();
}

void RenderProxyWrapper::WriteFitAllType(VideoFrame* frame) { Write(frame, nullptr); }

void RenderProxyWrapper::WriteFitAllType(VideoFrame* frame, bool forbid) { Write(frame, &forbid); }

void RenderProxyWrapper::Write(VideoFrame* frame, const bool* forbid) {
    if (frame == nullptr) return;
    bool rebuilt = false;
    std::shared_ptr<RenderProxyBase> proxy = Current();
    if (frame->fourcc != DataType() || !proxy) {
        WBASELIB::WAutoLock lock(&m_lock);
        if (m_destroyed) return;
        proxy = Current();
        // Another writer may have rebuilt for this type meanwhile.
        if (frame->fourcc != DataType() || !proxy) {
            WVIDEO_LOG(kManagerSource, "WriteFitAllType ReBuildRender stmid:%d, dataType:%d,  m_DataFormat:%d, render:%p",
                       int(m_streamId), int(frame->fourcc), int(DataType()), static_cast<void*>(proxy.get()));
            m_dataType.store(frame->fourcc, std::memory_order_release);
            proxy.reset();
            ReBuildRenderLocked(forbid);
            proxy = Current();
            rebuilt = true;
        }
    }
    if (!proxy) return;
    if (forbid != nullptr && !rebuilt) proxy->SetForbidRender(*forbid);
    proxy->WriteFitAllType(frame);
}

bool RenderProxyWrapper::SavePicture(const wchar_t* path) {
    auto proxy = Current();
    return proxy ? proxy->SavePicture(path) : false;
}

int32_t RenderProxyWrapper::Pause(bool pause) {
    auto proxy = Keep([pause](Kept& k) { k.paused = pause; });
    return proxy ? proxy->Pause(pause) : 0;
}

void RenderProxyWrapper::Show(bool show) {
    auto proxy = Keep([show](Kept& k) { k.shown = show; });
    if (proxy) proxy->Show(show);
}

bool RenderProxyWrapper::ReadLastFrame(unsigned char* buffer, unsigned int* length) {
    auto proxy = Current();
    return proxy ? proxy->ReadLastFrame(buffer, length) : false;
}

int32_t RenderProxyWrapper::ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                                           tagBITMAPINFOHEADER* format) {
    auto proxy = Current();
    return proxy ? proxy->ReadLastFrame2(buffer, size, length, format) : kRenderFail;
}

void RenderProxyWrapper::SetDisplayMode(int mode) {
    auto proxy = Keep([mode](Kept& k) { k.displayMode = mode; });
    if (proxy) proxy->SetDisplayMode(mode);
}

void RenderProxyWrapper::SetRenderWnd(void* window) {
    std::shared_ptr<RenderProxyBase> proxy;
    {
        // A proxy being made is moved to the kept window once the settings are in place.
        WBASELIB::WAutoLock lock(&m_stateLock);
        m_kept.window = window;
        ++m_keptGeneration;
        proxy = m_proxy;
    }
    if (!proxy) return;
    WVIDEO_LOG(kManagerSource, "SetRenderWnd %x", unsigned(reinterpret_cast<uintptr_t>(window)));
    proxy->SetRenderWnd(window);
}

void RenderProxyWrapper::SetSyncTime(IPlaySyncTime* sync) {
    auto proxy = Keep([sync](Kept& k) { k.sync = sync; });
    if (proxy) proxy->SetSyncTime(sync);
}

void RenderProxyWrapper::GetState(VideoRender_State* state) {
    auto proxy = Current();
    if (proxy) proxy->GetState(state);
}

void RenderProxyWrapper::SetRawDataCallback(void* user, int (*frameCallback)(void*, VideoFrame*),
                                            bool (*rectCallback)(void*, tagRECT*)) {
    auto proxy = Keep([&](Kept& k) {
        k.rawUser = user;
        k.rawFrameCallback = frameCallback;
    });
    if (proxy) proxy->SetRawDataCallback(user, frameCallback, rectCallback);
}

void RenderProxyWrapper::ShowText(const wchar_t* text) {
    auto proxy = Current();
    if (proxy) proxy->ShowText(text);
}

void RenderProxyWrapper::ShowText2(const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos) {
    auto proxy = Current();
    if (proxy) proxy->ShowText2(text, color, num, den, xPos, yPos);
}

void RenderProxyWrapper::ShowText3(int textIndex, const wchar_t* text, unsigned int color, int num, int den,
                                   int xPos, int yPos) {
    auto proxy = Current();
    if (proxy) proxy->ShowText3(textIndex, text, color, num, den, xPos, yPos);
}

bool RenderProxyWrapper::Draw() {
    auto proxy = Current();
    if (!proxy) return false;
    RenderProxyExe* exe = Exe();
    if (exe != nullptr) return exe->PostCall(this, kRenderPostCallDraw, 0, nullptr);
    proxy->OnDraw();
    return true;
}

void RenderProxyWrapper::GetRenderPos(tagRECT* rect) {
    auto proxy = Current();
    if (proxy) proxy->GetRenderPos(rect);
}

void RenderProxyWrapper::GetRenderWinPos(tagRECT* rect) {
    auto proxy = Current();
    if (proxy) proxy->GetRenderWinPos(rect);
}

void RenderProxyWrapper::SetRenderWinPos(tagRECT* rect) {
    if (rect == nullptr) return;
    const tagRECT copy = *rect;
    auto proxy = Keep([&copy](Kept& k) {
        k.winPosSet = true;
        k.winPos = copy;
    });
    if (proxy) proxy->SetRenderWinPos(rect);
}

void RenderProxyWrapper::SetReversedDataCallback(IReversedDataCb* callback) {
    auto proxy = Keep([callback](Kept& k) { k.reversed = callback; });
    if (proxy) proxy->SetReversedDataCallback(callback);
}

void RenderProxyWrapper::DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) {
    if (consumed == nullptr || next == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    auto proxy = Current();
    if (m_destroyed || !proxy) {
        *consumed = 0;
        *next = kRenderIdleWaitMs;
        return;
    }
    proxy->DoProcess(now, consumed, next);
}

bool RenderProxyWrapper::IsPaused() {
    auto proxy = Current();
    return proxy ? proxy->IsPaused() : true;
}

void RenderProxyWrapper::SetCommonDataSink(ICommonDataSink* sink) {
    auto proxy = Keep([sink](Kept& k) { k.sink = sink; });
    if (proxy) proxy->SetCommonDataSink(sink);
}

void RenderProxyWrapper::SetForbidRender(bool forbid) {
    auto proxy = Current();
    if (proxy) proxy->SetForbidRender(forbid);
}

int32_t RenderProxyWrapper::StartRecvStats() {
    return KeepResult([](Kept& k) { k.recvStats = true; }, [](RenderProxyBase& p) { return p.StartRecvStats(); });
}

int32_t RenderProxyWrapper::StopRecvStats() {
    return KeepResult([](Kept& k) { k.recvStats = false; }, [](RenderProxyBase& p) { return p.StopRecvStats(); });
}

int32_t RenderProxyWrapper::GetRecvStats(unsigned int* a, unsigned int* b, unsigned int* c, unsigned int* d) {
    auto proxy = Current();
    return proxy ? proxy->GetRecvStats(a, b, c, d) : kRenderFail;
}

int32_t RenderProxyWrapper::StartP2pRttStats(unsigned int interval, unsigned int param) {
    return KeepResult(
        [=](Kept& k) {
            k.p2pStats = true;
            k.p2pInterval = interval;
            k.p2pParam = param;
        },
        [=](RenderProxyBase& p) { return p.StartP2pRttStats(interval, param); });
}

int32_t RenderProxyWrapper::StopP2pRttStats() {
    return KeepResult([](Kept& k) { k.p2pStats = false; }, [](RenderProxyBase& p) { return p.StopP2pRttStats(); });
}

int32_t RenderProxyWrapper::StartCartonStats() {
    return KeepResult([](Kept& k) { k.cartonStats = true; }, [](RenderProxyBase& p) { return p.StartCartonStats(); });
}

int32_t RenderProxyWrapper::StopCartonStats() {
    return KeepResult([](Kept& k) { k.cartonStats = false; }, [](RenderProxyBase& p) { return p.StopCartonStats(); });
}

int32_t RenderProxyWrapper::GetCartonStats(const char* key, void* reporter) {
    auto proxy = Current();
    return proxy ? proxy->GetCartonStats(key, reporter) : kRenderFail;
}

void RenderProxyWrapper::RunPostedCall(int kind) {
    auto proxy = Current();
    if (!proxy) return;
    if (kind == kRenderPostCallDraw) {
        proxy->OnDraw();
    } else if (kind == kRenderPostCallPreDestroy) {
        proxy->PreDestory();
    }
}

void RenderProxyWrapper::PreDestroyProxy() {
    auto proxy = Current();
    if (proxy) proxy->PreDestory();
}

// ---------------------------------------------------------------------------------------------
// RenderProxyExe

RenderProxyExe::RenderProxyExe() = default;

RenderProxyExe::~RenderProxyExe() {
    // What was posted to a thread that never ran (stopping one empties its queue unseen).
    if (!IsStarted()) DrainQueue();
    StopThread();
    DrainQueue();
}

void RenderProxyExe::AddExRender(const std::shared_ptr<RenderProxyWrapper>& wrapper) {
    if (!wrapper) return;
    WBASELIB::WAutoLock lock(&m_lock);
    for (const Entry& e : m_renders) {
        if (e.wrapper == wrapper) return;
    }
    wrapper->SetExe(this);
    m_renders.push_back(Entry{kRenderNewEntryDelayMs, wrapper});
}

void RenderProxyExe::DelExRenderEx(RenderProxyWrapper* wrapper) {
    if (wrapper == nullptr) return;
    // An answer to an earlier removal that came after its caller gave up is not this one's.
    m_removed.WaitSemaphore(0);
    const uint64_t w = reinterpret_cast<uint64_t>(wrapper);
    const int64_t id = int64_t(wrapper->RenderId());
    bool posted = PostThreadMessage(kRenderExeMsgRemove, w, id);
    if (!posted) posted = PostThreadMessage(kRenderExeMsgRemove, w, id);
    if (posted) m_removed.WaitSemaphore(kRenderRemoveAckMs);
    std::shared_ptr<RenderProxyWrapper> held;  // let go of after the thread lock
    {
        WBASELIB::WAutoLock lock(&m_lock);
        for (auto it = m_renders.begin(); it != m_renders.end(); ++it) {
            if (it->wrapper.get() == wrapper) {
                held = std::move(it->wrapper);
                m_renders.erase(it);
                break;
            }
        }
        wrapper->SetExe(nullptr);
    }
    wrapper->Destroy();
}

bool RenderProxyExe::PostCall(RenderProxyWrapper* wrapper, int kind, int value, void* pointer) {
    if (wrapper == nullptr) return false;
    auto* arg = new RenderExePostCallBaseArg(kind, value, pointer, wrapper->RenderId());
    if (!PostThreadMessage(kRenderExeMsgPostCall, reinterpret_cast<uint64_t>(wrapper), reinterpret_cast<int64_t>(arg))) {
        delete arg;
        return false;
    }
    return true;
}

void RenderProxyExe::Handle(const WBASE_MSG& msg) {
    if (msg.nMsgID == kRenderExeMsgPostCall) {
        DoPostCallMsg(reinterpret_cast<RenderProxyWrapper*>(msg.wParam),
                      reinterpret_cast<RenderExePostCallBaseArg*>(msg.lParam));
    } else if (msg.nMsgID == kRenderExeMsgRemove) {
        DoDestroyRender(reinterpret_cast<RenderProxyWrapper*>(msg.wParam), uint32_t(msg.lParam));
        m_removed.ReleaseSemaphore(1);
    }
}

void RenderProxyExe::DoPostCallMsg(RenderProxyWrapper* wrapper, RenderExePostCallBaseArg* arg) {
    if (arg == nullptr) return;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        // The address names the render only while it is listed with the same id: a wrapper
        // removed meanwhile may have been freed, and another made at its address.
        for (const Entry& e : m_renders) {
            if (e.wrapper.get() == wrapper && e.wrapper->RenderId() == arg->renderId) {
                e.wrapper->RunPostedCall(arg->kind);
                break;
            }
        }
    }
    delete arg;
}

void RenderProxyExe::DoDestroyRender(RenderProxyWrapper* wrapper, uint32_t renderId) {
    std::shared_ptr<RenderProxyWrapper> held;
    WBASELIB::WAutoLock lock(&m_lock);
    for (auto it = m_renders.begin(); it != m_renders.end(); ++it) {
        if (it->wrapper.get() == wrapper && it->wrapper->RenderId() == renderId) {
            held = std::move(it->wrapper);
            m_renders.erase(it);
            break;
        }
    }
}

uint32_t RenderProxyExe::DoVideoPresent() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_renders.empty()) return kRenderIdleWaitMs;
    uint32_t t = WBASELIB::timeGetTime();
    for (size_t i = 0; i < m_renders.size(); ++i) {
        std::shared_ptr<RenderProxyWrapper> w = m_renders[i].wrapper;
        if (w->IsPaused()) continue;
        unsigned int consumed = 0;
        unsigned int next = m_renders[i].delay;
        w->DoProcess(t, &consumed, &next);
        t += consumed;
        // A callback on this thread may have changed the list.
        if (i < m_renders.size() && m_renders[i].wrapper == w) m_renders[i].delay = next;
    }
    std::stable_sort(m_renders.begin(), m_renders.end(),
                     [](const Entry& a, const Entry& b) { return a.delay < b.delay; });
    if (m_renders.empty()) return kRenderIdleWaitMs;
    return std::min(m_renders.front().delay, kRenderMaxWaitMs);
}

uint32_t RenderProxyExe::ThreadProcEx() {
    uint32_t wait = kRenderIdleWaitMs;
    while (!IsStopRequested()) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(wait, &msg);
        if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
        if (r == WBASELIB::WTHREAD_WAIT_MSG) Handle(msg);
        while (!IsStopRequested() && PeekMessage(&msg)) Handle(msg);
        wait = DoVideoPresent();
        if (wait <= kRenderMinWaitMs) wait = kRenderMinWaitMs;
        m_lastWait.store(wait, std::memory_order_release);
        m_passes.fetch_add(1, std::memory_order_acq_rel);
    }
    DrainQueue();
    WVIDEO_LOG(kManagerSource, "leave RenderProxyExe thread,this[%p]", static_cast<void*>(this));
    return 0;
}

void RenderProxyExe::DrainQueue() {
    WBASE_MSG msg{};
    while (PeekMessage(&msg)) {
        if (msg.nMsgID == kRenderExeMsgPostCall) delete reinterpret_cast<RenderExePostCallBaseArg*>(msg.lParam);
        if (msg.nMsgID == kRenderExeMsgRemove) m_removed.ReleaseSemaphore(1);
    }
}

void RenderProxyExe::ClearRenders() {
    std::vector<Entry> gone;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        gone.swap(m_renders);
        for (Entry& e : gone) e.wrapper->SetExe(nullptr);
    }
}

size_t RenderProxyExe::RenderCount() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_renders.size();
}

bool RenderProxyExe::Lists(const RenderProxyWrapper* wrapper) {
    WBASELIB::WAutoLock lock(&m_lock);
    for (const Entry& e : m_renders) {
        if (e.wrapper.get() == wrapper) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// CRenderExeCenter

CRenderExeCenter::CRenderExeCenter(int minThreadNum)
    : m_minThreadNum(std::clamp(minThreadNum, 1, kMaxThreads)), m_started(m_minThreadNum) {
    for (auto& t : m_threads) t = std::make_unique<RenderProxyExe>();
}

CRenderExeCenter::~CRenderExeCenter() { Destroy(); }

void CRenderExeCenter::CheckInit() {
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_initialised) return;
    for (int i = 0; i < m_minThreadNum; ++i) {
        WVIDEO_LOG(kManagerSource, "StartThread this:%p, i:%d", static_cast<void*>(m_threads[size_t(i)].get()), i);
        m_threads[size_t(i)]->StartThread();
    }
    m_started = m_minThreadNum;
    m_initialised = true;
    WVIDEO_LOG(kManagerSource, "CRenderExeCenter minThreadNum:%d CheckInit finish", m_minThreadNum);
}

void CRenderExeCenter::StartRender(const std::shared_ptr<RenderProxyWrapper>& wrapper) {
    if (!wrapper) return;
    WBASELIB::WAutoLock lock(&m_lock);
    if (m_started >= 1 && m_renders / uint32_t(m_started) >= kRendersPerThread) {
        for (int i = m_started - 1; i < kMaxThreads; ++i) {
            if (m_threads[size_t(i)]->IsStarted()) continue;
            WVIDEO_LOG(kManagerSource, "StartThread this:%p, i:%d", static_cast<void*>(m_threads[size_t(i)].get()), i);
            if (m_threads[size_t(i)]->StartThread()) ++m_started;
            break;
        }
    }
    int chosen = -1;
    size_t fewest = 0;
    for (int i = 0; i < kMaxThreads; ++i) {
        if (!m_threads[size_t(i)]->IsStarted()) continue;
        const size_t n = m_threads[size_t(i)]->RenderCount();
        if (chosen < 0 || n < fewest) {
            chosen = i;
            fewest = n;
        }
    }
    if (chosen < 0) return;  // no thread could be started
    ++m_renders;
    m_index[wrapper.get()] = chosen;
    WVIDEO_LOG(kManagerSource, "StartRender min threadID[%d] current thread count[%d],render count[%d]", chosen,
               m_started, int(m_renders));
    m_threads[size_t(chosen)]->AddExRender(wrapper);
}

void CRenderExeCenter::StopRender(RenderProxyWrapper* wrapper) {
    if (wrapper == nullptr) return;
    WBASELIB::WAutoLock lock(&m_lock);
    auto it = m_index.find(wrapper);
    if (it == m_index.end()) {
        wrapper->Destroy();
        return;
    }
    m_threads[size_t(it->second)]->DelExRenderEx(wrapper);
    m_index.erase(it);
    if (m_renders > 0) --m_renders;
}

void CRenderExeCenter::Destroy() {
    WBASELIB::WAutoLock lock(&m_lock);
    for (auto& t : m_threads) {
        if (t->IsStarted()) t->StopThread();
        t->ClearRenders();
    }
    m_started = m_minThreadNum;
    m_renders = 0;
    m_index.clear();
    m_initialised = false;
}

int CRenderExeCenter::StartedThreads() {
    WBASELIB::WAutoLock lock(&m_lock);
    int n = 0;
    for (auto& t : m_threads) n += t->IsStarted() ? 1 : 0;
    return n;
}

uint32_t CRenderExeCenter::Renders() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_renders;
}

int CRenderExeCenter::ThreadIndexOf(const RenderProxyWrapper* wrapper) {
    WBASELIB::WAutoLock lock(&m_lock);
    auto it = m_index.find(wrapper);
    return it == m_index.end() ? -1 : it->second;
}

bool CRenderExeCenter::IsInitialised() {
    WBASELIB::WAutoLock lock(&m_lock);
    return m_initialised;
}

// ---------------------------------------------------------------------------------------------
// RenderProxyManager

RenderProxyManager::RenderProxyManager(RenderProxyManagerType type)
    : m_type(type), m_pool(std::make_shared<BytesObjectPool>()) {
    if (type == RENDER_PROXY_MANAGER_THREADED) m_center = std::make_unique<CRenderExeCenter>(2);
}

RenderProxyManager::~RenderProxyManager() {
    std::vector<uint32_t> ids;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        for (const auto& [id, wrapper] : m_renders) ids.push_back(id);
    }
    for (uint32_t id : ids) DestroyRender(id);
    if (m_center) m_center->Destroy();
}

void RenderProxyManager::SetProxyFactory(RenderProxyFactory factory) {
    WBASELIB::WAutoLock lock(&m_lock);
    m_factory = std::move(factory);
}

uint32_t RenderProxyManager::AddRender(void* window, const WBASE_NOTIFY& notify, uint32_t streamId,
                                       uint32_t dataType) {
    const uint32_t id = m_nextId.fetch_add(1, std::memory_order_acq_rel);
    WVIDEO_LOG(kManagerSource, "AddRender enter hwnd:%p, stdmid:%d, renderid:%d", window, int(streamId), int(id));
    if (window == nullptr) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_renders.emplace(id, nullptr);
        return id;
    }
    if (m_center) m_center->CheckInit();
    RenderProxyFactory factory;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        factory = m_factory;
    }
    auto wrapper = std::make_shared<RenderProxyWrapper>(id, window, notify, m_pool, streamId, dataType,
                                                        std::move(factory));
    if (m_center) m_center->StartRender(wrapper);
    wrapper->Open();
    WBASELIB::WAutoLock lock(&m_lock);
    m_renders.emplace(id, std::move(wrapper));
    return id;
}

void RenderProxyManager::PreDestroyRender(uint32_t renderId) {
    std::shared_ptr<RenderProxyWrapper> wrapper;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        auto it = m_renders.find(renderId);
        if (it == m_renders.end() || !it->second) return;
        wrapper = it->second;
        wrapper->SetPreDestroyed();
    }
    RenderProxyExe* exe = wrapper->Exe();
    if (exe != nullptr) {
        exe->PostCall(wrapper.get(), kRenderPostCallPreDestroy, 0, nullptr);
    } else {
        wrapper->PreDestroyProxy();
    }
}

void RenderProxyManager::DestroyRender(uint32_t renderId) {
    WVIDEO_LOG(kManagerSource, "DestroyRender renderid:%d", int(renderId));
    std::shared_ptr<RenderProxyWrapper> wrapper;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        auto it = m_renders.find(renderId);
        if (it == m_renders.end()) return;
        wrapper = std::move(it->second);
        m_renders.erase(it);
    }
    if (!wrapper) return;
    wrapper->SetPreDestroyed();
    if (m_center) {
        m_center->StopRender(wrapper.get());
    } else {
        wrapper->Destroy();
    }
}

std::shared_ptr<RenderProxyWrapper> RenderProxyManager::FindRender(uint32_t renderId) {
    WBASELIB::WAutoLock lock(&m_lock);
    auto it = m_renders.find(renderId);
    if (it != m_renders.end() && it->second) {
        if (!it->second->IsPreDestroyed()) return it->second;
        WVIDEO_LOG(kManagerSource, "render is pre destoryed %d", int(renderId));
    }
    WVIDEO_LOG(kManagerSource, "Warn Cannot find render id=%d object", int(renderId));
    return nullptr;
}

bool RenderProxyManager::Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format,
                               bool forbid) {
    auto w = FindRender(renderId);
    if (!w) return false;
    VideoFrameHeaderV1 header;
    if (!VideoFrameHeaderV1::Read(data, length, &header)) return false;
    VideoFrame frame{};
    frame.fourcc = kFourCCH264;
    frame.data = data;
    frame.length = length;
    frame.keyFrame = header.KeyFrame() ? 1 : 0;
    if (format != nullptr) {
        frame.width = uint32_t(format->biWidth);
        frame.height = uint32_t(format->biHeight);
    } else {
        frame.width = header.WidthDiv8();
        frame.height = header.HeightDiv8();
    }
    w->WriteFitAllType(&frame, forbid);
    return true;
}

bool RenderProxyManager::Write(uint32_t renderId, VideoFrame* frame) {
    auto w = FindRender(renderId);
    if (!w || frame == nullptr) return false;
    w->WriteFitAllType(frame);
    return true;
}

bool RenderProxyManager::WriteAllRenderFitAll(VideoFrame* frame, bool forbid) {
    std::vector<std::shared_ptr<RenderProxyWrapper>> all;
    {
        WBASELIB::WAutoLock lock(&m_lock);
        for (const auto& [id, wrapper] : m_renders) {
            if (wrapper && !wrapper->IsPreDestroyed()) all.push_back(wrapper);
        }
    }
    for (auto& w : all) w->WriteFitAllType(frame, forbid);
    return true;
}

uint32_t RenderProxyManager::GetCount() {
    WBASELIB::WAutoLock lock(&m_lock);
    uint32_t n = 0;
    for (const auto& [id, wrapper] : m_renders) {
        if (!wrapper || !wrapper->IsPreDestroyed()) ++n;
    }
    return n;
}

bool RenderProxyManager::ShowText(uint32_t renderId, const wchar_t* text) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->ShowText(text);
    return true;
}

bool RenderProxyManager::ShowText2(uint32_t renderId, const wchar_t* text, unsigned int color, int num, int den,
                                   int xPos, int yPos) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->ShowText2(text, color, num, den, xPos, yPos);
    return true;
}

bool RenderProxyManager::ShowText3(uint32_t renderId, int textIndex, const wchar_t* text, unsigned int color, int num,
                                   int den, int xPos, int yPos) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->ShowText3(textIndex, text, color, num, den, xPos, yPos);
    return true;
}

bool RenderProxyManager::OnDraw(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->Draw() : false;
}

bool RenderProxyManager::Show(uint32_t renderId, bool show) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->Show(show);
    return true;
}

bool RenderProxyManager::SetDisplayMode(uint32_t renderId, int mode) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->SetDisplayMode(mode);
    return true;
}

bool RenderProxyManager::SetSyncTime(uint32_t renderId, IPlaySyncTime* sync) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->SetSyncTime(sync);
    return true;
}

bool RenderProxyManager::SetReversedDataCallback(uint32_t renderId, IReversedDataCb* callback) {
    auto w = FindRender(renderId);
    if (!w) return false;
    w->SetReversedDataCallback(callback);
    return true;
}

bool RenderProxyManager::GetState(uint32_t renderId, VideoRender_State* state) {
    if (state == nullptr) return false;
    auto w = FindRender(renderId);
    if (!w) return false;
    w->GetState(state);
    return true;
}

bool RenderProxyManager::GetRenderPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return false;
    auto w = FindRender(renderId);
    if (!w) return false;
    w->GetRenderPos(rect);
    return true;
}

bool RenderProxyManager::GetRenderWinPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return false;
    auto w = FindRender(renderId);
    if (!w) return false;
    w->GetRenderWinPos(rect);
    return true;
}

bool RenderProxyManager::SetRenderWinPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return false;
    auto w = FindRender(renderId);
    if (!w) return false;
    w->SetRenderWinPos(rect);
    return true;
}

bool RenderProxyManager::SavePicture(uint32_t renderId, const wchar_t* path) {
    auto w = FindRender(renderId);
    return w ? w->SavePicture(path) : false;
}

bool RenderProxyManager::ReadLastFrame(uint32_t renderId, unsigned char* buffer, unsigned int* length) {
    auto w = FindRender(renderId);
    return w ? w->ReadLastFrame(buffer, length) : false;
}

int32_t RenderProxyManager::PauseRender(uint32_t renderId, bool pause) {
    WVIDEO_LOG(kManagerSource, "PauseRender renderid=%d, bpause:%d", int(renderId), int(pause));
    auto w = FindRender(renderId);
    return w ? w->Pause(pause) : 0;
}

void RenderProxyManager::SetRawDataCallback(uint32_t renderId, void* user, int (*frameCallback)(void*, VideoFrame*),
                                            bool (*rectCallback)(void*, tagRECT*)) {
    auto w = FindRender(renderId);
    if (w) w->SetRawDataCallback(user, frameCallback, rectCallback);
}

void RenderProxyManager::SetRenderWnd(uint32_t renderId, void* window) {
    auto w = FindRender(renderId);
    if (w) w->SetRenderWnd(window);
}

int32_t RenderProxyManager::ReadLastFrame2(uint32_t renderId, unsigned char* buffer, unsigned int size,
                                           unsigned int* length, tagBITMAPINFOHEADER* format) {
    auto w = FindRender(renderId);
    return w ? w->ReadLastFrame2(buffer, size, length, format) : kRenderFail;
}

int32_t RenderProxyManager::AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) {
    auto w = FindRender(renderId);
    if (!w) return kRenderFail;
    w->SetCommonDataSink(sink);
    return 0;
}

int32_t RenderProxyManager::RemoveCommonDataSink(uint32_t renderId) {
    auto w = FindRender(renderId);
    if (!w) return kRenderFail;
    w->SetCommonDataSink(nullptr);
    return 0;
}

int32_t RenderProxyManager::StartRecvStats(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->StartRecvStats() : kRenderFail;
}

int32_t RenderProxyManager::StopRecvStats(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->StopRecvStats() : kRenderFail;
}

int32_t RenderProxyManager::GetRecvStats(uint32_t renderId, unsigned int* a, unsigned int* b, unsigned int* c,
                                         unsigned int* d) {
    auto w = FindRender(renderId);
    return w ? w->GetRecvStats(a, b, c, d) : kRenderFail;
}

int32_t RenderProxyManager::StartP2pRttStats(uint32_t renderId, unsigned int interval, unsigned int param) {
    auto w = FindRender(renderId);
    return w ? w->StartP2pRttStats(interval, param) : kRenderFail;
}

int32_t RenderProxyManager::StopP2pRttStats(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->StopP2pRttStats() : kRenderFail;
}

int32_t RenderProxyManager::StartCartonStats(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->StartCartonStats() : kRenderFail;
}

int32_t RenderProxyManager::StopCartonStats(uint32_t renderId) {
    auto w = FindRender(renderId);
    return w ? w->StopCartonStats() : kRenderFail;
}

int32_t RenderProxyManager::GetCartonStats(uint32_t renderId, const char* key, void* reporter) {
    auto w = FindRender(renderId);
    return w ? w->GetCartonStats(key, reporter) : kRenderFail;
}

}  // namespace wvideo
