// The component object "MultiWhiteBoard" behind IWMultiWhiteBoard: a thin shell that checks the
// app's arguments, logs each call and hands the work to the whiteboard core (MultiWBContainer.h,
// which says on which thread what runs and which lock it holds).
//
// Initialize, Create and Destroy are the owner's and run on one thread, never at the same time
// as another call of this object and never from a listener call; the other operations may come
// from any thread once Create returned. The object holds no lock of its own.
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"

class ISessionManager2;
class IFileManager;

namespace multiwhiteboard {

class IMultiWBCore;

class IMultiWhiteBoardImp : public IWMultiWhiteBoard, public FRAMEWORKSDK::CFrameUnknown {
public:
    IMultiWhiteBoardImp(IUnknown* outer, IComponentFactory* factory);
    ~IMultiWhiteBoardImp() override;

    // Null for a null result; null with E_FAIL without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Initialize(IUnknown* sessions, IUnknown* files) override;
    HRESULT Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                   const char* srvAddr, const char* tempFolder, IMultiWhiteBoardNotify* notify) override;
    HRESULT Destroy() override;
    HRESULT SetAccessMode(uint32_t mode) override;
    HRESULT SetParentGuid(const _GUID& parent) override;
    const char* GetFileFilter(WBSurpportFile kind) override;
    HRESULT SetWBFolder(const char* folder) override;
    HRESULT SetDefaultConvertDocOutType(int32_t type) override;
    HRESULT SetDefaultDownloadPageCount(int32_t count) override;
    uint32_t GetCount() override;
    HRESULT Clear() override;
    HRESULT Close(uint32_t boardId) override;
    uint32_t Open(uint32_t userId, uint32_t rights, const char* path, tagSIZE* size, uint32_t length) override;
    uint32_t Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) override;
    HRESULT UploadDocument(uint32_t boardId, bool saveOnServer) override;
    HRESULT SetBkColorIndex(uint32_t boardId, int32_t index) override;
    HRESULT SetCurPage(uint32_t boardId, int32_t page) override;
    HRESULT SetCurZoom(uint32_t boardId, int32_t zoom) override;
    HRESULT SetRotateAngle(uint32_t boardId, WBEmangle angle) override;
    HRESULT SetScroll(uint32_t boardId, const tagPOINT& pos) override;
    HRESULT SetActive(uint32_t boardId, bool active) override;
    HRESULT SetIndicator(uint32_t boardId, tagPOINT pos) override;
    // The component owns obj when the result is 0; with 1 it stays the caller's.
    HRESULT AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) override;
    HRESULT ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) override;
    HRESULT DelObject(uint32_t boardId, int32_t page, uint32_t objId) override;

private:
    IFileManager* m_files = nullptr;
    ISessionManager2* m_sessions = nullptr;
    IMultiWBCore* m_core = nullptr;
};

}  // namespace multiwhiteboard
