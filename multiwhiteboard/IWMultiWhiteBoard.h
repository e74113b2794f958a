// The component "MultiWhiteBoard": the room's shared whiteboards (boards opened from documents,
// pictures or empty, their pages and graphics objects), kept in step through the whiteboard
// server. The conference core creates it per room, initialises it with its session manager and
// the file manager, creates the shared document with Create and sets the local user's access
// mode; the app layer works on the boards.
//
// Every operation but those that return a count, a text or a board id returns 0 on success and
// 1 on failure. Board ids are never 0.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"
#include "framecore/framework/FrameUnknown.h"
#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"

struct WFILELISTITEM;
struct tagSIZE;

namespace multiwhiteboard {

// {DEEB95A4-4E68-4968-9CFE-90C3FCE6FAF4}
inline constexpr _GUID CLSID_WMultiWhiteBoard = {
    0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xF4}};

// Open modes of Create.
inline constexpr uint32_t WB_OPENMODE_LOCAL = 1;
inline constexpr uint32_t WB_OPENMODE_NETSHARE = 2;
// Access-mode bits: opening a document needs WB_ACCESS_DOC.
inline constexpr uint32_t WB_ACCESS_DOC = 2;

// Rotation of a board.
enum WBEmangle : int32_t {};

struct WBData;

// The listener given to Create; no IUnknown part. Calls arrive on the whiteboard's dispatcher
// thread.
class IMultiWhiteBoardNotify {
public:
    virtual void OnConnectFail() = 0;
    virtual void OnLoginRep(uint16_t result) = 0;
    virtual void OnLogout(uint32_t reason) = 0;
    virtual void OnGetDocRep() = 0;
    virtual void OnCloseAllWB() = 0;
    virtual void OnAddWB(uint32_t boardId, uint32_t userId, uint32_t rights, const char* name, int32_t docType) = 0;
    virtual void OnInitWB(uint32_t boardId, WBData* data) = 0;
    virtual void OnWBReady(uint32_t boardId) = 0;
    virtual void OnActiveWB(uint32_t boardId) = 0;
    virtual void OnCloseWB(uint32_t boardId) = 0;
    virtual void OnSetTotalPage(uint32_t boardId, int32_t pages) = 0;
    virtual void OnSetScrollPosition(uint32_t boardId, tagPOINT pos) = 0;
    virtual void OnSetWBBkColor(uint32_t boardId, int32_t index, uint32_t color) = 0;
    virtual void OnSetCurZoom(uint32_t boardId, int32_t zoom) = 0;
    virtual void OnSetRotateAngle(uint32_t boardId, int32_t angle) = 0;
    virtual void OnSetCurPage(uint32_t boardId, int32_t page) = 0;
    virtual void OnMessage(uint32_t boardId, int32_t page, const char* text) = 0;
    virtual void OnAction(uint32_t boardId, const char* action) = 0;
    virtual void OnSetIndicator(uint32_t boardId, tagPOINT pos) = 0;
    virtual void OnWillRecvFile(uint32_t boardId, const _GUID* file) = 0;
    virtual void OnRecvFileProgress(uint32_t boardId, const _GUID* file, int32_t percent) = 0;
    virtual void OnRecvSubFileComplete(uint32_t boardId, const _GUID* file, uint32_t page, WBGraphicsObj* picture) = 0;
    virtual void OnRecvFileComplete(uint32_t boardId, const _GUID* file) = 0;
    virtual void OnStopRecvFile(uint32_t boardId, const _GUID* file) = 0;
    virtual void OnCanSendFile(uint32_t boardId, const _GUID* file) = 0;
    virtual void OnSendFileProgress(uint32_t boardId, const _GUID* file, int32_t percent) = 0;
    virtual void OnSendFileComplete(uint32_t boardId, const _GUID* file) = 0;
    virtual void OnWBFileConvertProgress(uint32_t boardId, int32_t percent) = 0;
    virtual void OnWBFileConvertComplete(uint32_t boardId) = 0;
    virtual void OnAddWBObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void OnModifyWBObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual void OnRemoveWBObject(uint32_t boardId, int32_t page, uint32_t objId) = 0;
};

class IWMultiWhiteBoard : public IUnknown {
public:
    // The session manager source and the file manager (each may be null).
    virtual HRESULT Initialize(IUnknown* sessions, IUnknown* files) = 0;
    virtual HRESULT Create(uint32_t openMode, const _GUID* doc, uint32_t localUserId, uint32_t checkCode,
                           uint16_t appId, const char* srvAddr, const char* tempFolder,
                           IMultiWhiteBoardNotify* notify) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SetAccessMode(uint32_t mode) = 0;
    virtual HRESULT SetParentGuid(const _GUID& parent) = 0;
    virtual const char* GetFileFilter(WBSurpportFile kind) = 0;
    virtual HRESULT SetWBFolder(const char* folder) = 0;
    virtual HRESULT SetDefaultConvertDocOutType(int32_t type) = 0;
    virtual HRESULT SetDefaultDownloadPageCount(int32_t count) = 0;
    virtual uint32_t GetCount() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Close(uint32_t boardId) = 0;
    virtual uint32_t Open(uint32_t userId, uint32_t rights, const char* path, tagSIZE* size, uint32_t length) = 0;
    virtual uint32_t Open(uint32_t userId, uint32_t rights, const WFILELISTITEM& item) = 0;
    virtual HRESULT UploadDocument(uint32_t boardId, bool saveOnServer) = 0;
    virtual HRESULT SetBkColorIndex(uint32_t boardId, int32_t index) = 0;
    virtual HRESULT SetCurPage(uint32_t boardId, int32_t page) = 0;
    virtual HRESULT SetCurZoom(uint32_t boardId, int32_t zoom) = 0;
    virtual HRESULT SetRotateAngle(uint32_t boardId, WBEmangle angle) = 0;
    virtual HRESULT SetScroll(uint32_t boardId, const tagPOINT& pos) = 0;
    virtual HRESULT SetActive(uint32_t boardId, bool active) = 0;
    virtual HRESULT SetIndicator(uint32_t boardId, tagPOINT pos) = 0;
    virtual HRESULT AddObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual HRESULT ModifyObject(uint32_t boardId, int32_t page, WBGraphicsObj* obj) = 0;
    virtual HRESULT DelObject(uint32_t boardId, int32_t page, uint32_t objId) = 0;

protected:
    virtual ~IWMultiWhiteBoard() = default;
};

}  // namespace multiwhiteboard
