#include "multiwhiteboard/MultiWBContainer.h"

#include <cstring>
#include <vector>

#include "filemanager/IFileManager.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/MultiWBSessionProcessor.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

bool CoreSameGuid(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }

// Requests whose last parameter is a payload the handler frees.
bool CarriesPayload(uint64_t op) {
    switch (op) {
        case WB_OP_WBFOLDER:
        case WB_OP_PARENTGUID:
        case WB_OP_SCROLL:
        case WB_OP_INDICATOR:
        case WB_OP_ADDOBJECT:
        case WB_OP_MODIFYOBJECT:
        case WB_OP_DELOBJECT:
            return true;
        default:
            return false;
    }
}

bool CoreNullGuid(const _GUID& g) {
    static const _GUID zero{};
    return CoreSameGuid(g, zero);
}

}  // namespace

IMultiWBCore* CreateMultiWBCore() {
    auto* core = new MultiWBContainer;
    WB_LOG("CreateMultiWBCore :%p.\n", static_cast<void*>(core));
    return core;
}

void DestroyMultiWBCore(IMultiWBCore* core) {
    WB_LOG("DestroyMultiWBCore :%p.\n", static_cast<void*>(core));
    if (core == nullptr) return;
    core->Destroy();
    delete core;
}

MultiWBContainer::MultiWBContainer() = default;

MultiWBContainer::~MultiWBContainer() {
    Destroy();
    if (m_allocator != nullptr) m_allocator->Release();
    m_allocator = nullptr;
}

bool MultiWBContainer::Init(IComponentFactory* factory, ISessionManager2* sessions, IFileManager* files) {
    if (factory == nullptr || sessions == nullptr || files == nullptr) {
        WB_LOG("MultiWBContainer::Init Fail.\n");
        return false;
    }
    m_factory = factory;
    m_sessions = sessions;
    m_fileManager = files;
    if (m_allocator == nullptr &&
        (FAILED(factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_allocator))) ||
         m_allocator == nullptr)) {
        m_allocator = nullptr;
        WB_LOG("MultiWBContainer::Init IID_IMemoryAllocator Fail.\n");
        return false;
    }
    return true;
}

bool MultiWBContainer::Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode,
                              uint16_t appId, const char* srvAddr, IMultiWhiteBoardNotify* notify,
                              const char* folder) {
    if (doc == nullptr || localUserId == 0 || srvAddr == nullptr || notify == nullptr || m_allocator == nullptr ||
        m_dispatcher.load() != nullptr) {
        WB_LOG("MultiWBContainer::Create Fail.\n");
        return false;
    }
    m_dispatcherOwner = std::make_unique<MsgDispatcher>();
    MsgDispatcher* dispatcher = m_dispatcherOwner.get();
    m_parser = std::make_unique<XMLDocMsgParser>();
    m_parser->Init(this);
    m_session = std::make_unique<MultiWBSessionProcessor>();
    m_session->Init(m_sessions, m_allocator, m_parser.get(), this);
    m_session->GetMsgProcessor()->SetChangeObserver(this);
    m_open_mode = openMode;
    m_notify = notify;
    m_local_user = localUserId;
    // Every message is handled by the core, under its lock.
    dispatcher->SetOperateMsgHandler(this);
    dispatcher->SetSessionMsgHandler(this);
    if (!m_files.Init(openMode == WB_OPENMODE_LOCAL, this, m_factory, m_sessions, m_fileManager, dispatcher)) {
        WB_LOG("MultiWBContainer::Create Fail,Init File Manager Failed.\n");
        dispatcher->StopDispatcher();
        return false;
    }
    dispatcher->SetFileManagerMsgHandler(this);
    m_dispatcher.store(dispatcher);
    // Queued ahead of every session event: the document the server sends on joining may name
    // a file at once, which is fetched into this folder.
    if (folder != nullptr && folder[0] != 0) SetWBFolder(folder);
    if (openMode == WB_OPENMODE_NETSHARE) {
        m_doc = *doc;
        m_check_code = checkCode;
        m_app_id = appId;
        m_srv_addr = srvAddr;
        if (!m_session->CreateSession(dispatcher, appId, srvAddr)) {
            WB_LOG("MultiWBContainer::Create Fail,Create Session Failed.\n");
            m_dispatcher.store(nullptr);
            dispatcher->StopDispatcher();
            return false;
        }
    }
    const uint32_t mode = openMode == WB_OPENMODE_LOCAL ? 0xFFFFu : 0u;
    {
        std::lock_guard<std::mutex> g(m_modeLock);
        m_access_mode.store(mode);
        Post(WB_OP_ACCESSMODE, mode, 0);
    }
    WB_LOG("MultiWBContainer::Create Success.\n");
    return true;
}

void MultiWBContainer::Destroy() {
    MsgDispatcher* dispatcher = m_dispatcher.exchange(nullptr);
    if (dispatcher != nullptr) dispatcher->StopDispatcher();
    // The thread is gone: nothing else runs in the core from here on. Requests it did not
    // reach give back what they carry.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::map<uint64_t, uint64_t> pending;
    {
        std::lock_guard<std::mutex> p(m_pendingLock);
        pending.swap(m_pending);
    }
    for (const auto& [payload, op] : pending) FreePayload(HandlerMsg{WB_MSG_OPERATE, op, 0, payload});
    if (m_session) {
        m_session->GetMsgProcessor()->GetMsgWriter()->WriteBye();
        m_session.reset();
    }
    RemoveAllWBContainer();
    m_files.Release();
    m_dispatcherOwner.reset();
    m_parser.reset();
    m_notify = nullptr;
}

// ---- requests

bool MultiWBContainer::Post(WBOperation op, int64_t value, uint64_t payload) {
    MsgDispatcher* dispatcher = m_dispatcher.load();
    if (dispatcher == nullptr) {
        WB_LOG("MultiWBContainer::Post Fail, no dispatcher :%d.\n", static_cast<int>(op));
        return false;
    }
    if (payload == 0 || !CarriesPayload(op)) return dispatcher->PostMessage(WB_MSG_OPERATE, op, value, payload) != 0;
    // Payloads are listed until handled, so that those still queued when the dispatcher stops
    // are freed by Destroy.
    {
        std::lock_guard<std::mutex> g(m_pendingLock);
        m_pending[payload] = op;
    }
    if (dispatcher->PostMessage(WB_MSG_OPERATE, op, value, payload) != 0) return true;
    std::lock_guard<std::mutex> g(m_pendingLock);
    m_pending.erase(payload);
    return false;
}

bool MultiWBContainer::SetAccessMode(uint32_t mode) {
    WB_LOG("MultiWBContainer::SetAccessMode :%u.\n", mode);
    std::lock_guard<std::mutex> g(m_modeLock);
    if (!Post(WB_OP_ACCESSMODE, mode, 0)) return false;
    // Kept at once, so that an Open right after this call sees the mode.
    m_access_mode.store(mode);
    return true;
}

const char* MultiWBContainer::GetSurpportFilter(WBSurpportFile kind) {
    std::lock_guard<std::mutex> g(m_filterLock);
    std::string& text = m_filters[static_cast<uint32_t>(kind)];
    text.clear();
    MultiWBGlobalConfig::GetSurpportFile(static_cast<uint32_t>(kind), &text);
    return text.c_str();
}

bool MultiWBContainer::SetWBFolder(const char* folder) {
    if (folder == nullptr || folder[0] == 0) return false;
    auto* copy = new std::string(folder);
    if (Post(WB_OP_WBFOLDER, 0, reinterpret_cast<uint64_t>(copy))) return true;
    delete copy;
    return false;
}

bool MultiWBContainer::SetConvertDocOutType(int32_t type) { return Post(WB_OP_CONVERTTYPE, type, 0); }

bool MultiWBContainer::SetParentGuid(const _GUID& parent) {
    auto* copy = new _GUID(parent);
    if (Post(WB_OP_PARENTGUID, 0, reinterpret_cast<uint64_t>(copy))) return true;
    delete copy;
    return false;
}

bool MultiWBContainer::SetDefaultDownloadPageCount(int32_t count) { return Post(WB_OP_PAGECOUNT, count, 0); }

uint32_t MultiWBContainer::GetCount() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    uint32_t n = 0;
    for (const auto& [id, board] : m_boards)
        if (board->IsDocOpend()) n++;
    return n;
}

bool MultiWBContainer::CloseAll() { return Post(WB_OP_CLOSEALL, 0, 0); }
bool MultiWBContainer::Close(uint32_t boardId) {
    // Known at once, so that a document reply handled before the close does not announce the
    // board again.
    {
        std::lock_guard<std::mutex> g(m_pendingLock);
        m_closeAsked.insert(boardId);
    }
    if (Post(WB_OP_CLOSE, boardId, 0)) return true;
    std::lock_guard<std::mutex> g(m_pendingLock);
    m_closeAsked.erase(m_closeAsked.find(boardId));
    return false;
}

bool MultiWBContainer::IsCloseAsked(uint32_t id) {
    std::lock_guard<std::mutex> g(m_pendingLock);
    return m_closeAsked.count(id) != 0;
}
bool MultiWBContainer::UploadDocument(uint32_t boardId, bool saveOnServer) {
    return Post(WB_OP_UPLOAD, boardId, saveOnServer ? 1 : 0);
}
bool MultiWBContainer::SetBkColorIndex(uint32_t boardId, int32_t index) {
    return Post(WB_OP_BKCOLOR, boardId, static_cast<uint32_t>(index));
}
bool MultiWBContainer::SetCurPage(uint32_t boardId, int32_t page) {
    return Post(WB_OP_CURPAGE, boardId, static_cast<uint32_t>(page));
}
bool MultiWBContainer::SetCurZoom(uint32_t boardId, int32_t zoom) {
    return Post(WB_OP_ZOOM, boardId, static_cast<uint32_t>(zoom));
}
bool MultiWBContainer::SetRotateAngle(uint32_t boardId, WBEmangle angle) {
    return Post(WB_OP_ROTATE, boardId, static_cast<uint32_t>(static_cast<int32_t>(angle)));
}
bool MultiWBContainer::SetScroll(uint32_t boardId, const tagPOINT& pos) {
    auto* copy = new tagPOINT(pos);
    if (Post(WB_OP_SCROLL, boardId, reinterpret_cast<uint64_t>(copy))) return true;
    delete copy;
    return false;
}
bool MultiWBContainer::SetActive(uint32_t boardId, bool active) { return Post(WB_OP_ACTIVE, boardId, active ? 1 : 0); }
bool MultiWBContainer::SetIndicator(uint32_t boardId, const tagPOINT& pos) {
    auto* copy = new tagPOINT(pos);
    if (Post(WB_OP_INDICATOR, boardId, reinterpret_cast<uint64_t>(copy))) return true;
    delete copy;
    return false;
}

bool MultiWBContainer::AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) {
    if (obj == nullptr || page < 0) return false;
    auto* holder = new ObjectHolder{page, obj};
    if (Post(WB_OP_ADDOBJECT, boardId, reinterpret_cast<uint64_t>(holder))) return true;
    delete holder;
    return false;
}

bool MultiWBContainer::ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) {
    if (obj == nullptr || page < 0) return false;
    auto* holder = new ObjectHolder{page, obj};
    if (Post(WB_OP_MODIFYOBJECT, boardId, reinterpret_cast<uint64_t>(holder))) return true;
    delete holder;
    return false;
}

bool MultiWBContainer::DelObject(uint32_t boardId, int32_t page, uint32_t objId) {
    if (objId == 0 || page < 0) return false;
    auto* holder = new DelHolder{page, objId};
    if (Post(WB_OP_DELOBJECT, boardId, reinterpret_cast<uint64_t>(holder))) return true;
    delete holder;
    return false;
}

// ---- opening boards (on the caller's thread)

uint32_t MultiWBContainer::BoardAccessMode(uint32_t userId) const {
    const uint32_t mode = m_access_mode.load();
    return userId == m_local_user ? (mode | WB_ACCESS_PAGE) : mode;
}

bool MultiWBContainer::IsHaveSameWB(const _GUID& file) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (const auto& [id, board] : m_boards)
        if (CoreSameGuid(board->GetWBData()->m_document.m_file_guid, file)) return true;
    return false;
}

uint32_t MultiWBContainer::Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_dispatcher.load() == nullptr) {
        WB_LOG("MultiWBContainer::Open Fail, not created.\n");
        return 0;
    }
    if (!CoreNullGuid(item.guidFile) && IsHaveSameWB(item.guidFile)) {
        WB_LOG("MultiWBContainer::Open Fail, IsHaveSameWB.\n");
        return 0;
    }
    if (m_notify == nullptr) {
        WB_LOG("MultiWBContainer::Open Fail, NULL == m_notify.\n");
        return 0;
    }
    if (!(m_access_mode.load() & WB_ACCESS_DOC)) {
        WB_LOG("MultiWBContainer::Open Fail, !(m_access_mode & WB_ACCESS_DOC ).\n");
        return 0;
    }
    WBContainer* board = NewBoard(0);
    if (board == nullptr) {
        WB_LOG("MultiWBContainer::Open Fail, NULL == pWBContainer.\n");
        return 0;
    }
    const uint32_t id = board->GetWBID();
    board->SetWBUserID(userId);
    board->SetWBRightsIndex(rights);
    board->SetOpentMode(m_open_mode);
    board->SetAccessMode(BoardAccessMode(userId));
    board->SetWBFolder(m_wb_folder.c_str());
    if (!board->OnLocalOpenWithRemoteFile(item) || !Post(WB_OP_OPENED, id, 0)) {
        RemoveWBContainer(id);
        return 0;
    }
    WB_LOG("MultiWBContainer::Open Success :%u.\n", id);
    return id;
}

uint32_t MultiWBContainer::Open(uint32_t userId, uint32_t rights, const char* path, const tagSIZE* size,
                                uint32_t length) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (path == nullptr || path[0] == 0) {
        WB_LOG("MultiWBContainer::Open2 Fail, szFilePath == NULL.\n");
        return 0;
    }
    if (m_dispatcher.load() == nullptr) {
        WB_LOG("MultiWBContainer::Open2 Fail, not created.\n");
        return 0;
    }
    if (m_notify == nullptr) {
        WB_LOG("MultiWBContainer::Open2 Fail, NULL == m_notify.\n");
        return 0;
    }
    if (!(m_access_mode.load() & WB_ACCESS_DOC)) {
        WB_LOG("MultiWBContainer::Open2 Fail, !(m_access_mode & WB_ACCESS_DOC ).\n");
        return 0;
    }
    WBContainer* board = NewBoard(0);
    if (board == nullptr) {
        WB_LOG("MultiWBContainer::Open2 Fail, NULL == pWBContainer.\n");
        return 0;
    }
    const uint32_t id = board->GetWBID();
    board->SetWBUserID(userId);
    board->SetWBRightsIndex(rights);
    board->SetOpentMode(m_open_mode);
    board->SetAccessMode(BoardAccessMode(userId));
    board->SetWBFolder(m_wb_folder.c_str());
    std::string dir, title, ext;
    bool opened = false;
    if (!MultiWBGlobalConfig::GetFilePathInfo(path, &dir, &title, &ext)) {
        opened = board->OnLocalOpenWithName(path);
    } else if (MultiWBGlobalConfig::IsSurpportPictureFile(ext) && size != nullptr && size->cx != 0 &&
               size->cy != 0 && length != 0) {
        opened = board->OnLocalOpenWithPicture((title + "." + ext).c_str(), path, *size, length);
    } else if (MultiWBGlobalConfig::IsSurpportWWBFile(ext)) {
        opened = board->OnLocalOpenWithWB(path);
    } else if (MultiWBGlobalConfig::IsSurpportWebFile(ext)) {
        opened = board->OnLocalOpenWithConvert(path);
    } else {
        opened = board->OnLocalOpenWithName(path);
    }
    if (!opened || !Post(WB_OP_OPENED, id, 0)) {
        RemoveWBContainer(id);
        return 0;
    }
    WB_LOG("MultiWBContainer::Open2 Success :%u.\n", id);
    return id;
}

// ---- the board map

WBContainer* MultiWBContainer::NewBoard(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::unique_ptr<WBContainer> board;
    // A generated id is never 0 and never one in use.
    for (int tries = 0; tries < 16; tries++) {
        board = std::make_unique<WBContainer>(id);
        if (board->GetWBID() != 0 && m_boards.count(board->GetWBID()) == 0) break;
        board.reset();
        if (id != 0) break;
    }
    if (!board) return nullptr;
    board->SetOpentMode(m_open_mode);
    if (!board->Init(m_factory, m_session ? m_session->GetMsgProcessor() : nullptr, &m_files, m_open_mode,
                     m_notify)) {
        WB_LOG("MultiWBContainer::AllocWBContainer Fail,Init.\n");
        return nullptr;
    }
    board->SetAccessMode(m_access_mode.load());
    board->SetWBFolder(m_wb_folder.c_str());
    board->SetConvertOutType(m_convert_out_type);
    WBContainer* raw = board.get();
    m_boards[raw->GetWBID()] = std::move(board);
    return raw;
}

WBContainer* MultiWBContainer::AllocWBContainer(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (id == 0 || m_boards.count(id) != 0) {
        WB_LOG("MultiWBContainer::AllocWBContainer Fail, id %u.\n", id);
        return nullptr;
    }
    return NewBoard(id);
}

void MultiWBContainer::FreeWBContainer(WBContainer* board) {
    if (board == nullptr) return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto it = m_boards.begin(); it != m_boards.end(); ++it)
        if (it->second.get() == board) {
            m_boards.erase(it);
            return;
        }
}

WBContainer* MultiWBContainer::GetWBContainer(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_boards.find(id);
    return it == m_boards.end() ? nullptr : it->second.get();
}

void MultiWBContainer::RemoveWBContainer(uint32_t id) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_boards.erase(id);
}

void MultiWBContainer::RemoveAllWBContainer() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Boards go one by one, each out of the map before it is destroyed.
    while (!m_boards.empty()) {
        std::unique_ptr<WBContainer> board = std::move(m_boards.begin()->second);
        m_boards.erase(m_boards.begin());
        board.reset();
    }
}

// ---- the dispatcher's messages

void MultiWBContainer::OnSessionMessage(uint16_t sessionId) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_session) m_session->OnSessionMessage(sessionId);
}

void MultiWBContainer::OnFileManagerMessage(HandlerMsg* msg) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_files.OnFileManagerMessage(msg);
}

void MultiWBContainer::OnOperateMessage(HandlerMsg* msg) {
    if (msg == nullptr) return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (CarriesPayload(msg->param1)) {
        std::lock_guard<std::mutex> p(m_pendingLock);
        m_pending.erase(msg->param3);
    }
    if (msg->param1 == WB_OP_CLOSE) {
        std::lock_guard<std::mutex> p(m_pendingLock);
        if (auto it = m_closeAsked.find(static_cast<uint32_t>(msg->param2)); it != m_closeAsked.end())
            m_closeAsked.erase(it);
    }
    RunOperation(*msg);
    FreePayload(*msg);
}

void MultiWBContainer::FreePayload(const HandlerMsg& msg) {
    const uint64_t p = msg.param3;
    if (p == 0) return;
    switch (msg.param1) {
        case WB_OP_WBFOLDER:
            delete reinterpret_cast<std::string*>(p);
            break;
        case WB_OP_PARENTGUID:
            delete reinterpret_cast<_GUID*>(p);
            break;
        case WB_OP_SCROLL:
        case WB_OP_INDICATOR:
            delete reinterpret_cast<tagPOINT*>(p);
            break;
        case WB_OP_ADDOBJECT:
        case WB_OP_MODIFYOBJECT: {
            auto* holder = reinterpret_cast<ObjectHolder*>(p);
            // An added object the board took is null here.
            WBDataHelper::FreeWBGraphicsObj(holder->obj);
            delete holder;
            break;
        }
        case WB_OP_DELOBJECT:
            delete reinterpret_cast<DelHolder*>(p);
            break;
        default:
            break;
    }
}

void MultiWBContainer::RunOperation(const HandlerMsg& msg) {
    const auto value32 = static_cast<int32_t>(static_cast<uint32_t>(msg.param3));
    switch (msg.param1) {
        case WB_OP_ACCESSMODE: {
            // The component's mode was kept when the request was made (a later request may
            // have changed it since); every board gets the mode of this request, also a mode of 0.
            const auto mode = static_cast<uint32_t>(msg.param2);
            for (auto& [id, board] : m_boards)
                board->SetAccessMode(board->GetWBUserID() == m_local_user ? (mode | WB_ACCESS_PAGE) : mode);
            return;
        }
        case WB_OP_WBFOLDER: {
            const auto* folder = reinterpret_cast<const std::string*>(msg.param3);
            if (folder == nullptr) return;
            m_wb_folder = *folder;
            m_files.SetFileRecvFolder(folder->c_str());
            for (auto& [id, board] : m_boards) board->SetWBFolder(folder->c_str());
            return;
        }
        case WB_OP_CONVERTTYPE:
            m_convert_out_type = static_cast<int32_t>(msg.param2);
            for (auto& [id, board] : m_boards) board->SetConvertOutType(m_convert_out_type);
            return;
        case WB_OP_PARENTGUID:
            if (msg.param3 != 0) m_files.SetParentGuid(*reinterpret_cast<const _GUID*>(msg.param3));
            return;
        case WB_OP_PAGECOUNT:
            m_files.SetDefaultDownloadPageCount(static_cast<int32_t>(msg.param2));
            return;
        case WB_OP_CLOSEALL:
            CloseAllBoards();
            return;
        default:
            break;
    }
    // The rest name a board.
    WBContainer* board = GetWBContainer(static_cast<uint32_t>(msg.param2));
    if (board == nullptr) {
        WB_LOG("MultiWBContainer::OnOperateMessage no board %u, sub-id %u.\n", static_cast<uint32_t>(msg.param2),
               static_cast<uint32_t>(msg.param1));
        return;
    }
    switch (msg.param1) {
        case WB_OP_OPENED:
            board->OnLocalOpen();
            break;
        case WB_OP_CLOSE: {
            const uint32_t id = board->GetWBID();
            board->OnLocalClose();
            RemoveWBContainer(id);
            break;
        }
        case WB_OP_UPLOAD:
            board->OnLocalUploadDocument(msg.param3 != 0);
            break;
        case WB_OP_BKCOLOR:
            board->OnLocalSetBkColorIndex(value32);
            break;
        case WB_OP_CURPAGE:
            board->OnLocalSetCurPage(value32);
            break;
        case WB_OP_ZOOM:
            board->OnLocalSetCurZoom(value32);
            break;
        case WB_OP_ROTATE:
            board->OnLocalSetRotateAngle(static_cast<WBEmangle>(value32));
            break;
        case WB_OP_SCROLL:
            if (msg.param3 != 0) board->OnLocalSetScroll(*reinterpret_cast<const tagPOINT*>(msg.param3));
            break;
        case WB_OP_ACTIVE:
            board->OnLocalSetActive(msg.param3 != 0);
            break;
        case WB_OP_INDICATOR:
            if (msg.param3 != 0) board->OnLocalSetIndicator(*reinterpret_cast<const tagPOINT*>(msg.param3));
            break;
        case WB_OP_ADDOBJECT:
            if (auto* holder = reinterpret_cast<ObjectHolder*>(msg.param3)) {
                // The board takes the object.
                WBGraphicsObj* obj = holder->obj;
                holder->obj = nullptr;
                board->OnLocalAddObject(holder->page, obj);
            }
            break;
        case WB_OP_MODIFYOBJECT:
            if (auto* holder = reinterpret_cast<ObjectHolder*>(msg.param3)) board->OnLocalModifyObject(holder->page, holder->obj);
            break;
        case WB_OP_DELOBJECT:
            if (auto* holder = reinterpret_cast<DelHolder*>(msg.param3)) board->OnLocalDelObject(holder->page, holder->objId);
            break;
        default:
            break;
    }
}

void MultiWBContainer::CloseAllBoards() {
    // One change for the room: the selection cleared and every board this user may close
    // deleted; then every board is closed here.
    std::vector<uint32_t> ids;
    for (auto& [id, board] : m_boards)
        if (board->MayPublishClose()) ids.push_back(id);
    if (!ids.empty() && m_session)
        m_session->GetMsgProcessor()->OnClearWB(ids.data(), static_cast<uint32_t>(ids.size()));
    for (auto& [id, board] : m_boards) board->Close();
    RemoveAllWBContainer();
}

// ---- the session and the server

void MultiWBContainer::OnSessionCreated() {
    if (m_session) m_session->GetMsgProcessor()->GetMsgWriter()->WriteLoginReq(m_local_user, m_check_code, m_doc);
}

void MultiWBContainer::OnSessionCreateFailed() {
    if (m_notify != nullptr) m_notify->OnConnectFail();
}

void MultiWBContainer::OnSessionClosed() {
    if (m_session) m_session->GetMsgProcessor()->SetLogined(false);
    if (m_notify != nullptr) m_notify->OnLogout(1);
}

void MultiWBContainer::OnLoginRep(uint16_t result) {
    if (!m_session) return;
    XMLDocMsgProcessor* processor = m_session->GetMsgProcessor();
    processor->SetLogined(result == 0);
    if (m_notify != nullptr) m_notify->OnLoginRep(result);
    // A new login starts the order of changes afresh with the document it asks for.
    m_docRequests = 1;
    m_docReplies = 0;
    m_unordered = false;
    m_serverEchoes = false;
    m_echoWatch.Clear();
    m_sinceRequest.Clear();
    m_sinceDropped = false;
    m_sinceDropLogged = false;
    processor->GetMsgWriter()->WriteGetDocReq();
}

bool MultiWBContainer::BeginGetDocRep() {
    m_docReplies++;
    m_settlingReply = m_docReplies > 1;
    return m_settlingReply;
}

namespace {
std::string ChangeKey(char kind, const std::string& path, const std::string& text) {
    return std::string(1, kind) + path + '\n' + text;
}
}  // namespace

void MultiWBContainer::OnObjectChangeSent(char kind, const std::string& path, const std::string& text) {
    if (m_replaying) return;
    m_unordered = true;
    // Only an insert tells an echo: it carries an object this participant made, while a delete
    // or a change of another may read exactly like one's own (two deleting one object at once).
    if (!m_serverEchoes && kind == 'i') {
        std::string key = ChangeKey(kind, path, text);
        const size_t bytes = key.size();
        m_echoWatch.Push(std::move(key), bytes);
    }
    // A reply still to come holds the server's document from before this change: the change
    // is applied again on top of it.
    if (m_docRequests > m_docReplies) {
        // A reply that never comes must not keep every later change. The server has those
        // dropped: the document is asked for again once the reply comes.
        if (m_sinceRequest.Push(SentChange{m_docRequests, kind, path, text}, path.size() + text.size()) != 0) {
            m_sinceDropped = true;
            if (!m_sinceDropLogged)
                WB_LOG("MultiWBContainer: own changes kept for the document's reply over the bound, the oldest "
                       "dropped.\n");
            m_sinceDropLogged = true;
        }
    }
}

void MultiWBContainer::OnRemoteObjectChange(char kind, const char* path, const char* text) {
    if (m_replaying || m_serverEchoes) return;
    if (kind == 'i' && !m_echoWatch.Empty() &&
        m_echoWatch.Front() == ChangeKey(kind, path ? path : "", text ? text : "")) {
        WB_LOG("MultiWBContainer: the server echoes own changes.\n");
        m_serverEchoes = true;
        m_echoWatch.Clear();
        m_sinceRequest.Clear();
        m_sinceDropped = false;
        return;
    }
    // With a request out, this change came before it (the server answers in order): the reply
    // holds it, and the own changes sent since are applied again on top of it.
    if (!m_unordered || !m_session || m_docRequests > m_docReplies) return;
    if (AskForDocumentAgain()) WB_LOG("MultiWBContainer: changes crossed, document asked for again (%u).\n", m_docRequests);
}

bool MultiWBContainer::AskForDocumentAgain() {
    XMLDocMsgProcessor* processor = m_session->GetMsgProcessor();
    if (!processor->IsLogined() || !processor->GetMsgWriter()->WriteGetDocReq()) return false;
    m_docRequests++;
    m_unordered = false;
    m_sinceDropped = false;
    return true;
}

void MultiWBContainer::Replay(const SentChange& change) {
    std::vector<char> path(change.path.begin(), change.path.end());
    path.push_back(0);
    std::vector<char> text(change.text.begin(), change.text.end());
    text.push_back(0);
    m_replaying = true;
    switch (change.kind) {
        case 'i': m_parser->OnInsertDocNode(2, 0, path.data(), nullptr, text.data()); break;
        case 'm': m_parser->OnModifyDocNode(path.data(), text.data()); break;
        case 'd': m_parser->OnDelDocNode(path.data()); break;
        default: break;
    }
    m_replaying = false;
}

void MultiWBContainer::OnBye() {
    if (m_notify != nullptr) m_notify->OnLogout(1);
}

void MultiWBContainer::OnClearDoc() {
    if (m_notify != nullptr) m_notify->OnCloseAllWB();
    RemoveAllWBContainer();
}

void MultiWBContainer::OnGetDocRep() {
    if (m_settlingReply) {
        m_settlingReply = false;
        // The boards hold the server's document as of the request: own changes sent after it
        // go on top, in the order they were made.
        for (const SentChange& change : m_sinceRequest.Items())
            if (change.afterRequest >= m_docReplies) Replay(change);
        while (!m_sinceRequest.Empty() && m_sinceRequest.Front().afterRequest <= m_docReplies)
            m_sinceRequest.PopFront();
        // Own changes the bound let go are in the server's document but neither in the reply
        // nor applied again: the next reply brings them.
        if (m_sinceDropped && m_session && m_docRequests == m_docReplies && AskForDocumentAgain())
            WB_LOG("MultiWBContainer: document asked for again for own changes let go (%u).\n", m_docRequests);
        return;
    }
    if (m_session) m_session->GetMsgProcessor()->OnInitServerDoc(0);
    if (m_notify != nullptr) m_notify->OnGetDocRep();
}

// ---- file events

void MultiWBContainer::OnGetSubFile(uint32_t boardId, const _GUID& file, uint32_t page, WSUBFILEITEM* item) {
    if (WBContainer* board = GetWBContainer(boardId)) board->OnGetSubFile(file, page, item);
}

void MultiWBContainer::OnFileError(uint32_t boardId, const _GUID& file, bool upload) {
    if (WBContainer* board = GetWBContainer(boardId)) board->OnFileError(file, upload);
}

void MultiWBContainer::OnFileFinished(uint32_t boardId, const _GUID& file, bool upload) {
    if (WBContainer* board = GetWBContainer(boardId)) board->OnFileFinished(file, upload);
}

void MultiWBContainer::OnFileProgress(uint32_t boardId, const _GUID& file, bool upload, uint32_t total,
                                      uint32_t done) {
    if (WBContainer* board = GetWBContainer(boardId)) board->OnFileProgress(file, upload, total, done);
}

void MultiWBContainer::OnSendFileRep(uint32_t boardId, const _GUID& file, uint32_t checkCode, uint16_t appId,
                                     const char* addrLink) {
    if (GetWBContainer(boardId) == nullptr || !m_session) return;
    m_session->GetMsgProcessor()->OnAddFileItem(boardId, file, checkCode, appId, addrLink);
}

}  // namespace multiwhiteboard
