// The renders of one owner, each under a render id handed out from 1 upwards. A render turns the
// frames written to it into pictures in its window: coded H.264 / H.265 frames go to a coded-video
// proxy, raw pictures to a raw-video proxy. A RenderProxyWrapper stands between the manager and
// the proxy and keeps every setting of the render, so that it can throw the proxy away and build
// another one when the type of the written data changes ("TEXT" renders have no proxy at all).
//
// A manager of the preview kind (RENDER_PROXY_MANAGER_PREVIEW) has no threads: its renders are
// written and drawn on the writer's thread. A threaded manager (RENDER_PROXY_MANAGER_THREADED)
// owns a CRenderExeCenter, a pool of at most 16 render threads (RenderProxyExe) started two at
// first and one more whenever the renders reach 9 per started thread; each thread paces, decodes
// and draws the renders given to it in passes, waking after the smallest delay any of them asked
// for (5 to 100 ms, 50 ms without renders).
//
// Removal is two steps: PreDestroyRender (the render is no longer found, its queued frames are
// dropped), then DestroyRender (taken off its thread, its proxy destroyed). FindRender hands out a
// counted reference to the wrapper: a render removed while another thread is inside one of its
// operations lives until that operation returns.
//
// Locks, in this order: the manager lock (m_lock: the render map) -> the thread-pool lock
// (CRenderExeCenter::m_lock) -> a render thread's lock (RenderProxyExe::m_lock: its render list,
// held through a presentation pass and a posted call) -> a wrapper's lock (RenderProxyWrapper::
// m_lock: held around DoProcess, a rebuild and Destroy) -> a wrapper's settings lock
// (m_stateLock: the kept settings and the proxy pointer, never held while a proxy is called) ->
// the proxy's own locks. The manager lock is never held while a wrapper or proxy is called or a
// wrapper is destroyed. Removing a render waits up to 1000 ms for its thread to let go of it.
//
// Callbacks: the proxies call the owner's notification, the raw-frame callback, the reversed-data
// callback and the common data sink on the render thread of a threaded manager (on the writer's
// thread for raw pictures and for a preview manager). They may call this manager, but must not
// remove a render of it (that waits for the render thread they run on). A rebuild on the writer's
// thread makes the new proxy's view with the wrapper lock held, which attaches it on the main
// thread: a thread that writes frames of a changing type must not be waited for by the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ZODudu/WVideo/Render/IVideoRenderProxy.h"
#include "ZODudu/WVideo/Render/render_proxy_base.h"
#include "ZODudu/WVideo/Render/video_render_buffer.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WSemaphore.h"
#include "framecore/base/WThread.h"

namespace wvideo {

enum RenderProxyManagerType : int {
    RENDER_PROXY_MANAGER_PREVIEW = 0,   // no threads: renders drawn on the writer's thread
    RENDER_PROXY_MANAGER_THREADED = 1,  // render threads pace, decode and draw
};

// Messages of a render thread.
inline constexpr uint32_t kRenderExeMsgRemove = 9102;    // wParam wrapper, lParam render id
inline constexpr uint32_t kRenderExeMsgPostCall = 9103;  // wParam wrapper, lParam RenderExePostCallBaseArg*
// Kinds of posted calls.
inline constexpr int kRenderPostCallDraw = 2;        // draw the last picture again (OnDraw)
inline constexpr int kRenderPostCallPreDestroy = 5;  // drop the queued frames (PreDestory)

inline constexpr uint32_t kRenderIdleWaitMs = 50;      // a thread without renders, a render without a proxy
inline constexpr uint32_t kRenderMinWaitMs = 5;
inline constexpr uint32_t kRenderMaxWaitMs = 100;
inline constexpr uint32_t kRenderNewEntryDelayMs = 5;
inline constexpr uint32_t kRenderRemoveAckMs = 1000;

// The argument of a call posted to a render thread; the thread deletes it.
struct RenderExePostCallBaseArg {
    RenderExePostCallBaseArg(int kind_, int value_, void* pointer_, uint32_t renderId_)
        : kind(kind_), value(value_), pointer(pointer_), renderId(renderId_) {}
    virtual ~RenderExePostCallBaseArg() = default;
    int kind;
    int value;
    void* pointer;
    uint32_t renderId;  // with the wrapper's address, names the render the call is for
};

// What a proxy is built from.
struct RenderProxyParams {
    uint32_t dataType;  // FourCC
    uint32_t renderId;
    void* window;
    WBASE_NOTIFY notify;
    BytesObjectPool* pool;
    uint32_t streamId;
};
// Builds the proxy of a data type: null for "TEXT", a coded-video proxy for "H264" and "H265", a
// raw-video proxy otherwise.
RenderProxyBase* CreateRenderProxy(const RenderProxyParams& params);
using RenderProxyFactory = std::function<RenderProxyBase*(const RenderProxyParams&)>;

class RenderProxyExe;

class RenderProxyWrapper : public IVideoRenderProxy {
public:
    // Builds the proxy for dataType at once (ReBuildRender). factory defaults to CreateRenderProxy.
    // The pool (shared by the coded proxies of a manager) lives as long as the wrapper.
    RenderProxyWrapper(uint32_t renderId, void* window, const WBASE_NOTIFY& notify,
                       std::shared_ptr<BytesObjectPool> pool, uint32_t streamId, uint32_t dataType,
                       RenderProxyFactory factory = {});
    // Deletes the proxy.
    ~RenderProxyWrapper() override;
    RenderProxyWrapper(const RenderProxyWrapper&) = delete;
    RenderProxyWrapper& operator=(const RenderProxyWrapper&) = delete;

    void Open() override {}
    // The proxy's Destroy; from then on the wrapper has no proxy and builds none.
    void Destroy() override;
    // Forwards the frame when its FourCC is the data type; otherwise logs, takes the frame's type
    // as the data type, rebuilds and forwards it to the new proxy (a "TEXT" frame is dropped).
    // A new proxy starts with rendering allowed.
    void WriteFitAllType(VideoFrame* frame) override;
    // The same with the forbid flag set on the proxy the frame goes to first; a proxy this frame
    // makes gets the flag before it is put in place, so a forbidden frame is never drawn.
    void WriteFitAllType(VideoFrame* frame, bool forbid);
    bool SavePicture(const wchar_t* path) override;
    // The setters keep their setting for later proxies and forward it to the proxy, also to one
    // being made by a rebuild. The statistics' switches answer with the proxy's result; 0 while a
    // rebuild is still making the proxy (the setting is given to it before it is put in place);
    // 0x80004005 without a proxy.
    int32_t Pause(bool pause) override;
    void Show(bool show) override;
    bool ReadLastFrame(unsigned char* buffer, unsigned int* length) override;
    int32_t ReadLastFrame2(unsigned char* buffer, unsigned int size, unsigned int* length,
                           tagBITMAPINFOHEADER* format) override;
    void SetDisplayMode(int mode) override;
    void SetRenderWnd(void* window) override;
    void SetSyncTime(IPlaySyncTime* sync) override;
    void GetState(VideoRender_State* state) override;
    void SetRawDataCallback(void* user, int (*frameCallback)(void*, VideoFrame*),
                            bool (*rectCallback)(void*, tagRECT*)) override;
    void ShowText(const wchar_t* text) override;
    void ShowText2(const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos) override;
    void ShowText3(int textIndex, const wchar_t* text, unsigned int color, int num, int den, int xPos,
                   int yPos) override;
    // On a render thread: posted there (kind 2); else the proxy draws at once.
    void OnDraw() override { (void)Draw(); }
    // OnDraw with its outcome: false without a proxy or when the post failed.
    bool Draw();
    void GetRenderPos(tagRECT* rect) override;
    void GetRenderWinPos(tagRECT* rect) override;
    void SetRenderWinPos(tagRECT* rect) override;
    void SetReversedDataCallback(IReversedDataCb* callback) override;
    // Under the wrapper lock; without a proxy: consumed 0, next 50 ms.
    void DoProcess(unsigned int now, unsigned int* consumed, unsigned int* next) override;
    bool IsPaused() override;
    void SetCommonDataSink(ICommonDataSink* sink) override;
    void SetForbidRender(bool forbid) override;
    int32_t StartRecvStats() override;
    int32_t StopRecvStats() override;
    int32_t GetRecvStats(unsigned int* a, unsigned int* b, unsigned int* c, unsigned int* d) override;
    int32_t StartP2pRttStats(unsigned int interval, unsigned int param) override;
    int32_t StopP2pRttStats() override;
    int32_t StartCartonStats() override;
    int32_t StopCartonStats() override;
    int32_t GetCartonStats(const char* key, void* reporter) override;

    // Throws the proxy away and builds the one of the data type, replaying the kept settings.
    void ReBuildRender();
    // A call posted to the render thread, run there: kind 2 draws again, kind 5 drops the queue.
    void RunPostedCall(int kind);
    // Drops the queued frames now (a render without a thread).
    void PreDestroyProxy();

    uint32_t RenderId() const { return m_renderId; }
    uint32_t DataType() const { return m_dataType.load(std::memory_order_acquire); }
    void SetExe(RenderProxyExe* exe) { m_exe.store(exe, std::memory_order_release); }
    RenderProxyExe* Exe() const { return m_exe.load(std::memory_order_acquire); }
    void SetPreDestroyed() { m_preDestroyed.store(true, std::memory_order_release); }
    bool IsPreDestroyed() const { return m_preDestroyed.load(std::memory_order_acquire); }

    // For tests and diagnostics: the current proxy (null without one), the window.
    std::shared_ptr<RenderProxyBase> Proxy();
    void* Window();

private:
    struct Kept {
        bool paused = false;
        bool shown = true;
        int displayMode = 1;
        void* window = nullptr;
        void* rawUser = nullptr;
        int (*rawFrameCallback)(void*, VideoFrame*) = nullptr;
        IPlaySyncTime* sync = nullptr;
        IReversedDataCb* reversed = nullptr;
        ICommonDataSink* sink = nullptr;
        bool winPosSet = false;
        tagRECT winPos{};
        bool recvStats = false;
        bool cartonStats = false;
        bool p2pStats = false;
        unsigned int p2pInterval = 0;
        unsigned int p2pParam = 0;
    };
    // The proxy, or null; the settings lock is taken for the copy only.
    std::shared_ptr<RenderProxyBase> Current();
    // Stores a kept setting and returns the proxy to forward it to: the one in place, else one a
    // rebuild is replaying the settings to; *rebuilding tells whether a rebuild runs.
    std::shared_ptr<RenderProxyBase> Keep(const std::function<void(Kept&)>& change, bool* rebuilding = nullptr);
    // Keep, then the proxy's answer to call (see the setters above).
    int32_t KeepResult(const std::function<void(Kept&)>& change,
                       const std::function<int32_t(RenderProxyBase&)>& call);
    void Write(VideoFrame* frame, const bool* forbid);
    // forbid: the flag the new proxy gets before it is put in place (null: allowed).
    void ReBuildRenderLocked(const bool* forbid);
    // Every setting (given null), or what changed since given.
    static void Replay(RenderProxyBase* proxy, const Kept& kept, const Kept* given);

    const uint32_t m_renderId;
    const WBASE_NOTIFY m_notify;
    const std::shared_ptr<BytesObjectPool> m_pool;  // declared before m_proxy: outlives it
    const uint32_t m_streamId;
    const RenderProxyFactory m_factory;
    std::atomic<uint32_t> m_dataType;
    std::atomic<RenderProxyExe*> m_exe{nullptr};
    std::atomic<bool> m_preDestroyed{false};

    WBASELIB::WLock m_lock;       // DoProcess, rebuild, Destroy
    bool m_destroyed = false;     // under m_lock
    WBASELIB::WLock m_stateLock;  // m_kept, m_keptGeneration, m_proxy, m_pending, m_rebuilding
    Kept m_kept;
    uint64_t m_keptGeneration = 0;
    std::shared_ptr<RenderProxyBase> m_proxy;
    std::shared_ptr<RenderProxyBase> m_pending;  // made by a rebuild, settings being replayed
    bool m_rebuilding = false;
};

// One render thread: presentation passes over its renders, posted calls and removals.
class RenderProxyExe : public WBASELIB::WThread {
public:
    RenderProxyExe();
    // Stops the thread; posted calls still queued are deleted.
    ~RenderProxyExe() override;

    // Appends the render (delay 5 ms) unless listed; the wrapper learns its thread.
    void AddExRender(const std::shared_ptr<RenderProxyWrapper>& wrapper);
    // Takes the render off this thread: asks the thread (9102) and waits up to 1000 ms for it,
    // removes it itself when the thread did not answer, then destroys the wrapper's proxy.
    void DelExRenderEx(RenderProxyWrapper* wrapper);
    // Posts a call (9103) for the render; false (the argument deleted) when the post failed.
    bool PostCall(RenderProxyWrapper* wrapper, int kind, int value, void* pointer);
    uint32_t ThreadProcEx() override;
    // Drops the listed renders (a pool being destroyed).
    void ClearRenders();

    // For tests and diagnostics.
    size_t RenderCount();
    bool Lists(const RenderProxyWrapper* wrapper);
    // The wait chosen after the last pass, and the passes run (counted once the wait is chosen).
    uint32_t LastWaitMs() const { return m_lastWait.load(std::memory_order_acquire); }
    uint64_t Passes() const { return m_passes.load(std::memory_order_acquire); }
    // One presentation pass; returns the next wait (before the 5 ms floor).
    uint32_t DoVideoPresent();

private:
    struct Entry {
        uint32_t delay;
        std::shared_ptr<RenderProxyWrapper> wrapper;
    };
    void Handle(const WBASE_MSG& msg);
    void DoPostCallMsg(RenderProxyWrapper* wrapper, RenderExePostCallBaseArg* arg);
    void DoDestroyRender(RenderProxyWrapper* wrapper, uint32_t renderId);
    void DrainQueue();

    WBASELIB::WLock m_lock;
    std::vector<Entry> m_renders;
    WBASELIB::WSemaphore m_removed{0, 1};
    std::atomic<uint32_t> m_lastWait{0};
    std::atomic<uint64_t> m_passes{0};
};

// The render threads of a threaded manager.
class CRenderExeCenter {
public:
    static constexpr int kMaxThreads = 16;
    static constexpr uint32_t kRendersPerThread = 9;

    explicit CRenderExeCenter(int minThreadNum);
    ~CRenderExeCenter();
    CRenderExeCenter(const CRenderExeCenter&) = delete;
    CRenderExeCenter& operator=(const CRenderExeCenter&) = delete;

    // Once: starts threads 0 to minThreadNum - 1.
    void CheckInit();
    // Gives the render to the started thread with the fewest renders (the lowest index on a
    // tie), first starting one more thread when the renders reach 9 per started thread.
    void StartRender(const std::shared_ptr<RenderProxyWrapper>& wrapper);
    // Takes the render off its thread (see RenderProxyExe::DelExRenderEx).
    void StopRender(RenderProxyWrapper* wrapper);
    // Stops every thread; the pool can be initialised again.
    void Destroy();

    // For tests and diagnostics.
    int StartedThreads();
    uint32_t Renders();
    // The index of the render's thread, -1 when it has none.
    int ThreadIndexOf(const RenderProxyWrapper* wrapper);
    RenderProxyExe& Thread(int index) { return *m_threads[size_t(index)]; }
    bool IsInitialised();

private:
    WBASELIB::WLock m_lock;
    std::array<std::unique_ptr<RenderProxyExe>, kMaxThreads> m_threads;
    const int m_minThreadNum;
    int m_started;
    uint32_t m_renders = 0;
    bool m_initialised = false;
    std::map<const RenderProxyWrapper*, int> m_index;
};

class RenderProxyManager {
public:
    explicit RenderProxyManager(RenderProxyManagerType type);
    // Destroys every render, then (threaded) stops the render threads.
    ~RenderProxyManager();
    RenderProxyManager(const RenderProxyManager&) = delete;
    RenderProxyManager& operator=(const RenderProxyManager&) = delete;

    // A new render id. Without a window the id is entered without a render (never found);
    // otherwise a render for dataType (a FourCC) is built and, threaded, given to a thread.
    uint32_t AddRender(void* window, const WBASE_NOTIFY& notify, uint32_t streamId, uint32_t dataType);
    // The render is no longer found; its queued frames are dropped.
    void PreDestroyRender(uint32_t renderId);
    // Removes the render, takes it off its thread and destroys its proxy; the wrapper goes with
    // the last reference to it.
    void DestroyRender(uint32_t renderId);
    // The render, held for the caller; null (logged) for an unknown id, an id without a render
    // and a pre-destroyed render.
    std::shared_ptr<RenderProxyWrapper> FindRender(uint32_t renderId);

    // A coded frame, video frame header first: the render's forbid flag is set, then the frame is
    // written as "H264" with the header's key-frame bit and size (format's, when given); a proxy
    // the frame makes the render build gets the flag too. False when the render is not found or
    // the frame is shorter than its header.
    bool Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format, bool forbid);
    // The caller's frame as it is; false when not found or null.
    bool Write(uint32_t renderId, VideoFrame* frame);
    // Every render that can be found: the forbid flag (also on a proxy the frame makes the render
    // build), then the frame. Always true.
    bool WriteAllRenderFitAll(VideoFrame* frame, bool forbid);
    // Renders that can be found plus ids without a render.
    uint32_t GetCount();

    // True when found (and forwarded).
    bool ShowText(uint32_t renderId, const wchar_t* text);
    bool ShowText2(uint32_t renderId, const wchar_t* text, unsigned int color, int num, int den, int xPos, int yPos);
    bool ShowText3(uint32_t renderId, int textIndex, const wchar_t* text, unsigned int color, int num, int den,
                   int xPos, int yPos);
    // True when found and the draw was done or posted to the render thread.
    bool OnDraw(uint32_t renderId);
    bool Show(uint32_t renderId, bool show);
    bool SetDisplayMode(uint32_t renderId, int mode);
    bool SetSyncTime(uint32_t renderId, IPlaySyncTime* sync);
    bool SetReversedDataCallback(uint32_t renderId, IReversedDataCb* callback);
    // False for a null pointer or when not found.
    bool GetState(uint32_t renderId, VideoRender_State* state);
    bool GetRenderPos(uint32_t renderId, tagRECT* rect);
    bool GetRenderWinPos(uint32_t renderId, tagRECT* rect);
    bool SetRenderWinPos(uint32_t renderId, tagRECT* rect);
    // The render's result; false / 0 when not found.
    bool SavePicture(uint32_t renderId, const wchar_t* path);
    bool ReadLastFrame(uint32_t renderId, unsigned char* buffer, unsigned int* length);
    int32_t PauseRender(uint32_t renderId, bool pause);
    void SetRawDataCallback(uint32_t renderId, void* user, int (*frameCallback)(void*, VideoFrame*),
                            bool (*rectCallback)(void*, tagRECT*));
    void SetRenderWnd(uint32_t renderId, void* window);
    // The render's result; 0x80004005 when not found.
    int32_t ReadLastFrame2(uint32_t renderId, unsigned char* buffer, unsigned int size, unsigned int* length,
                           tagBITMAPINFOHEADER* format);
    int32_t AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink);
    int32_t RemoveCommonDataSink(uint32_t renderId);
    int32_t StartRecvStats(uint32_t renderId);
    int32_t StopRecvStats(uint32_t renderId);
    int32_t GetRecvStats(uint32_t renderId, unsigned int* a, unsigned int* b, unsigned int* c, unsigned int* d);
    int32_t StartP2pRttStats(uint32_t renderId, unsigned int interval, unsigned int param);
    int32_t StopP2pRttStats(uint32_t renderId);
    int32_t StartCartonStats(uint32_t renderId);
    int32_t StopCartonStats(uint32_t renderId);
    int32_t GetCartonStats(uint32_t renderId, const char* key, void* reporter);

    // For tests and diagnostics.
    RenderProxyManagerType Type() const { return m_type; }
    CRenderExeCenter* ExeCenter() { return m_center.get(); }
    BytesObjectPool* Pool() { return m_pool.get(); }
    // Builds the proxies of renders added from now on (tests put fakes in).
    void SetProxyFactory(RenderProxyFactory factory);

private:
    const RenderProxyManagerType m_type;
    WBASELIB::WLock m_lock;
    std::map<uint32_t, std::shared_ptr<RenderProxyWrapper>> m_renders;
    std::atomic<uint32_t> m_nextId{1};
    std::shared_ptr<BytesObjectPool> m_pool;
    std::unique_ptr<CRenderExeCenter> m_center;
    RenderProxyFactory m_factory;  // under m_lock
};

}  // namespace wvideo
