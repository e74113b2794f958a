// The component "FileManager2": the room's file-server client. It logs in to the room's file
// server on a session of its own, keeps the room's file list in step and runs uploads and
// downloads. The conference core creates, initialises and logs it in per room; the file list
// events and the log-in result go to the IFileListNotify given to Login, transfers report to
// the WBASE_NOTIFY record of their caller.
//
// Results are status codes (0 success) unless said otherwise.
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/FrameUnknown.h"
#include "meetingcore/records/FileListItem.h"

// {B54ADC65-1B1A-4E08-9A17-18689E6F15AD}
inline constexpr _GUID CLSID_FileManager2 = {0xB54ADC65, 0x1B1A, 0x4E08, {0x9A, 0x17, 0x18, 0x68, 0x9E, 0x6F, 0x15, 0xAD}};
// {4057514F-9AB9-4ED8-B593-DFC870987697}
inline constexpr _GUID IID_IFileManager = {0x4057514F, 0x9AB9, 0x4ED8, {0xB5, 0x93, 0xDF, 0xC8, 0x70, 0x98, 0x76, 0x97}};

struct FileConvertInfo;
struct WSUBFILEITEM;

// Events of a transfer's notify record besides those of the file-transfer component (IFileMP2.h):
// the file server accepted a send request and named the transfer server (GetFileSrvInfo has
// it), and a conversion state (high word 1: a report arrived, GetFileConvertInfo has it;
// 2: the converted document is in the file list; 5: entering it failed).
constexpr int FILEMP_EVENT_FILESRVINFO = 4112;
constexpr int FILEMP_EVENT_CONVERTSTATE = 4113;

// The file list listener; no IUnknown part. The file manager calls it on the main thread.
class IFileListNotify {
public:
    virtual int OnAddFile(const WFILELISTITEM* item) = 0;
    virtual int OnDelFile(const _GUID* guid) = 0;
    virtual int OnAddDir(const WFILELISTITEM* item) = 0;
    virtual int OnDelDir(const _GUID* guid) = 0;
    virtual int OnRenameRep(const _GUID* guid, const wchar_t* name, uint16_t result) = 0;
    virtual int OnMoveFileRep(const _GUID* guid, const _GUID* parent, uint16_t result) = 0;
    // The file server's log-in answer: error 0 logged in.
    virtual int OnLoginResult(uint32_t userId, uint8_t right, bool saveEnabled, uint32_t error) = 0;
    virtual ~IFileListNotify() = default;
};

class IFileManager : public IUnknown {
public:
    virtual HRESULT Initialize(IUnknown* source, const char* uploadFolder, const char* downloadFolder) = 0;
    virtual HRESULT Login(uint16_t appId, const char* srvAddr, const char* roomNodeId, uint32_t terminalType,
                          uint32_t roomId, uint32_t loginType, const char* userNodeId, const wchar_t* userName,
                          const char* userPassword, const char* roomPassword, const char* token,
                          IFileListNotify* notify) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT AddDir(_GUID* guid, const _GUID& parent, const wchar_t* name) = 0;
    virtual HRESULT DeleteDir(_GUID* guid) = 0;
    virtual HRESULT DeleteFile(_GUID* guid) = 0;
    virtual HRESULT Rename(_GUID* guid, const wchar_t* name) = 0;
    virtual HRESULT MoveFile(_GUID* guid, _GUID* parent) = 0;
    virtual uint32_t StartSendFile(_GUID* guid, const wchar_t* path, const wchar_t* mainName, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* path, const wchar_t* mainName,
                                    WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartSendFile3(_GUID* guid, const _GUID* parent, const wchar_t* path, const wchar_t* displayName,
                                    uint8_t saveOnServer, const char* format, uint32_t quality,
                                    WBASE_NOTIFY* notify) = 0;
    virtual HRESULT GetFileSrvInfo(uint32_t fileId, uint32_t* checkCode, uint16_t* appId, char* address,
                                   uint32_t size) = 0;
    virtual HRESULT GetFileConvertInfo(uint32_t fileId, FileConvertInfo* info) = 0;
    virtual uint32_t StartRecvFile(_GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                   const wchar_t* folder, const wchar_t* saveAs, bool skipExisting,
                                   WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetSubFileCount(uint32_t fileId) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* info) = 0;
    virtual HRESULT TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) = 0;
    virtual HRESULT ContinuedFile(uint32_t fileId) = 0;
    virtual HRESULT PauseFile(uint32_t fileId) = 0;
    virtual HRESULT StopFile(uint32_t fileId) = 0;
    virtual HRESULT StopConvertFile(const _GUID& guid) = 0;
    virtual HRESULT GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) = 0;
    virtual HRESULT GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t size) = 0;
    virtual uint32_t GetErrorCode(uint32_t fileId) = 0;
    virtual bool EnableSaveFileInServer() = 0;
    virtual HRESULT Refresh() = 0;

protected:
    virtual ~IFileManager() = default;
};
