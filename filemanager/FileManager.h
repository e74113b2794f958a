// The component "FileManager2" (module FileManager2): CFileManager behind IFileManager, the
// room's file-server client. See IFileManager.h for what it does.
//
// Threads. Callers' threads run the IFileManager operations. Session events (message id 200)
// and transfer events of the file-transfer component (201) reach OnNotify on the layers'
// threads, which only queues a record; the component's thread moves queued records to the
// main thread (MsgToUIThread). On the main thread handleMsg does all protocol work and every
// call of the listener and of a transfer's notify record. A failure found on a caller's thread
// (ContinuedFile) is queued the same way (202), so that every event arrives on the main thread.
//
// Locks: m_listLock (recursive) guards the file records and the file id counter; it is held
// while a record is searched and used, including calls into the file-transfer component (its
// own lock comes after this one) and while requests are written. The listener and the
// notify records are called without it, from handleMsg, after the work of the record is
// done: they may call any operation of this component, Release of the last reference included
// (handleMsg holds a reference while it runs). The session id, login values and
// listener are set by Login/Logout and by the main thread's handlers without a lock (the
// session id is atomic: callers' threads read it to refuse requests without a session).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "filemanager/FileMgrMsgProcessor.h"
#include "filemanager/IFileManager.h"
#include "filetransfer/IFileMP2.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WMsgQueue.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/ComponentDll.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/MsgHandler.h"

struct SESSION_EVENT2;
class ISessionManager2;
class MsgToUIThread;

ZM_DECLARE_COMPONENT_MODULE(FileManager2)

namespace filemanager {

// Message ids of the records the component queues.
constexpr uint32_t FM_MSG_SESSION = 200;   // event: -, param: session id
constexpr uint32_t FM_MSG_FILEMP = 201;    // a transfer's event and its packed parameter
constexpr uint32_t FM_MSG_REPORT = 202;    // event to report, param: file id, extra: high word

// Local error codes of a file record.
constexpr uint32_t FM_ERR_SERVER = 1;
constexpr uint32_t FM_ERR_LOCAL = 12;

// The local error code of a server result.
uint32_t LocalErrorCode(uint16_t result);

struct FM_MSG {
    uint32_t nMsgID = 0;  // first: the main-thread bridge reads it
    uint64_t event = 0;
    int64_t param = 0;
    uint32_t extra = 0;
};

class CFileManager : public IFileManager,
                     public IFileMgrMsgReader,
                     public FRAMEWORKSDK::CFrameUnknown,
                     public MsgHandler,
                     public WBASELIB::WThread {
public:
    CFileManager(IUnknown* outer, IComponentFactory* factory);
    ~CFileManager() override;

    // Null when result is null; E_FAIL in *result (and null) without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IFileManager
    HRESULT Initialize(IUnknown* source, const char* uploadFolder, const char* downloadFolder) override;
    HRESULT Login(uint16_t appId, const char* srvAddr, const char* roomNodeId, uint32_t terminalType,
                  uint32_t roomId, uint32_t loginType, const char* userNodeId, const wchar_t* userName,
                  const char* userPassword, const char* roomPassword, const char* token,
                  IFileListNotify* notify) override;
    HRESULT Logout() override;
    HRESULT AddDir(_GUID* guid, const _GUID& parent, const wchar_t* name) override;
    HRESULT DeleteDir(_GUID* guid) override;
    HRESULT DeleteFile(_GUID* guid) override;
    HRESULT Rename(_GUID* guid, const wchar_t* name) override;
    HRESULT MoveFile(_GUID* guid, _GUID* parent) override;
    uint32_t StartSendFile(_GUID* guid, const wchar_t* path, const wchar_t* mainName, WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* path, const wchar_t* mainName,
                            WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile3(_GUID* guid, const _GUID* parent, const wchar_t* path, const wchar_t* displayName,
                            uint8_t saveOnServer, const char* format, uint32_t quality, WBASE_NOTIFY* notify) override;
    HRESULT GetFileSrvInfo(uint32_t fileId, uint32_t* checkCode, uint16_t* appId, char* address,
                           uint32_t size) override;
    HRESULT GetFileConvertInfo(uint32_t fileId, FileConvertInfo* info) override;
    uint32_t StartRecvFile(_GUID* guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           const wchar_t* folder, const wchar_t* saveAs, bool skipExisting,
                           WBASE_NOTIFY* notify) override;
    uint32_t GetSubFileCount(uint32_t fileId) override;
    HRESULT GetSubFileInfo(uint32_t fileId, uint32_t index, WSUBFILEITEM* info) override;
    HRESULT TransferSubFile(uint32_t fileId, uint32_t index, uint32_t range, bool limitRange) override;
    HRESULT ContinuedFile(uint32_t fileId) override;
    HRESULT PauseFile(uint32_t fileId) override;
    HRESULT StopFile(uint32_t fileId) override;
    HRESULT StopConvertFile(const _GUID& guid) override;
    HRESULT GetProgress(uint32_t fileId, uint32_t* total, uint32_t* done) override;
    HRESULT GetFileUrl(uint32_t fileId, wchar_t* out, uint32_t size) override;
    uint32_t GetErrorCode(uint32_t fileId) override;
    bool EnableSaveFileInServer() override;
    HRESULT Refresh() override;

    // IFileMgrMsgReader (main thread)
    bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, bool saveEnabled) override;
    bool OnSendFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;
    bool OnAddFileRep(const _GUID& guid, uint16_t result) override;
    bool OnAddFile(const WFILELISTITEM& item) override;
    bool OnDelFileRep(const _GUID& guid, uint16_t result) override;
    bool OnDelFile(const _GUID& guid) override;
    bool OnAddDir(const WFILELISTITEM& item) override;
    bool OnDelDir(const _GUID& guid) override;
    bool OnAddDirRep(const _GUID& guid, uint16_t result) override;
    bool OnDelDirRep(const _GUID& guid, uint16_t result) override;
    bool OnRenameRep(const _GUID& guid, const wchar_t* name, uint16_t result) override;
    bool OnMoveFileRep(const _GUID& guid, const _GUID& parent, uint16_t result) override;
    bool OnConvertFile(const FileConvertInfo& info) override;
    bool OnRecvFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;

    // MsgHandler (main thread): one queued record.
    int handleMsg(void* record) override;

    // The mode-5 function of the session's and the transfers' notify records: queues the
    // notification for the component whose token the record carries (g_liveLock, a leaf lock
    // of FileManager.cpp, held while queueing), or drops it when that component is gone.
    static int OnNotify(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra, uint64_t userData);

protected:
    uint32_t ThreadProcEx() override;

private:
    struct FileRecord {
        uint32_t fileId = 0;
        uint32_t transferId = 0;
        bool upload = false;
        bool finished = false;
        uint32_t error = 0;
        bool saveOnServer = false;
        std::wstring ext;  // upper case
        WFILELISTITEM item;
        WBASE_NOTIFY notify{};
        std::wstring path, mainName, saveAs;
        uint16_t subFileCount = 0;
        bool skipExisting = false;
        int32_t prefIndex = -1;
        uint32_t prefRange = 0;
        bool prefLimit = false;
        bool needConvert = false;
        std::string format;
        uint16_t quality = 0;
        std::deque<FileConvertInfo> reports;
        bool asked = false;  // a send- or receive-file request waits for the server's answer
    };
    // An event for a record's notify, delivered once m_listLock is left.
    struct Report {
        WBASE_NOTIFY notify;
        uint32_t event;
        uint32_t param;
    };

    // Under m_listLock.
    FileRecord* Find(uint32_t fileId);
    FileRecord* FindByGuid(const _GUID& guid, int upload);  // upload: 1, 0, or -1 any
    // The first record of that kind and GUID that waits for a send- or receive-file answer;
    // the answer is taken (the record waits no more).
    FileRecord* TakeAsked(const _GUID& guid, bool upload);
    uint32_t TakeFileId();
    void Drop(std::list<std::unique_ptr<FileRecord>>::iterator it);
    bool PrepareUpload(FileRecord& rec, const wchar_t* path, const wchar_t* mainName, const WBASE_NOTIFY* notify);
    bool ReadFileInfo(const std::string& path, FileRecord& rec);
    uint32_t StartUpload(std::unique_ptr<FileRecord> rec, const wchar_t* path, const wchar_t* mainName,
                         const WBASE_NOTIFY* notify);
    void SendSendFileReq(FileRecord& rec);
    void SendRecvFileReq(FileRecord& rec);
    // The transfer server the file server named.
    void KeepServer(FileRecord& rec, uint32_t checkCode, uint16_t appId, const char* addrLink);
    // After a start at the transfer component: its id, or the failure reported.
    void TransferStarted(FileRecord& rec, uint32_t transferId);
    void AddReport(const FileRecord& rec, uint32_t event, uint16_t high = 0);

    // Main thread.
    void ProcessSessionEvent(const SESSION_EVENT2& e);
    void ProcessFileMPNotify(uint32_t event, uint16_t transferLow, uint16_t high);
    void FlushReports();
    void CloseSession();

    // Queues a record; false (the event is lost) when the pool or the queue refuses.
    bool Queue(uint32_t msgId, uint64_t event, int64_t param, uint32_t extra);
    void StopQueueThread();
    void NotifyRecord(WBASE_NOTIFY& out, uint32_t msgId);

    ISessionManager2* m_pSessionManager = nullptr;
    IFileMP2* m_pFileMP = nullptr;
    IFileListNotify* m_pNotify = nullptr;
    CFileMgrMsgProcessor m_processor;
    uint32_t m_dwNextFileID = 1;
    std::atomic<uint16_t> m_wSessionID{0};

    // Login values.
    std::string m_roomNodeId;
    uint32_t m_terminalType = 0;
    uint32_t m_roomId = 0;
    uint32_t m_loginType = 0;
    uint16_t m_appId = 0;
    std::string m_srvAddr;
    std::string m_userNodeId;
    std::wstring m_userName;
    std::string m_userPassword;
    std::string m_roomPassword;
    std::string m_token;
    bool m_hasToken = false;
    // From the login reply.
    uint32_t m_userId = 0;
    uint8_t m_right = 0;
    bool m_saveEnabled = false;

    std::string m_uploadTemp;
    std::string m_downloadTemp;

    WBASELIB::WLock m_listLock;
    std::list<std::unique_ptr<FileRecord>> m_files;
    std::vector<Report> m_reports;  // main thread only

    MsgToUIThread* m_pBridge = nullptr;
    WBASELIB::WElementAllocator<FM_MSG> m_msgPool{100};
    WBASELIB::WMsgQueue<FM_MSG> m_msgQueue{1000};
    FM_MSG m_wake{};  // pushed to end the thread's wait; never handed on
    uint64_t m_liveToken = 0;  // user value of this component's notify records
};

}  // namespace filemanager
