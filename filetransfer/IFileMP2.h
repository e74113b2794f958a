// The file-transfer component's interface: uploads a file or a folder to a room's file server,
// or downloads one, once the file manager has obtained the server's grant (address, application
// id, check code). Each start creates one transfer, known by its file id, that runs on its own
// thread and reports through the caller's notify record (mode 5 only) on that thread as
// (record's message id, event, (high word << 16) | (file id & 0xFFFF), 0, record's user value).
#pragma once

#include <cstdint>

#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTypes.h"

// {32EB6143-FE08-4321-B11F-05B8EE9DB18A}
inline constexpr _GUID CLSID_FileMP2 = {0x32EB6143, 0xFE08, 0x4321, {0xB1, 0x1F, 0x05, 0xB8, 0xEE, 0x9D, 0xB1, 0x8A}};
// {9BCA0C14-FCFC-414F-9EDC-DFEC8233E890}
inline constexpr _GUID IID_IFileMP2 = {0x9BCA0C14, 0xFCFC, 0x414F, {0x9E, 0xDC, 0xDF, 0xEC, 0x82, 0x33, 0xE8, 0x90}};

// Events.
constexpr int FILEMP_EVENT_FAILED = 4097;          // GetErrorCode tells why
constexpr int FILEMP_EVENT_FINISHED = 4098;        // every sub-file is done (and unpacked)
constexpr int FILEMP_EVENT_SUBFILEFINISHED = 4099;  // high word: the sub-file's index
constexpr int FILEMP_EVENT_FILEURL = 4100;         // the login reply's URL is available
constexpr int FILEMP_EVENT_PROGRESS = 4101;        // about once a second

// Error codes of a transfer (GetErrorCode).
constexpr uint32_t FILEMP_ERR_SERVER = 1;           // a server result without a row below
constexpr uint32_t FILEMP_ERR_SESSION_CREATE = 2;
constexpr uint32_t FILEMP_ERR_SESSION_CLOSED = 3;   // control session closed or Bye
constexpr uint32_t FILEMP_ERR_NO_FILE = 4;          // nothing to upload / local file not opened
constexpr uint32_t FILEMP_ERR_PACKING = 5;
constexpr uint32_t FILEMP_ERR_WRITE = 6;
constexpr uint32_t FILEMP_ERR_LOCAL = 12;           // local failures and refused names

// Characters of WSUBFILEITEM's path.
constexpr uint32_t WSUBFILEITEM_PATH_CHARS = 4096;

struct WSUBFILEITEM {
    wchar_t szFilePath[WSUBFILEITEM_PATH_CHARS];  // local folder + the sub-file's relative name
    uint32_t dwFileSize;
    uint32_t dwTransferred;
    bool bMainFile;
};

class IFileMP2 : public IUnknown {
public:
    // The session manager is queried from source (ISessionManager), the allocator from the
    // component's factory.
    virtual HRESULT Initialize(IUnknown* source) = 0;
    // File id, 0 on failure, E_POINTER (as a file id) when address, file or notify is null.
    virtual uint32_t StartSendFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId,
                                   const char* addrLink, uint8_t compress, const wchar_t* localPath,
                                   const wchar_t* mainFileName, const char* tempRoot, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartRecvFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId,
                                   const char* addrLink, const wchar_t* localFolder, const wchar_t* saveAsName,
                                   bool skipExisting, const char* tempRoot, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetSubFileCount(uint32_t fileId) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* item) = 0;
    virtual HRESULT TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) = 0;
    virtual HRESULT ContinuedFile(uint32_t fileId) = 0;
    virtual HRESULT PauseFile(uint32_t fileId) = 0;
    virtual HRESULT StopFile(uint32_t fileId) = 0;
    virtual HRESULT GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) = 0;
    virtual HRESULT GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t length) = 0;
    virtual uint32_t GetErrorCode(uint32_t fileId) = 0;

protected:
    virtual ~IFileMP2() = default;
};
