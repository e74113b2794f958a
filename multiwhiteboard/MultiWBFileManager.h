// The whiteboard's files: the list of files of every board (documents, pictures, saved boards,
// page backgrounds), their uploads and their page-first downloads through the file manager
// (IFileManager), byte ranges read from them, and the file manager's transfer events (message
// 6002 of the whiteboard's dispatcher) turned into calls on the core (IMultiWBFileNotify).
// In the local mode nothing is transferred.
//
// The list has no lock: the core calls the lists' operations on one thread at a time, and the
// file events run on the dispatcher thread (the core decides which calls run there). Listener
// calls are made with no record of the list held, so a listener may add or remove files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "multiwhiteboard/MsgDispatcher.h"

class ISessionManager2;
class IFileManager;
struct IComponentFactory;
struct WSUBFILEITEM;

namespace multiwhiteboard {

// One file of one board.
struct WBFileItem {
    uint32_t boardId = 0;
    _GUID guid{};
    char folder[4096] = {};     // UTF-8, always ending in "/"
    char localName[1040] = {};  // the file's name in the folder; empty for a downloaded file
    char extension[1040] = {};
    char fileName[1040] = {};   // the name shown in the room's file list
    uint8_t mainFile = 0;       // the board's document itself
    uint8_t removeFolder = 0;   // the folder belongs to this file
    uint8_t saveOnServer = 0;   // the upload also enters the room's file list
    uint16_t subFileCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t limitRange = 0;     // passed on with every page request
    uint8_t upload = 0;         // 1 sent, 0 received
    uint32_t transferId = 0;    // the running transfer, 0 when none
};

// The core's side; called on the dispatcher thread.
class IMultiWBFileNotify {
public:
    virtual void OnGetSubFile(uint32_t boardId, const _GUID& file, uint32_t page, WSUBFILEITEM* item) = 0;
    virtual void OnFileError(uint32_t boardId, const _GUID& file, bool upload) = 0;
    virtual void OnFileFinished(uint32_t boardId, const _GUID& file, bool upload) = 0;
    virtual void OnFileProgress(uint32_t boardId, const _GUID& file, bool upload, uint32_t total, uint32_t done) = 0;
    virtual void OnSendFileRep(uint32_t boardId, const _GUID& file, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;
    virtual ~IMultiWBFileNotify() = default;
};

class IMultiWBFileManager {
public:
    virtual bool AddLocalMainFile(uint32_t boardId, const _GUID& guid, bool removeFolder, uint16_t subFileCount,
                                  const char* fileName, const char* folder, const char* localName,
                                  const char* extension, uint16_t width, uint16_t height) = 0;
    virtual bool AddLocalFile(uint32_t boardId, const _GUID& guid, bool removeFolder, const char* folder,
                              const char* localName) = 0;
    virtual bool AddRemoteFile(uint32_t boardId, const _GUID& guid, bool mainFile, bool limitRange,
                               const char* addrLink, uint16_t appId, uint32_t checkCode) = 0;
    virtual bool RecvFile(const _GUID& guid, int32_t page) = 0;
    virtual uint32_t SendFile(const _GUID& guid, bool saveOnServer) = 0;
    virtual bool RemoveAllFile(const _GUID& guid) = 0;
    virtual bool RemoveAllFile(uint32_t boardId) = 0;
    virtual bool GetFileList(uint32_t boardId, std::vector<WBFileItem>& out) = 0;
    virtual uint8_t* LoadStream(const _GUID& guid, const char* name, uint32_t position, uint32_t length,
                                uint32_t& read) = 0;
    virtual bool GetFileItem(const _GUID& guid, WBFileItem& out) = 0;
    virtual bool GetFilePathName(const _GUID& guid, const char* name, char* out, uint32_t size) = 0;
    virtual ~IMultiWBFileManager() = default;
};

class MultiWBFileManager : public IMultiWBFileManager, public IFileMangerMsgHandler {
public:
    static constexpr uint32_t kMaxPageCount = 999;
    static constexpr uint32_t kReadBlock = 16384;

    MultiWBFileManager() = default;
    ~MultiWBFileManager() override;
    MultiWBFileManager(const MultiWBFileManager&) = delete;
    MultiWBFileManager& operator=(const MultiWBFileManager&) = delete;

    // Keeps the mode, the listener, the file manager (not owned) and the dispatcher, and becomes
    // the dispatcher's file-manager handler. True in the local mode or with factory, session
    // manager and file manager all given.
    bool Init(bool local, IMultiWBFileNotify* notify, IComponentFactory* factory, ISessionManager2* sessions,
              IFileManager* files, IFileManagerMsgDispatcher* dispatcher);
    void SetParentGuid(const _GUID& parent) { m_parent = parent; }
    // Ignored when null.
    void SetFileRecvFolder(const char* folder);
    // n when 0 <= n < 999, else 999.
    void SetDefaultDownloadPageCount(int32_t n);
    uint32_t GetDefaultDownloadPageCount() const { return m_pageCount; }

    bool AddLocalMainFile(uint32_t boardId, const _GUID& guid, bool removeFolder, uint16_t subFileCount,
                          const char* fileName, const char* folder, const char* localName, const char* extension,
                          uint16_t width, uint16_t height) override;
    bool AddLocalFile(uint32_t boardId, const _GUID& guid, bool removeFolder, const char* folder,
                      const char* localName) override;
    // Downloads into <receive folder>/<GUID text>/ (made with mode 0700); false without a
    // receive folder. A download that cannot start removes that folder only when it made it.
    bool AddRemoteFile(uint32_t boardId, const _GUID& guid, bool mainFile, bool limitRange, const char* addrLink,
                       uint16_t appId, uint32_t checkCode) override;
    // Asks for that page first; always true.
    bool RecvFile(const _GUID& guid, int32_t page) override;
    // The transfer id, 0 on failure.
    uint32_t SendFile(const _GUID& guid, bool saveOnServer) override;
    bool RemoveAllFile(const _GUID& guid) override;
    bool RemoveAllFile(uint32_t boardId) override;
    bool GetFileList(uint32_t boardId, std::vector<WBFileItem>& out) override;
    // Bytes [position, position + length) of the file `name` in the file's folder (length 0:
    // the whole file), in a buffer the caller frees with delete[]; null when the name is null
    // or not a plain file name, the GUID is unknown, the file cannot be read or is shorter.
    uint8_t* LoadStream(const _GUID& guid, const char* name, uint32_t position, uint32_t length,
                        uint32_t& read) override;
    bool GetFileItem(const _GUID& guid, WBFileItem& out) override;
    // The file's folder followed by name; false for a null name or one that is not a plain
    // file name, an unknown GUID, or a text of size bytes or more.
    bool GetFilePathName(const _GUID& guid, const char* name, char* out, uint32_t size) override;

    // Removes every file and forgets the listener and the file manager. Folders are removed only
    // for files whose folder IsRemovableFolder allows.
    void Release();

    // A transfer event (6002): first parameter the event, second (high word << 16) | transfer id.
    void OnFileManagerMessage(HandlerMsg* msg) override;

    // A file name from a board or document: no "/" and not "", "." or "..".
    static bool IsPlainName(const char* name);
    // Whether a file's folder may be removed with the file: only a folder strictly inside the
    // receive folder, named without "." or ".." parts. An empty receive folder or one that is
    // the root lets nothing be removed.
    static bool IsRemovableFolder(const std::string& folder, const std::string& recvFolder);

private:
    WBFileItem* Find(const _GUID& guid);
    WBFileItem* FindTransfer(uint16_t low);
    // An upload record of a local file; the folder gets its "/".
    static std::unique_ptr<WBFileItem> NewLocalItem(uint32_t boardId, const _GUID& guid, bool removeFolder,
                                                    const char* folder, const char* localName);
    bool AddLocal(const WBFileItem& item, const char* what);
    void RemoveFile(const WBFileItem& item);
    std::string PathOf(const _GUID& guid, const char* name);

    bool m_local = true;
    IMultiWBFileNotify* m_notify = nullptr;
    IFileManager* m_files = nullptr;
    IFileManagerMsgDispatcher* m_dispatcher = nullptr;
    _GUID m_parent{};
    uint32_t m_pageCount = 2;
    std::vector<WBFileItem> m_items;
    std::string m_recvFolder;
};

}  // namespace multiwhiteboard
