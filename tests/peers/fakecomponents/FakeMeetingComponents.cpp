// Fakes of the meeting's components whose modules are not built yet: "OnlineManager" (with its
// two meeting tunnels and a signalling connection), "FileManager2", "MultiWhiteBoard",
// "VncHostMP" and "VncViewMP". They answer from the settings and journal every call (see
// FakeAVComponents.h).
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "filemanager/IFileManager.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/startup/FrameWorkStartup.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "onlinemanager/IOnlineManager.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/RecordingConnection.h"
#include "tests/peers/fakecomponents/FakeRecorder.h"

namespace fakeav {
namespace {

using detail::Make;
using detail::Recorder;

std::string Narrow(const wchar_t* text) {
    if (!text) return "(null)";
    char out[1024] = {};
    WBASELIB::ConvertUnicodeToUtf8(text, out, sizeof(out) - 1);
    return out;
}

const char* Text(const char* text) { return text ? text : "(null)"; }

// The signalling connection the online manager hands the media component: the recording
// connection of the signalling tests, answering its own interface id.
class FakeZbpConnection : public zbptest::RecordingConnection {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        rec.Note("QueryInterface", iid == avcore::IID_IZbpConnection ? "connection" : "other");
        if (iid != avcore::IID_IZbpConnection) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // Owned by the online manager; counts are only journalled.
    uint32_t AddRef() override {
        rec.Note("AddRef");
        return 2;
    }
    uint32_t Release() override {
        rec.Note("Release");
        return 1;
    }

private:
    Recorder rec{"ZbpConnection"};
};

// One meeting tunnel; JoinMeeting reports the settings' join state to the listeners from a
// thread of its own, as the signalling thread would.
class FakeMeetingTunnel : public onlinemanager::IMeetingTunnel {
public:
    explicit FakeMeetingTunnel(int type) : m_type(type) {}
    void AddNotify(onlinemanager::IMeetingTunnelNotify* notify) override {
        rec.Note("AddNotify", m_type, notify ? "notify" : "none");
        if (notify && std::find(m_listeners.begin(), m_listeners.end(), notify) == m_listeners.end())
            m_listeners.push_back(notify);
    }
    void RmvNotify(onlinemanager::IMeetingTunnelNotify* notify) override {
        rec.Note("RmvNotify", m_type, notify ? "notify" : "none");
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), notify), m_listeners.end());
    }
    void ClearNotify() override {
        rec.Note("ClearNotify", m_type);
        m_listeners.clear();
    }
    bool JoinMeeting(onlinemanager::JoinData data) override {
        char guid[64] = {};
        std::snprintf(guid, sizeof(guid), "%08x", data.guidMeeting.Data1);
        rec.Note("JoinMeeting", m_type, guid, data.dwUserID, data.dwCheckCode, data.wAppID,
                 data.strSrvAddr.empty() ? "(empty)" : data.strSrvAddr);
        const auto [joined, state] = rec.Read([](Settings& s) { return std::make_pair(s.online.join, s.online.joinState); });
        if (state >= 0) {
            const std::vector<onlinemanager::IMeetingTunnelNotify*> listeners = m_listeners;
            std::thread([&] {
                for (auto* l : listeners) l->OnTunnelStateChanged(static_cast<onlinemanager::ErrCode>(state));
            }).join();
        }
        return joined;
    }
    bool LeaveMeeting() override {
        rec.Note("LeaveMeeting", m_type);
        return rec.Read([](Settings& s) { return s.online.leave; });
    }

private:
    Recorder rec{"MeetingTunnel"};
    int m_type;
    std::vector<onlinemanager::IMeetingTunnelNotify*> m_listeners;
};

class FakeOnlineManager : public onlinemanager::IOnlineManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeOnlineManager(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("OnlineManager", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == onlinemanager::IID_OnlineManager)
            return GetComponentInterface(static_cast<onlinemanager::IOnlineManager*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    int32_t Initialize(IUnknown* web) override {
        rec.Note("Initialize", web ? "web" : "none");
        return rec.Read([](Settings& s) { return s.online.initialize; });
    }
    HRESULT GetZbpConnectionForAVMP(IUnknown** out) override {
        rec.Note("GetZbpConnectionForAVMP");
        if (!out) return E_POINTER;
        *out = rec.Read([](Settings& s) { return s.online.connection; }) ? &m_connection : nullptr;
        return *out ? S_OK : E_FAIL;
    }
    FAKE_NOT_USED(GetPaasOnline, onlinemanager::IPaasOnline**)
    HRESULT GetMeetingTunnel(onlinemanager::TunnelType type, onlinemanager::IMeetingTunnel** out) override {
        rec.Note("GetMeetingTunnel", int(type));
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!rec.Read([](Settings& s) { return s.online.tunnel; })) return E_FAIL;
        if (type == onlinemanager::kTunnelPlatform) *out = &m_platform;
        if (type == onlinemanager::kTunnelGateway) *out = &m_gateway;
        return *out ? S_OK : E_INVALIDARG;
    }
    HRESULT Destroy() override {
        rec.Note("Destroy");
        return S_OK;
    }

private:
    Recorder rec{"OnlineManager"};
    FakeZbpConnection m_connection;
    FakeMeetingTunnel m_platform{onlinemanager::kTunnelPlatform};
    FakeMeetingTunnel m_gateway{onlinemanager::kTunnelGateway};
};

class FakeFileManager : public IFileManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeFileManager(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("FileManager", outer, f) {}
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IFileManager) return GetComponentInterface(static_cast<IFileManager*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    HRESULT Initialize(IUnknown* source, const char* upload, const char* download) override {
        rec.Note("Initialize", source ? "sessions" : "none", Text(upload), Text(download));
        return rec.Read([](Settings& s) { return s.files.initialize; });
    }
    HRESULT Login(uint16_t appId, const char* addr, const char* roomNode, uint32_t terminal, uint32_t roomId,
                  uint32_t loginType, const char* userNode, const wchar_t* name, const char* userPassword,
                  const char* roomPassword, const char* token, IFileListNotify* notify) override {
        rec.Note("Login", appId, Text(addr), Text(roomNode), terminal, roomId, loginType, Text(userNode), Narrow(name),
                 Text(userPassword), Text(roomPassword), Text(token), notify ? "notify" : "none");
        const auto [hr, report] = rec.Read([](Settings& s) { return std::make_pair(s.files.login, s.files.loginReport); });
        if (notify && report >= 0) notify->OnLoginResult(7, 2, true, static_cast<uint32_t>(report));
        return hr;
    }
    HRESULT Logout() override {
        rec.Note("Logout");
        return S_OK;
    }
    FAKE_NOT_USED(AddDir, _GUID*, const _GUID&, const wchar_t*)
    FAKE_NOT_USED(DeleteDir, _GUID*)
    FAKE_NOT_USED(DeleteFile, _GUID*)
    FAKE_NOT_USED(Rename, _GUID*, const wchar_t*)
    FAKE_NOT_USED(MoveFile, _GUID*, _GUID*)
    uint32_t StartSendFile(_GUID*, const wchar_t*, const wchar_t*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM*, const wchar_t*, const wchar_t*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile3(_GUID*, const _GUID*, const wchar_t*, const wchar_t*, uint8_t, const char*, uint32_t,
                            WBASE_NOTIFY*) override {
        return 0;
    }
    FAKE_NOT_USED(GetFileSrvInfo, uint32_t, uint32_t*, uint16_t*, char*, uint32_t)
    FAKE_NOT_USED(GetFileConvertInfo, uint32_t, FileConvertInfo*)
    uint32_t StartRecvFile(_GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, bool,
                           WBASE_NOTIFY*) override {
        return 0;
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    FAKE_NOT_USED(GetSubFileInfo, uint32_t, uint32_t, WSUBFILEITEM*)
    FAKE_NOT_USED(TransferSubFile, uint32_t, uint32_t, uint32_t, bool)
    FAKE_NOT_USED(ContinuedFile, uint32_t)
    FAKE_NOT_USED(PauseFile, uint32_t)
    FAKE_NOT_USED(StopFile, uint32_t)
    FAKE_NOT_USED(StopConvertFile, const _GUID&)
    FAKE_NOT_USED(GetProgress, uint32_t, uint32_t*, uint32_t*)
    FAKE_NOT_USED(GetFileUrl, uint32_t, wchar_t*, uint32_t)
    uint32_t GetErrorCode(uint32_t) override { return 0; }
    bool EnableSaveFileInServer() override { return false; }
    FAKE_NOT_USED(Refresh)

private:
    Recorder rec{"FileManager2"};
};

class FakeWhiteBoard : public multiwhiteboard::IWMultiWhiteBoard, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeWhiteBoard(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("MultiWhiteBoard", outer, f) {}
    // With whiteboard.reuseStorage the block of a freed whiteboard is kept for the next one.
    static void* operator new(std::size_t size) {
        {
            std::lock_guard<std::mutex> lock(detail::Mutex());
            if (void* kept = std::exchange(s_kept, nullptr)) return kept;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p) {
        {
            std::lock_guard<std::mutex> lock(detail::Mutex());
            if (detail::State().whiteboard.reuseStorage && s_kept == nullptr) {
                s_kept = p;
                return;
            }
        }
        ::operator delete(p);
    }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == multiwhiteboard::IID_IWMultiWhiteBoard)
            return GetComponentInterface(static_cast<multiwhiteboard::IWMultiWhiteBoard*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    HRESULT Initialize(IUnknown* sessions, IUnknown* files) override {
        rec.Note("Initialize", sessions ? "sessions" : "none", files ? "files" : "none");
        return rec.Read([](Settings& s) { return s.whiteboard.initialize; });
    }
    HRESULT Create(uint32_t mode, const _GUID* doc, uint32_t user, uint32_t check, uint16_t app, const char* addr,
                   const char* folder, multiwhiteboard::IMultiWhiteBoardNotify* notify) override {
        rec.Note("Create", mode, doc ? doc->Data1 : 0, user, check, app, Text(addr), Text(folder),
                 notify ? "notify" : "none");
        return rec.Read([notify](Settings& s) {
            if (s.whiteboard.create == 0) s.whiteboard.notify = notify;
            return s.whiteboard.create;
        });
    }
    HRESULT Destroy() override {
        rec.Note("Destroy");
        return S_OK;
    }
    HRESULT SetAccessMode(uint32_t mode) override {
        rec.Note("SetAccessMode", mode);
        return S_OK;
    }
    HRESULT SetParentGuid(const _GUID& parent) override {
        rec.Note("SetParentGuid", parent.Data1, parent.Data2, parent.Data3, int(parent.Data4[7]));
        return S_OK;
    }
    const char* GetFileFilter(multiwhiteboard::WBSurpportFile) override { return nullptr; }
    HRESULT SetWBFolder(const char* folder) override {
        rec.Note("SetWBFolder", Text(folder));
        return S_OK;
    }
    HRESULT SetDefaultConvertDocOutType(int32_t type) override {
        rec.Note("SetDefaultConvertDocOutType", type);
        return S_OK;
    }
    HRESULT SetDefaultDownloadPageCount(int32_t count) override {
        rec.Note("SetDefaultDownloadPageCount", count);
        return S_OK;
    }
    uint32_t GetCount() override {
        rec.Note("GetCount");
        return rec.Read([](Settings& s) { return s.whiteboard.count; });
    }
    HRESULT Clear() override {
        rec.Note("Clear");
        return S_OK;
    }
    HRESULT Close(uint32_t board) override {
        rec.Note("Close", board);
        return S_OK;
    }
    uint32_t Open(uint32_t user, uint32_t rights, const char* path, tagSIZE* size, uint32_t length) override {
        rec.Note("Open", user, rights, Text(path), size ? size->cx : -1, size ? size->cy : -1, length);
        return rec.Read([](Settings& s) { return s.whiteboard.openId; });
    }
    uint32_t Open(uint32_t user, uint32_t rights, const WFILELISTITEM& item) override {
        rec.Note("OpenItem", user, rights, item.guidFile.Data1, Narrow(item.strFileName), item.dwFileSize);
        return rec.Read([](Settings& s) { return s.whiteboard.openId; });
    }
    HRESULT UploadDocument(uint32_t board, bool save) override {
        rec.Note("UploadDocument", board, int(save));
        return S_OK;
    }
    HRESULT SetBkColorIndex(uint32_t board, int32_t index) override {
        rec.Note("SetBkColorIndex", board, index);
        return S_OK;
    }
    HRESULT SetCurPage(uint32_t board, int32_t page) override {
        rec.Note("SetCurPage", board, page);
        if (const auto passOn = rec.Read([](Settings& s) { return s.whiteboard.passOnSetCurPage; })) passOn(board, page);
        return S_OK;
    }
    HRESULT SetCurZoom(uint32_t board, int32_t zoom) override {
        rec.Note("SetCurZoom", board, zoom);
        return S_OK;
    }
    HRESULT SetRotateAngle(uint32_t board, multiwhiteboard::WBEmangle angle) override {
        rec.Note("SetRotateAngle", board, int(angle));
        return S_OK;
    }
    HRESULT SetScroll(uint32_t board, const tagPOINT& pos) override {
        rec.Note("SetScroll", board, pos.x, pos.y);
        return S_OK;
    }
    HRESULT SetActive(uint32_t board, bool active) override {
        rec.Note("SetActive", board, int(active));
        return S_OK;
    }
    HRESULT SetIndicator(uint32_t board, tagPOINT pos) override {
        rec.Note("SetIndicator", board, pos.x, pos.y);
        return S_OK;
    }
    // As the component: no object or a negative page is refused (1) and the object stays the
    // caller's; otherwise the object is taken (journalled and freed).
    HRESULT AddObject(uint32_t board, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override {
        return TakeObject("AddObject", board, page, obj, rec.Read([](Settings& s) { return s.whiteboard.passOn; }));
    }
    HRESULT ModifyObject(uint32_t board, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override {
        return TakeObject("ModifyObject", board, page, obj);
    }
    HRESULT DelObject(uint32_t board, int32_t page, uint32_t id) override {
        rec.Note("DelObject", board, page, id);
        if (page < 0) return 1;
        if (const auto passOn = rec.Read([](Settings& s) { return s.whiteboard.passOnDelete; })) passOn(board, page, id);
        return S_OK;
    }

private:
    // "<name> <board> <page> id=<id> type=<type>" and, for point objects, " pts=x,y;... w=<width>
    // c=<colour hex>", and for line objects " style=<style>".
    HRESULT TakeObject(const char* name, uint32_t board, int32_t page, multiwhiteboard::WBGraphicsObj* obj,
                       const std::function<void(uint32_t, int32_t, multiwhiteboard::WBGraphicsObj*)>& passOn = {}) {
        if (obj == nullptr || page < 0) {
            rec.Note(name, board, page, "refused");
            return 1;
        }
        std::ostringstream out;
        out << "id=" << obj->m_id << " type=" << int(obj->m_obj_type);
        if (const auto* p = dynamic_cast<const multiwhiteboard::WBPointGraphics*>(obj)) {
            out << " pts=";
            for (const tagPOINT& pt : p->m_point) out << pt.x << ',' << pt.y << ';';
            out << " w=" << int(p->m_point_width) << " c=" << std::hex << p->m_point_color << std::dec;
        }
        if (const auto* l = dynamic_cast<const multiwhiteboard::WBLineGraphics*>(obj)) out << " style=" << l->m_line_style;
        rec.Note(name, board, page, out.str());
        if (passOn)
            passOn(board, page, obj);
        else
            delete obj;
        return S_OK;
    }

    Recorder rec{"MultiWhiteBoard"};
    static inline void* s_kept = nullptr;   // guarded by detail::Mutex()
};

// The screen-share hosts and viewers alive, each list under its lock, held through an event
// thread's call of a notify record so that none is freed under it.
template <class T>
struct LiveList {
    std::mutex lock;
    std::vector<T*> items;
    void Add(T* p) {
        std::lock_guard<std::mutex> hold(lock);
        items.push_back(p);
    }
    void Remove(T* p) {
        std::lock_guard<std::mutex> hold(lock);
        std::erase(items, p);
    }
    // The newest one's record called (event, param, kind) on a thread of its own.
    bool Fire(uint32_t kind, uint64_t event, int64_t param) {
        bool ran = false;
        std::thread t([&] {
            std::lock_guard<std::mutex> hold(lock);
            if (items.empty()) return;
            const WBASE_NOTIFY notify = items.back()->Notify();
            if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || notify.pCallback == nullptr) return;
            notify.pCallback(notify.nMsgID, event, param, kind, notify.dwUserData);
            ran = true;
        });
        t.join();
        return ran;
    }
};

// The host keeps the notify record it was initialised with and the configuration it was started
// or last configured with; it takes H.264 frames only in share mode 4, as the real host does.
class FakeVncHost : public IVncHostMP, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeVncHost(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("VncHostMP", outer, f) { Live().Add(this); }
    ~FakeVncHost() override { Live().Remove(this); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IVncHostMP) return GetComponentInterface(static_cast<IVncHostMP*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    HRESULT Initialize(IUnknown* session, WBASE_NOTIFY* notify, IMultiAVMP* media, IAudioDevice* audio) override {
        rec.Note("Initialize", session ? "sessions" : "none", notify ? "notify" : "none", media ? "media" : "none",
                 audio ? "audio" : "none");
        std::lock_guard<std::mutex> hold(m_lock);
        m_notify = notify ? *notify : WBASE_NOTIFY{};
        return S_OK;
    }
    HRESULT StartHost(_GUID room, uint32_t user, uint32_t check, uint16_t app, const char* addr,
                      VNCHostConfig* config) override {
        rec.Note("StartHost", room.Data1, user, check, app, Text(addr), config ? "config" : "none");
        Keep(config);
        return S_OK;
    }
    HRESULT StartHostZbp(VNCHostConfig* config) override {
        rec.Note("StartHostZbp", config ? "config" : "none");
        Keep(config);
        return S_OK;
    }
    // Noted with the share mode, the rectangle, the sound flag and whether an image source is set.
    HRESULT SetConfig(VNCHostConfig* config) override {
        if (!config) return E_POINTER;
        rec.Note("SetConfig", config->nShareMode, config->rcShare.left, config->rcShare.top, config->rcShare.right,
                 config->rcShare.bottom, int(config->bShareSound), config->imageSource ? "source" : "none");
        Keep(config);
        return S_OK;
    }
    HRESULT GetConfig(VNCHostConfig* config) override {
        if (!config) return E_POINTER;
        std::lock_guard<std::mutex> hold(m_lock);
        *config = m_config;
        return S_OK;
    }
    FAKE_NOT_USED(SetAudioVolume, int32_t)
    FAKE_NOT_USED(GetAudioVolume, int32_t*)
    HRESULT StopHost() override {
        rec.Note("StopHost");
        return S_OK;
    }
    HRESULT WriteRawH264(const uint8_t* data, uint32_t length) override {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_config.nShareMode != kVncShareH264) return E_FAIL;
        }
        std::lock_guard<std::mutex> lock(detail::Mutex());
        HostFrames& frames = detail::HostFramesState();
        ++frames.frames;
        frames.lastData = data;
        frames.lastLength = length;
        return S_OK;
    }
    FAKE_NOT_USED(WriteRawPcm, const uint8_t*, uint32_t)
    FAKE_NOT_USED(Reserved)

    WBASE_NOTIFY Notify() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_notify;
    }
    static LiveList<FakeVncHost>& Live() {
        static LiveList<FakeVncHost> live;
        return live;
    }

private:
    void Keep(const VNCHostConfig* config) {
        if (!config) return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_config = *config;
    }

    Recorder rec{"VncHostMP"};
    std::mutex m_lock;  // the record and the configuration; a leaf
    WBASE_NOTIFY m_notify{};
    VNCHostConfig m_config;
};

// The viewer keeps the configuration it was started with and the notify record it was
// initialised with; StopView notes whether it ran on the thread that made the viewer ("caller")
// or on another one ("other thread").
class FakeVncView : public IVncViewMP, public FRAMEWORKSDK::CFrameUnknown {
public:
    FakeVncView(IUnknown* outer, IComponentFactory* f) : CFrameUnknown("VncViewMP", outer, f) { Live().Add(this); }
    ~FakeVncView() override { Live().Remove(this); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override {
        if (ppv && iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }
    HRESULT Initialize(IUnknown* session, const WBASE_NOTIFY* notify) override {
        rec.Note("Initialize", session ? "sessions" : "none", notify ? notify->nMsgID : 0u);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_notify = notify ? *notify : WBASE_NOTIFY{};
        }
        return rec.Read([](Settings& s) { return s.screen.viewInitialize; });
    }
    HRESULT StartView(const _GUID& share, uint32_t local, uint32_t remote, uint32_t check, uint16_t app,
                      const char* addr, const VNCViewConfig_S* config) override {
        if (config) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_config = *config;
        }
        rec.Note("StartView", share.Data1, local, remote, check, app, Text(addr), config ? config->nZoomPercent : -1);
        return S_OK;
    }
    HRESULT SetConfig(const VNCViewConfig_S* config) override {
        if (!config) return E_POINTER;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_config = *config;
        }
        rec.Note("SetConfig", config->rcView[0], config->rcView[1], config->rcView[2], config->rcView[3]);
        return S_OK;
    }
    HRESULT GetConfig(VNCViewConfig_S* config) override {
        if (!config) return E_POINTER;
        std::lock_guard<std::mutex> hold(m_lock);
        *config = m_config;
        return S_OK;
    }
    HRESULT StopView() override {
        rec.Note("StopView", std::this_thread::get_id() == m_maker ? "caller" : "other thread");
        return S_OK;
    }
    FAKE_NOT_USED(SetCustomRender, uint32_t, IVNCDataSink*)
    FAKE_NOT_USED(StartNoNetView, const VNCViewConfig_S*)
    FAKE_NOT_USED(WriteVncData, const uint8_t*, uint32_t)
    FAKE_NOT_USED(SetCommonDataSink, ICommonDataSink*)
    FAKE_NOT_USED(RegistInnerRenderRawDataCallback, void*, int (*)(void*, VideoFrame*))

    WBASE_NOTIFY Notify() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_notify;
    }
    static LiveList<FakeVncView>& Live() {
        static LiveList<FakeVncView> live;
        return live;
    }

private:
    Recorder rec{"VncViewMP"};
    std::thread::id m_maker = std::this_thread::get_id();
    std::mutex m_lock;  // the record and the configuration; a leaf
    WBASE_NOTIFY m_notify{};
    VNCViewConfig_S m_config;
};

constexpr char kOnlineManager[] = "OnlineManager";
constexpr char kFileManager2[] = "FileManager2";
constexpr char kMultiWhiteBoard[] = "MultiWhiteBoard";
constexpr char kVncHostMP[] = "VncHostMP";
constexpr char kVncViewMP[] = "VncViewMP";

}  // namespace
}  // namespace fakeav

const ComponentTemplate g_ComponentTemplates_FakeMeeting[] = {
    {fakeav::kOnlineManager, &onlinemanager::CLSID_OnlineManager, nullptr,
     fakeav::Make<fakeav::FakeOnlineManager, fakeav::kOnlineManager>},
    {fakeav::kFileManager2, &CLSID_FileManager2, nullptr, fakeav::Make<fakeav::FakeFileManager, fakeav::kFileManager2>},
    {fakeav::kMultiWhiteBoard, &multiwhiteboard::CLSID_WMultiWhiteBoard, nullptr,
     fakeav::Make<fakeav::FakeWhiteBoard, fakeav::kMultiWhiteBoard>},
    {fakeav::kVncHostMP, &CLSID_VncHostMP, nullptr, fakeav::Make<fakeav::FakeVncHost, fakeav::kVncHostMP>},
    {fakeav::kVncViewMP, &CLSID_VncViewMP, nullptr, fakeav::Make<fakeav::FakeVncView, fakeav::kVncViewMP>},
};
const int32_t g_cComponentTemplates_FakeMeeting = 5;
// The same without the online manager (the first entry), for a framework that keeps the real one.
const ComponentTemplate* const g_ComponentTemplates_FakeMeetingBesideOnline = g_ComponentTemplates_FakeMeeting + 1;
const int32_t g_cComponentTemplates_FakeMeetingBesideOnline = g_cComponentTemplates_FakeMeeting - 1;

ZM_IMPLEMENT_COMPONENT_MODULE(FakeMeeting, nullptr, nullptr)
ZM_IMPLEMENT_COMPONENT_MODULE(FakeMeetingBesideOnline, nullptr, nullptr)

namespace fakeav {

HRESULT RegisterMeeting(bool withOnlineManager) {
    return FWRegisterComponentModule(withOnlineManager ? ZMDll_FakeMeeting : ZMDll_FakeMeetingBesideOnline);
}

bool RunVncHostEvent(uint32_t kind, uint64_t event, int64_t param) { return FakeVncHost::Live().Fire(kind, event, param); }
bool RunVncViewEvent(uint32_t kind, uint64_t event, int64_t param) { return FakeVncView::Live().Fire(kind, event, param); }

HostFrames ReceivedH264() {
    std::lock_guard<std::mutex> lock(detail::Mutex());
    return detail::HostFramesState();
}

namespace detail {

HostFrames& HostFramesState() {
    static HostFrames frames;
    return frames;
}

}  // namespace detail

}  // namespace fakeav
