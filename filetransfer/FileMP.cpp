#include "filetransfer/FileMP.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "filetransfer/FileMPLog.h"
#include "filetransfer/FileSenderReceiver.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/ComponentCreate.h"

namespace filetransfer {

namespace {

constexpr uint32_t kPathBytes = 4096;
constexpr uint32_t kNameBytes = 1040;
constexpr uint32_t kUrlBytes = 512;

// The module log, once per framework.
void BindModuleLog(IComponentFactory* factory) { FileMP_ModuleLog().Bind(factory); }
void ReleaseModuleLog() { FileMP_ModuleLog().Release(); }

// UTF-8 of a wide text into a buffer of size bytes; empty for null.
std::string ToUtf8(const wchar_t* text, uint32_t size) {
    if (text == nullptr) return std::string();
    std::string out(size, '\0');
    WBASELIB::ConvertUnicodeToUtf8(text, out.data(), static_cast<int>(size));
    out.resize(strnlen(out.data(), size));
    return out;
}

}  // namespace

CFileMP::CFileMP(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("FileMP", outer, factory) {}

CFileMP::~CFileMP() {
    FILEMP_LOG("CFileMP::~CFileMP.\n");
    Close();
}

FRAMEWORKSDK::INonDelegatingUnknown* CFileMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                            int32_t* result) {
    return FRAMEWORKSDK::CreateComponentOnFactory<CFileMP>(outer, factory, result, BindModuleLog);
}

HRESULT CFileMP::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IFileMP2) return GetComponentInterface(static_cast<IFileMP2*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CFileMP::Initialize(IUnknown* source) {
    if (source == nullptr) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_mapLock);
    if (m_pSessionManager == nullptr) {
        const HRESULT hr = source->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&m_pSessionManager));
        if (FAILED(hr)) {
            m_pSessionManager = nullptr;
            return hr;
        }
    }
    if (m_pAllocator != nullptr) return S_OK;
    const HRESULT hr = GetFactory()->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_pAllocator));
    if (FAILED(hr)) m_pAllocator = nullptr;
    return hr;
}

uint32_t CFileMP::TakeFileId() {
    for (;;) {
        const uint32_t id = m_dwNextFileID++;
        if ((id & 0xFFFF) == 0) continue;
        bool clash = false;
        for (const auto& [live, transfer] : m_mapTransfer) clash = clash || (live & 0xFFFF) == (id & 0xFFFF);
        if (!clash) return id;
    }
}

CFileTransfer* CFileMP::Find(uint32_t fileId) {
    auto it = m_mapTransfer.find(fileId);
    return it == m_mapTransfer.end() ? nullptr : it->second;
}

uint32_t CFileMP::StartSendFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId,
                                const char* addrLink, uint8_t compress, const wchar_t* localPath,
                                const wchar_t* mainFileName, const char* tempRoot, WBASE_NOTIFY* notify) {
    if (addrLink == nullptr || file == nullptr || notify == nullptr) return static_cast<uint32_t>(E_POINTER);
    const std::string path = ToUtf8(localPath, kPathBytes);
    const std::string mainName = ToUtf8(mainFileName, kNameBytes);
    auto* sender = new CFileSender;
    if (tempRoot) sender->SetTempRoot(tempRoot);
    WBASELIB::WAutoLock guard(&m_mapLock);
    sender->Init(m_pSessionManager, m_pAllocator);
    const uint32_t id = TakeFileId();
    const HRESULT hr = sender->Start(*file, id, userId, checkCode, appId, addrLink, compress,
                                     localPath ? path.c_str() : nullptr, mainFileName ? mainName.c_str() : nullptr,
                                     *notify);
    if (FAILED(hr)) {
        FILEMP_LOG("CFileMP::StartSendFile faild\n");
        sender->Stop(true);
        delete sender;
        return 0;
    }
    FILEMP_LOG("CFileMP::StartSendFile success and insert filemap, dwFileID:%u\n", id);
    m_mapTransfer[id] = sender;
    return id;
}

uint32_t CFileMP::StartRecvFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId,
                                const char* addrLink, const wchar_t* localFolder, const wchar_t* saveAsName,
                                bool skipExisting, const char* tempRoot, WBASE_NOTIFY* notify) {
    if (addrLink == nullptr || file == nullptr || notify == nullptr) return static_cast<uint32_t>(E_POINTER);
    if (localFolder == nullptr) {
        // Refused before a receiver is made; the attempt still uses an id.
        WBASELIB::WAutoLock guard(&m_mapLock);
        TakeFileId();
        return 0;
    }
    const std::string folder = ToUtf8(localFolder, kPathBytes);
    const std::string saveAs = ToUtf8(saveAsName, kNameBytes);
    FILEMP_LOG("CFileMP::StartRecvFile %s.\n", folder.c_str());
    FILEMP_LOG("CFileMP::StartRecvFile %s.\n", saveAs.c_str());
    auto* receiver = new CFileReceiver;
    if (tempRoot) receiver->SetTempRoot(tempRoot);
    WBASELIB::WAutoLock guard(&m_mapLock);
    receiver->Init(m_pSessionManager, m_pAllocator);
    const uint32_t id = TakeFileId();
    const HRESULT hr = receiver->Start(*file, id, userId, checkCode, appId, addrLink,
                                      folder.c_str(), saveAsName ? saveAs.c_str() : nullptr, skipExisting, *notify);
    if (FAILED(hr)) {
        delete receiver;
        return 0;
    }
    m_mapTransfer[id] = receiver;
    return id;
}

uint32_t CFileMP::GetSubFileCount(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    return t ? t->GetSubFileCount() : 0;
}

HRESULT CFileMP::GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* item) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    return t ? t->GetSubFileInfo(index, item) : E_FAIL;
}

HRESULT CFileMP::TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    return t ? t->TransferSubFile(index, range, limitRange) : E_FAIL;
}

HRESULT CFileMP::ContinuedFile(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    return t ? t->Restart() : E_FAIL;
}

HRESULT CFileMP::PauseFile(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    if (t == nullptr) return E_FAIL;
    t->Stop(false);
    return S_OK;
}

HRESULT CFileMP::StopFile(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    auto it = m_mapTransfer.find(fileId);
    if (it == m_mapTransfer.end()) return S_OK;
    it->second->Stop(true);
    delete it->second;
    m_mapTransfer.erase(it);
    return S_OK;
}

HRESULT CFileMP::GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    if (t == nullptr) return E_FAIL;
    t->GetProgress(total, done);
    return S_OK;
}

HRESULT CFileMP::GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    if (t == nullptr) return E_FAIL;
    if (out == nullptr) return E_POINTER;
    char url[kUrlBytes];
    if (!t->GetFileUrl(url, std::min(length, kUrlBytes))) return E_OUTOFMEMORY;
    if (url[0] == 0) {
        out[0] = 0;
        return S_OK;
    }
    if (WBASELIB::ConvertUtf8ToUnicode(url, out, static_cast<int>(length)) <= 0) return E_OUTOFMEMORY;
    return S_OK;
}

uint32_t CFileMP::GetErrorCode(uint32_t fileId) {
    WBASELIB::WAutoLock guard(&m_mapLock);
    CFileTransfer* t = Find(fileId);
    return t ? t->GetErrorCode() : 0;
}

void CFileMP::Close() {
    FILEMP_LOG("CFileMP::Close.\n");
    WBASELIB::WAutoLock guard(&m_mapLock);
    for (auto& [id, transfer] : m_mapTransfer) {
        transfer->Stop(true);
        delete transfer;
    }
    m_mapTransfer.clear();
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
    m_pSessionManager = nullptr;
    m_pAllocator = nullptr;
}

}  // namespace filetransfer

const ComponentTemplate g_ComponentTemplates_FileMP2[] = {
    {"FileMP2", &CLSID_FileMP2, nullptr, &filetransfer::CFileMP::CreateInstance},
};
const int32_t g_cComponentTemplates_FileMP2 = 1;

ZM_IMPLEMENT_COMPONENT_MODULE(FileMP2, nullptr, filetransfer::ReleaseModuleLog)
