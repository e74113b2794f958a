#include "filetransfer/FileSenderReceiver.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filetransfer/FileMPLog.h"
#include "framecore/base/WTime.h"

namespace filetransfer {

namespace {

// Creates the folder part of a relative name under base.
void CreateFolderPart(const std::string& base, const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) CreateDir((base + name.substr(0, slash)).c_str());
}

// Sizes travel as 32 bits: a bigger file would be announced, and sent, cut short.
bool SizeFits(const struct stat& st) { return static_cast<uint64_t>(st.st_size) <= UINT32_MAX; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Upload

CFileSender::~CFileSender() {
    Retire();
    CFileSender::Stop(true);
}

std::string CFileSender::GetLocalName(uint32_t index) const {
    return index < m_localNames.size() ? m_localNames[index] : std::string();
}

HRESULT CFileSender::Start(const _GUID& file, uint32_t fileId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                           const char* addrLink, uint8_t compress, const char* localPath, const char* mainFileName,
                           const WBASE_NOTIFY& notify) {
    if (localPath == nullptr) return E_POINTER;
    std::string folder = localPath;
    struct stat st;
    if (::stat(localPath, &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            FILEMP_LOG("CFileSender::Start return E_INVALIDARG.\n");
            return E_INVALIDARG;
        }
        m_strSendFileName = folder.substr(slash + 1);
        folder.resize(slash + 1);
    } else {
        m_strSendFileName.clear();
    }
    if (mainFileName) m_strMainFileName = mainFileName;
    m_bEncryptFlag = compress;
    FILEMP_LOG("Start Send File,FileID = %d,UserID = %d.\n", fileId, userId);
    return CFileTransfer::Start(file, fileId, userId, checkCode, appId, addrLink, folder.c_str(), notify);
}

bool CFileSender::CreateSession() {
    if (m_wSessionID != 0) {
        FILEMP_LOG("The session already exists %d.\n", m_wSessionID);
        if (m_vecSubFile.empty() && !MakeSubFileList()) return false;
        // Rows whose packing a pause cut short are packed again.
        if (Compressing() && !StartEncrypt()) return false;
        SendNextFile();
        return true;
    }
    if (!CFileTransfer::CreateSession()) return false;
    // A table kept from before a lost control session is sent on, not built again.
    if (m_vecSubFile.empty() && !MakeSubFileList()) return false;
    if (Compressing() && !StartEncrypt()) return false;
    return true;
}

bool CFileSender::MakeSubFileList() {
    if (!m_vecSubFile.empty()) {
        m_dwErrorCode = FILEMP_ERR_LOCAL;
        return false;
    }
    m_dwTotalSize = 0;
    m_localNames.clear();
    if (!m_strSendFileName.empty()) {
        struct stat st;
        const std::string path = m_strFilePath + m_strSendFileName;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && SizeFits(st) &&
            m_strSendFileName.size() < SUBFILE_NAME_SIZE) {
            SubFileItem row;
            row.dwFileSize = static_cast<uint32_t>(st.st_size);
            row.bCompressed = Compressing() ? 1 : 0;
            row.bMainFile = strcasecmp(m_strSendFileName.c_str(), m_strMainFileName.c_str()) == 0 ? 1 : 0;
            std::memcpy(row.szFileName, m_strSendFileName.c_str(), m_strSendFileName.size() + 1);
            m_vecSubFile.push_back(row);
            m_localNames.push_back(m_strSendFileName);
            m_dwTotalSize = row.dwFileSize;
        }
    } else {
        FindSubFile(std::string());
    }
    if (m_vecSubFile.empty()) {
        m_dwErrorCode = FILEMP_ERR_NO_FILE;
        return false;
    }
    m_dwSubFileCount = static_cast<uint32_t>(m_vecSubFile.size());
    int32_t main = -1;
    for (uint32_t i = 0; i < m_vecSubFile.size(); ++i) {
        m_vecSubFile[i].dwFileIndex = i;
        if (m_vecSubFile[i].bMainFile) main = static_cast<int32_t>(i);
    }
    m_strMainFileName = m_vecSubFile[main < 0 ? 0 : main].szFileName;
    return true;
}

void CFileSender::FindSubFile(const std::string& subFolder) {
    const std::string dir = m_strFilePath + (subFolder.empty() ? "" : subFolder + "/");
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        FILEMP_LOG("FindFile opendir error!.\n");
        return;
    }
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = dir + name;
        const std::string relative = subFolder.empty() ? name : subFolder + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(relative);
            continue;
        }
        // A link is followed to a file, never into a folder (a link to a parent never ends).
        if (S_ISLNK(st.st_mode) && ::stat(full.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        if (relative.size() >= SUBFILE_NAME_SIZE) {
            FILEMP_LOG("FindFile name too long:%s.\n", relative.c_str());
            continue;
        }
        if (!SizeFits(st)) {
            FILEMP_LOG("FindFile file too big:%s.\n", relative.c_str());
            continue;
        }
        SubFileItem row;
        row.dwFileSize = static_cast<uint32_t>(st.st_size);
        row.bCompressed = Compressing() ? 1 : 0;
        row.bMainFile = strcasecmp(relative.c_str(), m_strMainFileName.c_str()) == 0 ? 1 : 0;
        for (size_t i = 0; i <= relative.size(); ++i)
            row.szFileName[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(relative[i])));
        m_vecSubFile.push_back(row);
        m_localNames.push_back(relative);
        m_dwTotalSize += row.dwFileSize;
    }
    ::closedir(d);
    for (const std::string& folder : folders) FindSubFile(folder);
}

bool CFileSender::StartEncrypt() {
    FILEMP_LOG("m_bEncryptFlag != FILE_ENCRYPT_NONE.\n");
    if (m_strTempPath.empty()) m_strTempPath = MakeTempFolder(m_strTempRoot, "Send");
    if (m_strTempPath.empty()) {
        FILEMP_LOG("CFileSender::StartEncrypt no work folder under %s.\n", m_strTempRoot.c_str());
        m_dwErrorCode = FILEMP_ERR_PACKING;
        return false;
    }
    m_EncryptThread.SetNotifyTarget(&m_msgPool, &m_msgQueue);
    if (!m_EncryptThread.IsStarted()) m_EncryptThread.Start(FILEMP_MSG_FILE_TASK);
    for (uint32_t i = 0; i < m_vecSubFile.size(); ++i) {
        if (IsStopping()) return false;
        const SubFileItem& row = m_vecSubFile[i];
        if (row.bReady) continue;
        CreateFolderPart(m_strTempPath, m_localNames[i]);
        const std::string input = m_strFilePath + m_localNames[i];
        const std::string output = m_strTempPath + m_localNames[i];
        m_EncryptThread.AddTask(i, input.c_str(), output.c_str(), -1);
    }
    if (m_dwTransferSubFileIndex != 0xFFFFFFFFu) AdjustTransferEncryptPriority();
    return true;
}

void CFileSender::AdjustTransferEncryptPriority() {
    const uint32_t p = m_dwTransferSubFileIndex;
    const uint32_t count = static_cast<uint32_t>(m_vecSubFile.size());
    if (m_EncryptThread.GetTaskCount() == 0 || p >= count) return;
    auto weigh = [&](uint32_t index, int priority) {
        if (index < count && !m_vecSubFile[index].bReady) m_EncryptThread.SetTaskPriority(index, priority);
    };
    weigh(p, 100);
    for (uint32_t j = 1; j <= m_dwRange; ++j) {
        weigh(p + j, 100 - static_cast<int>(j));
        if (j <= p) weigh(p - j, 100 - static_cast<int>(j));
    }
}

void CFileSender::OnFileTaskComplete(uint32_t index) {
    SubFileItem* row = nullptr;
    if (!GetSubFile(index, row)) return;
    struct stat st;
    const std::string packed = m_strTempPath + m_localNames[index];
    if (::stat(packed.c_str(), &st) != 0) {
        OnFileTaskFailed(index);
        return;
    }
    const uint32_t packedSize = static_cast<uint32_t>(st.st_size);
    m_dwTotalSize += packedSize - row->dwFileSize;
    row->dwFileSize = packedSize;
    row->bReady = 1;
    FILEMP_LOG("CFileSender::OnFileTaskComplete %s, %d.\n", row->szFileName, index);
    SendNextFile();
}

void CFileSender::OnFileTaskFailed(uint32_t index) {
    FILEMP_LOG("CFileSender::OnFileTaskFailed %d.\n", index);
    Fail(FILEMP_ERR_PACKING);
    SetStopFlag();
}

void CFileSender::OnSessionCreated(uint16_t session) {
    if (session != m_wSessionID) return;
    m_processor.WriteSendLoginReq(m_dwUserID, m_dwCheckCode, m_guidFile, m_dwTotalSize,
                                  static_cast<uint16_t>(m_dwSubFileCount), m_strMainFileName.c_str(), session);
}

void CFileSender::OnSessionClosed(uint16_t session) {
    if (session != m_wSessionID) return;
    m_nCurSendReqIndex = -1;
    LoseControlSession(session, FILEMP_ERR_SESSION_CLOSED, m_bFinished);
}

void CFileSender::OnSessionCreateFailed(uint16_t session) {
    if (session == m_wSessionID) LoseControlSession(session, FILEMP_ERR_SESSION_CREATE, false);
}

void CFileSender::OnBye(uint32_t userId, uint32_t fileId, uint16_t session) {
    FILEMP_LOG("CFileSender::OnBye dwUserID %d,dwFileID %d,wSessionID %d.\n", userId, fileId, session);
    if (!m_bFinished) Fail(FILEMP_ERR_SESSION_CLOSED);
}

void CFileSender::OnSendLoginRep(uint32_t, uint32_t, uint16_t result, char* url, uint16_t session) {
    if (session != m_wSessionID) return;
    if (result != 0) {
        FailWithResult(result);
        return;
    }
    m_strUrl = url ? url : "";
    Notify(FILEMP_EVENT_FILEURL, 0);
    m_bLogined = true;
    FILEMP_LOG("CFileSender::OnSendLoginRep.\n");
    SendNextFile();
}

void CFileSender::SendNextFile() {
    if (m_nCurSendReqIndex != -1 || m_bFinished || !m_bLogined || HasFailed() || OpenChannelCount() >= 2) return;
    bool gaveUp = false;
    const int32_t chosen = ChooseNext([this](const SubFileItem& row) { return IsOpen(row); },
                                      [this](const SubFileItem& row) { return !Compressing() || row.bReady; }, gaveUp);
    if (chosen < 0) {
        // Done when no row is left: a row whose packing has just ended may not be marked
        // ready yet although the packing thread has no task left.
        bool left = false;
        for (const SubFileItem& row : m_vecSubFile) left = left || IsOpen(row);
        if (!left && OpenChannelCount() == 0) {
            m_bFinished = true;
            DropPackedCopies();
            FILEMP_LOG("CFileSender::SendNextFile Finished,FileID = %d.\n", m_dwFileID);
            Notify(FILEMP_EVENT_FINISHED, 0);
        }
        return;
    }
    if (gaveUp && m_bLimitRange) return;
    const SubFileItem& row = m_vecSubFile[chosen];
    if (!Compressing() || row.bReady) {
        m_processor.WriteSendReq(row, m_wSessionID);
        m_nCurSendReqIndex = chosen;
    } else {
        m_nCurSendReqIndex = -1;  // asked for once its packed copy exists
    }
}

void CFileSender::OnSendRep(uint32_t, uint32_t, uint32_t channelId, uint32_t channelParam, uint16_t index,
                            uint16_t result, uint16_t session) {
    if (session != m_wSessionID || static_cast<int32_t>(index) != m_nCurSendReqIndex) {
        FILEMP_LOG("CFileSender::OnSendRep Fail 1 %d,%d,%d,%d.\n", session, m_wSessionID, index, m_nCurSendReqIndex);
        return;
    }
    if (result != 0) {
        FailWithResult(result);
        return;
    }
    SubFileItem* row = nullptr;
    if (!GetSubFile(index, row)) {
        FILEMP_LOG("CFileSender::OnSendRep Fail 2.\n");
        Fail(FILEMP_ERR_LOCAL);
        return;
    }
    const std::string path = (Compressing() ? m_strTempPath : m_strFilePath) + m_localNames[index];
    auto* channel = new CFileSendChannel;
    if (channelId == 0 ||
        !InitChannel(channel, channelId, channelParam, row->dwFileSize, path.c_str(), true, false)) {
        FILEMP_LOG("CFileSender::OnSendRep Fail 4.\n");
        Fail(FILEMP_ERR_LOCAL);
        delete channel;
        return;
    }
    row->dwChannelID = channelId;
    m_nCurSendReqIndex = -1;
    FILEMP_LOG("CFileSender::OnSendRep.\n");
    SendNextFile();
}

void CFileSender::OnChannelFinished(uint32_t channelId) {
    if (FindChannel(channelId) == nullptr) return;
    CloseChannel(channelId);
    const int32_t i = RowOfChannel(channelId);
    if (i >= 0) {
        SubFileItem& row = m_vecSubFile[i];
        row.dwChannelID = 0;
        row.dwTransferred = row.dwFileSize;
        m_dwFinishedSize += row.dwFileSize;
        // The server has the whole packed copy: it is not needed any more.
        if (Compressing() && !m_strTempPath.empty()) ::unlink((m_strTempPath + m_localNames[i]).c_str());
        Notify(FILEMP_EVENT_SUBFILEFINISHED, static_cast<uint16_t>(i));
    }
    SendNextFile();
}

void CFileSender::OnChannelError(uint32_t channelId) {
    CFileChannel* channel = FindChannel(channelId);
    if (channel == nullptr) return;
    // Only the server's RecvOK confirms a sub-file: one whose channel failed after its last
    // byte left is asked for again, and the server's FileSeek says what is still missing.
    const uint32_t code = channel->GetErrorCode();
    CloseChannel(channelId);
    const int32_t i = RowOfChannel(channelId);
    if (i >= 0) m_vecSubFile[i].dwChannelID = 0;
    // A local file that cannot be opened would be asked for, and fail, without end.
    if (code == FILECHANNEL_ERR_OPEN_FILE) {
        Fail(FILEMP_ERR_NO_FILE);
        return;
    }
    SendNextFile();
}

void CFileSender::OnFailed() {
    // Nothing more is sent: the packing stops and the packed copies go.
    m_EncryptThread.Stop();
    DropPackedCopies();
}

void CFileSender::DropPackedCopies() {
    RemoveTree(m_strTempPath);
    m_strTempPath.clear();
    // A resumed upload packs what is still to send again (the same bytes: the packing is
    // deterministic, so offsets the server holds stay right).
    for (SubFileItem& row : m_vecSubFile)
        if (row.dwTransferred != row.dwFileSize) row.bReady = 0;
}

void CFileSender::InternalTransferSubFile(uint32_t index) {
    if (index == m_dwTransferSubFileIndex || index >= m_vecSubFile.size()) return;
    m_dwTransferSubFileIndex = index;
    if (m_bLogined && IsOpen(m_vecSubFile[index])) {
        std::vector<uint32_t> ids;
        for (const auto& [id, channel] : m_mapChannel) ids.push_back(id);
        for (uint32_t id : ids) OnChannelError(id);
    }
    AdjustTransferEncryptPriority();
    FILEMP_LOG("CFileSender::InternalTransferSubFile.\n");
    SendNextFile();
}

void CFileSender::Stop(bool closeControl) {
    FILEMP_LOG("CFileSender::Stop m_bFinished:%d.\n", m_bFinished ? 1 : 0);
    CFileTransfer::Stop(closeControl);
    m_EncryptThread.Stop();
    WBASELIB::WAutoLock guard(&m_stateLock);
    DropPackedCopies();
    for (SubFileItem& row : m_vecSubFile)
        if (row.dwTransferred != row.dwFileSize) row.dwChannelID = 0;
    m_nCurSendReqIndex = -1;
    m_bFinished = false;
}

}  // namespace filetransfer
