#include "filemanager/FileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>

#include "filemanager/FileManagerLog.h"
#include "filemanager/JpegSize.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/MsgToUIThread.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace filemanager {

namespace {

constexpr uint32_t kMaxProbeBytes = 100000000;  // larger files are not probed for a picture size
constexpr uint32_t kQueueWaitMs = 1000;

// The module log, once per framework.
void BindModuleLog(IComponentFactory* factory) { FileMgr_ModuleLog().Bind(factory); }
void ReleaseModuleLog() { FileMgr_ModuleLog().Release(); }

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::wstring Wide(const std::string& text) {
    std::vector<wchar_t> out(text.size() + 1, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    return std::wstring(out.data());
}

// Copies a wide text into a fixed field, cut to fit.
template <size_t N>
void SetField(wchar_t (&field)[N], const std::wstring& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(field, text.data(), n);
    field[n] = 0;
}

template <size_t N>
void SetField(char (&field)[N], const char* text) {
    const size_t n = text ? strnlen(text, N - 1) : 0;
    if (n) std::memcpy(field, text, n);
    field[n] = 0;
}

bool IsNoTransfer(uint32_t id) { return id == 0 || id == static_cast<uint32_t>(E_POINTER); }

// The live components by the token their notify records carry. A session may deliver a
// notification after it was closed (the layer calls out once it has left its locks), so a
// notification finds its component here, under g_liveLock, or is dropped: a component leaves
// the map before it goes, and a token is never used twice.
std::mutex g_liveLock;
std::map<uint64_t, CFileManager*> g_live;
uint64_t g_nextToken = 1;

}  // namespace

uint32_t LocalErrorCode(uint16_t result) {
    switch (result) {
        case 0:
            return 0;
        case 4099:
        case 8197:
            return 9;
        case 4101:
            return 11;
        case 4103:
            return 8;
        case 8193:
            return 13;
        case 8198:
            return 7;
        case 8449:
        case 8450:
        case 8451:
        case 8452:
        case 8455:
        case 8456:
        case 8458:
        case 8459:
        case 8460:
        case 8477:
            return 10;
        default:
            return FM_ERR_SERVER;
    }
}

CFileManager::CFileManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("FileManager", outer, factory) {
    m_msgQueue.SetAllocator(&m_msgPool);
    if (factory != nullptr) m_pBridge = new MsgToUIThread(this);
    std::lock_guard<std::mutex> guard(g_liveLock);
    m_liveToken = g_nextToken++;
    g_live[m_liveToken] = this;
}

CFileManager::~CFileManager() {
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        g_live.erase(m_liveToken);
    }
    Logout();
    if (m_pFileMP) m_pFileMP->Release();
    if (m_pSessionManager) m_pSessionManager->Release();
    m_pFileMP = nullptr;
    m_pSessionManager = nullptr;
    delete m_pBridge;
    m_pBridge = nullptr;
}

FRAMEWORKSDK::INonDelegatingUnknown* CFileManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                 int32_t* result) {
    return FRAMEWORKSDK::CreateComponentOnFactory<CFileManager>(outer, factory, result, BindModuleLog);
}

HRESULT CFileManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IFileManager) return GetComponentInterface(static_cast<IFileManager*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- records ----

CFileManager::FileRecord* CFileManager::Find(uint32_t fileId) {
    for (auto& rec : m_files)
        if (rec->fileId == fileId) return rec.get();
    return nullptr;
}

CFileManager::FileRecord* CFileManager::FindByGuid(const _GUID& guid, int upload) {
    for (auto& rec : m_files)
        if (rec->item.guidFile == guid && (upload < 0 || rec->upload == (upload != 0))) return rec.get();
    return nullptr;
}

CFileManager::FileRecord* CFileManager::TakeAsked(const _GUID& guid, bool upload) {
    for (auto& rec : m_files)
        if (rec->asked && rec->upload == upload && rec->item.guidFile == guid) {
            rec->asked = false;
            return rec.get();
        }
    return nullptr;
}

uint32_t CFileManager::TakeFileId() {
    for (;;) {
        const uint32_t id = m_dwNextFileID++;
        if ((id & 0xFFFF) == 0) continue;
        bool clash = false;
        for (const auto& rec : m_files) clash = clash || (rec->fileId & 0xFFFF) == (id & 0xFFFF);
        if (!clash) return id;
    }
}

void CFileManager::Drop(std::list<std::unique_ptr<FileRecord>>::iterator it) {
    if ((*it)->transferId != 0 && m_pFileMP) m_pFileMP->StopFile((*it)->transferId);
    m_files.erase(it);
}

void CFileManager::NotifyRecord(WBASE_NOTIFY& out, uint32_t msgId) {
    out = WBASE_NOTIFY{};
    out.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out.pCallback = &CFileManager::OnNotify;
    out.nMsgID = msgId;
    out.dwUserData = m_liveToken;
}

void CFileManager::AddReport(const FileRecord& rec, uint32_t event, uint16_t high) {
    if (rec.notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || rec.notify.pCallback == nullptr) return;
    m_reports.push_back(Report{rec.notify, event, (static_cast<uint32_t>(high) << 16) | (rec.fileId & 0xFFFF)});
}

void CFileManager::FlushReports() {
    std::vector<Report> reports;
    reports.swap(m_reports);
    for (const Report& r : reports)
        r.notify.pCallback(r.notify.nMsgID, r.event, r.param, 0, r.notify.dwUserData);
}

void CFileManager::KeepServer(FileRecord& rec, uint32_t checkCode, uint16_t appId, const char* addrLink) {
    rec.item.dwCheckCode = checkCode;
    rec.item.wFileServerAppID = appId;
    SetField(rec.item.strFileServerAddrLink, addrLink);
}

void CFileManager::TransferStarted(FileRecord& rec, uint32_t transferId) {
    if (IsNoTransfer(transferId)) {
        rec.error = FM_ERR_LOCAL;
        AddReport(rec, FILEMP_EVENT_FAILED);
        return;
    }
    rec.transferId = transferId;
    // A preference given before the transfer existed.
    if (rec.prefIndex >= 0)
        m_pFileMP->TransferSubFile(rec.transferId, static_cast<uint32_t>(rec.prefIndex), rec.prefRange, rec.prefLimit);
}

// ---- set-up, log-in ----

HRESULT CFileManager::Initialize(IUnknown* source, const char* uploadFolder, const char* downloadFolder) {
    if (source == nullptr || uploadFolder == nullptr || downloadFolder == nullptr) return E_POINTER;
    m_uploadTemp = uploadFolder;
    m_downloadTemp = downloadFolder;
    if (m_uploadTemp.empty() || m_downloadTemp.empty()) return E_FAIL;
    if (m_pSessionManager == nullptr) {
        HRESULT hr = source->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&m_pSessionManager));
        if (FAILED(hr)) {
            m_pSessionManager = nullptr;
            return hr;
        }
    }
    if (m_pFileMP == nullptr) {
        IComponentFactory* factory = GetFactory();
        if (factory == nullptr) return E_UNEXPECTED;
        HRESULT hr = factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, reinterpret_cast<void**>(&m_pFileMP));
        if (FAILED(hr) || m_pFileMP == nullptr) {
            m_pFileMP = nullptr;
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    return m_pFileMP->Initialize(source);
}

HRESULT CFileManager::Login(uint16_t appId, const char* srvAddr, const char* roomNodeId, uint32_t terminalType,
                            uint32_t roomId, uint32_t loginType, const char* userNodeId, const wchar_t* userName,
                            const char* userPassword, const char* roomPassword, const char* token,
                            IFileListNotify* notify) {
    if (m_wSessionID != 0) return S_OK;
    if (m_pSessionManager == nullptr) return E_UNEXPECTED;
    if (srvAddr == nullptr || roomNodeId == nullptr || userNodeId == nullptr || userName == nullptr) return E_POINTER;
    StartThread();
    m_appId = appId;
    m_srvAddr = srvAddr;
    m_roomNodeId = roomNodeId;
    m_terminalType = terminalType;
    m_roomId = roomId;
    m_loginType = loginType;
    m_userNodeId = userNodeId;
    m_userName = userName;
    m_userPassword = userPassword ? userPassword : "";
    m_roomPassword = roomPassword ? roomPassword : "";
    m_hasToken = token != nullptr;
    m_token = token ? token : "";
    m_pNotify = notify;
    m_processor.Init(m_pSessionManager, this);
    WBASE_NOTIFY record;
    NotifyRecord(record, FM_MSG_SESSION);
    FM_LOG("CFileManager::Login :%p.\n", static_cast<void*>(this));
    FM_LOG("FileManager:CreateSession.svradd:%s..\n", srvAddr);
    m_wSessionID = m_pSessionManager->CreateSession(srvAddr, SESSIONTYPE_0, appId, &record);
    return m_wSessionID != 0 ? S_OK : E_FAIL;
}

void CFileManager::StopQueueThread() {
    if (IsStarted()) {
        SetStop();
        m_msgQueue.PushMsg(&m_wake);
        StopThread();
    }
    while (FM_MSG* msg = m_msgQueue.PopMsg(0))
        if (msg != &m_wake) m_msgPool.Free(msg);
}

HRESULT CFileManager::Logout() {
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        m_dwNextFileID = 1;
    }
    StopQueueThread();
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        while (!m_files.empty()) Drop(m_files.begin());
    }
    if (m_wSessionID != 0) {
        m_processor.WriteLogoutReq(m_wSessionID);
        CloseSession();
    }
    m_processor.Release();
    m_pNotify = nullptr;
    return S_OK;
}

void CFileManager::CloseSession() {
    const uint16_t session = m_wSessionID.exchange(0);
    if (session != 0 && m_pSessionManager) m_pSessionManager->CloseSession(session);
}

// ---- the queue and the main thread ----

int CFileManager::OnNotify(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra, uint64_t userData) {
    if (msgId != FM_MSG_SESSION && msgId != FM_MSG_FILEMP) return 0;
    std::lock_guard<std::mutex> guard(g_liveLock);
    const auto it = g_live.find(userData);
    if (it == g_live.end()) return 0;
    return it->second->Queue(msgId, event, param, extra) ? 1 : 0;
}

bool CFileManager::Queue(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra) {
    FM_MSG* msg = m_msgPool.Alloc();
    if (msg == nullptr) return false;
    msg->nMsgID = msgId;
    msg->event = event;
    msg->param = param;
    msg->extra = extra;
    if (!m_msgQueue.PushMsg(msg)) {
        m_msgPool.Free(msg);
        return false;
    }
    return true;
}

uint32_t CFileManager::ThreadProcEx() {
    while (!IsStopRequested()) {
        FM_MSG* msg = m_msgQueue.PopMsg(kQueueWaitMs);
        if (msg == nullptr || msg == &m_wake) continue;
        if (m_pBridge == nullptr || !m_pBridge->SendMsgToMainThread(msg)) m_msgPool.Free(msg);
    }
    return 0;
}

int CFileManager::handleMsg(void* record) {
    auto* msg = static_cast<FM_MSG*>(record);
    if (msg == nullptr) {
        FM_LOG("FileManager:handleMsg pMsg was null.\n");
        return 0;
    }
    // A listener or a notify record may release the last reference from inside its call:
    // the component lives until this record is done.
    AddRef();
    if (msg->nMsgID == FM_MSG_FILEMP) {
        const auto param = static_cast<uint32_t>(msg->param);
        ProcessFileMPNotify(static_cast<uint32_t>(msg->event), static_cast<uint16_t>(param & 0xFFFF),
                            static_cast<uint16_t>(param >> 16));
    } else if (msg->nMsgID == FM_MSG_SESSION) {
        const auto session = static_cast<uint16_t>(msg->param & 0xFFFF);
        while (m_pSessionManager != nullptr) {
            SESSION_EVENT2* e = m_pSessionManager->GetEvent(session);
            if (e == nullptr) break;
            // Events of a session this component no longer uses are only freed.
            if (session == m_wSessionID) ProcessSessionEvent(*e);
            m_pSessionManager->FreeEvent(session, e);
        }
    } else if (msg->nMsgID == FM_MSG_REPORT) {
        WBASELIB::WAutoLock guard(&m_listLock);
        if (FileRecord* rec = Find(static_cast<uint32_t>(msg->param)))
            AddReport(*rec, static_cast<uint32_t>(msg->event), static_cast<uint16_t>(msg->extra));
    }
    m_msgPool.Free(msg);
    FlushReports();
    Release();  // may end the component: nothing of it is used after this
    return 1;
}

void CFileManager::ProcessSessionEvent(const SESSION_EVENT2& e) {
    switch (e.nEvent) {
        case SESSION_EVENT_CREATED:
            FM_LOG("FileManager:ProcessSessionEvent SESSION_EVENT_CREATED:%s,%u. .\n", m_roomNodeId.c_str(), m_roomId);
            m_processor.WriteLoginReq(m_roomNodeId.c_str(), m_terminalType, m_roomId,
                                      static_cast<uint8_t>(m_loginType), m_userNodeId.c_str(), m_userName.c_str(),
                                      m_userPassword.c_str(), m_roomPassword.c_str(),
                                      m_hasToken ? m_token.c_str() : nullptr, m_wSessionID);
            break;
        case SESSION_EVENT_CREATEFAIL:
        case SESSION_EVENT_CLOSED: {
            const bool fail = e.nEvent == SESSION_EVENT_CREATEFAIL;
            FM_LOG(fail ? "FileManager:ProcessSessionEvent SESSION_EVENT_CREATEFAIL. .\n"
                        : "FileManager:ProcessSessionEvent SESSION_EVENT_CLOSED. .\n");
            CloseSession();
            if (m_pNotify) m_pNotify->OnLoginResult(m_userId, m_right, m_saveEnabled, fail ? 2 : 3);
            break;
        }
        case SESSION_EVENT_DATA:
            FM_LOG("FileManager:ProcessSessionEvent SESSION_EVENT_DATA. .\n");
            m_processor.ProcessMsg(e.pData, e.dwDataLen);
            break;
        default:
            break;
    }
}

// ---- server messages (main thread) ----

bool CFileManager::OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, bool saveEnabled) {
    FM_LOG("OnLoginRep UserID:%u,resuld:%u.\n", userId, static_cast<unsigned>(result));
    if (result == 0) {
        m_userId = userId;
        m_right = right;
        m_saveEnabled = saveEnabled;
        if (m_pNotify) m_pNotify->OnLoginResult(userId, right, saveEnabled, 0);
        return true;
    }
    CloseSession();
    if (m_pNotify) m_pNotify->OnLoginResult(userId, right, saveEnabled, LocalErrorCode(result));
    return true;
}

bool CFileManager::OnSendFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = TakeAsked(guid, true);
    if (rec == nullptr) return true;
    if (result != 0 && result != 8200) {
        FM_LOG("CFileManager::OnSendFileRep %u.\n", static_cast<unsigned>(result));
        rec->error = LocalErrorCode(result);
        const uint16_t high = result == 8468 ? 2 : result == 8201 ? 3 : result == 8202 ? 4 : 0;
        AddReport(*rec, FILEMP_EVENT_FAILED, high);
        return true;
    }
    KeepServer(*rec, checkCode, appId, addrLink);
    AddReport(*rec, FILEMP_EVENT_FILESRVINFO);
    if (result == 8200) {
        AddReport(*rec, FILEMP_EVENT_FINISHED);
        return true;
    }
    WBASE_NOTIFY notify;
    NotifyRecord(notify, FM_MSG_FILEMP);
    const uint32_t id = m_pFileMP == nullptr
                            ? 0
                            : m_pFileMP->StartSendFile(&rec->item.guidFile, m_userId, checkCode, appId,
                                                       rec->item.strFileServerAddrLink, 0, rec->path.c_str(),
                                                       rec->mainName.empty() ? nullptr : rec->mainName.c_str(),
                                                       m_uploadTemp.c_str(), &notify);
    if (IsNoTransfer(id)) FM_LOG("CFileManager::OnSendFileRep 0 == pItem->dwFileMPID.\n");
    TransferStarted(*rec, id);
    return true;
}

bool CFileManager::OnRecvFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = TakeAsked(guid, false);
    if (rec == nullptr) return true;
    if (result != 0) {
        rec->error = LocalErrorCode(result);
        AddReport(*rec, FILEMP_EVENT_FAILED);
        return true;
    }
    KeepServer(*rec, checkCode, appId, addrLink);
    WBASE_NOTIFY notify;
    NotifyRecord(notify, FM_MSG_FILEMP);
    const uint32_t id =
        m_pFileMP == nullptr
            ? 0
            : m_pFileMP->StartRecvFile(&rec->item.guidFile, m_userId, checkCode, appId, rec->item.strFileServerAddrLink,
                                       rec->path.c_str(), rec->saveAs.empty() ? nullptr : rec->saveAs.c_str(),
                                       rec->skipExisting, m_downloadTemp.c_str(), &notify);
    TransferStarted(*rec, id);
    return true;
}

void CFileManager::ProcessFileMPNotify(uint32_t event, uint16_t transferLow, uint16_t high) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = nullptr;
    for (auto& r : m_files)
        if (r->transferId != 0 && (r->transferId & 0xFFFF) == transferLow) {
            rec = r.get();
            break;
        }
    FM_LOG("CFileManager::ProcessFileMPNotify dwEvent:%u,wHiwordParam:%u,dwFileMPID:%d.\n", event,
           static_cast<unsigned>(high), static_cast<int>(transferLow));
    if (rec == nullptr) return;
    if (event != static_cast<uint32_t>(FILEMP_EVENT_FINISHED)) {
        AddReport(*rec, event, high);
        return;
    }
    if (rec->upload && rec->saveOnServer && !rec->needConvert) {
        FM_LOG("CFileManager::ProcessFileMPNotify FILEMP_EVENT_FINISHED 1 dwFileID:%d.\n", static_cast<int>(rec->fileId));
        wchar_t url[256] = {};
        if (SUCCEEDED(m_pFileMP->GetFileUrl(rec->transferId, url, 256))) SetField(rec->item.strFileUrl, url);
        rec->item.wSubFileCount =
            rec->subFileCount != 0 ? rec->subFileCount : static_cast<uint16_t>(m_pFileMP->GetSubFileCount(rec->transferId));
        uint32_t total = 0, done = 0;
        if (SUCCEEDED(m_pFileMP->GetProgress(rec->transferId, &total, &done))) rec->item.dwFileSize = total;
        if (m_wSessionID != 0) m_processor.WriteAddFileReq(rec->item, m_wSessionID);
        return;
    }
    if (rec->needConvert) {
        FM_LOG("CFileManager::ProcessFileMPNotify FILEMP_EVENT_FINISHED 2 dwFileID:%d.\n", static_cast<int>(rec->fileId));
        // The transfer is over; its id is let go so that a later transfer's id cannot match.
        m_pFileMP->StopFile(rec->transferId);
        rec->transferId = 0;
    } else {
        rec->finished = true;
    }
    AddReport(*rec, FILEMP_EVENT_FINISHED);
}

bool CFileManager::OnAddFileRep(const _GUID& guid, uint16_t result) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = FindByGuid(guid, 1);
    if (rec == nullptr) return true;
    if (result == 0) {
        rec->finished = true;
        if (rec->needConvert)
            AddReport(*rec, FILEMP_EVENT_CONVERTSTATE, 2);
        else
            AddReport(*rec, FILEMP_EVENT_FINISHED);
        return true;
    }
    FM_LOG("FileManager::Add File Reponse,FileID:%d,Result = %d.\n", static_cast<int>(rec->fileId),
           static_cast<int>(result));
    rec->error = LocalErrorCode(result);
    if (rec->needConvert)
        AddReport(*rec, FILEMP_EVENT_CONVERTSTATE, 5);
    else
        AddReport(*rec, FILEMP_EVENT_FAILED);
    return true;
}

bool CFileManager::OnConvertFile(const FileConvertInfo& info) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = FindByGuid(info.guidFile, -1);
    if (rec == nullptr) return true;
    rec->reports.push_back(info);
    if (info.dwConvertStatus == CONVERT_STATE_SUCCESS && rec->needConvert && rec->saveOnServer) {
        FM_LOG("FileManager:OnConvertFile WriteAddFileReq :%d.\n", static_cast<int>(rec->fileId));
        rec->item.wFileWidth = static_cast<uint16_t>(info.dwFileWidth);
        rec->item.wFileHeight = static_cast<uint16_t>(info.dwFileHeight);
        rec->item.dwCheckCode = info.dwCheckCode;
        SetField(rec->item.strFileServerAddrLink, info.szFileUrl);
        if (m_wSessionID != 0) m_processor.WriteAddFileReq(rec->item, m_wSessionID);
    }
    AddReport(*rec, FILEMP_EVENT_CONVERTSTATE, 1);
    return true;
}

bool CFileManager::OnAddFile(const WFILELISTITEM& item) {
    FM_LOG("FileManager::OnAddFile.\n");
    if (m_pNotify) m_pNotify->OnAddFile(&item);
    return true;
}

bool CFileManager::OnDelFile(const _GUID& guid) {
    if (m_pNotify) m_pNotify->OnDelFile(&guid);
    return true;
}

bool CFileManager::OnAddDir(const WFILELISTITEM& item) {
    if (m_pNotify) m_pNotify->OnAddDir(&item);
    return true;
}

bool CFileManager::OnDelDir(const _GUID& guid) {
    if (m_pNotify) m_pNotify->OnDelDir(&guid);
    return true;
}

bool CFileManager::OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) {
    if (m_pNotify) m_pNotify->OnRenameRep(&guid, name, result);
    return true;
}

bool CFileManager::OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) {
    if (m_pNotify) m_pNotify->OnMoveFileRep(&guid, &parent, result);
    return true;
}

bool CFileManager::OnDelFileRep(const _GUID&, uint16_t) { return true; }
bool CFileManager::OnAddDirRep(const _GUID&, uint16_t) { return true; }
bool CFileManager::OnDelDirRep(const _GUID&, uint16_t) { return true; }

// ---- list requests ----

HRESULT CFileManager::AddDir(_GUID* guid, const _GUID& parent, const wchar_t* name) {
    if (guid == nullptr || name == nullptr) return S_OK;
    if (m_wSessionID == 0) return E_FAIL;
    auto item = std::make_unique<WFILELISTITEM>();
    item->guidFile = *guid;
    item->guidParent = parent;
    SetField(item->strFileDisplayName, std::wstring(name));
    item->dwCreatorID = m_userId;
    item->wFileType = 0;
    item->wFileServerAppID = m_appId;
    m_processor.WriteAddDirReq(*item, m_wSessionID);
    return S_OK;
}

HRESULT CFileManager::DeleteDir(_GUID* guid) {
    if (guid == nullptr) return S_OK;
    if (m_wSessionID == 0) return E_FAIL;
    m_processor.WriteDelDirReq(*guid, m_wSessionID);
    return S_OK;
}

HRESULT CFileManager::DeleteFile(_GUID* guid) {
    if (guid == nullptr) return E_POINTER;
    if (m_wSessionID == 0) return E_FAIL;
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if ((*it)->item.guidFile == *guid) {
                Drop(it);
                break;
            }
        }
    }
    m_processor.WriteDelFileReq(*guid, m_wSessionID);
    return S_OK;
}

HRESULT CFileManager::Rename(_GUID* guid, const wchar_t* name) {
    if (guid == nullptr) return E_POINTER;
    if (m_wSessionID == 0) return E_FAIL;
    m_processor.WriteRenameReq(*guid, name, m_wSessionID);
    return S_OK;
}

HRESULT CFileManager::MoveFile(_GUID* guid, _GUID* parent) {
    if (guid == nullptr || parent == nullptr) return E_POINTER;
    if (m_wSessionID == 0) return E_FAIL;
    m_processor.WriteMoveReq(*guid, *parent, m_wSessionID);
    return S_OK;
}

HRESULT CFileManager::Refresh() {
    if (m_wSessionID == 0) return E_FAIL;
    m_processor.WriteRefreshReq(m_wSessionID);
    return S_OK;
}

bool CFileManager::EnableSaveFileInServer() { return m_saveEnabled; }

// ---- uploads ----

bool CFileManager::ReadFileInfo(const std::string& path, FileRecord& rec) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    rec.item.dwFileSize = static_cast<uint32_t>(st.st_size);
    if (st.st_size <= static_cast<off_t>(kMaxProbeBytes) && rec.item.wFileWidth == 0 && rec.item.wFileHeight == 0) {
        uint32_t w = 0, h = 0;
        ReadJpegSize(path.c_str(), w, h);
        rec.item.wFileWidth = static_cast<uint16_t>(w);
        rec.item.wFileHeight = static_cast<uint16_t>(h);
    }
    const std::wstring name = Wide(path.substr(slash + 1));
    const size_t dot = name.rfind(L'.');
    std::wstring ext = dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towupper(c));
    rec.ext = ext.substr(0, 15);
    if (rec.item.strFileExName[0] == 0) SetField(rec.item.strFileExName, rec.ext);
    if (rec.item.strFileName[0] == 0) SetField(rec.item.strFileName, dot == std::wstring::npos ? name : name.substr(0, dot));
    return true;
}

bool CFileManager::PrepareUpload(FileRecord& rec, const wchar_t* path, const wchar_t* mainName,
                                 const WBASE_NOTIFY* notify) {
    if (path != nullptr && path[0] == 0 && rec.path.empty()) return false;
    const std::wstring use = path != nullptr && path[0] != 0 ? std::wstring(path) : rec.path;
    const std::string utf8 = Utf8(use);
    FM_LOG("CFileManager::StartSendFile [%s].\n", utf8.c_str());
    rec.item.dwCreatorID = m_userId;
    rec.upload = true;
    if (path != nullptr && path[0] != 0) rec.path = path;
    if (mainName != nullptr) rec.mainName = mainName;
    if (notify != nullptr) rec.notify = *notify;

    bool read = false;
    struct stat st {};
    if (!utf8.empty() && ::stat(utf8.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            FM_LOG("CFileManager::StartSendFile [S_ISREG].\n");
            read = ReadFileInfo(utf8, rec);
        } else if (S_ISDIR(st.st_mode)) {
            FM_LOG("CFileManager::StartSendFile [S_ISDIR].\n");
            if (!rec.mainName.empty()) read = ReadFileInfo(utf8 + "/" + Utf8(rec.mainName), rec);
        }
    }
    FM_LOG("CFileManager::StartSendFile [%d].\n", read ? 1 : 0);
    if (!read) return false;
    if (rec.item.strFileDisplayName[0] == 0) std::wmemcpy(rec.item.strFileDisplayName, rec.item.strFileName, 1040);
    rec.prefIndex = -1;
    rec.prefRange = 0;
    rec.prefLimit = false;
    return true;
}

void CFileManager::SendSendFileReq(FileRecord& rec) {
    rec.asked = true;
    m_processor.WriteSendFileReq(rec.item.guidFile, rec.ext.c_str(), rec.item.dwFileSize, rec.saveOnServer ? 1 : 0,
                                 rec.needConvert ? 1 : 0, rec.needConvert ? rec.format.c_str() : nullptr,
                                 rec.quality, m_wSessionID);
}

void CFileManager::SendRecvFileReq(FileRecord& rec) {
    rec.asked = true;
    m_processor.WriteRecvFileReq(rec.item.guidFile, rec.item.dwCheckCode, rec.item.wFileServerAppID,
                                 rec.item.strFileServerAddrLink, m_wSessionID);
}

uint32_t CFileManager::StartUpload(std::unique_ptr<FileRecord> rec, const wchar_t* path, const wchar_t* mainName,
                                   const WBASE_NOTIFY* notify) {
    if (!PrepareUpload(*rec, path, mainName, notify)) return 0;
    WBASELIB::WAutoLock guard(&m_listLock);
    rec->fileId = TakeFileId();
    FileRecord& kept = *rec;
    m_files.push_back(std::move(rec));
    SendSendFileReq(kept);
    return kept.fileId;
}

uint32_t CFileManager::StartSendFile(_GUID* guid, const wchar_t* path, const wchar_t* mainName, WBASE_NOTIFY* notify) {
    if (guid == nullptr || m_wSessionID == 0) return 0;
    auto rec = std::make_unique<FileRecord>();
    rec->item.guidFile = *guid;
    return StartUpload(std::move(rec), path, mainName, notify);
}

uint32_t CFileManager::StartSendFile2(WFILELISTITEM* item, const wchar_t* path, const wchar_t* mainName,
                                      WBASE_NOTIFY* notify) {
    if (item == nullptr || m_wSessionID == 0 || !m_saveEnabled) return 0;
    auto rec = std::make_unique<FileRecord>();
    rec->item = *item;
    rec->subFileCount = item->wSubFileCount;
    rec->saveOnServer = true;
    return StartUpload(std::move(rec), path, mainName, notify);
}

uint32_t CFileManager::StartSendFile3(_GUID* guid, const _GUID* parent, const wchar_t* path,
                                      const wchar_t* displayName, uint8_t saveOnServer, const char* format,
                                      uint32_t quality, WBASE_NOTIFY* notify) {
    if (guid == nullptr || path == nullptr || displayName == nullptr || format == nullptr || format[0] == 0 ||
        m_wSessionID == 0 || quality > 1000)
        return 0;
    auto rec = std::make_unique<FileRecord>();
    rec->item.guidFile = *guid;
    if (parent) rec->item.guidParent = *parent;
    rec->needConvert = true;
    rec->format = format;
    rec->quality = static_cast<uint16_t>(quality);
    rec->saveOnServer = saveOnServer != 0;
    SetField(rec->item.strFileDisplayName, std::wstring(displayName));
    FM_LOG("CFileManager::StartSendFile3 wszFileDisplayName=%s.\n", Utf8(displayName).c_str());
    return StartUpload(std::move(rec), path, nullptr, notify);
}

// ---- downloads ----

uint32_t CFileManager::StartRecvFile(_GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                     const wchar_t* folder, const wchar_t* saveAs, bool skipExisting,
                                     WBASE_NOTIFY* notify) {
    if (guid == nullptr || addrLink == nullptr || folder == nullptr || notify == nullptr)
        return static_cast<uint32_t>(E_POINTER);
    if (m_pFileMP == nullptr) return static_cast<uint32_t>(E_UNEXPECTED);
    if (m_wSessionID == 0) return 0;
    auto rec = std::make_unique<FileRecord>();
    rec->item.guidFile = *guid;
    rec->item.dwCheckCode = checkCode;
    rec->item.wFileServerAppID = appId;
    SetField(rec->item.strFileServerAddrLink, addrLink);
    rec->path = folder;
    if (saveAs) rec->saveAs = saveAs;
    rec->skipExisting = skipExisting;
    rec->notify = *notify;
    WBASELIB::WAutoLock guard(&m_listLock);
    rec->fileId = TakeFileId();
    FileRecord& kept = *rec;
    m_files.push_back(std::move(rec));
    SendRecvFileReq(kept);
    return kept.fileId;
}

// ---- per-file operations ----

HRESULT CFileManager::GetFileSrvInfo(uint32_t fileId, uint32_t* checkCode, uint16_t* appId, char* address,
                                     uint32_t size) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr) return E_FAIL;
    if (checkCode) *checkCode = rec->item.dwCheckCode;
    if (appId) *appId = rec->item.wFileServerAppID;
    const size_t len = strnlen(rec->item.strFileServerAddrLink, sizeof(rec->item.strFileServerAddrLink));
    if (address != nullptr && len < size) std::memcpy(address, rec->item.strFileServerAddrLink, len + 1);
    return S_OK;
}

HRESULT CFileManager::GetFileConvertInfo(uint32_t fileId, FileConvertInfo* info) {
    if (info == nullptr) return E_FAIL;
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || rec->reports.empty()) return E_FAIL;
    *info = rec->reports.front();
    rec->reports.pop_front();
    return S_OK;
}

uint32_t CFileManager::GetSubFileCount(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || m_pFileMP == nullptr || rec->transferId == 0) return 0;
    return m_pFileMP->GetSubFileCount(rec->transferId);
}

HRESULT CFileManager::GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* info) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || m_pFileMP == nullptr) return E_FAIL;
    return m_pFileMP->GetSubFileInfo(rec->transferId, index, info);
}

HRESULT CFileManager::TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) {
    FM_LOG("FileManager::TransferSubFile..\n");
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr) return E_FAIL;
    if (rec->transferId != 0 && m_pFileMP != nullptr)
        return m_pFileMP->TransferSubFile(rec->transferId, index, range, limitRange);
    rec->prefIndex = static_cast<int32_t>(index);
    rec->prefRange = range;
    rec->prefLimit = limitRange;
    return E_FAIL;
}

HRESULT CFileManager::ContinuedFile(uint32_t fileId) {
    if (m_wSessionID == 0) return E_FAIL;
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || m_pFileMP == nullptr) return E_FAIL;
    const uint32_t code = rec->transferId != 0 ? m_pFileMP->GetErrorCode(rec->transferId) : 0;
    bool ok = true;
    if (code == 2 || code == 3 || code == 9) {
        // The transfer's session was lost or never made: the file server is asked again.
        // The failed transfer is let go so that its thread does not linger.
        m_pFileMP->StopFile(rec->transferId);
        rec->transferId = 0;
        rec->error = 0;
        if (rec->upload) {
            ok = PrepareUpload(*rec, nullptr, nullptr, nullptr);
            if (ok) SendSendFileReq(*rec);
        } else {
            rec->prefIndex = -1;
            rec->prefRange = 0;
            rec->prefLimit = false;
            SendRecvFileReq(*rec);
        }
    } else {
        ok = SUCCEEDED(m_pFileMP->ContinuedFile(rec->transferId));
    }
    if (!ok) {
        rec->error = FM_ERR_LOCAL;
        Queue(FM_MSG_REPORT, FILEMP_EVENT_FAILED, rec->fileId, 0);
    }
    return S_OK;
}

HRESULT CFileManager::PauseFile(uint32_t fileId) {
    if (m_wSessionID == 0) return E_FAIL;
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr) return E_FAIL;
    if (rec->transferId != 0 && m_pFileMP != nullptr) m_pFileMP->PauseFile(rec->transferId);
    return S_OK;
}

HRESULT CFileManager::StopFile(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_listLock);
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if ((*it)->fileId == fileId) {
            Drop(it);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CFileManager::StopConvertFile(const _GUID& guid) {
    HRESULT hr = E_FAIL;
    {
        WBASELIB::WAutoLock guard(&m_listLock);
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if ((*it)->upload && (*it)->item.guidFile == guid) {
                Drop(it);
                hr = S_OK;
                break;
            }
        }
    }
    if (m_wSessionID != 0) m_processor.WriteCancelConvertReq(guid, m_wSessionID);
    return hr;
}

HRESULT CFileManager::GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || rec->transferId == 0 || m_pFileMP == nullptr) return E_FAIL;
    return m_pFileMP->GetProgress(rec->transferId, total, done);
}

HRESULT CFileManager::GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t size) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr || rec->transferId == 0 || m_pFileMP == nullptr) return E_FAIL;
    return m_pFileMP->GetFileUrl(rec->transferId, out, size);
}

uint32_t CFileManager::GetErrorCode(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_listLock);
    FileRecord* rec = Find(fileId);
    if (rec == nullptr) return static_cast<uint32_t>(E_FAIL);
    if (rec->transferId != 0 && m_pFileMP != nullptr) {
        const uint32_t code = m_pFileMP->GetErrorCode(rec->transferId);
        if (code != 0) return code;
    }
    return rec->error;
}

}  // namespace filemanager

const ComponentTemplate g_ComponentTemplates_FileManager2[] = {
    {"FileManager2", &CLSID_FileManager2, nullptr, &filemanager::CFileManager::CreateInstance},
};
const int32_t g_cComponentTemplates_FileManager2 = 1;

ZM_IMPLEMENT_COMPONENT_MODULE(FileManager2, nullptr, filemanager::ReleaseModuleLog)
