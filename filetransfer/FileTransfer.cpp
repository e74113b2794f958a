#include "filetransfer/FileTransfer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>

#include "filetransfer/FileMPLog.h"
#include "filetransfer/FileTaskThread.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WTime.h"

namespace filetransfer {

using WBASELIB::WAutoLock;

namespace {

// The live transfers by token: a notification finds its transfer here or is dropped. A transfer
// leaves the map (Retire) before any of it is destroyed, once no notification is being queued
// for it (busy). g_liveLock is a leaf: it is not held while the record is queued.
struct LiveTransfer {
    CFileTransfer* transfer = nullptr;
    uint32_t busy = 0;
};
std::mutex g_liveLock;
std::condition_variable g_liveIdle;
std::map<uint64_t, LiveTransfer> g_live;
uint64_t g_nextToken = 1;

}  // namespace

CFileTransfer::CFileTransfer() {
    m_msgQueue.SetAllocator(&m_msgPool);
    std::lock_guard<std::mutex> guard(g_liveLock);
    m_liveToken = g_nextToken++;
    g_live[m_liveToken].transfer = this;
}

CFileTransfer::~CFileTransfer() {
    Retire();
    CFileTransfer::Stop(true);
}

void CFileTransfer::Retire() {
    std::unique_lock<std::mutex> guard(g_liveLock);
    const auto it = g_live.find(m_liveToken);
    if (it == g_live.end()) return;
    it->second.transfer = nullptr;  // no new notification starts
    g_liveIdle.wait(guard, [&] { return it->second.busy == 0; });
    g_live.erase(it);
}

std::string CFileTransfer::GuidText(const _GUID& g) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

uint32_t CFileTransfer::ErrorCodeFromResult(uint16_t result) {
    switch (result) {
        case 0: return 0;
        case 8198: return 7;
        case 4103: return 8;
        case 4099: return 9;
        case 4102: return 10;
        case 4101: return 11;
        case 4100:
        case 4104:
        case 8194:
        case 8195:
        case 8196:
        case 8197: return 12;
        case 8193: return 13;
        default: return 1;
    }
}

bool CFileTransfer::Init(ISessionManager* sessionManager, IMemoryAllocator* allocator) {
    if (sessionManager == nullptr || allocator == nullptr) return false;
    m_pSessionManager = sessionManager;
    m_pAllocator = allocator;
    m_processor.Init(sessionManager, this, this);
    return true;
}

WBASE_NOTIFY CFileTransfer::MakeNotify(uint32_t message) {
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &CFileTransfer::CallBackFunction;
    n.nMsgID = message;
    n.dwUserData = m_liveToken;
    return n;
}

HRESULT CFileTransfer::Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                             const char* addrLink, const char* localFolder, const WBASE_NOTIFY& notify) {
    if (addrLink == nullptr || localFolder == nullptr || m_pSessionManager == nullptr) return E_POINTER;
    Stop(true);
    WAutoLock guard(&m_stateLock);
    m_guidFile = file;
    m_dwFileID = fileId;
    m_dwUserID = userId;
    m_dwCheckCode = checkCode;
    m_wAppID = appId;
    m_notify = notify;
    m_strAddrLink = addrLink;
    m_strFilePath = localFolder;
    FILEMP_LOG("CFileTransfer::Start %s.\n", m_strFilePath.c_str());
    if (m_strFilePath.empty() || m_strFilePath.back() != '/') m_strFilePath += '/';
    m_strUrl = GuidText(file);
    m_bStopFlag.store(false);
    // Running from here on: a TransferSubFile right after Start is queued for the thread
    // rather than dropped because the thread has not begun yet.
    m_bRunning.store(true);
    StartThread();
    return S_OK;
}

HRESULT CFileTransfer::Restart() {
    Stop(false);
    {
        WAutoLock guard(&m_stateLock);
        m_dwErrorCode = 0;
        m_bStopFlag.store(false);
    }
    m_bRunning.store(true);
    StartThread();
    return S_OK;
}

bool CFileTransfer::CreateSession() {
    WBASE_NOTIFY n = MakeNotify(FILEMP_MSG_SESSION_EVENT);
    const uint16_t id = m_pSessionManager->CreateSession(m_strAddrLink.c_str(), SESSIONTYPE_0, m_wAppID, &n);
    if (id == 0) {
        m_dwErrorCode = FILEMP_ERR_LOCAL;
        return false;
    }
    m_wSessionID = id;
    m_pSessionManager->SetUserData(id, m_dwFileID, m_dwUserID);
    return true;
}

int CFileTransfer::CallBackFunction(uint32_t message, uint64_t first, int64_t second, uint32_t, uint64_t user) {
    CFileTransfer* transfer = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        const auto it = g_live.find(user);
        if (it == g_live.end() || it->second.transfer == nullptr) return 0;
        transfer = it->second.transfer;
        ++it->second.busy;
    }
    if (message == FILEMP_MSG_SESSION_EVENT)
        transfer->PostSessionEvents(static_cast<uint16_t>(second));
    else
        transfer->Post(message, first, static_cast<uint64_t>(second));
    std::lock_guard<std::mutex> guard(g_liveLock);
    // The entry stays while it is busy: Retire waits for this.
    if (--g_live[user].busy == 0) g_liveIdle.notify_all();
    return 1;
}

bool CFileTransfer::PostSessionEvents(uint16_t session) {
    {
        WAutoLock guard(&m_postedLock);
        if (!m_posted.insert(session).second) return true;
    }
    if (Post(FILEMP_MSG_SESSION_EVENT, 0, session)) return true;
    WAutoLock guard(&m_postedLock);
    m_posted.erase(session);
    return false;
}

bool CFileTransfer::Post(uint32_t message, uint64_t first, uint64_t second) {
    FILEMP_MSG* record = m_msgPool.Alloc();
    if (record != nullptr) {
        record->nMsg = message;
        record->wParam = first;
        record->lParam = second;
        record->pTransfer = this;
        if (m_msgQueue.PushMsg(record)) return true;
        m_msgPool.Free(record);
    }
    // Reports are made once (a session's events are announced by one record, a channel ends
    // once): kept aside, not lost. A wake-up may go.
    if (message == 0) return false;
    FILEMP_MSG kept{};
    kept.nMsg = message;
    kept.wParam = first;
    kept.lParam = second;
    kept.pTransfer = this;
    WAutoLock guard(&m_overflowLock);
    m_overflow.push_back(kept);
    return true;
}

bool CFileTransfer::TakeOverflow(FILEMP_MSG& out) {
    WAutoLock guard(&m_overflowLock);
    if (m_overflow.empty()) return false;
    out = m_overflow.front();
    m_overflow.pop_front();
    return true;
}

void CFileTransfer::SetStop() {
    m_bStopFlag.store(true, std::memory_order_release);
    WThread::SetStop();
    Post(0, 0, 0);  // wakes the thread from its wait
}

uint32_t CFileTransfer::ThreadProcEx() {
    FILEMP_LOG("CFileTransfer::ThreadProcEx:%x begin.\n", m_dwFileID);
    m_bRunning.store(true);
    bool created;
    {
        WAutoLock guard(&m_stateLock);
        m_dwLastProgress = WBASELIB::GetTickCount();
        // Events that came for a kept control session while the thread was stopped.
        if (m_wSessionID != 0) PostSessionEvents(m_wSessionID);
        created = CreateSession();
        if (!created) {
            FILEMP_LOG("CFileTransfer::ThreadProcEx:%x CreateSession Fail.\n", m_dwFileID);
            Notify(FILEMP_EVENT_FAILED, 0);
        }
    }
    DeliverEvents();
    while (created && !IsStopping()) {
        uint32_t wait = FILEMP_WAIT_MS;
        // The wait counts from this reading, so time that passes before the queue is reached
        // shortens it rather than delaying a due retry.
        const uint32_t start = WBASELIB::GetTickCount();
        {
            WAutoLock guard(&m_stateLock);
            if (m_bRetryPending) {
                const int32_t left = static_cast<int32_t>(m_dwRetryAt - start);
                wait = left <= 0 ? 0 : (static_cast<uint32_t>(left) < wait ? static_cast<uint32_t>(left) : wait);
            }
        }
        FILEMP_MSG kept{};
        const bool fromOverflow = TakeOverflow(kept);
        FILEMP_MSG* record = fromOverflow ? nullptr : m_msgQueue.PopMsgFrom(start, wait);
        {
            WAutoLock guard(&m_stateLock);
            if (fromOverflow && !IsStopping()) HandleRecord(kept);
            if (record) {
                const FILEMP_MSG copy = *record;
                m_msgPool.Free(record);
                if (!IsStopping()) HandleRecord(copy);
            }
            if (!IsStopping()) CheckTimers();
        }
        DeliverEvents();
    }
    m_bRunning.store(false);
    FILEMP_LOG("CFileTransfer::ThreadProcEx:%x end.\n", m_dwFileID);
    return 0;
}

void CFileTransfer::HandleRecord(const FILEMP_MSG& record) {
    switch (record.nMsg) {
        case FILEMP_MSG_SESSION_EVENT: {
            const uint16_t session = static_cast<uint16_t>(record.lParam);
            {
                // Events queued from here on announce themselves with a new record.
                WAutoLock guard(&m_postedLock);
                m_posted.erase(session);
            }
            DrainSessionEvents(session);
            break;
        }
        case FILEMP_MSG_CHANNEL:
            if (record.wParam == FILECHANNEL_EVENT_FINISHED)
                OnChannelFinished(static_cast<uint32_t>(record.lParam));
            else if (record.wParam == FILECHANNEL_EVENT_FAILED)
                OnChannelError(static_cast<uint32_t>(record.lParam));
            break;
        case FILEMP_MSG_TRANSFER_SUB: InternalTransferSubFile(static_cast<uint32_t>(record.wParam)); break;
        case FILEMP_MSG_FILE_TASK:
            if (record.wParam == 0)
                OnFileTaskComplete(static_cast<uint32_t>(record.lParam));
            else
                OnFileTaskFailed(static_cast<uint32_t>(record.lParam));
            break;
        default: break;
    }
}

void CFileTransfer::CheckTimers() {
    const uint32_t now = WBASELIB::GetTickCount();
    if (m_bRetryPending && static_cast<int32_t>(now - m_dwRetryAt) >= 0) {
        m_bRetryPending = false;
        OnRetry();
    }
    if (now - m_dwLastProgress >= FILEMP_PROGRESS_MS && m_dwErrorCode == 0 && m_dwTotalSize != 0 &&
        !m_vecSubFile.empty()) {
        Notify(FILEMP_EVENT_PROGRESS, 0);
        m_dwLastProgress = now;
    }
}

void CFileTransfer::ScheduleRetry(uint32_t delayMs) {
    m_bRetryPending = true;
    m_dwRetryAt = WBASELIB::GetTickCount() + delayMs;
}

void CFileTransfer::DrainSessionEvents(uint16_t session) {
    while (!IsStopping()) {
        SESSION_EVENT2* event = m_pSessionManager->GetEvent(session);
        if (event == nullptr) break;
        ProcessSessionEvent(event);
        m_pSessionManager->FreeEvent(session, event);
        if (m_wCloseAfterEvent != 0) {
            const uint16_t closing = m_wCloseAfterEvent;
            m_wCloseAfterEvent = 0;
            m_pSessionManager->CloseSession(closing);
            if (closing == session) break;
        }
    }
}

void CFileTransfer::ProcessSessionEvent(SESSION_EVENT2* event) {
    const uint16_t session = event->wSessionID;
    const uint32_t code = event->nEvent;
    if (code == SESSION_EVENT_DATA) {
        m_processor.ProcessMsg(static_cast<uint32_t>(event->dwUserData1), static_cast<uint32_t>(event->dwUserData2),
                               event->pData, event->dwDataLen, session);
        return;
    }
    if (code < SESSION_EVENT_CREATED || code > SESSION_EVENT_SENDREADY) return;
    bool known = false;
    if (session != 0 && session == m_wSessionID) {
        known = true;
        switch (code) {
            case SESSION_EVENT_CREATED: OnSessionCreated(session); break;
            case SESSION_EVENT_CREATEFAIL: OnSessionCreateFailed(session); break;
            case SESSION_EVENT_CLOSED: OnSessionClosed(session); break;
            case SESSION_EVENT_RECONNECTING: OnSessionReconnecting(session); break;
            case SESSION_EVENT_RECONNECTED: OnSessionReconnected(session); break;
            case SESSION_EVENT_SENDREADY: OnSend(session); break;
            default: break;
        }
    }
    // A handler may close channels: collect first, look each up again.
    std::vector<uint32_t> ids;
    for (const auto& [id, channel] : m_mapChannel)
        if (channel->GetSessionID() == session) ids.push_back(id);
    for (uint32_t id : ids) {
        CFileChannel* channel = FindChannel(id);
        if (channel == nullptr) continue;
        known = true;
        switch (code) {
            case SESSION_EVENT_CREATED: channel->OnSessionCreated(session); break;
            case SESSION_EVENT_CREATEFAIL: channel->OnSessionCreateFailed(session); break;
            case SESSION_EVENT_CLOSED: channel->OnSessionClosed(session); break;
            case SESSION_EVENT_RECONNECTING: channel->OnSessionReconnecting(session); break;
            case SESSION_EVENT_RECONNECTED: channel->OnSessionReconnected(session); break;
            case SESSION_EVENT_SENDREADY: channel->OnSend(session); break;
            default: break;
        }
    }
    if (!known) ProcessAliveSession(event);
}

void CFileTransfer::ProcessAliveSession(SESSION_EVENT2* event) {
    const uint16_t session = event->wSessionID;
    for (uint16_t& slot : m_wSpare) {
        if (slot == 0 || slot != session) continue;
        if (event->nEvent == SESSION_EVENT_CREATEFAIL || event->nEvent == SESSION_EVENT_CLOSED) {
            slot = 0;
            m_wCloseAfterEvent = session;
        }
        return;
    }
    m_wCloseAfterEvent = session;
}

void CFileTransfer::Notify(int event, uint16_t highWord) {
    if (event != FILEMP_EVENT_PROGRESS)
        FILEMP_LOG("CFileTransfer::Notify nEvent:%u,wHiwordParam:%u,m_dwFileID:%d,lParam:%u.\n", event, highWord,
                   m_dwFileID, (static_cast<uint32_t>(highWord) << 16) | (m_dwFileID & 0xFFFF));
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || m_notify.pCallback == nullptr) return;
    WAutoLock guard(&m_eventLock);
    m_pendingEvents.emplace_back(event, highWord);
}

void CFileTransfer::DeliverEvents() {
    std::vector<std::pair<int, uint16_t>> events;
    {
        WAutoLock guard(&m_eventLock);
        events.swap(m_pendingEvents);
    }
    for (const auto& [event, high] : events) {
        const int64_t param = (static_cast<int64_t>(high) << 16) | (m_dwFileID & 0xFFFF);
        m_notify.pCallback(m_notify.nMsgID, static_cast<uint64_t>(event), param, 0, m_notify.dwUserData);
    }
}

void CFileTransfer::Fail(uint32_t code) {
    if (m_dwErrorCode != 0) return;
    m_dwErrorCode = code;
    OnFailed();
    Notify(FILEMP_EVENT_FAILED, 0);
}

CFileChannel* CFileTransfer::FindChannel(uint32_t channelId) {
    auto it = m_mapChannel.find(channelId);
    return it == m_mapChannel.end() ? nullptr : it->second;
}

void CFileTransfer::ParkSession(uint16_t session) {
    if (session == 0) return;
    if (m_bKeepAlive) {
        for (uint16_t& slot : m_wSpare) {
            if (slot == 0) {
                slot = session;
                return;
            }
        }
    }
    m_pSessionManager->CloseSession(session);
}

bool CFileTransfer::InitChannel(CFileChannel* channel, uint32_t channelId, uint32_t channelParam, uint32_t fileSize,
                                const char* path, bool read, bool flag) {
    // A second grant of a channel id that is in use would orphan the first channel.
    if (channel == nullptr || path == nullptr || m_mapChannel.count(channelId) != 0) {
        FILEMP_LOG("CFileTransfer::InitChannel Fail!\n");
        return false;
    }
    uint16_t session = 0;
    for (uint16_t& slot : m_wSpare) {
        if (slot != 0) {
            session = slot;
            slot = 0;
            break;
        }
    }
    const bool reused = session != 0;
    if (!reused) {
        WBASE_NOTIFY n = MakeNotify(FILEMP_MSG_SESSION_EVENT);
        session = m_pSessionManager->CreateSession(m_strAddrLink.c_str(), SESSIONTYPE_0, m_wAppID, &n);
        if (session == 0) {
            FILEMP_LOG("CFileTransfer::InitChannel create faild!\n");
            return false;
        }
        m_pSessionManager->SetUserData(session, channelId, 0);
    }
    const WBASE_NOTIFY report = MakeNotify(FILEMP_MSG_CHANNEL);
    if (!channel->Init(m_pAllocator, m_pSessionManager, &m_processor) ||
        !channel->Open(channelId, channelParam, fileSize, path, read, flag, m_bKeepAlive, session, report)) {
        FILEMP_LOG("pChannel->Open faild!\n");
        channel->Close();
        ParkSession(session);
        return false;
    }
    if (reused) {
        channel->OnSessionCreated(session);
        if (channel->GetState() == FILECHANNEL_FAILED) {
            channel->Close();
            ParkSession(session);
            return false;
        }
    }
    m_mapChannel[channelId] = channel;
    return true;
}

void CFileTransfer::CloseChannel(uint32_t channelId) {
    auto it = m_mapChannel.find(channelId);
    if (it == m_mapChannel.end()) return;
    CFileChannel* channel = it->second;
    m_mapChannel.erase(it);
    const uint16_t session = channel->GetSessionID();
    channel->Close();
    if (m_bKeepAlive) ParkSession(session);
    delete channel;
}

void CFileTransfer::CloseAllChannels() {
    for (auto& [id, channel] : m_mapChannel) {
        const uint16_t session = channel->GetSessionID();
        channel->Close();
        if (m_bKeepAlive && session != 0) m_pSessionManager->CloseSession(session);
        delete channel;
    }
    m_mapChannel.clear();
}

void CFileTransfer::Stop(bool closeControl) {
    FILEMP_LOG("CFileTransfer::Stop 0x:%x.\n", m_dwFileID);
    m_bStopFlag.store(true);
    StopThread();
    FILEMP_LOG("CFileTransfer::Stop1 0x:%x.\n", m_dwFileID);
    WAutoLock guard(&m_stateLock);
    CloseAllChannels();
    if (closeControl && m_wSessionID != 0) {
        FILEMP_LOG("CFileTransfer CloseSessionControled:%d \n", m_wSessionID);
        m_bLogined = false;
        m_processor.WriteBye(m_wSessionID);
        m_pSessionManager->CloseSession(m_wSessionID);
        m_wSessionID = 0;
    }
    for (uint16_t& slot : m_wSpare) {
        FILEMP_LOG("CFileTransfer CloseSessionChannel:%d \n", slot);
        if (slot != 0) m_pSessionManager->CloseSession(slot);
        slot = 0;
    }
    while (FILEMP_MSG* record = m_msgQueue.PopMsg(0)) m_msgPool.Free(record);
    {
        WAutoLock posted(&m_postedLock);
        m_posted.clear();
    }
    {
        WAutoLock overflow(&m_overflowLock);
        m_overflow.clear();
    }
    m_bRetryPending = false;
    m_wCloseAfterEvent = 0;
    {
        WAutoLock events(&m_eventLock);
        m_pendingEvents.clear();
    }
    FILEMP_LOG("CFileTransfer::Stop2 0x:%x.\n", m_dwFileID);
}

int32_t CFileTransfer::ChooseNext(const std::function<bool(const SubFileItem&)>& open,
                                  const std::function<bool(const SubFileItem&)>& ready, bool& gaveUp) {
    gaveUp = false;
    const uint32_t count = static_cast<uint32_t>(m_vecSubFile.size());
    const uint32_t p = m_dwTransferSubFileIndex;
    if (p < count) {
        if (open(m_vecSubFile[p])) return static_cast<int32_t>(p);
        for (uint32_t i = 1; i <= m_dwRange && i < count; ++i) {
            if (p + i < count && open(m_vecSubFile[p + i])) return static_cast<int32_t>(p + i);
            if (i <= p && open(m_vecSubFile[p - i])) return static_cast<int32_t>(p - i);
        }
    }
    m_dwTransferSubFileIndex = 0xFFFFFFFFu;
    gaveUp = true;
    for (uint32_t i = 0; i < count; ++i)
        if (open(m_vecSubFile[i]) && ready(m_vecSubFile[i])) return static_cast<int32_t>(i);
    return -1;
}

int32_t CFileTransfer::RowOfChannel(uint32_t channelId) const {
    for (uint32_t i = 0; i < m_vecSubFile.size(); ++i)
        if (m_vecSubFile[i].dwChannelID == channelId) return static_cast<int32_t>(i);
    return -1;
}

void CFileTransfer::LoseControlSession(uint16_t session, uint32_t code, bool finished) {
    CloseSessionAfterEvent(session);
    m_wSessionID = 0;
    m_bLogined = false;
    if (!finished) Fail(code);
}

std::string CFileTransfer::MakeTempFolder(const std::string& root, const char* kind) const {
    const char* env = std::getenv("TMPDIR");
    const std::string base = !root.empty() ? root : (env && *env ? env : "/tmp");
    // A folder of a predictable name could be made, or linked, by anyone beforehand.
    return MakePrivateFolder(base, std::string(kind) + "-" + GuidText(m_guidFile) + "-");
}

bool CFileTransfer::GetSubFile(uint32_t index, SubFileItem*& item) {
    if (index >= m_vecSubFile.size()) return false;
    item = &m_vecSubFile[index];
    return true;
}

uint32_t CFileTransfer::GetSubFileCount() {
    WAutoLock guard(&m_stateLock);
    return m_dwSubFileCount;
}

uint32_t CFileTransfer::GetErrorCode() {
    WAutoLock guard(&m_stateLock);
    return m_dwErrorCode;
}

HRESULT CFileTransfer::GetSubFileInfo(uint32_t index, WSUBFILEITEM* item) {
    if (item == nullptr) return E_POINTER;
    WAutoLock guard(&m_stateLock);
    if (index >= m_dwSubFileCount || index >= m_vecSubFile.size()) {
        FILEMP_LOG("CFileTransfer::GetSubFileInfo :%d,%d.\n", index, m_dwSubFileCount);
        return E_INVALIDARG;
    }
    const SubFileItem& row = m_vecSubFile[index];
    item->dwFileSize = row.dwFileSize;
    item->dwTransferred = row.dwTransferred;
    item->bMainFile = row.bMainFile != 0;
    const std::string path = m_strFilePath + row.szFileName;
    item->szFilePath[0] = 0;
    WBASELIB::ConvertUtf8ToUnicode(path.c_str(), item->szFilePath, WSUBFILEITEM_PATH_CHARS);
    item->szFilePath[WSUBFILEITEM_PATH_CHARS - 1] = 0;
    return S_OK;
}

void CFileTransfer::GetProgress(uint32_t* total, uint32_t* done) {
    WAutoLock guard(&m_stateLock);
    if (total) *total = m_dwTotalSize;
    if (done) {
        uint32_t sum = m_dwFinishedSize;
        for (const auto& [id, channel] : m_mapChannel) sum += channel->GetCurrentOffset();
        *done = sum;
    }
}

bool CFileTransfer::GetFileUrl(char* out, uint32_t length) {
    WAutoLock guard(&m_stateLock);
    if (out == nullptr || m_strUrl.size() >= length) return false;
    std::memcpy(out, m_strUrl.c_str(), m_strUrl.size() + 1);
    return true;
}

HRESULT CFileTransfer::TransferSubFile(uint32_t index, uint32_t range, bool limitRange) {
    if (!m_bRunning.load() || IsStopping()) return S_OK;
    {
        WAutoLock guard(&m_stateLock);
        m_dwRange = range;
        m_bLimitRange = limitRange;
    }
    Post(FILEMP_MSG_TRANSFER_SUB, index, 0);
    return S_OK;
}

void CFileTransfer::OnSendOK(uint32_t channelId, uint16_t session) {
    if (CFileChannel* channel = FindChannel(channelId)) channel->OnSendOK(session);
}
void CFileTransfer::OnRecvOK(uint32_t channelId, uint16_t session) {
    if (CFileChannel* channel = FindChannel(channelId)) channel->OnRecvOK(session);
}
void CFileTransfer::OnSeek(uint32_t channelId, uint32_t offset, uint16_t session) {
    if (CFileChannel* channel = FindChannel(channelId)) channel->OnSeek(offset, session);
}
void CFileTransfer::OnFileData(uint32_t channelId, uint32_t offset, uint8_t* data, uint32_t length,
                               uint16_t session) {
    if (CFileChannel* channel = FindChannel(channelId)) channel->OnFileData(offset, data, length, session);
}

}  // namespace filetransfer
