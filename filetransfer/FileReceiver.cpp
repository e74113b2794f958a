#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filetransfer/FileMPLog.h"
#include "filetransfer/FileSenderReceiver.h"
#include "framecore/base/WTime.h"

namespace filetransfer {

namespace {

constexpr size_t kAdjustedNameSize = 256;

void CreateFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) CreateDir(path.substr(0, slash).c_str());
}

// The real path of an existing path, empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

CFileReceiver::~CFileReceiver() {
    Retire();
    CFileReceiver::Stop(true);
}

HRESULT CFileReceiver::Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                             const char* addrLink, const char* localFolder, const char* saveAsName, bool skipExisting,
                             const WBASE_NOTIFY& notify) {
    if (localFolder == nullptr) return E_POINTER;
    if (saveAsName) m_strSaveAsName = saveAsName;
    m_bSkipExisting = skipExisting;
    m_nLoginRetries = 0;
    m_bLoginRetryPending = false;
    FILEMP_LOG("Start Recv File,FileID = %d,UserID = %d.\n", fileId, userId);
    return CFileTransfer::Start(file, fileId, userId, checkCode, appId, addrLink, localFolder, notify);
}

bool CFileReceiver::CreateSession() {
    if (m_wSessionID == 0) return CFileTransfer::CreateSession();
    RecvNextFile();
    return true;
}

void CFileReceiver::OnSessionCreated(uint16_t session) {
    if (session != m_wSessionID) return;
    m_processor.WriteRecvLoginReq(m_dwUserID, m_dwCheckCode, m_guidFile, session);
}

void CFileReceiver::OnSessionClosed(uint16_t session) {
    if (session != m_wSessionID) return;
    m_nCurRecvReqIndex = -1;
    CancelRetry();
    m_bLoginRetryPending = false;
    LoseControlSession(session, FILEMP_ERR_SESSION_CLOSED, m_bFinished);
}

void CFileReceiver::OnSessionCreateFailed(uint16_t session) {
    if (session == m_wSessionID) LoseControlSession(session, FILEMP_ERR_SESSION_CREATE, false);
}

void CFileReceiver::OnBye(uint32_t, uint32_t, uint16_t session) {
    FILEMP_LOG("FileReceiver::OnBye,FileID = %d,SessionID = %d.\n", m_dwFileID, session);
    if (!m_bFinished) Fail(FILEMP_ERR_SESSION_CLOSED);
}

void CFileReceiver::OnRecvLoginRep(uint32_t, uint32_t, uint32_t totalSize, uint16_t result, uint16_t count,
                                   char* url, uint16_t session) {
    if (session != m_wSessionID) return;
    m_bLoginRetryPending = false;
    if (result == FILE_RESULT_NO_FILE && m_nLoginRetries < FILE_LOGIN_RETRIES) {
        ++m_nLoginRetries;
        m_bLoginRetryPending = true;
        ScheduleRetry(FILE_LOGIN_RETRY_MS);
        FILEMP_LOG("File not on the server yet,FileID = %d,Login retry = %d.\n", m_dwFileID, m_nLoginRetries);
        return;
    }
    if (result != 0) {
        FailWithResult(result);
        return;
    }
    m_nLoginRetries = 0;
    m_strUrl = url ? url : "";
    Notify(FILEMP_EVENT_FILEURL, 0);
    m_dwTotalSize = totalSize;
    m_dwSubFileCount = count;
    if (m_vecSubFile.empty()) {
        m_vecSubFile.resize(count);
        for (uint32_t i = 0; i < count; ++i) m_vecSubFile[i].dwFileIndex = i;
        m_named.assign(count, 0);
        m_unpackPending.assign(count, 0);
    }
    CreateDir(m_strFilePath.c_str());
    m_bLogined = true;
    RecvNextFile();
}

bool CFileReceiver::IsOpen(uint32_t index) const {
    const SubFileItem& row = m_vecSubFile[index];
    return !m_named[index] || row.dwTransferred != row.dwFileSize;
}

void CFileReceiver::RecvNextFile() {
    if (m_nCurRecvReqIndex != -1 || m_bFinished || !m_bLogined || HasFailed() || OpenChannelCount() >= 1) return;
    bool gaveUp = false;
    auto open = [this](const SubFileItem& row) { return IsOpen(row.dwFileIndex); };
    const int32_t chosen = ChooseNext(open, [](const SubFileItem&) { return true; }, gaveUp);
    if (chosen < 0) {
        bool unpacking = false;
        for (uint8_t pending : m_unpackPending) unpacking = unpacking || pending;
        if (!unpacking) {
            m_bFinished = true;
            RemoveTree(m_strTempPath);
            m_strTempPath.clear();
            FILEMP_LOG("File Receiver Finished,FileID = %d.\n", m_dwFileID);
            Notify(FILEMP_EVENT_FINISHED, 0);
        }
        return;
    }
    if (gaveUp && m_bLimitRange) return;
    if (m_vecSubFile[chosen].dwChannelID != 0) {
        FILEMP_LOG("User Old Channel,FileIndex = %d,ChannelID = %d.\n", chosen, m_vecSubFile[chosen].dwChannelID);
        SetupChannel(static_cast<uint32_t>(chosen));
        return;
    }
    m_processor.WriteRecvReq(static_cast<uint16_t>(chosen), m_wSessionID);
    m_nCurRecvReqIndex = chosen;
}

void CFileReceiver::OnRetry() {
    if (m_bLoginRetryPending) {
        m_bLoginRetryPending = false;
        if (m_wSessionID != 0 && !HasFailed())
            m_processor.WriteRecvLoginReq(m_dwUserID, m_dwCheckCode, m_guidFile, m_wSessionID);
        return;
    }
    if (m_nCurRecvReqIndex >= 0 && m_wSessionID != 0 && !HasFailed())
        m_processor.WriteRecvReq(static_cast<uint16_t>(m_nCurRecvReqIndex), m_wSessionID);
}

void CFileReceiver::AdjustFileName(const std::string& name, char* out) {
    FILEMP_LOG("CFileReceiver::AdjustFileName inFileName = %s.\n", name.c_str());
    if (name.size() < kAdjustedNameSize) {
        std::memcpy(out, name.c_str(), name.size() + 1);
    } else {
        const size_t slash = name.rfind('/');
        const size_t dot = name.rfind('.');
        std::string adjusted = GuidText(m_guidFile);
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) adjusted += name.substr(dot);
        // An extension too long for the buffer is cut to fit.
        if (adjusted.size() >= kAdjustedNameSize) adjusted.resize(kAdjustedNameSize - 1);
        std::memcpy(out, adjusted.c_str(), adjusted.size() + 1);
    }
    FILEMP_LOG("CFileReceiver::AdjustFileName outFileName = %s.\n", out);
}

bool CFileReceiver::IsSafeName(const char* name) const {
    if (name == nullptr || name[0] == 0 || name[0] == '/' || std::strchr(name, '\\')) return false;
    const std::string text = name;
    for (size_t at = 0;;) {
        const size_t end = text.find('/', at);
        const std::string level = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (level.empty() || level == "." || level == "..") return false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Every level that exists already must resolve inside the folder (a planted link must not
    // carry the download elsewhere).
    const std::string root = RealPath(m_strFilePath);
    if (root.empty()) return true;  // the folder is made at login; nothing below it exists
    for (size_t at = 0;;) {
        const size_t end = text.find('/', at);
        const std::string prefix = m_strFilePath + text.substr(0, end);
        struct stat st;
        if (::lstat(prefix.c_str(), &st) != 0) break;
        const std::string real = RealPath(prefix);
        if (real.empty() || real.compare(0, root.size() + 1, root + "/") != 0) return false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return true;
}

void CFileReceiver::OnRecvRepRefused(uint32_t, uint32_t, uint16_t index, uint16_t session) {
    if (session != m_wSessionID) return;
    FILEMP_LOG("FileReceiver::OnRecvRep refused name,FileID=%d,FileIndex=%d.\n", m_dwFileID, index);
    Fail(FILEMP_ERR_LOCAL);
}

void CFileReceiver::OnRecvRep(uint32_t, uint32_t, uint32_t channelId, uint32_t channelParam, SubFileItem& item,
                              uint16_t result, uint16_t session) {
    FILEMP_LOG("FileReceiver::OnRecvRep,FileID=%d,SessionID=%d,ChannelID=%d,FileIndex=%d,ReqIndex=%d,Result=%d.\n",
               m_dwFileID, session, channelId, item.dwFileIndex, m_nCurRecvReqIndex, result);
    if (session != m_wSessionID || HasFailed()) return;
    if (result != 0 && result != FILE_RESULT_NOT_READY) {
        FailWithResult(result);
        return;
    }
    SubFileItem* row = nullptr;
    if (!GetSubFile(item.dwFileIndex, row)) {
        Fail(FILEMP_ERR_LOCAL);
        return;
    }
    const uint32_t index = item.dwFileIndex;
    if (result == 0) {
        char name[kAdjustedNameSize];
        AdjustFileName(item.szFileName, name);
        if (!IsSafeName(name)) {
            FILEMP_LOG("FileReceiver::OnRecvRep unsafe name %s,FileIndex=%d.\n", name, index);
            Fail(FILEMP_ERR_LOCAL);
            return;
        }
        row->dwChannelID = channelId;
        row->dwChannelParam = channelParam;
        row->bCompressed = item.bCompressed;
        row->bMainFile = item.bMainFile;
        row->dwFileSize = item.dwFileSize;
        std::memcpy(row->szFileName, name, std::strlen(name) + 1);
        m_named[index] = 1;
    }
    if (static_cast<int32_t>(index) != m_nCurRecvReqIndex) {
        RecvNextFile();
        return;
    }
    if (result == FILE_RESULT_NOT_READY) {
        ScheduleRetry(FILE_RETRY_MS);
        return;
    }
    m_nCurRecvReqIndex = -1;
    SetupChannel(index);
}

std::string CFileReceiver::LocalPathOf(const SubFileItem& row) {
    if (!m_strSaveAsName.empty() && m_vecSubFile.size() == 1) {
        char name[kAdjustedNameSize];
        AdjustFileName(m_strSaveAsName, name);
        return m_strFilePath + name;
    }
    return m_strFilePath + row.szFileName;
}

void CFileReceiver::CompleteRow(SubFileItem& row) {
    row.dwChannelID = 0;
    row.dwChannelParam = 0;
    row.dwTransferred = row.dwFileSize;
    m_dwFinishedSize += row.dwFileSize;
}

void CFileReceiver::SetupChannel(uint32_t index) {
    SubFileItem& row = m_vecSubFile[index];
    const std::string path = LocalPathOf(row);
    FILEMP_LOG("CFileReceiver::OnRecvRep strRecvFilePath = %s.\n", path.c_str());
    struct stat st;
    if (m_bSkipExisting && ::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= row.dwFileSize) {
        CompleteRow(row);
        Notify(FILEMP_EVENT_SUBFILEFINISHED, static_cast<uint16_t>(index));
        RecvNextFile();
        return;
    }
    CreateFolderOf(path);
    // An empty sub-file has no data to ask for: it is done once it exists.
    if (row.dwFileSize == 0) {
        // Made without blocking and emptied only once it shows to be a file: a FIFO at the place
        // would hold this thread, and Stop with it, in the open.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat made;
        const bool ok = fd >= 0 && ::fstat(fd, &made) == 0 && !S_ISFIFO(made.st_mode) && !S_ISSOCK(made.st_mode) &&
                        !S_ISDIR(made.st_mode) && (!S_ISREG(made.st_mode) || ::ftruncate(fd, 0) == 0);
        if (fd >= 0) ::close(fd);
        if (!ok) {
            FILEMP_LOG("CFileReceiver::SetupChannel cannot make the empty file:%s.\n", path.c_str());
            Fail(FILEMP_ERR_NO_FILE);
            return;
        }
        CompleteRow(row);
        Notify(FILEMP_EVENT_SUBFILEFINISHED, static_cast<uint16_t>(index));
        RecvNextFile();
        return;
    }
    if (row.bCompressed) {
        if (m_strTempPath.empty()) m_strTempPath = MakeTempFolder(m_strTempRoot, "Recv");
        if (m_strTempPath.empty()) {
            FILEMP_LOG("CFileReceiver::SetupChannel no work folder under %s.\n", m_strTempRoot.c_str());
            Fail(FILEMP_ERR_LOCAL);
            return;
        }
        if (!m_DecryptThread.IsStarted()) {
            m_DecryptThread.SetNotifyTarget(&m_msgPool, &m_msgQueue);
            m_DecryptThread.Start(FILEMP_MSG_FILE_TASK);
        }
    }
    auto* channel = new CFileRecvChannel;
    if (row.dwChannelID == 0 ||
        !InitChannel(channel, row.dwChannelID, row.dwChannelParam, row.dwFileSize, path.c_str(), false, false)) {
        Fail(FILEMP_ERR_LOCAL);
        delete channel;
        return;
    }
    RecvNextFile();
}

void CFileReceiver::OnChannelFinished(uint32_t channelId) {
    FILEMP_LOG("CFileReceiver::OnChannelFinished dwChannelID:%u.\n", channelId);
    if (FindChannel(channelId) == nullptr) return;
    CloseChannel(channelId);
    const int32_t i = RowOfChannel(channelId);
    if (i >= 0) {
        SubFileItem& row = m_vecSubFile[i];
        CompleteRow(row);
        if (row.bCompressed && m_strTempPath.empty()) {
            // Failed meanwhile (the work folder is gone): Stop sends it back to be downloaded.
            m_unpackPending[i] = 1;
        } else if (row.bCompressed) {
            // The download is still gzip data: unpacked in place through a work copy.
            const std::string finalPath = LocalPathOf(row);
            const std::string workPath = m_strTempPath + row.szFileName;
            CreateFolderOf(workPath);
            FILEMP_LOG("m_DecryptThread.AddTask:%s.:%s\n", workPath.c_str(), finalPath.c_str());
            m_unpackPending[i] = 1;
            m_DecryptThread.AddTask(i, workPath.c_str(), finalPath.c_str(), -1);
        } else {
            Notify(FILEMP_EVENT_SUBFILEFINISHED, static_cast<uint16_t>(i));
        }
    }
    RecvNextFile();
}

void CFileReceiver::OnChannelError(uint32_t channelId) {
    CFileChannel* channel = FindChannel(channelId);
    if (channel == nullptr) return;
    const uint32_t code = channel->GetErrorCode();
    FILEMP_LOG("FileReceiver::Channel Error,FileID = %d,ChannelID = %d,ErrorCode = %d.\n", m_dwFileID, channelId,
               code);
    if (channel->GetCurrentOffset() >= channel->GetAnnouncedSize()) {
        OnChannelFinished(channelId);
        return;
    }
    const uint32_t offset = channel->GetCurrentOffset();
    CloseChannel(channelId);
    const int32_t i = RowOfChannel(channelId);
    if (i >= 0) {
        m_vecSubFile[i].dwChannelID = 0;
        m_vecSubFile[i].dwChannelParam = 0;
        m_vecSubFile[i].dwTransferred = offset;
    }
    if (code == FILECHANNEL_ERR_OPEN_FILE || code == FILECHANNEL_ERR_WRITE) {
        Fail(code);
        return;
    }
    RecvNextFile();
}

void CFileReceiver::InternalTransferSubFile(uint32_t index) {
    if (index == m_dwTransferSubFileIndex) return;
    m_dwTransferSubFileIndex = index;
    FILEMP_LOG("Set Transfer SubFile = %d.\n", index);
    if (index >= m_vecSubFile.size()) return;
    if (m_bLogined && IsOpen(index)) {
        if (m_nCurRecvReqIndex != -1 && m_nCurRecvReqIndex != static_cast<int32_t>(index)) {
            FILEMP_LOG("Set Transfer SubFile = %d,Reset Recv ReqIndex %d.\n", index, m_nCurRecvReqIndex);
            m_nCurRecvReqIndex = -1;
            CancelRetry();
        }
        std::vector<uint32_t> ids;
        for (const auto& [id, channel] : m_mapChannel)
            if (id != m_vecSubFile[index].dwChannelID) ids.push_back(id);
        for (uint32_t id : ids) {
            FILEMP_LOG("Set Transfer SubFile = %d,Close Current Recv Channel %d.\n", index, id);
            OnChannelError(id);
        }
    }
    RecvNextFile();
}

void CFileReceiver::OnFileTaskComplete(uint32_t index) {
    FILEMP_LOG("FileReceiver FileID = %d,OnFileTaskComplete,FileIndex = %d.\n", m_dwFileID, index);
    if (index >= m_vecSubFile.size()) return;
    m_unpackPending[index] = 0;
    Notify(FILEMP_EVENT_SUBFILEFINISHED, static_cast<uint16_t>(index));
    RecvNextFile();
}

void CFileReceiver::OnFileTaskFailed(uint32_t index) {
    FILEMP_LOG("FileReceiver FileID = %d,OnFileTaskFailed,FileIndex = %d.\n", m_dwFileID, index);
    if (index < m_unpackPending.size()) m_unpackPending[index] = 0;
    Fail(FILEMP_ERR_PACKING);
}

void CFileReceiver::OnFailed() {
    // Nothing more is unpacked: the work copies go (Stop sends the rows left to unpack back
    // to be downloaded).
    m_DecryptThread.Stop();
    RemoveTree(m_strTempPath);
    m_strTempPath.clear();
}

void CFileReceiver::Stop(bool) {
    FILEMP_LOG("Stop Recv File,FileID = %d.\n", m_dwFileID);
    // A download always leaves its control session: a resume logs in again.
    CFileTransfer::Stop(true);
    m_DecryptThread.Stop();
    WBASELIB::WAutoLock guard(&m_stateLock);
    // The control session went: a resume logs in again at once, not after the pause, and a
    // refusal then pauses as many times as at the first try.
    m_bLoginRetryPending = false;
    m_nLoginRetries = 0;
    RemoveTree(m_strTempPath);
    m_strTempPath.clear();
    for (uint32_t i = 0; i < m_vecSubFile.size(); ++i) {
        SubFileItem& row = m_vecSubFile[i];
        // A sub-file whose unpacking was cut short is downloaded again: its local file is
        // neither the packed data nor the whole file.
        if (m_unpackPending[i]) {
            m_dwFinishedSize -= row.dwFileSize;
            row.dwTransferred = 0;
            m_unpackPending[i] = 0;
        }
        if (row.dwTransferred != row.dwFileSize || !m_named[i]) {
            row.dwChannelID = 0;
            row.dwChannelParam = 0;
            row.dwFileSize = 0;
            m_named[i] = 0;
        }
    }
    m_nCurRecvReqIndex = -1;
}

}  // namespace filetransfer
