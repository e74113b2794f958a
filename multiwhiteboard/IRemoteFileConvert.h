// The component "RemoteFileConvert": uploads a local document to the room's file server for
// conversion into board pages and reports the upload's progress, the conversion's state and its
// result to its listener. It works through the file-manager component (IFileManager).
#pragma once

#include <cstdint>

#include "framecore/framework/FrameUnknown.h"

struct FileConvertInfo;

namespace multiwhiteboard {

// {DE2395A4-4268-4968-9CFE-90C3FCE6FAE5}
inline constexpr _GUID CLSID_RemoteFileConvert = {
    0xDE2395A4, 0x4268, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xE5}};
// {235FF232-D305-4B66-9704-570BE74D2364}
inline constexpr _GUID IID_IRemoteFileConvert = {
    0x235FF232, 0xD305, 0x4B66, {0x97, 0x04, 0x57, 0x0B, 0xE7, 0x4D, 0x23, 0x64}};

// Codes of OnConvertProgress.
constexpr uint32_t WB_CONVERT_UPLOAD_FAILED = 0;  // 2, 3 and 4: the file server's refusal codes
constexpr uint32_t WB_CONVERT_PROGRESS = 1;       // values: total, done
constexpr uint32_t WB_CONVERT_REFUSED = 5;        // the request never reached the server

// One conversion under way.
struct RemoteConvertItem {
    _GUID file{};       // the new file's GUID
    _GUID parent{};     // the folder it goes into
    uint32_t requestId = 0;
    uint32_t refused = 0;  // 1: refused before it reached the server
    uint32_t transferId = 0;
    char path[4096] = {};
    uint8_t saveOnServer = 0;
    char format[19] = {};
    uint32_t quality = 0;
};

// The listener; no IUnknown part. Calls arrive on the component's own thread; a listener must
// not call Destroy from inside a call.
class IRemoteFileConvertNotify {
public:
    // code 1: progress (total, done); 0, 2, 3, 4: the upload failed; 5: the request was refused
    // (values 0).
    virtual void OnConvertProgress(uint32_t requestId, uint32_t value1, uint32_t value2, uint32_t code) = 0;
    // The latest conversion report of the file server.
    virtual void OnConvertState(uint32_t requestId, FileConvertInfo* info) = 0;
    // failed false: the converted document is in the file list; true: entering it failed. The
    // record lives only during the call.
    virtual void OnConvertFinished(uint32_t requestId, RemoteConvertItem* item, bool failed) = 0;
    virtual ~IRemoteFileConvertNotify() = default;
};

class IRemoteFileConvert : public IUnknown {
public:
    // The file manager is queried from source (when given); called before Create.
    virtual HRESULT Initialize(IUnknown* source) = 0;
    // 1 for a null listener; starts the component's thread.
    virtual HRESULT Create(IRemoteFileConvertNotify* notify) = 0;
    virtual HRESULT Destroy() = 0;
    // The request id, 0 when the conversion cannot start.
    virtual uint32_t Convert(const _GUID* parent, const char* path, bool saveOnServer, const char* format,
                             uint32_t quality) = 0;
    virtual HRESULT Cancel(uint32_t requestId) = 0;

protected:
    virtual ~IRemoteFileConvert() = default;
};

}  // namespace multiwhiteboard
