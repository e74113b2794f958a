#include "multiwhiteboard/MultiWBFileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "filemanager/IFileManager.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/base/WDirectory.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

constexpr uint32_t kPathChars = 4096;
constexpr uint32_t kAddrBytes = 512;

bool SameGuid(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }

// Copies text into a fixed field, cut to fit.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

std::wstring Wide(const std::string& text, uint32_t maxChars) {
    std::vector<wchar_t> out(maxChars, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text.c_str(), out.data(), static_cast<int>(out.size())) <= 0) return {};
    return std::wstring(out.data());
}

}  // namespace

MultiWBFileManager::~MultiWBFileManager() { Release(); }

bool MultiWBFileManager::Init(bool local, IMultiWBFileNotify* notify, IComponentFactory* factory,
                              ISessionManager2* sessions, IFileManager* files, IFileManagerMsgDispatcher* dispatcher) {
    m_local = local;
    m_notify = notify;
    m_files = files;
    m_dispatcher = dispatcher;
    if (dispatcher != nullptr) dispatcher->SetFileManagerMsgHandler(this);
    if (local || (factory != nullptr && sessions != nullptr && files != nullptr)) return true;
    WB_LOG("Init File Manager Failed,Invalid Pointer.\n");
    return false;
}

void MultiWBFileManager::SetFileRecvFolder(const char* folder) {
    if (folder != nullptr) m_recvFolder = folder;
}

void MultiWBFileManager::SetDefaultDownloadPageCount(int32_t n) {
    m_pageCount = (n >= 0 && n < static_cast<int32_t>(kMaxPageCount)) ? static_cast<uint32_t>(n) : kMaxPageCount;
}

WBFileItem* MultiWBFileManager::Find(const _GUID& guid) {
    for (WBFileItem& item : m_items)
        if (SameGuid(item.guid, guid)) return &item;
    return nullptr;
}

WBFileItem* MultiWBFileManager::FindTransfer(uint16_t low) {
    for (WBFileItem& item : m_items)
        if (item.transferId != 0 && (item.transferId & 0xFFFF) == low) return &item;
    return nullptr;
}

bool MultiWBFileManager::AddLocal(const WBFileItem& item, const char* what) {
    if (Find(item.guid) != nullptr) {
        WB_LOG("MultiWBFileManager::%s Fail.\n", what);
        return false;
    }
    m_items.push_back(item);
    WB_LOG("MultiWBFileManager::%s :%d,%s,%s.\n", what, static_cast<int>(m_items.size()), item.folder,
           item.localName);
    return true;
}

std::unique_ptr<WBFileItem> MultiWBFileManager::NewLocalItem(uint32_t boardId, const _GUID& guid, bool removeFolder,
                                                             const char* folder, const char* localName) {
    auto item = std::make_unique<WBFileItem>();
    item->boardId = boardId;
    item->guid = guid;
    std::string dir = folder;
    if (dir.empty() || dir.back() != '/') dir += '/';
    CopyField(item->folder, dir.c_str());
    CopyField(item->localName, localName);
    item->removeFolder = removeFolder ? 1 : 0;
    item->upload = 1;
    return item;
}

bool MultiWBFileManager::AddLocalMainFile(uint32_t boardId, const _GUID& guid, bool removeFolder,
                                          uint16_t subFileCount, const char* fileName, const char* folder,
                                          const char* localName, const char* extension, uint16_t width,
                                          uint16_t height) {
    if (folder == nullptr) {
        WB_LOG("MultiWBFileManager::AddLocalMainFile Fail.\n");
        return false;
    }
    std::unique_ptr<WBFileItem> item = NewLocalItem(boardId, guid, removeFolder, folder, localName);
    CopyField(item->extension, extension);
    CopyField(item->fileName, fileName);
    item->mainFile = 1;
    item->subFileCount = subFileCount;
    item->width = width;
    item->height = height;
    return AddLocal(*item, "AddLocalMainFile");
}

bool MultiWBFileManager::AddLocalFile(uint32_t boardId, const _GUID& guid, bool removeFolder, const char* folder,
                                      const char* localName) {
    if (folder == nullptr) {
        WB_LOG("MultiWBFileManager::AddLocalFile Fail.\n");
        return false;
    }
    return AddLocal(*NewLocalItem(boardId, guid, removeFolder, folder, localName), "AddLocalFile");
}

bool MultiWBFileManager::AddRemoteFile(uint32_t boardId, const _GUID& guid, bool mainFile, bool limitRange,
                                       const char* addrLink, uint16_t appId, uint32_t checkCode) {
    if (m_local || m_files == nullptr || m_dispatcher == nullptr || Find(guid) != nullptr) return false;
    // The download's folder goes below the receive folder, and only there may it be removed.
    if (!IsRemovableFolder(m_recvFolder + "/-", m_recvFolder)) {
        WB_LOG("MultiWBFileManager::AddRemoteFile Fail,no receive folder.\n");
        return false;
    }
    char guidText[WBASELIB::GUID_STRING_LEN + 1] = {};
    WBASELIB::StringFromGUID2(guid, guidText, sizeof(guidText));
    const std::string folder = m_recvFolder + "/" + guidText + "/";
    if (folder.size() >= kPathChars) return false;
    // A folder kept from an earlier download of this file is used again, and never removed here.
    const bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        WB_LOG("MultiWBFileManager::AddRemoteFile Fail,mkdir:%s,%d.\n", folder.c_str(), errno);
        return false;
    }
    WBASE_NOTIFY notify;
    m_dispatcher->GetFileManagerNotify(notify);
    _GUID file = guid;
    const std::wstring wideFolder = Wide(folder, kPathChars);
    const uint32_t transfer =
        m_files->StartRecvFile(&file, checkCode, appId, addrLink, wideFolder.c_str(), nullptr, true, &notify);
    if (transfer == 0) {
        if (made && IsRemovableFolder(folder, m_recvFolder)) Del_dir(folder.c_str());
        return false;
    }
    auto item = std::make_unique<WBFileItem>();
    item->boardId = boardId;
    item->guid = guid;
    CopyField(item->folder, folder.c_str());
    item->mainFile = mainFile ? 1 : 0;
    item->removeFolder = 1;
    item->limitRange = limitRange ? 1 : 0;
    item->transferId = transfer;
    m_items.push_back(*item);
    return true;
}

bool MultiWBFileManager::RecvFile(const _GUID& guid, int32_t page) {
    WBFileItem* item = Find(guid);
    if (item != nullptr && item->transferId != 0 && m_files != nullptr)
        m_files->TransferSubFile(item->transferId, static_cast<uint32_t>(page), m_pageCount, item->limitRange != 0);
    return true;
}

uint32_t MultiWBFileManager::SendFile(const _GUID& guid, bool saveOnServer) {
    if (m_local || m_files == nullptr || m_dispatcher == nullptr) {
        WB_LOG("MultiWBFileManager::SendFile Fail !\n");
        return 0;
    }
    if (saveOnServer && !m_files->EnableSaveFileInServer()) {
        WB_LOG("MultiWBFileManager::SendFile Fail,EnableSaveFileInServer() && bSaveInServer!\n");
        return 0;
    }
    WBASE_NOTIFY notify;
    m_dispatcher->GetFileManagerNotify(notify);
    WBFileItem* item = nullptr;
    for (WBFileItem& it : m_items)
        if (SameGuid(it.guid, guid) && it.transferId == 0) {
            item = &it;
            break;
        }
    if (item == nullptr) return 0;
    item->saveOnServer = (item->mainFile != 0 && saveOnServer) ? 1 : 0;
    const std::wstring path = Wide(std::string(item->folder) + item->localName, kPathChars);
    _GUID file = guid;
    uint32_t transfer = 0;
    if (item->saveOnServer != 0) {
        auto entry = std::make_unique<WFILELISTITEM>();
        entry->guidFile = guid;
        entry->guidParent = m_parent;
        entry->wFileType = 2;
        entry->wSubFileCount = item->subFileCount;
        entry->wFileWidth = item->width;
        entry->wFileHeight = item->height;
        WBASELIB::ConvertUtf8ToUnicode(item->fileName, entry->strFileName, 1040);
        WBASELIB::ConvertUtf8ToUnicode(item->extension, entry->strFileExName, 16);
        transfer = m_files->StartSendFile2(entry.get(), path.c_str(), nullptr, &notify);
    } else {
        transfer = m_files->StartSendFile(&file, path.c_str(), nullptr, &notify);
    }
    item->transferId = transfer;
    WB_LOG("MultiWBFileManager::SendFile StartSendFile2:%u.\n", transfer);
    WB_LOG("MultiWBFileManager::SendFile Finished:%d!\n", transfer != 0 ? 1 : 0);
    return transfer;
}

void MultiWBFileManager::RemoveFile(const WBFileItem& item) {
    if (item.transferId != 0 && m_files != nullptr) m_files->StopFile(item.transferId);
    const bool ownFolder = item.mainFile == 0 || (item.upload != 0 && item.saveOnServer == 0);
    if (item.removeFolder == 0 || item.localName[0] != 0 || !ownFolder) return;
    if (!IsRemovableFolder(item.folder, m_recvFolder)) {
        WB_LOG("MultiWBFileManager::RemoveFile keeps the folder %s.\n", item.folder);
        return;
    }
    Del_dir(item.folder);
}

bool MultiWBFileManager::IsRemovableFolder(const std::string& folder, const std::string& recvFolder) {
    std::string base = recvFolder;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return false;  // no receive folder, or the root
    if (folder.size() <= base.size() || folder.compare(0, base.size(), base) != 0 || folder[base.size()] != '/')
        return false;
    // A name of its own below the receive folder, and no part anywhere that leads elsewhere.
    bool named = false;
    for (size_t at = 0; at <= folder.size();) {
        size_t end = folder.find('/', at);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(at, end - at);
        if (part == "." || part == "..") return false;
        if (at > base.size() && !part.empty()) named = true;
        at = end + 1;
    }
    return named;
}

bool MultiWBFileManager::RemoveAllFile(const _GUID& guid) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (!SameGuid(it->guid, guid)) continue;
        auto item = std::make_unique<WBFileItem>(*it);
        m_items.erase(it);
        RemoveFile(*item);
        return true;
    }
    return false;
}

bool MultiWBFileManager::RemoveAllFile(uint32_t boardId) {
    std::vector<WBFileItem> gone;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->boardId == boardId) {
            gone.push_back(*it);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    for (const WBFileItem& item : gone) RemoveFile(item);
    return true;
}

bool MultiWBFileManager::GetFileList(uint32_t boardId, std::vector<WBFileItem>& out) {
    for (const WBFileItem& item : m_items)
        if (item.boardId == boardId) out.push_back(item);
    return true;
}

bool MultiWBFileManager::GetFileItem(const _GUID& guid, WBFileItem& out) {
    const WBFileItem* item = Find(guid);
    if (item == nullptr) return false;
    out = *item;
    return true;
}

bool MultiWBFileManager::IsPlainName(const char* name) {
    if (name == nullptr || name[0] == 0 || std::strchr(name, '/') != nullptr) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string MultiWBFileManager::PathOf(const _GUID& guid, const char* name) {
    if (!IsPlainName(name)) return {};
    const WBFileItem* item = Find(guid);
    if (item == nullptr) return {};
    return std::string(item->folder) + name;
}

bool MultiWBFileManager::GetFilePathName(const _GUID& guid, const char* name, char* out, uint32_t size) {
    const std::string path = PathOf(guid, name);
    if (path.empty() || out == nullptr || path.size() >= size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

uint8_t* MultiWBFileManager::LoadStream(const _GUID& guid, const char* name, uint32_t position, uint32_t length,
                                        uint32_t& read) {
    read = 0;
    const std::string path = PathOf(guid, name);
    if (path.empty()) return nullptr;
    FILE* file = WBASELIB::OpenRegularFile(path.c_str());
    if (file == nullptr) {
        WB_LOG("LoadStream open file faild:%s.error:%d\n", path.c_str(), errno);
        return nullptr;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> guard(file, &std::fclose);
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0) {
        WB_LOG("LoadStream get file size faild:%s\n", path.c_str());
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (length == 0) {
        if (size > 0xFFFFFFFFull) return nullptr;
        length = static_cast<uint32_t>(size);
    }
    if (size < static_cast<uint64_t>(position) + length) {
        WB_LOG("CFileManager::LoadStream222:dwFileSize < dwPos+dwLength\n");
        return nullptr;
    }
    uint8_t* buffer = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
    if (buffer == nullptr || ::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) {
        delete[] buffer;
        return nullptr;
    }
    while (read < length) {
        const uint32_t want = std::min(kReadBlock, length - read);
        const size_t got = std::fread(buffer + read, 1, want, file);
        if (got == 0) break;
        read += static_cast<uint32_t>(got);
    }
    return buffer;
}

void MultiWBFileManager::Release() {
    std::vector<WBFileItem> gone;
    gone.swap(m_items);
    for (const WBFileItem& item : gone) RemoveFile(item);
    m_notify = nullptr;
    m_files = nullptr;
}

void MultiWBFileManager::OnFileManagerMessage(HandlerMsg* msg) {
    if (msg == nullptr) return;
    const int event = static_cast<int>(msg->param1);
    const uint32_t param = static_cast<uint32_t>(msg->param2);
    const uint16_t low = static_cast<uint16_t>(param & 0xFFFF);
    const uint16_t high = static_cast<uint16_t>(param >> 16);
    const WBFileItem* found = FindTransfer(low);
    if (found == nullptr) {
        WB_LOG("Invalid File Event,FileID = %d,Event = %d.\n", low, event);
        return;
    }
    // The listener may change the list: work on the record's values.
    const uint32_t board = found->boardId;
    const _GUID guid = found->guid;
    const bool upload = found->upload != 0;
    const uint32_t transfer = found->transferId;
    // A file the listener removed had its transfer stopped then.
    auto endTransfer = [this, low, transfer]() {
        WBFileItem* item = FindTransfer(low);
        if (item == nullptr || item->transferId != transfer) return;
        if (m_files != nullptr) m_files->StopFile(transfer);
        item->transferId = 0;
    };
    switch (event) {
        case FILEMP_EVENT_FAILED:
            if (m_notify) m_notify->OnFileError(board, guid, upload);
            endTransfer();
            break;
        case FILEMP_EVENT_FINISHED:
            WB_LOG("OnFileFinished,FileID = %d,WBID = %d.\n", low, board);
            if (m_notify) m_notify->OnFileFinished(board, guid, upload);
            endTransfer();
            break;
        case FILEMP_EVENT_SUBFILEFINISHED: {
            if (upload || m_files == nullptr) break;
            WB_LOG("OnGetSubFile,FileID = %d,FileIndex = %d,WBID = %d.\n", low, high, board);
            auto sub = std::make_unique<WSUBFILEITEM>();
            std::memset(sub.get(), 0, sizeof(WSUBFILEITEM));
            if (SUCCEEDED(m_files->GetSubFileInfo(transfer, high, sub.get())) && m_notify)
                m_notify->OnGetSubFile(board, guid, high, sub.get());
            break;
        }
        case FILEMP_EVENT_PROGRESS: {
            if (m_files == nullptr) break;
            uint32_t total = 0;
            uint32_t done = 0;
            m_files->GetProgress(transfer, &total, &done);
            if (m_notify) m_notify->OnFileProgress(board, guid, upload, total, done);
            break;
        }
        case FILEMP_EVENT_FILESRVINFO: {
            if (m_files == nullptr) break;
            uint32_t checkCode = 0;
            uint16_t appId = 0;
            char addr[kAddrBytes] = {};
            if (FAILED(m_files->GetFileSrvInfo(transfer, &checkCode, &appId, addr, kAddrBytes))) {
                WB_LOG("MultiWBFileManager GetFileSrvInfo Fail,FileID = %d.\n", low);
                break;
            }
            addr[kAddrBytes - 1] = 0;
            if (m_notify) m_notify->OnSendFileRep(board, guid, checkCode, appId, addr);
            break;
        }
        default:
            break;
    }
}

}  // namespace multiwhiteboard
