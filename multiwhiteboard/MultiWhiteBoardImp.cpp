#include "multiwhiteboard/MultiWhiteBoardImp.h"

#include "filemanager/IFileManager.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/MultiWBContainer.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = 1;

HRESULT Result(bool ok) { return ok ? kOk : kFail; }

}  // namespace

IMultiWhiteBoardImp::IMultiWhiteBoardImp(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiWhiteBoard", outer, factory) {}

IMultiWhiteBoardImp::~IMultiWhiteBoardImp() {
    DestroyMultiWBCore(m_core);
    m_core = nullptr;
    if (m_files != nullptr) m_files->Release();
    if (m_sessions != nullptr) m_sessions->Release();
    m_files = nullptr;
    m_sessions = nullptr;
    WB_ReleaseLog();
}

FRAMEWORKSDK::INonDelegatingUnknown* IMultiWhiteBoardImp::CreateInstance(IUnknown* outer,
                                                                       IComponentFactory* factory,
                                                                       int32_t* result) {
    return FRAMEWORKSDK::CreateComponentOnFactory<IMultiWhiteBoardImp>(outer, factory, result, WB_InitLog);
}

HRESULT IMultiWhiteBoardImp::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (iid == IID_IWMultiWhiteBoard) {
        if (ppv == nullptr) return E_POINTER;
        return GetComponentInterface(static_cast<IWMultiWhiteBoard*>(this), ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT IMultiWhiteBoardImp::Initialize(IUnknown* sessions, IUnknown* files) {
    WB_LOG("IMultiWhiteBoardImp::Initialize .\n");
    if (sessions != nullptr) {
        ISessionManager2* manager = nullptr;
        const HRESULT hr = sessions->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&manager));
        if (FAILED(hr) || manager == nullptr) return FAILED(hr) ? hr : E_FAIL;
        if (m_sessions != nullptr) m_sessions->Release();
        m_sessions = manager;
    }
    if (files != nullptr) {
        IFileManager* manager = nullptr;
        const HRESULT hr = files->QueryInterface(IID_IFileManager, reinterpret_cast<void**>(&manager));
        if (FAILED(hr) || manager == nullptr) return FAILED(hr) ? hr : E_FAIL;
        if (m_files != nullptr) m_files->Release();
        m_files = manager;
    }
    if (m_core == nullptr) m_core = CreateMultiWBCore();
    return Result(m_core->Init(GetFactory(), m_sessions, m_files));
}

HRESULT IMultiWhiteBoardImp::Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode,
                                    uint16_t appId, const char* srvAddr, const char* tempFolder,
                                    IMultiWhiteBoardNotify* notify) {
    WB_LOG("IMultiWhiteBoardImp::Create mode %u, user %u, app %u, %s .\n", openMode, localUserId,
           static_cast<unsigned>(appId), srvAddr != nullptr ? srvAddr : "");
    if (tempFolder == nullptr || tempFolder[0] == 0 || m_core == nullptr) return kFail;
    return Result(m_core->Create(openMode, doc, localUserId, checkCode, appId, srvAddr, notify, tempFolder));
}

HRESULT IMultiWhiteBoardImp::Destroy() {
    WB_LOG("IMultiWhiteBoardImp::Destroy .\n");
    if (m_core != nullptr) m_core->Destroy();
    return kOk;
}

HRESULT IMultiWhiteBoardImp::SetAccessMode(uint32_t mode) {
    WB_LOG("IMultiWhiteBoardImp::SetAccessMode %u .\n", mode);
    return Result(m_core != nullptr && m_core->SetAccessMode(mode));
}

HRESULT IMultiWhiteBoardImp::SetParentGuid(const _GUID& parent) {
    WB_LOG("IMultiWhiteBoardImp::SetParentGuid .\n");
    return Result(m_core != nullptr && m_core->SetParentGuid(parent));
}

const char* IMultiWhiteBoardImp::GetFileFilter(WBSurpportFile kind) {
    WB_LOG("IMultiWhiteBoardImp::GetFileFilter %u .\n", static_cast<unsigned>(kind));
    return m_core != nullptr ? m_core->GetSurpportFilter(kind) : nullptr;
}

HRESULT IMultiWhiteBoardImp::SetWBFolder(const char* folder) {
    WB_LOG("IMultiWhiteBoardImp::SetWBFolder %s .\n", folder != nullptr ? folder : "(null)");
    if (folder == nullptr || folder[0] == 0) return kFail;
    return Result(m_core != nullptr && m_core->SetWBFolder(folder));
}

HRESULT IMultiWhiteBoardImp::SetDefaultConvertDocOutType(int32_t type) {
    WB_LOG("IMultiWhiteBoardImp::SetDefaultConvertDocOutType %d .\n", type);
    return Result(m_core != nullptr && m_core->SetConvertDocOutType(type));
}

HRESULT IMultiWhiteBoardImp::SetDefaultDownloadPageCount(int32_t count) {
    WB_LOG("IMultiWhiteBoardImp::SetDefaultDownloadPageCount %d .\n", count);
    return Result(m_core != nullptr && m_core->SetDefaultDownloadPageCount(count));
}

uint32_t IMultiWhiteBoardImp::GetCount() {
    WB_LOG("IMultiWhiteBoardImp::GetCount .\n");
    return m_core != nullptr ? m_core->GetCount() : 1;
}

HRESULT IMultiWhiteBoardImp::Clear() {
    WB_LOG("IMultiWhiteBoardImp::Clear .\n");
    return Result(m_core != nullptr && m_core->CloseAll());
}

HRESULT IMultiWhiteBoardImp::Close(uint32_t boardId) {
    WB_LOG("IMultiWhiteBoardImp::Close %u .\n", boardId);
    return Result(m_core != nullptr && m_core->Close(boardId));
}

uint32_t IMultiWhiteBoardImp::Open(uint32_t userId, uint32_t rights, const char* path, tagSIZE* size,
                                   uint32_t length) {
    WB_LOG("IMultiWhiteBoardImp::Open %u, %u, %s .\n", userId, rights, path != nullptr ? path : "(null)");
    if (path == nullptr || path[0] == 0 || m_core == nullptr) return 1;
    return m_core->Open(userId, rights, path, size, length);
}

uint32_t IMultiWhiteBoardImp::Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) {
    WB_LOG("IMultiWhiteBoardImp::Open %u, %u .\n", userId, rights);
    if (m_core == nullptr) return 1;
    return m_core->Open(userId, rights, item);
}

HRESULT IMultiWhiteBoardImp::UploadDocument(uint32_t boardId, bool saveOnServer) {
    WB_LOG("IMultiWhiteBoardImp::UploadDocument %u, %d .\n", boardId, saveOnServer ? 1 : 0);
    return Result(m_core != nullptr && m_core->UploadDocument(boardId, saveOnServer));
}

HRESULT IMultiWhiteBoardImp::SetBkColorIndex(uint32_t boardId, int32_t index) {
    WB_LOG("IMultiWhiteBoardImp::SetBkColorIndex %u, %d .\n", boardId, index);
    return Result(m_core != nullptr && m_core->SetBkColorIndex(boardId, index));
}

HRESULT IMultiWhiteBoardImp::SetCurPage(uint32_t boardId, int32_t page) {
    WB_LOG("IMultiWhiteBoardImp::SetCurPage %u, %d .\n", boardId, page);
    return Result(m_core != nullptr && m_core->SetCurPage(boardId, page));
}

HRESULT IMultiWhiteBoardImp::SetCurZoom(uint32_t boardId, int32_t zoom) {
    WB_LOG("IMultiWhiteBoardImp::SetCurZoom %u, %d .\n", boardId, zoom);
    return Result(m_core != nullptr && m_core->SetCurZoom(boardId, zoom));
}

HRESULT IMultiWhiteBoardImp::SetRotateAngle(uint32_t boardId, WBEmangle angle) {
    WB_LOG("IMultiWhiteBoardImp::SetRotateAngle %u, %d .\n", boardId, static_cast<int>(angle));
    return Result(m_core != nullptr && m_core->SetRotateAngle(boardId, angle));
}

HRESULT IMultiWhiteBoardImp::SetScroll(uint32_t boardId, const tagPOINT& pos) {
    WB_LOG("IMultiWhiteBoardImp::SetScroll %u, %d,%d .\n", boardId, pos.x, pos.y);
    return Result(m_core != nullptr && m_core->SetScroll(boardId, pos));
}

HRESULT IMultiWhiteBoardImp::SetActive(uint32_t boardId, bool active) {
    WB_LOG("IMultiWhiteBoardImp::SetActive %u, %d .\n", boardId, active ? 1 : 0);
    return Result(m_core != nullptr && m_core->SetActive(boardId, active));
}

HRESULT IMultiWhiteBoardImp::SetIndicator(uint32_t boardId, tagPOINT pos) {
    // Pointer moves are many: only a failure is logged.
    const bool ok = m_core != nullptr && m_core->SetIndicator(boardId, pos);
    if (!ok) WB_LOG("IMultiWhiteBoardImp::SetIndicator Fail %u .\n", boardId);
    return Result(ok);
}

HRESULT IMultiWhiteBoardImp::AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) {
    WB_LOG("IMultiWhiteBoardImp::AddObject %u, %d .\n", boardId, page);
    return Result(m_core != nullptr && m_core->AddObject(boardId, page, obj));
}

HRESULT IMultiWhiteBoardImp::ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) {
    WB_LOG("IMultiWhiteBoardImp::ModifyObject %u, %d .\n", boardId, page);
    return Result(m_core != nullptr && m_core->ModifyObject(boardId, page, obj));
}

HRESULT IMultiWhiteBoardImp::DelObject(uint32_t boardId, int32_t page, uint32_t objId) {
    WB_LOG("IMultiWhiteBoardImp::DelObject %u, %d, %u .\n", boardId, page, objId);
    return Result(m_core != nullptr && m_core->DelObject(boardId, page, objId));
}

}  // namespace multiwhiteboard
