// The whiteboard core behind the component "MultiWhiteBoard": the open boards by board id, the
// app's requests turned into operations of the whiteboard's dispatcher thread (message 6004),
// the whiteboard session's and the server's events, the file events of the whiteboard's files,
// and the listener (IMultiWhiteBoardNotify).
//
// Threads: Init, Create and Destroy run on the owner's thread, never while another call of the
// core runs; the other requests may come from any thread. Open (the board is made and opened
// on the caller's thread) and GetCount run on the caller's thread; everything else (posted
// operations, session events, server messages, file events, and every listener call) runs on
// the dispatcher thread, one message at a time.
//
// Locks, in the order they may be taken:
// - m_lock (recursive) guards the board map, the folder and the conversion output type. It is
//   held while the dispatcher thread handles a message and while Open opens a board, so the
//   boards and the whiteboard's file list are only ever used by one thread at a time: Open and
//   GetCount wait while the whiteboard thread handles a message. Under it the core calls the
//   boards, the file list, the file manager, the session manager's Send, the dispatcher's
//   PostMessage and the module log; none of them calls back into the core on the calling thread.
// - m_modeLock keeps the component's access mode and the posting of access-mode requests in one
//   order; under it only PostMessage and the log are called.
// - m_filterLock guards the kept filter texts, m_pendingLock the payloads of queued requests
//   and the boards whose close is queued; nothing is called under either.
//
// Order of concurrent changes: every participant must end with the server's tree, in which the
// changes stand in the order the server received them. Changes of others arrive in that order.
// A server that echoes a participant's own changes puts them in it too (an echoed insert
// replaces the object, which goes to the end of its page as on the server); the core notices
// the echo (its first own insert coming back: a delete or a change of another may read exactly
// like one's own) and needs nothing more. Until then, an object
// change of another that arrives while own changes are out and not known to be ordered (and no
// request is out: what arrives before a reply came before its request) leaves the order in
// doubt: the core asks for the document again (the get-document request) and, on its reply, the
// boards take the server's documents and the own changes sent after the request are applied
// again on top of them. The own changes kept for that are bounded; when the bound let some go,
// the document is asked for once more after the reply, whose reply holds them. Everything here
// runs on the dispatcher thread.
//
// Listener calls are made with m_lock held: a listener may call any operation of the component
// but Destroy (it runs on the dispatcher thread, which already holds the lock), but must not wait
// for another thread that calls Open or GetCount.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "framecore/base/WTypes.h"
#include "multiwhiteboard/BoundedChanges.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/XMLDocMsgParser.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"

class ISessionManager2;
class IFileManager;
struct IComponentFactory;
struct IMemoryAllocator;
struct WFILELISTITEM;
struct tagSIZE;

namespace multiwhiteboard {

class MultiWBSessionProcessor;

// Sub-ids of the operation message (6004).
enum WBOperation : uint64_t {
    WB_OP_ACCESSMODE = 1,
    WB_OP_WBFOLDER = 2,
    WB_OP_CONVERTTYPE = 3,
    WB_OP_PARENTGUID = 4,
    WB_OP_PAGECOUNT = 5,
    WB_OP_OPENED = 6,
    WB_OP_CLOSEALL = 7,
    WB_OP_CLOSE = 8,
    WB_OP_UPLOAD = 9,
    WB_OP_BKCOLOR = 10,
    WB_OP_CURPAGE = 11,
    WB_OP_ZOOM = 12,
    WB_OP_ROTATE = 13,
    WB_OP_SCROLL = 14,
    WB_OP_ACTIVE = 15,
    WB_OP_INDICATOR = 16,
    WB_OP_ADDOBJECT = 17,
    WB_OP_MODIFYOBJECT = 18,
    WB_OP_DELOBJECT = 19,
};

// The core as the component sees it. Requests return true when queued for the dispatcher
// thread (false before Create, or when the queue is full: nothing is kept then, and an object
// handed in stays the caller's).
class IMultiWBCore {
public:
    virtual bool Init(IComponentFactory* factory, ISessionManager2* sessions, IFileManager* files) = 0;
    virtual void Destroy() = 0;
    // folder (may be null: none yet) is the boards' folder; it is in place before the session
    // is made, so that a file the shared document names at once finds its receive folder.
    virtual bool Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode,
                        uint16_t appId, const char* srvAddr, IMultiWhiteBoardNotify* notify,
                        const char* folder) = 0;
    virtual bool SetAccessMode(uint32_t mode) = 0;
    virtual const char* GetSurpportFilter(WBSurpportFile kind) = 0;
    virtual bool SetWBFolder(const char* folder) = 0;
    virtual bool SetConvertDocOutType(int32_t type) = 0;
    virtual bool SetParentGuid(const _GUID& parent) = 0;
    virtual bool SetDefaultDownloadPageCount(int32_t count) = 0;
    virtual uint32_t GetCount() = 0;
    // The new board's id, 0 on failure.
    virtual uint32_t Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) = 0;
    virtual uint32_t Open(uint32_t userId, uint32_t rights, const char* path, const tagSIZE* size,
                          uint32_t length) = 0;
    virtual bool CloseAll() = 0;
    virtual bool Close(uint32_t boardId) = 0;
    virtual bool UploadDocument(uint32_t boardId, bool saveOnServer) = 0;
    virtual bool SetBkColorIndex(uint32_t boardId, int32_t index) = 0;
    virtual bool SetCurPage(uint32_t boardId, int32_t page) = 0;
    virtual bool SetCurZoom(uint32_t boardId, int32_t zoom) = 0;
    virtual bool SetRotateAngle(uint32_t boardId, WBEmangle angle) = 0;
    virtual bool SetScroll(uint32_t boardId, const tagPOINT& pos) = 0;
    virtual bool SetActive(uint32_t boardId, bool active) = 0;
    virtual bool SetIndicator(uint32_t boardId, const tagPOINT& pos) = 0;
    // The component owns obj once this returns true (also when the board is gone by then).
    virtual bool AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual bool ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual bool DelObject(uint32_t boardId, int32_t page, uint32_t objId) = 0;
    virtual ~IMultiWBCore() = default;
};

IMultiWBCore* CreateMultiWBCore();
// Destroys and deletes the core; nothing for null.
void DestroyMultiWBCore(IMultiWBCore* core);

class MultiWBContainer : public IMultiWBCore,
                         public IMultiWBContainer,
                         public ISessionEventNotify,
                         public IMultiWBFileNotify,
                         public IOperateMsgHandler,
                         public ISessionMsgHandler,
                         public IFileMangerMsgHandler,
                         public IObjectChangeObserver {
public:
    MultiWBContainer();
    ~MultiWBContainer() override;
    MultiWBContainer(const MultiWBContainer&) = delete;
    MultiWBContainer& operator=(const MultiWBContainer&) = delete;

    // --- IMultiWBCore
    bool Init(IComponentFactory* factory, ISessionManager2* sessions, IFileManager* files) override;
    void Destroy() override;
    bool Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                const char* srvAddr, IMultiWhiteBoardNotify* notify, const char* folder) override;
    bool SetAccessMode(uint32_t mode) override;
    const char* GetSurpportFilter(WBSurpportFile kind) override;
    bool SetWBFolder(const char* folder) override;
    bool SetConvertDocOutType(int32_t type) override;
    bool SetParentGuid(const _GUID& parent) override;
    bool SetDefaultDownloadPageCount(int32_t count) override;
    uint32_t GetCount() override;
    uint32_t Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) override;
    uint32_t Open(uint32_t userId, uint32_t rights, const char* path, const tagSIZE* size, uint32_t length) override;
    bool CloseAll() override;
    bool Close(uint32_t boardId) override;
    bool UploadDocument(uint32_t boardId, bool saveOnServer) override;
    bool SetBkColorIndex(uint32_t boardId, int32_t index) override;
    bool SetCurPage(uint32_t boardId, int32_t page) override;
    bool SetCurZoom(uint32_t boardId, int32_t zoom) override;
    bool SetRotateAngle(uint32_t boardId, WBEmangle angle) override;
    bool SetScroll(uint32_t boardId, const tagPOINT& pos) override;
    bool SetActive(uint32_t boardId, bool active) override;
    bool SetIndicator(uint32_t boardId, const tagPOINT& pos) override;
    bool AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) override;
    bool ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) override;
    bool DelObject(uint32_t boardId, int32_t page, uint32_t objId) override;

    // --- IMultiWBContainer (the document parser, on the dispatcher thread). A board the
    // server names must have an id other than 0 that no open board has: anything else makes
    // no board.
    WBContainer* AllocWBContainer(uint32_t id) override;
    void FreeWBContainer(WBContainer* board) override;
    WBContainer* GetWBContainer(uint32_t id) override;
    void OnLoginRep(uint16_t result) override;
    void OnBye() override;
    void OnClearDoc() override;
    void OnGetDocRep() override;
    bool BeginGetDocRep() override;
    void OnRemoteObjectChange(char kind, const char* path, const char* text) override;

    bool IsCloseAsked(uint32_t id) override;

    // --- IObjectChangeObserver (the document processor, on the dispatcher thread)
    void OnObjectChangeSent(char kind, const std::string& path, const std::string& text) override;

    // --- ISessionEventNotify
    void OnSessionCreated() override;
    void OnSessionCreateFailed() override;
    void OnSessionClosed() override;

    // --- IMultiWBFileNotify
    void OnGetSubFile(uint32_t boardId, const _GUID& file, uint32_t page, WSUBFILEITEM* item) override;
    void OnFileError(uint32_t boardId, const _GUID& file, bool upload) override;
    void OnFileFinished(uint32_t boardId, const _GUID& file, bool upload) override;
    void OnFileProgress(uint32_t boardId, const _GUID& file, bool upload, uint32_t total, uint32_t done) override;
    void OnSendFileRep(uint32_t boardId, const _GUID& file, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;

    // --- the dispatcher's messages (each handled under the lock)
    void OnOperateMessage(HandlerMsg* msg) override;
    void OnSessionMessage(uint16_t sessionId) override;
    void OnFileManagerMessage(HandlerMsg* msg) override;

private:
    struct ObjectHolder {
        int32_t page = 0;
        WBGraphicsObj* obj = nullptr;
    };
    struct DelHolder {
        int32_t page = 0;
        uint32_t objId = 0;
    };

    // A new board entered into the map: a fresh id for 0 (never one in use), else that id.
    WBContainer* NewBoard(uint32_t id);
    void RemoveWBContainer(uint32_t id);
    void RemoveAllWBContainer();
    bool IsHaveSameWB(const _GUID& file);
    // The mode a board of that user gets.
    uint32_t BoardAccessMode(uint32_t userId) const;
    // Queues an operation; false (payload not taken) before Create or when it cannot be queued.
    bool Post(WBOperation op, int64_t value, uint64_t payload);
    void FreePayload(const HandlerMsg& msg);
    void RunOperation(const HandlerMsg& msg);
    void CloseAllBoards();

    IComponentFactory* m_factory = nullptr;
    ISessionManager2* m_sessions = nullptr;
    IFileManager* m_fileManager = nullptr;
    IMultiWhiteBoardNotify* m_notify = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    uint32_t m_open_mode = 0;
    // Read by callers' threads (Open), changed by SetAccessMode and the dispatcher thread.
    std::atomic<uint32_t> m_access_mode{0};
    std::string m_wb_folder;          // under m_lock
    int32_t m_convert_out_type = 0;   // under m_lock
    uint32_t m_local_user = 0;
    _GUID m_doc{};
    uint32_t m_check_code = 0;
    uint16_t m_app_id = 0;
    std::string m_srv_addr;
    std::atomic<MsgDispatcher*> m_dispatcher{nullptr};
    std::unique_ptr<MsgDispatcher> m_dispatcherOwner;
    std::unique_ptr<XMLDocMsgParser> m_parser;
    std::unique_ptr<MultiWBSessionProcessor> m_session;
    MultiWBFileManager m_files;
    std::map<uint32_t, std::unique_ptr<WBContainer>> m_boards;  // under m_lock
    std::recursive_mutex m_lock;
    // Keeps the component's access mode and the order of its requests alike.
    std::mutex m_modeLock;
    std::mutex m_filterLock;
    // Payloads of posted requests not yet handled, with their sub-id; nothing is called under it.
    std::mutex m_pendingLock;
    std::map<uint64_t, uint64_t> m_pending;
    // Boards whose close was asked for and is still queued, once per request (under m_pendingLock).
    std::multiset<uint32_t> m_closeAsked;
    std::map<uint32_t, std::string> m_filters;  // under m_filterLock

    // The order of concurrent changes (dispatcher thread; see above).
    struct SentChange {
        uint32_t afterRequest = 0;  // get-document requests made before it was sent
        char kind = 0;
        std::string path;
        std::string text;
    };
    // Applies an own change again through the parser (not taken for a change of another).
    void Replay(const SentChange& change);
    // Writes a get-document request (logged in, session present); true when it went out.
    bool AskForDocumentAgain();
    uint32_t m_docRequests = 0;
    uint32_t m_docReplies = 0;
    bool m_settlingReply = false;
    bool m_unordered = false;     // own changes sent since the last request
    bool m_serverEchoes = false;  // an own change came back from the server
    bool m_replaying = false;
    // Own inserts not yet seen back (until an echo: enough for a burst of drawing), and own
    // changes sent while a request is out (to apply again on its reply); each bounded by count
    // and by bytes, so that a server that never echoes or never answers does not have every
    // later change kept, however large its objects.
    static constexpr size_t kEchoWatchMost = 1024;
    static constexpr size_t kEchoWatchBytesMost = 4u << 20;
    static constexpr size_t kSinceRequestMost = 65536;
    static constexpr size_t kSinceRequestBytesMost = 4u << 20;
    BoundedChanges<std::string> m_echoWatch{kEchoWatchMost, kEchoWatchBytesMost};
    BoundedChanges<SentChange> m_sinceRequest{kSinceRequestMost, kSinceRequestBytesMost};
    bool m_sinceDropped = false;  // own changes dropped from m_sinceRequest since the last request
    bool m_sinceDropLogged = false;
};

}  // namespace multiwhiteboard
