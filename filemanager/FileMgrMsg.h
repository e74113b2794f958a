// The file server's messages as the file manager sees them: the conversion report record and
// the reader interface that CFileMgrMsgProcessor calls for each message it reads.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"
#include "meetingcore/records/FileListItem.h"

// The conversion state the server reports when a document has been converted.
constexpr uint32_t CONVERT_STATE_SUCCESS = 2;

// One state report of a server-side document conversion. Texts are zero-ended.
struct FileConvertInfo {
    _GUID guidFile = GUID_NULL;
    uint32_t dwConvertStatus = 0;
    uint32_t dwRemainTime = 0;
    uint32_t dwFileSize = 0;
    uint32_t dwSubFileCount = 0;
    uint32_t dwFileWidth = 0;
    uint32_t dwFileHeight = 0;
    char szFileExName[16] = {};
    uint32_t dwCheckCode = 0;
    uint32_t dwQueueFiles = 0;
    uint32_t dwServerAppID = 0;
    char szFileUrl[512] = {};
    char szServerAddrLink[512] = {};
};

// What the file server tells the client. Each call's result becomes the result of reading
// the message.
class IFileMgrMsgReader {
public:
    virtual bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, bool saveEnabled) = 0;
    virtual bool OnSendFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;
    virtual bool OnAddFileRep(const _GUID& guid, uint16_t result) = 0;
    virtual bool OnAddFile(const WFILELISTITEM& item) = 0;
    virtual bool OnDelFileRep(const _GUID& guid, uint16_t result) = 0;
    virtual bool OnDelFile(const _GUID& guid) = 0;
    virtual bool OnAddDir(const WFILELISTITEM& item) = 0;
    virtual bool OnDelDir(const _GUID& guid) = 0;
    virtual bool OnAddDirRep(const _GUID& guid, uint16_t result) = 0;
    virtual bool OnDelDirRep(const _GUID& guid, uint16_t result) = 0;
    virtual bool OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) = 0;
    virtual bool OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) = 0;
    virtual bool OnConvertFile(const FileConvertInfo& info) = 0;
    virtual bool OnRecvFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;

protected:
    virtual ~IFileMgrMsgReader() = default;
};
