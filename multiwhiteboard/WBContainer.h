// One whiteboard: its status, its document with pages and graphics objects, the files behind
// them, and every operation on it. The core keeps one container per board and calls it on the
// whiteboard's dispatcher thread: local operations (OnLocal*) come from the app and, on a
// shared board whose local user has the rights, are published through the document processor;
// network operations (OnNet*) come from the document parser and are reported to the listener;
// file events come from the whiteboard's file manager.
//
// A container holds no lock and is used from one thread at a time. Listener calls are made
// synchronously; a listener must not free the container it is called from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framecore/base/WTypes.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/WBDocData.h"

class TiXmlElement;
struct IComponentFactory;
struct WFILELISTITEM;
struct WSUBFILEITEM;

namespace multiwhiteboard {

class IXMLDocMsgProcessor;
class IMultiWBFileManager;
class WBContainer;

// Access-mode bits of a board: either of the first two lets the local user publish changes,
// WB_ACCESS_PAGE lets them publish page turns.
inline constexpr uint32_t WB_ACCESS_MARK = 1;
inline constexpr uint32_t WB_ACCESS_PAGE = 8;

// Rotation steps of OnLocalSetRotateAngle.
inline constexpr int32_t WB_ROTATE_CLOCKWISE = 0;
inline constexpr int32_t WB_ROTATE_ANTICLOCKWISE = 1;

struct WBStatusData {
    int32_t m_page = 1;
    uint32_t m_userId = 0;
    uint32_t m_rightsIndex = 0;
    int32_t m_zoom = -1;
    int32_t m_roatationangle = 0;  // degrees
    int32_t m_bkcolor_index = 0;
    uint32_t m_bkcolor = 0xFFFFFF;
    tagPOINT m_indicator_point;
    tagPOINT m_lefttop_position;
    std::string m_name;
};

// A board's record: a new one holds a document of one 800 x 1024 page size, type 1, no pages.
struct WBData {
    WBData();
    WBStatusData m_status;
    WBDocData m_document;
};

// The core's side, used by the document parser: boards by id and the server's session events.
class IMultiWBContainer {
public:
    // A new board registered under id (null on failure).
    virtual WBContainer* AllocWBContainer(uint32_t id) = 0;
    // Unregisters and destroys the board.
    virtual void FreeWBContainer(WBContainer* board) = 0;
    virtual WBContainer* GetWBContainer(uint32_t id) = 0;
    virtual void OnLoginRep(uint16_t result) = 0;
    virtual void OnBye() = 0;
    virtual void OnClearDoc() = 0;
    virtual void OnGetDocRep() = 0;
    // A get-document reply begins: true when it answers a request made to settle the order of
    // changes (the parser then reloads the documents of boards it has, with OnNetReloadDoc).
    virtual bool BeginGetDocRep() { return false; }
    // An object change from the server ('i' insert, 'm' modify, 'd' delete, its path and
    // element text) is about to be applied.
    virtual void OnRemoteObjectChange(char, const char*, const char*) {}
    // The user asked to close that board and the close is still queued: the board is not
    // announced to the listener again (the listener forgets a board it closes itself).
    virtual bool IsCloseAsked(uint32_t) { return false; }
    virtual ~IMultiWBContainer() = default;
};

class WBContainer : public ILocalConvertMsgHander {
public:
    // An id of 0 is replaced by a generated one (a process-wide counter from 1, plus the tick
    // shifted left by 16, plus 65536000, in wrapping 32 bits).
    explicit WBContainer(uint32_t id);
    ~WBContainer() override;
    WBContainer(const WBContainer&) = delete;
    WBContainer& operator=(const WBContainer&) = delete;

    // Needs the listener and the file manager, and a processor when the board is already in the
    // shared mode. None of them is owned.
    bool Init(IComponentFactory* factory, IXMLDocMsgProcessor* processor, IMultiWBFileManager* files,
              uint32_t openMode, IMultiWhiteBoardNotify* notify);
    // Close, then forget the listener, processor, file manager and id.
    void Release();
    // Removes the board's files and marks the document closed.
    void Close();

    uint32_t GetWBID() const { return m_wb_id; }
    bool IsDocOpend() const { return m_doc_opened; }
    void SetWBUserID(uint32_t id) { m_data->m_status.m_userId = id; }
    uint32_t GetWBUserID() const { return m_data->m_status.m_userId; }
    void SetWBRightsIndex(uint32_t index) { m_data->m_status.m_rightsIndex = index; }
    // Null is ignored, an empty name becomes "NULL NAME".
    void SetName(const char* name);
    void SetDocType(int32_t type);
    void SetAccessMode(uint32_t mode);
    uint32_t GetAccessMode() const { return m_access_mode; }
    void SetOpentMode(uint32_t mode);
    void SetWBFolder(const char* folder);
    void SetConvertOutType(int32_t) {}
    WBData* GetWBData() { return m_data.get(); }
    // Whether this user's changes to the board go to the room (its closing among them).
    bool MayPublishClose() const { return MayPublish(); }
    // Page n (1-based), or null.
    WBPageData* GetPage(int32_t n);

    // Boards are not converted locally.
    void OnLocalConvertMessage(HandlerMsg*) override {}

    // --- local operations
    bool OnLocalOpenWithRemoteFile(const WFILELISTITEM& item);
    bool OnLocalOpenWithName(const char* name);
    bool OnLocalOpenWithPicture(const char* name, const char* path, const tagSIZE& size, uint32_t length);
    bool OnLocalOpenWithWB(const char* path);
    bool OnLocalOpenWithConvert(const char* path);
    void OnLocalOpen();
    void OnLocalClose();
    void OnLocalUploadDocument(bool saveInServer);
    void OnLocalSetBkColorIndex(int32_t index);
    void OnLocalSetCurPage(int32_t page);
    void OnLocalSetCurZoom(int32_t zoom);
    // WB_ROTATE_CLOCKWISE adds 90 degrees, WB_ROTATE_ANTICLOCKWISE takes 90 away.
    void OnLocalSetRotateAngle(WBEmangle direction);
    void OnLocalSetScroll(const tagPOINT& pos);
    void OnLocalSetActive(bool active);
    void OnLocalSetIndicator(const tagPOINT& pos);
    // The board owns obj from the call on (freed when it cannot be placed).
    void OnLocalAddObject(int32_t page, WBGraphicsObj* obj);
    // obj stays the caller's; its content is copied into the stored object of the same id.
    void OnLocalModifyObject(int32_t page, WBGraphicsObj* obj);
    void OnLocalDelObject(int32_t page, uint32_t objId);

    // --- network operations
    void OnNetOpen();
    void OnNetClose();
    void OnNetSetBkColorIndex(int32_t index);
    void OnNetSetCurPage(int32_t page);
    void OnNetSetCurZoom(int32_t zoom);
    void OnNetSetRotateAngle(int32_t angle);
    void OnNetSetScroll(const tagPOINT& pos);
    void OnNetActive(bool active);
    void OnNetAction(const char* action);
    // The board owns obj from the call on. An object of an id the page holds already is
    // replaced (content copied into the stored one, which moves to the end of the page, where
    // the server's insert put it) and reported as modified: never held twice.
    void OnNetAddObject(int32_t page, WBGraphicsObj* obj);
    // obj stays the caller's; the listener sees it during the call.
    void OnNetModifyObject(int32_t page, WBGraphicsObj* obj);
    void OnNetDelObject(int32_t page, uint32_t objId);
    void OnNetSetIndicator(const tagPOINT& pos);
    void OnNetRecvWBFile(const _GUID& file, const char* link, uint32_t appId, uint32_t checkCode);
    void OnNetRemoveWBFile(const _GUID& file);
    // The server's Doc element of a board it has: the document is replaced by it and the board
    // announced again (OnInitWB, OnWBReady). Nothing when it does not load.
    void OnNetReloadDoc(const TiXmlElement* doc);

    // --- file events
    void OnGetSubFile(const _GUID& file, uint32_t index, WSUBFILEITEM* item);
    void OnFileError(const _GUID& file, bool sending);
    void OnFileFinished(const _GUID& file, bool sending);
    void OnFileProgress(const _GUID& file, bool sending, uint32_t total, uint32_t done);

private:
    struct RemoteFile {
        uint16_t appId = 0;
        uint32_t checkCode = 0;
        std::string link;
    };

    bool MayPublish() const;
    bool MayPublishPage() const;
    bool OpenRemoteDoc(const WFILELISTITEM& item);
    void OpenLocalPicture(const char* name, const char* path, int32_t docType, int32_t width, int32_t height,
                          uint32_t length);
    void WillUploadDocument();
    void DownLoadDocument(int32_t index);
    void AppendPages(uint32_t count);
    void WBPageRemoveObject(int32_t page, uint32_t objId);
    bool WBPageModifyObject(int32_t page, WBGraphicsObj* obj);
    WBGraphicsObj* FindObject(int32_t page, uint32_t objId);

    uint32_t m_wb_id = 0;
    IComponentFactory* m_factory = nullptr;
    IXMLDocMsgProcessor* m_processor = nullptr;
    IMultiWBFileManager* m_files = nullptr;
    uint32_t m_open_mode = WB_OPENMODE_LOCAL;
    IMultiWhiteBoardNotify* m_notify = nullptr;
    uint32_t m_access_mode = 0;
    bool m_doc_opened = false;
    uint32_t m_how_to_do = 0;  // after OnLocalOpen: 0 nothing, 1 offer the upload, 2 download
    std::unique_ptr<WBData> m_data;
    std::string m_wb_folder;
    std::string m_name;
    std::string m_file_title;
    std::string m_file_ext;
    std::string m_file_dir;
    std::unique_ptr<RemoteFile> m_remote_file;
};

}  // namespace multiwhiteboard
