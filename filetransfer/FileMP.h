// The file-transfer component "FileMP2" (module FileMP2): the map from file ids to transfers,
// each a CFileSender or CFileReceiver on its own thread, behind IFileMP2.
//
// Locks: m_mapLock guards the map and the id counter, and is held across every call into a
// transfer, including Stop, which joins the transfer's thread. Order: m_mapLock, then a
// transfer's state lock. Events reach the caller's callback on a transfer's thread without
// either lock; the callback must not call this component (a StopFile waiting under m_mapLock
// for that thread would never end): it hands the event to a thread of its own.
#pragma once

#include <cstdint>
#include <map>

#include "filetransfer/FileTransfer.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameUnknown.h"

ZM_DECLARE_COMPONENT_MODULE(FileMP2)

namespace filetransfer {

class CFileMP : public IFileMP2, public FRAMEWORKSDK::CFrameUnknown {
public:
    CFileMP(IUnknown* outer, IComponentFactory* factory);
    ~CFileMP() override;

    // Null when result is null; E_FAIL in *result (and null) without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    HRESULT Initialize(IUnknown* source) override;
    uint32_t StartSendFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           uint8_t compress, const wchar_t* localPath, const wchar_t* mainFileName,
                           const char* tempRoot, WBASE_NOTIFY* notify) override;
    uint32_t StartRecvFile(_GUID* file, uint32_t userId, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           const wchar_t* localFolder, const wchar_t* saveAsName, bool skipExisting,
                           const char* tempRoot, WBASE_NOTIFY* notify) override;
    uint32_t GetSubFileCount(uint32_t fileId) override;
    HRESULT GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* item) override;
    HRESULT TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) override;
    HRESULT ContinuedFile(uint32_t fileId) override;
    HRESULT PauseFile(uint32_t fileId) override;
    HRESULT StopFile(uint32_t fileId) override;
    HRESULT GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) override;
    HRESULT GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t length) override;
    uint32_t GetErrorCode(uint32_t fileId) override;

    // Stops and destroys every transfer, then lets go of the session manager and allocator.
    void Close();

private:
    // The next file id: never one whose low 16 bits (all an event carries) are 0 or those of a
    // live transfer. Under m_mapLock.
    uint32_t TakeFileId();
    CFileTransfer* Find(uint32_t fileId);

    uint32_t m_dwNextFileID = 1;
    std::map<uint32_t, CFileTransfer*> m_mapTransfer;
    WBASELIB::WLock m_mapLock;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
};

}  // namespace filetransfer
