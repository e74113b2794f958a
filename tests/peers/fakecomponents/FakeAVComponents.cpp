#include "tests/peers/fakecomponents/FakeAVComponents.h"

#include <atomic>
#include <cwchar>
#include <mutex>
#include <sstream>
#include <thread>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WRect.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "tests/peers/fakecomponents/FakeRecorder.h"

namespace fakeav {
namespace {

using detail::Make;
using detail::Recorder;

// The name of the device at that index of a name list, cut to the capacity (with the settings'
// unterminatedNames, the whole buffer is filled, the name repeated, and left without terminator).
HRESULT CopyDeviceName(const std::vector<std::wstring>& names, int32_t index, wchar_t* out, uint32_t capacity,
                       bool unterminated = false) {
    if (index < 0 || static_cast<size_t>(index) >= names.size() || !out || capacity == 0) return E_FAIL;
    if (unterminated && !names[index].empty()) {
        for (uint32_t i = 0; i < capacity; ++i) out[i] = names[index][i % names[index].size()];
        return S_OK;
    }
    std::wcsncpy(out, names[index].c_str(), capacity - 1);
    out[capacity - 1] = 0;
    return S_OK;
}

// What the video fakes received that is not journalled (guarded by detail::Mutex()).
VideoReceived& ReceivedState() {
    static VideoReceived received;
    return received;
}
void NoteParam(const Video_Param* p) {
    if (p == nullptr) return;
    std::lock_guard<std::mutex> lock(detail::Mutex());
    ReceivedState().lastParam = *p;
}
void NoteText(const wchar_t* text) {
    std::wstring copy;
    if (text) copy = text;
    std::lock_guard<std::mutex> lock(detail::Mutex());
    ReceivedState().lastText = std::move(copy);
}

class FakeAudioDevice;
// The fake audio devices alive, newest last; the lock is held through a detector's or capture
// thread's calls, so a device is not freed under them.
std::mutex g_liveAudioLock;
std::vector<FakeAudioDevice*>& LiveAudio() {
    static std::vector<FakeAudioDevice*> live;
    return live;
}


// Statistics calls, noted with their arguments; S_OK.
#define FAKE_STATS0(name)                \
    HRESULT name() override {            \
        rec.Note(#name);                 \
        return S_OK;                     \
    }
#define FAKE_STATS1(name)                \
    HRESULT name(uint32_t id) override { \
        rec.Note(#name, id);             \
        return S_OK;                     \
    }
#define FAKE_STATS3(name)                                      \
    HRESULT name(uint32_t id, uint32_t a, uint32_t b) override { \
        rec.Note(#name, id, a, b);                             \
        return S_OK;                                           \
    }

// GetCartonStats: noted, then the scripted stalls go to the reporter as the device reports them.
HRESULT ReportStalls(Recorder& rec, uint32_t id, const char* name, void* reporter, uint8_t mediaType) {
    rec.Note("GetCartonStats", id, name ? name : "(null)");
    const auto stalls = rec.Read([](Settings& s) { return s.stats.stalls; });
    if (reporter != nullptr)
        for (const auto& [start, duration] : stalls)
            static_cast<IZbpMds*>(reporter)->OnCartonStats(name, mediaType, start, duration, false);
    return S_OK;
}

class FakeAudioDevice : public IAudioDevice, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeAudioDevice(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("AudioDevice", outer, f) {
        std::lock_guard<std::mutex> hold(g_liveAudioLock);
        LiveAudio().push_back(this);
    }
    ~FakeAudioDevice() override {
        std::lock_guard<std::mutex> hold(g_liveAudioLock);
        std::erase(LiveAudio(), this);
    }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    uint32_t GetStmID() override { return 1; }
    uint32_t GetRemoteStmID(uint32_t) override { return 0; }
    int32_t GetCapDevicesCount() override {
        rec.Note("GetCapDevicesCount");
        return rec.Read([](Settings& s) { return static_cast<int32_t>(s.audio.capNames.size()); });
    }
    int32_t GetPlayDevicesCount() override {
        rec.Note("GetPlayDevicesCount");
        return rec.Read([](Settings& s) { return static_cast<int32_t>(s.audio.playNames.size()); });
    }
    HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) override {
        rec.Note("GetCapDeviceInfo", index, capacity);
        return rec.Read([&](Settings& s) { return Name(s, s.audio.capNames, index, name, capacity); });
    }
    HRESULT GetPlayDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) override {
        rec.Note("GetPlayDeviceInfo", index, capacity);
        return rec.Read([&](Settings& s) { return Name(s, s.audio.playNames, index, name, capacity); });
    }
    int32_t GetEncoderCount() override {
        return rec.Read([](Settings& s) { return static_cast<int32_t>(s.audio.encoderNames.size()); });
    }
    HRESULT GetEncoderInfo(int32_t index, int32_t* id, int32_t* bitrate, wchar_t* name, uint32_t capacity) override {
        rec.Note("GetEncoderInfo", index, capacity);
        if (id) *id = 100 + index;
        if (bitrate) *bitrate = 16000;
        return rec.Read([&](Settings& s) { return Name(s, s.audio.encoderNames, index, name, capacity); });
    }
    HRESULT StartCapture(int32_t index) override {
        rec.Note("StartCapture", index);
        return rec.Read([](Settings& s) { return s.audio.startCapture; });
    }
    HRESULT StopCapture() override {
        rec.Note("StopCapture");
        return S_OK;
    }
    HRESULT StartPlay(int32_t index) override {
        rec.Note("StartPlay", index);
        return rec.Read([](Settings& s) { return s.audio.startPlay; });
    }
    HRESULT StopPlay() override {
        rec.Note("StopPlay");
        return S_OK;
    }
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) override {
        rec.Note("AddPlayDataSink", sink ? "sink" : "none", userData);
        return Keep(m_playSinks, sink, userData);
    }
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override {
        rec.Note("RemovePlayDataSink", sink ? "sink" : "none");
        return Drop(m_playSinks, sink);
    }
    HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) override {
        rec.Note("GetPlayDataFormat");
        if (!format) return E_POINTER;
        *format = rec.Read([](Settings& s) { return s.audio.playFormat; });
        return S_OK;
    }
    FAKE_NOT_USED(AddSysPlayDataSink, IAudioDataSink*, uint64_t)
    FAKE_NOT_USED(RemoveSysPlayDataSink, IAudioDataSink*)
    FAKE_NOT_USED(GetSysPlayDataFormat, tWAVEFORMATEX*)
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userData) override {
        rec.Note("AddCapDataSink", sink ? "sink" : "none", userData);
        return Keep(m_capSinks, sink, userData);
    }
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override {
        rec.Note("RemoveCapDataSink", sink ? "sink" : "none");
        return Drop(m_capSinks, sink);
    }
    FAKE_NOT_USED(AddRawCapDataSink, IAudioDataSink*, uint64_t)
    FAKE_NOT_USED(RemoveRawCapDataSink, IAudioDataSink*)
    FAKE_NOT_USED(GetRawCapDataFormat, tWAVEFORMATEX*)
    FAKE_NOT_USED(AddCapProcessedDataSink, IAudioDataSink*, uint64_t)
    FAKE_NOT_USED(RemoveCapProcessedDataSink, IAudioDataSink*)
    FAKE_NOT_USED(GetCapProcessedDataFormat, tWAVEFORMATEX*)
    FAKE_NOT_USED(AddMixDataSink, IAudioDataSink*, uint64_t)
    FAKE_NOT_USED(RemoveMixDataSink, IAudioDataSink*)
    FAKE_NOT_USED(GetMixDataFormat, tWAVEFORMATEX*)
    HRESULT SetParam(int32_t id, void* value, int32_t size) override {
        int64_t v = 0;
        if (value && size == 4) v = *static_cast<int32_t*>(value);
        if (value && size == 1) v = *static_cast<uint8_t*>(value);
        rec.Note("SetParam", id, v, size);
        return S_OK;
    }
    FAKE_NOT_USED(GetParam, int32_t, void*, int32_t)
    uint32_t AddSource(_AudioSourceType type, const tWAVEFORMATEX* format) override {
        rec.Note("AddSource", static_cast<int32_t>(type), format ? "format" : "none");
        return rec.Read([](Settings& s) { return s.audio.nextSource ? s.audio.nextSource++ : 0u; });
    }
    HRESULT RemoveSource(uint32_t id) override {
        rec.Note("RemoveSource", id);
        return S_OK;
    }
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* sync) override {
        rec.Note("SetSyncTime", id, sync ? "clock" : "none");
        return S_OK;
    }
    bool SourceIsExist(uint32_t) override { return false; }
    HRESULT WriteSource(uint32_t id, unsigned char*, uint32_t length) override {
        rec.Note("WriteSource", id, length);
        return S_OK;
    }
    FAKE_NOT_USED(SetSourceVolume, uint32_t, int32_t)
    FAKE_NOT_USED(GetSourceVolume, uint32_t, int32_t*, int32_t*, int32_t*)
    HRESULT GetSourceEnergy(uint32_t id, int32_t* energy, int32_t* maximum, int32_t* minimum) override {
        const int32_t e = rec.Read([&](Settings& s) {
            auto it = s.audio.sourceEnergy.find(id);
            return it == s.audio.sourceEnergy.end() ? 0 : it->second;
        });
        return Energy(e, energy, maximum, minimum);
    }
    FAKE_NOT_USED(SetSourceAlwaysMix, uint32_t, bool)
    FAKE_NOT_USED(GetPlayEnergy, int32_t*, int32_t*, int32_t*)
    HRESULT GetCapEnergy(int32_t* energy, int32_t* maximum, int32_t* minimum) override {
        return Energy(rec.Read([](Settings& s) { return s.audio.capEnergy; }), energy, maximum, minimum);
    }
    HRESULT SetCapVolume(int32_t v) override {
        rec.Note("SetCapVolume", v);
        return S_OK;
    }
    FAKE_NOT_USED(GetCapVolume, int32_t*, int32_t*, int32_t*)
    FAKE_NOT_USED(GetSysCapVolume, int32_t*, int32_t*, int32_t*)
    HRESULT SetPlayVolume(int32_t v) override {
        rec.Note("SetPlayVolume", v);
        return S_OK;
    }
    FAKE_NOT_USED(GetPlayVolume, int32_t*, int32_t*, int32_t*)
    FAKE_NOT_USED(GetSysPlayVolume, int32_t*, int32_t*, int32_t*)
    HRESULT SetCapMute(bool mute) override {
        rec.Note("SetCapMute", mute);
        return S_OK;
    }
    FAKE_NOT_USED(GetCapMute, bool*)
    HRESULT SetPlayMute(bool mute) override {
        rec.Note("SetPlayMute", mute);
        return S_OK;
    }
    FAKE_NOT_USED(GetPlayMute, bool*)
    FAKE_NOT_USED(GetSysPlayMute, bool*)
    FAKE_NOT_USED(GetSysCapMute, bool*)
    HRESULT SetCapInputType(uint32_t type) override {
        rec.Note("SetCapInputType", type);
        return S_OK;
    }
    FAKE_NOT_USED(GetCapInputType, uint32_t*)
    FAKE_NOT_USED(SetPlayLocal, bool)
    FAKE_NOT_USED(GetPlayLocal, bool*)
    FAKE_NOT_USED(SetPlaySoftMute, bool)
    FAKE_NOT_USED(GetPlaySoftMute, bool*)
    HRESULT SetAudioEngine(int32_t engine) override {
        rec.Note("SetAudioEngine", engine);
        return S_OK;
    }
    FAKE_NOT_USED(StartAudioDevice, int32_t, int32_t)
    HRESULT StopAudioDevice() override {
        rec.Note("StopAudioDevice");
        return S_OK;
    }
    FAKE_NOT_USED(StartDelayDetect, char*, uint32_t)
    FAKE_NOT_USED(StopDelayDetect)
    FAKE_NOT_USED(SetEchoDelayTime, int32_t)
    FAKE_NOT_USED(NotifyAudioDeviceChange)
    uint32_t GetSecondStmID() override { return 2; }
    HRESULT SetReversedDataCallback(uint32_t id, IReversedDataCb* callback) override {
        rec.Note("SetReversedDataCallback", id, callback ? "callback" : "none");
        return S_OK;
    }
    FAKE_NOT_USED(GetSourceFormat, uint32_t, uint32_t*, uint32_t*)
    FAKE_NOT_USED(StartSendStats)
    FAKE_STATS0(StopSendStats)
    FAKE_NOT_USED(GetSendStats, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
    FAKE_NOT_USED(StartRecvStats, uint32_t)
    FAKE_STATS1(StopRecvStats)
    FAKE_NOT_USED(GetRecvStats, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
    FAKE_STATS1(StartCartonStats)
    FAKE_STATS1(StopCartonStats)
    HRESULT GetCartonStats(uint32_t id, const char* name, void* reporter) override {
        return ReportStalls(rec, id, name, reporter, 1);
    }
    FAKE_STATS3(StartP2pRttStats)
    FAKE_STATS1(StopP2pRttStats)
    HRESULT SetAuidoDeviceCallback(IAudioDeviceCallback* callback) override {
        rec.Note("SetAuidoDeviceCallback", callback ? "callback" : "none");
        m_callback.store(callback);
        return S_OK;
    }

    // The detector and capture threads' bodies (g_liveAudioLock held by the caller).
    bool Detect(int32_t howl, int32_t state, int32_t delay) {
        IAudioDeviceCallback* callback = m_callback.load();
        if (!callback) return false;
        callback->OnHowlChanged(howl);
        callback->OnDelayDetect(state, delay);
        return true;
    }
    int Deliver(unsigned char* data, uint32_t length) {
        // Under the sinks' lock, so that a removal waits for a delivery under way.
        std::lock_guard<std::mutex> hold(m_sinkLock);
        for (auto& [sink, user] : m_capSinks) sink->OnAudioData(data, length, user);
        for (auto& [sink, user] : m_playSinks) sink->OnAudioData(data, length, user);
        return static_cast<int>(m_capSinks.size() + m_playSinks.size());
    }

private:
    using Sinks = std::vector<std::pair<IAudioDataSink*, uint64_t>>;
    HRESULT Keep(Sinks& list, IAudioDataSink* sink, uint64_t userData) {
        if (!sink) return E_POINTER;
        std::lock_guard<std::mutex> hold(m_sinkLock);
        list.emplace_back(sink, userData);
        return S_OK;
    }
    HRESULT Drop(Sinks& list, IAudioDataSink* sink) {
        std::lock_guard<std::mutex> hold(m_sinkLock);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first == sink) {
                list.erase(it);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    static HRESULT Name(const Settings& s, const std::vector<std::wstring>& names, int32_t index, wchar_t* out,
                        uint32_t capacity) {
        if (s.audio.deviceInfo < 0) return s.audio.deviceInfo;
        return CopyDeviceName(names, index, out, capacity, s.unterminatedNames);
    }

    std::atomic<IAudioDeviceCallback*> m_callback{nullptr};
    std::mutex m_sinkLock;  // the two sink lists; held while the sinks are called
    Sinks m_capSinks;
    Sinks m_playSinks;
    static HRESULT Energy(int32_t value, int32_t* energy, int32_t* maximum, int32_t* minimum) {
        if (energy) *energy = value;
        if (maximum) *maximum = 100;
        if (minimum) *minimum = 0;
        return S_OK;
    }

    Recorder rec{"AudioDevice"};
};

// The render operations of a fake that shows video: what a media receiver calls is journalled,
// and GetRenderWinPos gives the settings' window.
class FakeRenderOps;
// The render managers alive; the lock is held through a render thread's calls, so a manager is
// not freed under them.
std::mutex g_liveRenderLock;
std::vector<FakeRenderOps*>& LiveRenders() {
    static std::vector<FakeRenderOps*> live;
    return live;
}

class FakeRenderOps : public IVideoRenderManager {
public:
    FakeRenderOps(Recorder& r, const char* kind) : rec(r), m_kind(kind) {
        std::lock_guard<std::mutex> hold(g_liveRenderLock);
        LiveRenders().push_back(this);
    }
    ~FakeRenderOps() override {
        std::lock_guard<std::mutex> hold(g_liveRenderLock);
        std::erase(LiveRenders(), this);
    }
    uint32_t GetStmID(uint32_t) override { return 0; }
    // Noted with the notify's mode, callback and message id; render ids count from 1. The
    // record is kept with the render (as a copy, as the render managers do).
    HRESULT AddRender(void*, WBASE_NOTIFY* notify, uint32_t* renderId) override {
        if (notify)
            rec.Note("AddRender", notify->nNotifyMode, notify->pCallback ? "callback" : "none", notify->nMsgID);
        else
            rec.Note("AddRender", "none");
        if (!renderId) return E_POINTER;
        const HRESULT hr = rec.Read([](Settings& s) { return s.video.addRender; });
        if (FAILED(hr)) return hr;
        *renderId = ++m_nextRender;
        std::lock_guard<std::mutex> hold(m_notifyLock);
        m_notifies[*renderId] = notify ? *notify : WBASE_NOTIFY{};
        return S_OK;
    }
    // The record kept with a render (false when the render is not there).
    bool NotifyOf(uint32_t renderId, WBASE_NOTIFY* out) {
        std::lock_guard<std::mutex> hold(m_notifyLock);
        auto it = m_notifies.find(renderId);
        if (it == m_notifies.end()) return false;
        *out = it->second;
        return true;
    }
    const std::string& KindName() const { return m_kind; }
    FAKE_NOT_USED(AddRender2, void*, WBASE_NOTIFY*, uint32_t*, void*)
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* sync) override {
        rec.Note("SetSyncTime", id, sync ? "clock" : "none");
        return S_OK;
    }
    HRESULT RemoveRender(uint32_t id) override {
        rec.Note("RemoveRender", id);
        std::lock_guard<std::mutex> hold(m_notifyLock);
        return m_notifies.erase(id) != 0 ? S_OK : E_FAIL;
    }
    HRESULT Write(uint32_t id, unsigned char*, uint32_t length, tagBITMAPINFOHEADER*) override {
        rec.Note("Write", id, length);
        return S_OK;
    }
    HRESULT SetRenderPos(uint32_t id, tagRECT* rect) override {
        if (!rect) return E_POINTER;
        rec.Note("SetRenderPos", id, rect->left, rect->top, rect->right, rect->bottom);
        return S_OK;
    }
    FAKE_NOT_USED(Show, uint32_t, bool)
    FAKE_NOT_USED(ShowText, uint32_t, const wchar_t*)
    FAKE_NOT_USED(OnDraw, uint32_t)
    FAKE_NOT_USED(SavePicture, uint32_t, const wchar_t*)
    FAKE_NOT_USED(GetState, uint32_t, VideoRender_State*)
    FAKE_NOT_USED(ShowText2, uint32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t)
    FAKE_NOT_USED(ShowText3, uint32_t, int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t)
    HRESULT SetDisplayMode(uint32_t id, int32_t mode) override {
        rec.Note("SetDisplayMode", id, mode);
        return rec.Read([](Settings& s) { return s.video.setDisplayMode; });
    }
    FAKE_NOT_USED(ReadLastFrame, uint32_t, unsigned char*, uint32_t*)
    FAKE_NOT_USED(SetRawDataCallback, uint32_t, void*, int (*)(void*, VideoFrame*), bool (*)(void*, tagRECT*))
    FAKE_NOT_USED(SetRenderWnd, uint32_t, void*)
    FAKE_NOT_USED(GetRenderPos, uint32_t, tagRECT*)
    HRESULT PauseRender(uint32_t id, bool pause) override {
        rec.Note("PauseRender", id, pause);
        return S_OK;
    }
    HRESULT GetRenderWinPos(uint32_t id, tagRECT* rect) override {
        rec.Note("GetRenderWinPos", id);
        if (!rect) return E_POINTER;
        rec.Read([&](Settings& s) {
            rect->left = s.video.renderWin[0];
            rect->top = s.video.renderWin[1];
            rect->right = s.video.renderWin[2];
            rect->bottom = s.video.renderWin[3];
            return 0;
        });
        return S_OK;
    }
    FAKE_NOT_USED(SetRenderWinPos, uint32_t, tagRECT*)
    HRESULT AddCommonDataSink(uint32_t id, ICommonDataSink* sink) override {
        rec.Note("AddCommonDataSink", id, sink ? "sink" : "none");
        return S_OK;
    }
    FAKE_NOT_USED(SetConfig, uint32_t, const void*)
    FAKE_NOT_USED(GetConfig, uint32_t, void*)
    HRESULT RemoveCommonDataSink(uint32_t id) override {
        rec.Note("RemoveCommonDataSink", id);
        return S_OK;
    }
    HRESULT SetReversedDataCallback(uint32_t id, IReversedDataCb* callback) override {
        rec.Note("SetReversedDataCallback", id, callback ? "callback" : "none");
        return S_OK;
    }
    FAKE_NOT_USED(SetCustomRender, uint32_t, uint32_t, IVNCDataSink*)
    FAKE_NOT_USED(ReadLastFrame2, uint32_t, unsigned char*, uint64_t, uint32_t*, tagBITMAPINFOHEADER*)
    FAKE_NOT_USED(Write2, uint32_t, VideoFrame*)
    FAKE_NOT_USED(StartRecvStats, uint32_t)
    FAKE_STATS1(StopRecvStats)
    FAKE_NOT_USED(GetRecvStats, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
    FAKE_STATS1(StartCartonStats)
    FAKE_STATS1(StopCartonStats)
    HRESULT GetCartonStats(uint32_t id, const char* name, void* reporter) override {
        return ReportStalls(rec, id, name, reporter, 2);
    }
    FAKE_STATS3(StartP2pRttStats)
    FAKE_STATS1(StopP2pRttStats)

private:
    Recorder& rec;
    std::string m_kind;
    std::atomic<uint32_t> m_nextRender{0};
    std::mutex m_notifyLock;  // m_notifies; a leaf
    std::map<uint32_t, WBASE_NOTIFY> m_notifies;
};

// A render manager answering one interface id, journalled under its kind.
template <const _GUID* Iid, const char* Kind>
class FakeRenderManagerOf : public FakeRenderOps, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeRenderManagerOf(IUnknown* outer, IComponentFactory* f)
        : FakeRenderOps(rec, Kind), CFrameUnknown("VideoRenderManager", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == *Iid) return GetComponentInterface(static_cast<IVideoRenderManager*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

protected:
    Recorder rec{Kind};
};

constexpr char kVideoRenderManager[] = "VideoRenderManager";
constexpr char kVNCRenderManager[] = "VNCRenderManager";
using FakeVideoRenderManager = FakeRenderManagerOf<&IID_IVideoRenderManager, kVideoRenderManager>;

// The screen-share render manager: AddRender2 refuses as many times as the settings say, then
// hands out render ids counting from 1.
class FakeVNCRenderManager : public FakeRenderManagerOf<&IID_IVNCRenderManager, kVNCRenderManager> {
public:
    using FakeRenderManagerOf::FakeRenderManagerOf;
    HRESULT AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void* config) override {
        rec.Note("AddRender2", wnd, notify ? "notify" : "none", config ? "config" : "none");
        const bool refuse = rec.Read([](Settings& s) { return s.screen.refuseAddRender > 0 && s.screen.refuseAddRender-- > 0; });
        if (refuse || !renderId) return E_FAIL;
        *renderId = ++m_nextId;
        return S_OK;
    }
    HRESULT RemoveRender(uint32_t renderId) override {
        rec.Note("RemoveRender", renderId);
        return S_OK;
    }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IInnerVncViewRM && rec.Read([](Settings& s) { return s.screen.answersInner; })) {
            return GetComponentInterface(static_cast<IInnerVncViewRM*>(&m_inner), ppv);
        }
        return FakeRenderManagerOf::NonDelegatingQueryInterface(iid, ppv);
    }

private:
    // The second interface; its IUnknown operations go to the render manager's owner.
    class Inner : public IInnerVncViewRM {
    public:
        explicit Inner(FakeVNCRenderManager& owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_owner.QueryInterface(iid, ppv); }
        uint32_t AddRef() override { return m_owner.AddRef(); }
        uint32_t Release() override { return m_owner.Release(); }
        HRESULT NotifySessionEvent(uint32_t renderId, int32_t event) override {
            m_owner.rec.Note("NotifySessionEvent", renderId, event);
            return S_OK;
        }

    private:
        FakeVNCRenderManager& m_owner;
    };

    uint32_t m_nextId = 0;
    Inner m_inner{*this};
};

class FakeVideoDevice : public IVideoDevice, public FakeRenderOps, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeVideoDevice(IUnknown* outer, IComponentFactory* f)
        : FakeRenderOps(rec, "VideoDevice"), CFrameUnknown("VideoDevice", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), ppv);
        if (ppv && iid == IID_IVideoRenderManager) {
            if (!rec.Read([](Settings& s) { return s.video.answersRender; })) {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            return GetComponentInterface(static_cast<IVideoRenderManager*>(this), ppv);
        }
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    uint32_t GetStmID() override { return 0; }
    int32_t GetCapDevicesCount() override {
        rec.Note("GetCapDevicesCount");
        return rec.Read([](Settings& s) { return static_cast<int32_t>(s.video.cameras.size()); });
    }
    HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t capacity) override {
        rec.Note("GetCapDeviceInfo", index, capacity);
        return rec.Read([&](Settings& s) {
            return CopyDeviceName(s.video.cameras, index, name, capacity, s.unterminatedNames);
        });
    }
    int32_t GetCapDeviceInfo(VideoCapDeviceInfo* records, uint32_t count) override {
        rec.Note("GetCapDeviceInfo", count);
        return rec.Read([&](Settings& s) {
            uint32_t n = 0;
            for (; records && n < count && n < s.video.cameras.size(); ++n) {
                records[n].nDeviceIndex = n < s.video.ids.size() ? s.video.ids[n] : static_cast<int32_t>(n);
                std::wcsncpy(records[n].szDeviceName, s.video.cameras[n].c_str(), 255);
                records[n].szDeviceName[255] = 0;
            }
            return static_cast<int32_t>(n);
        });
    }
    HRESULT NotifyCapDeviceChange() override {
        rec.Note("NotifyCapDeviceChange");
        return S_OK;
    }
    HRESULT StartCapture(Video_Param* p) override {
        NoteParam(p);
        rec.Note("StartCapture", p ? p->CapParam.nCapDevIndex : -1, p ? p->CapParam.nWidth : 0,
                 p ? p->CapParam.nHeight : 0);
        return rec.Read([](Settings& s) { return s.video.startCapture; });
    }
    HRESULT StopCapture() override {
        rec.Note("StopCapture");
        return S_OK;
    }
    void* GetSurfacetexture() override { return nullptr; }
    FAKE_NOT_USED(SetUseExternalImageData, const tagBITMAPINFOHEADER&)
    FAKE_NOT_USED(AddDataSink, IVideoDataSink*, uint64_t)
    FAKE_NOT_USED(RemoveDataSink, IVideoDataSink*)
    HRESULT SetParam(const Video_Param* p) override {
        NoteParam(p);
        rec.Note("SetParam", p ? p->CapParam.nCapDevIndex : -1, p ? p->CapParam.nWidth : 0,
                 p ? p->CapParam.nHeight : 0);
        return rec.Read([](Settings& s) { return s.video.setParam; });
    }
    HRESULT GetParam(Video_Param* p) override {
        rec.Note("GetParam");
        if (!p) return E_POINTER;
        NoteParam(p);
        *p = rec.Read([](Settings& s) { return s.video.current; });
        return S_OK;
    }
    FAKE_NOT_USED(ShowPropertyPage, void*)
    FAKE_NOT_USED(ShowConfigPage, void*)
    FAKE_NOT_USED(ShowCrossbar, void*)
    int32_t GetVideoInputCount() override {
        return rec.Read([](Settings& s) { return static_cast<int32_t>(s.video.inputs.size()); });
    }
    HRESULT GetVideoInputInfo(int32_t index, wchar_t* name, uint32_t capacity, int32_t* type) override {
        rec.Note("GetVideoInputInfo", index, capacity);
        return rec.Read([&](Settings& s) {
            if (type) *type = s.video.inputType;
            return CopyDeviceName(s.video.inputs, index, name, capacity, s.unterminatedNames);
        });
    }
    FAKE_NOT_USED(GetVideoColor, int32_t, long*)
    FAKE_NOT_USED(SetVideoColor, int32_t, int32_t)
    FAKE_NOT_USED(SetVideoInput, uint32_t, int32_t, bool)
    HRESULT SetText(const wchar_t* text) override {
        NoteText(text);
        rec.Note("SetText", text ? std::wcslen(text) : 0);
        return S_OK;
    }
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override {
        NoteText(text);
        rec.Note("SetText2", text ? std::wcslen(text) : 0, color, num, den, x, y);
        return S_OK;
    }
    HRESULT SetText3(int32_t i, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                     int32_t y) override {
        NoteText(text);
        rec.Note("SetText3", i, text ? std::wcslen(text) : 0, color, num, den, x, y);
        return S_OK;
    }
    HRESULT Enable(bool enable) override {
        rec.Note("Enable", enable);
        return S_OK;
    }
    FAKE_NOT_USED(WriteVideoSample, double, unsigned char*, long)
    FAKE_NOT_USED(AdjustVideoParamByWndSize, uint16_t, uint16_t)
    FAKE_NOT_USED(StartRecordCapEnc)
    FAKE_NOT_USED(StopRecordCapEnc)
    FAKE_NOT_USED(SetEventNotify, WBASE_NOTIFY*)
    FAKE_NOT_USED(SetMinBitrate, uint32_t)
    FAKE_NOT_USED(SetCaptureVideoFrameCallback, void*, int (*)(void*, VideoFrame*))
    HRESULT WriteVideoFrame(VideoFrame* frame) override {
        if (!frame) return E_POINTER;
        std::lock_guard<std::mutex> lock(detail::Mutex());
        ++ReceivedState().frames;
        ReceivedState().lastFrame = *frame;
        return S_OK;
    }
    FAKE_NOT_USED(Enable2, bool, const char*)
    FAKE_NOT_USED(StartSendStats)
    FAKE_STATS0(StopSendStats)
    FAKE_NOT_USED(GetSendStats, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
    HRESULT ReportSendVideoInfo(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e,
                                uint32_t* f) override {
        rec.Note("ReportSendVideoInfo");
        uint32_t* out[6] = {a, b, c, d, e, f};
        return rec.Read([&](Settings& s) {
            for (int i = 0; i < 6; ++i)
                if (out[i]) *out[i] = s.stats.sendVideoInfo[i];
            return S_OK;
        });
    }
    FAKE_NOT_USED(ReleaseSurfacetexture)

private:
    Recorder rec{"VideoDevice"};
};

class FakeMultiAVMP : public IMultiAVMP, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeMultiAVMP(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("MultiAVMP", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IMultiAVMP) return GetComponentInterface(static_cast<IMultiAVMP*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    HRESULT Initialize(avcore::IZbpConnection* connection, IAudioDevice* audio, IVideoRenderManager* video,
                       IVideoRenderManager* vnc, IConfigCenter* config) override {
        rec.Note("Initialize", connection ? "connection" : "none", static_cast<const void*>(audio),
                 static_cast<const void*>(video), static_cast<const void*>(vnc), config ? "config" : "none");
        return rec.Read([](Settings& s) { return s.media.initialize; });
    }
    HRESULT AddSource(uint8_t type, const char* id, IUnknown* source) override {
        rec.Note("AddSource", int(type), id ? id : "(null)", source ? "source" : "none");
        return rec.Read([](Settings& s) { return s.media.addSource; });
    }
    HRESULT AddSource2(uint8_t type, const char* id, IUnknown* source, CHANNELTYPE channel) override {
        rec.Note("AddSource2", int(type), id ? id : "(null)", source ? "source" : "none", channel);
        return S_OK;
    }
    HRESULT RemoveSource(uint8_t type, const char* id) override {
        rec.Note("RemoveSource", int(type), id ? id : "(null)");
        return S_OK;
    }
    HRESULT RemoveAllSource() override {
        rec.Note("RemoveAllSource");
        return S_OK;
    }
    HRESULT EnableWinSizeAdaptive(uint8_t type, const char* id, bool enable) override {
        rec.Note("EnableWinSizeAdaptive", int(type), id ? id : "(null)", enable);
        return S_OK;
    }
    HRESULT SetVideoSourceMaxParam(const char* id, const VideoMaxParam* p) override {
        if (!p) return E_POINTER;
        rec.Note("SetVideoSourceMaxParam", id ? id : "(null)", p->nMaxWidth, p->nMaxHeight, p->nMaxFrameRate,
                 p->nMaxBitrate);
        return S_OK;
    }
    FAKE_NOT_USED(EnableSend, uint8_t, const char*, bool)
    HRESULT StartRecvMedia(const char* user, uint8_t type, const char* id, uint32_t sink) override {
        rec.Note("StartRecvMedia", user ? user : "(null)", int(type), id ? id : "(null)", sink);
        return S_OK;
    }
    HRESULT StartRecvMedia2(const char* user, uint8_t type, const char* id, uint32_t sink, CHANNELTYPE channel) override {
        rec.Note("StartRecvMedia2", user ? user : "(null)", int(type), id ? id : "(null)", sink, channel);
        return S_OK;
    }
    HRESULT StopRecvMedia(const char* user, uint8_t type, const char* id) override {
        rec.Note("StopRecvMedia", user ? user : "(null)", int(type), id ? id : "(null)");
        return S_OK;
    }
    HRESULT PauseRecvMedia(const char* user, uint8_t type, const char* id, bool pause) override {
        rec.Note("PauseRecvMedia", user ? user : "(null)", int(type), id ? id : "(null)", pause ? 1 : 0);
        return S_OK;
    }
    FAKE_NOT_USED(SetDataSink, const char*, uint64_t, uint8_t, const char*, IMediaDataSink*)
    FAKE_NOT_USED(GetQosState, MULTIAV_QOSSTATE*)
    FAKE_NOT_USED(EnableReuseUdpPort, bool)
    FAKE_NOT_USED(WriteMediaSample, const char*, uint8_t, const char*, unsigned char*, uint32_t)
    FAKE_NOT_USED(SimulationLogin, const char*, uint8_t, const char*)
    FAKE_NOT_USED(GetFirstViewStats, const char*)
    void ReportSendQosInfo(uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*) override {}
    void ReportRecvQosInfo(const char*, uint8_t, const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                           uint32_t*) override {}
    FAKE_NOT_USED(RerequestRecvMedia, const char*, const char*)
    FAKE_NOT_USED(RerequestAllRecv)

private:
    Recorder rec{"MultiAVMP"};
};

constexpr char kAudioDevice[] = "AudioDevice";
constexpr char kVideoDevice[] = "VideoDevice";
constexpr char kMultiAVMP[] = "MultiAVMP";

}  // namespace

const ComponentTemplate g_ComponentTemplates_FakeAV[] = {
    {kAudioDevice, &CLSID_AudioDevice, nullptr, Make<FakeAudioDevice, kAudioDevice>},
    {kVideoDevice, &CLSID_VideoDevice, nullptr, Make<FakeVideoDevice, kVideoDevice>},
    {kVideoRenderManager, &CLSID_VideoRenderManager, nullptr, Make<FakeVideoRenderManager, kVideoRenderManager>},
    {kMultiAVMP, &CLSID_MultiAVMP, nullptr, Make<FakeMultiAVMP, kMultiAVMP>},
    {kVNCRenderManager, &CLSID_VNCRenderManager, nullptr, Make<FakeVNCRenderManager, kVNCRenderManager>},
};
const int32_t g_cComponentTemplates_FakeAV = 5;

ZM_IMPLEMENT_COMPONENT_MODULE(FakeAV, nullptr, nullptr)

namespace detail {

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
Settings& State() {
    static Settings settings;
    return settings;
}
std::vector<std::shared_ptr<Journal>>& AllJournals() {
    static std::vector<std::shared_ptr<Journal>> journals;
    return journals;
}
std::vector<std::string>& CallOrder() {
    static std::vector<std::string> order;
    return order;
}

}  // namespace detail

void Locked(const std::function<void(Settings&)>& f) {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    f(detail::State());
}

void Reset() {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    detail::State() = Settings{};
    detail::AllJournals().clear();
    detail::CallOrder().clear();
    ReceivedState() = VideoReceived{};
    detail::HostFramesState() = HostFrames{};
}

HRESULT RegisterAV() { return FWRegisterComponentModule(ZMDll_FakeAV); }

HRESULT CreateAV(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    for (const ComponentTemplate& t : g_ComponentTemplates_FakeAV) {
        if (*t.m_pClsid != clsid) continue;
        int32_t result = S_OK;
        FRAMEWORKSDK::INonDelegatingUnknown* object = t.CreateInstance(nullptr, nullptr, &result);
        if (object == nullptr) return FAILED(result) ? result : E_FAIL;
        object->NonDelegatingAddRef();
        const HRESULT hr = object->NonDelegatingQueryInterface(iid, out);
        object->NonDelegatingRelease();
        return hr;
    }
    return E_NOINTERFACE;
}

VideoReceived Received() {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    return ReceivedState();
}

bool RunAudioDetector(int32_t howl, int32_t state, int32_t delay) {
    bool ran = false;
    std::thread detector([&] {
        std::lock_guard<std::mutex> hold(g_liveAudioLock);
        if (!LiveAudio().empty()) ran = LiveAudio().back()->Detect(howl, state, delay);
    });
    detector.join();
    return ran;
}

int RunAudioData(unsigned char* data, uint32_t length) {
    int called = 0;
    std::thread capture([&] {
        std::lock_guard<std::mutex> hold(g_liveAudioLock);
        if (!LiveAudio().empty()) called = LiveAudio().back()->Deliver(data, length);
    });
    capture.join();
    return called;
}

bool RunRenderEvent(const std::string& kind, uint32_t renderId, uint64_t event) {
    bool ran = false;
    std::thread render([&] {
        std::lock_guard<std::mutex> hold(g_liveRenderLock);
        for (auto it = LiveRenders().rbegin(); it != LiveRenders().rend(); ++it) {
            WBASE_NOTIFY notify{};
            if ((*it)->KindName() != kind || !(*it)->NotifyOf(renderId, &notify)) continue;
            if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || notify.pCallback == nullptr) return;
            notify.pCallback(notify.nMsgID, event, renderId, 0, notify.dwUserData);
            ran = true;
            return;
        }
    });
    render.join();
    return ran;
}

std::vector<std::string> Order(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    std::vector<std::string> out;
    for (const std::string& line : detail::CallOrder())
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

std::vector<Journal> Journals(const std::string& kind) {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    std::vector<Journal> out;
    for (const auto& j : detail::AllJournals())
        if (j->kind == kind) out.push_back(*j);
    return out;
}

std::vector<std::string> Calls(const std::string& kind, size_t n, const std::string& prefix) {
    const std::vector<Journal> all = Journals(kind);
    std::vector<std::string> out;
    if (n >= all.size()) return out;
    for (const std::string& c : all[n].calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

}  // namespace fakeav
