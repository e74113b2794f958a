// The data area's service: the open data blocks and the subjects through which the meeting room
// shell asks the data area to close shares or refresh its whiteboard thumbnails; and the
// whiteboard service of the meeting, the one receiver of the whiteboard component's events,
// with the whiteboard operator, the picture objects of all boards, the file cache
// (WBFileCache.h), the state the data area's screens share and the page rendering queue.
//
// One per meeting: instance() makes it on first use (with an empty file cache), destroy()
// completes its subjects, clears the file cache, destroys the operator, cancels the rendering
// queue and drops it, so the next instance() makes a new one. Main thread only, except the
// whiteboard events (the component's dispatcher thread) and what they use; the subjects may be
// sent on from any thread (their subscribers run on the sending thread).
//
// Locks: m_picturesMutex guards the picture objects and is held alone, never while a subject is
// sent on or the operator or cache is called. m_operatorMutex is held while the operator is made
// and set up (the operator's holder lock and the room's file list are taken inside it, neither
// calls back into the service); nothing else is taken inside it. The file cache has its own
// serial queue, entered with neither held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBOperateAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/WBFileCache.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/WhiteBoardRecords.h"
#include "Classes/records/WndStateRecords.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/quartz/Image.h"
#include "platform/reactive/Signal.h"
#include "platform/reactive/Subject.h"

// An open data block's view: whiteboard, document, shared screen, media or vote (the data
// area's, Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h).
class DataBlockView;

class DataAreaService : public MultiWBOperateDelegate, public std::enable_shared_from_this<DataAreaService> {
public:
    static std::shared_ptr<DataAreaService> instance();
    // Completes the subjects and drops the process-wide service.
    static void destroy();

    using Unit = zmplatform::rx::Unit;
    using ViewList = std::vector<std::shared_ptr<DataBlockView>>;

    // The open data blocks.
    const zmplatform::rx::Property<ViewList> dataBlockViewArray{ViewList{}};
    // A value closes every data block opened by the local user (and clears the give-host flag).
    const zmplatform::rx::Subject<Unit> closeAllSelfShareSignal;
    // A value closes every open data block.
    const zmplatform::rx::Subject<Unit> closeAllShareSignal;
    // Asks the whiteboard thumbnails to refresh.
    const zmplatform::rx::Subject<Unit> signalUpdateThumbView;

    // ---- Whiteboards ----
    // The service is the one receiver of the whiteboard component's events (through the bridge's
    // notify object, MultiWBNotifyAdaptor.h) and republishes each on a subject below. The
    // component's events arrive on its dispatcher thread, and every subject but the three object
    // subjects is sent on that thread; the object subjects are sent on the main queue
    // kObjectEventDelayMs after their event. Page numbers in payloads count from 1.
    //
    // The service keeps each board's document record from its init event (the same record the
    // subject hands out; replaced by a later init, dropped when the board closes). A page shown
    // by a live canvas takes its object events itself; right after an object event is sent, the
    // service applies it to the kept page record when no canvas did, so a page shown later holds
    // every object: an add lists an object of a drawn type (1 to 8, 10) with an id and sane
    // points unless its id is listed already, a change replaces the first entry of its id, a
    // removal drops the first entry of its id. A page the record lacks is made, in page order,
    // for an add it lists when its number is within the document's page count. The kept records
    // are read and written on the main thread only: a subscriber of signalInitWB (which runs on
    // the component's thread) hands the record to the main thread before it reads the pages.
    static constexpr uint32_t kObjectEventDelayMs = 100;

    using WBID = uint32_t;
    using GraphicsRef = std::shared_ptr<WBGraphicsObj>;
    using PictureRef = std::shared_ptr<WBPictureGraphics>;
    template <class... Ts>
    using S = zmplatform::rx::Subject<std::tuple<Ts...>>;

    const zmplatform::rx::Subject<Unit> signalConnectFail;
    const zmplatform::rx::Subject<Unit> signalLoginRep;
    const zmplatform::rx::Subject<Unit> signalLogout;
    const zmplatform::rx::Subject<Unit> signalGetDocRep;
    const zmplatform::rx::Subject<Unit> signalCloseAllWB;
    // Nothing in the app sends on it; the data area listens.
    const zmplatform::rx::Subject<Unit> localCloseAllWBSignal;
    const S<WBID, std::string, int32_t> signalAddWB;             // board, name, document type
    const S<WBID, std::shared_ptr<WBData>> signalInitWB;
    const zmplatform::rx::Subject<WBID> signalWBReady;
    const zmplatform::rx::Subject<WBID> signalActiveWB;
    // Sent by the data area when it closes a board (the component's close goes to
    // signalSaveWhiteBoard).
    const zmplatform::rx::Subject<WBID> signalCloseWB;
    const S<WBID, int32_t> signalSetTotalPage;
    const S<WBID, zmplatform::CGPoint> signalSetScrollPosition;
    // Replays its latest value (none before the first colour event) to each new subscriber:
    // board, colour of the index, colour value.
    const zmplatform::rx::BehaviorSubject<std::optional<std::tuple<WBID, zmplatform::UIColor, zmplatform::UIColor>>>
        signalSetWBBkColor{std::nullopt};
    const S<WBID, int32_t> signalSetCurZoom;
    // Replays its latest value (none before the first rotation) to each new subscriber.
    const zmplatform::rx::BehaviorSubject<std::optional<std::tuple<WBID, int32_t>>> signalSetRotateAngle{std::nullopt};
    const S<WBID, int32_t> signalSetCurPage;
    const S<WBID, int32_t, std::string> signalMessage;
    const S<WBID, std::string> signalAction;
    const S<WBID, zmplatform::CGPoint> signalSetIndicator;
    const S<WBID, std::string> signalWillRecvFile;
    const S<WBID, std::string, int32_t> signalRecvFileProgress;
    const S<WBID, std::string, int64_t, PictureRef> signalRecvSubFileComplete;
    const S<WBID, std::string, std::string> signalRecvFileComplete;  // board, file, extension
    const S<WBID, std::string> signalStopRecvFile;
    const S<WBID, std::string> signalCanSendFile;
    const S<WBID, std::string, int32_t> signalSendFileProgress;
    const S<WBID, std::string> signalSendFileComplete;
    const S<WBID, int32_t> signalWBFileConvertProgress;
    const zmplatform::rx::Subject<WBID> signalWBFileConvertComplete;
    const S<WBID, int32_t, GraphicsRef> signalAddWBObject;
    const S<WBID, int32_t, GraphicsRef> signalModifyWBObject;
    const S<WBID, int32_t, int64_t> signalRemoveWBObject;
    const zmplatform::rx::Subject<WBID> signalSaveWhiteBoard;
    const zmplatform::rx::Subject<std::string> signalCanNotMark;
    const zmplatform::rx::Subject<std::string> signalCheckSharePermissionTip;

    // Shared state of the data area's screens (main thread).
    uint64_t markTool = 0;  // 0 none, 1 pen, 2 eraser
    zmplatform::UIColor currentPenColor = kDefaultPenColor;
    // Annotation mode, and the thumbnail screen shown: observed by the board views.
    const zmplatform::rx::Property<bool> isInMaringVc{false};
    const zmplatform::rx::Property<bool> isThumbing{false};
    bool isFirstSaveWBPrompt = true;
    bool isCanMark = false;
    bool isFirstCanNotMark = true;
    bool isHandSetCurPage = false;
    // The data block that was active before.
    std::shared_ptr<DataBlockObj> oldActiveBlockObj;
    static constexpr zmplatform::UIColor kDefaultPenColor{30.0f / 255.0f, 30.0f / 255.0f, 30.0f / 255.0f, 1};

    // The serial queue on which the page canvases render.
    zmplatform::OperationQueue& wbRenderingQueue() const { return *m_renderingQueue; }
    // Every picture object the component reported, of all boards, in the order reported. A move
    // replaces an object by a moved copy: an object once handed out is never changed.
    std::vector<PictureRef> wbPictureObjectArray() const;
    // The whiteboard operator, made on first use: its folder is wbFolderName, its parent folder
    // the last folder (type 2) of the room's file list, 20 pages downloaded at first.
    std::shared_ptr<MultiWBOperateAdaptor> wbOperater();
    // The whiteboard file cache (WBFileCache.h) and its folder.
    WBFileCache& fileCache() { return *m_fileCache; }
    std::string wbFolderName() const { return m_fileCache->folder(); }

    // Whether the local user may share a whiteboard; when not, the tip is sent on
    // signalCheckSharePermissionTip first (on the caller's thread).
    bool checkHaveWhiteBoardSharePermission();
    // 1 while shared media may be received (the network setting allows it and appActive's
    // latest value is true), 0 otherwise; a new signal per call, ending with the service.
    zmplatform::rx::Signal<int> signalReceiveData(const zmplatform::rx::Signal<bool>& appActive);

    // The cache operations of the screens (main thread).
    void clearWBFileCache();
    void removeSubFileList(uint64_t wbID);
    bool compressImage(const WBFileCache::Entry& entry) const { return m_fileCache->compressImage(entry); }
    // Activates the board that already shows item's file: true when one does.
    bool lookupDocument(const FileListItemObj& item);
    // Opens item as a new board unless lookupDocument finds it open.
    void openWithFileListItem(const FileListItemObj& item, const OperateRightsDataObj& rights);
    // The image picker's result (its media type and full-size picture): a picture ("public.image")
    // is saved as {folder}/{seconds}.jpg at the photo send size (WBFileCache::photoSize) and, when
    // the local user may share a whiteboard and is given the layout right, opened as a new board
    // with the data area as the main view. Anything else, a picture without size or a failed
    // write does nothing (logged).
    void openWithImage(const std::string& mediaType, const zmplatform::UIImageRef& image);

    // MultiWBOperateDelegate.
    void OnConnectFail() override;
    void OnLoginRep(int32_t result) override;
    void OnLogout(bool flag) override;
    void OnGetDocRep() override;
    void OnCloseAllWB() override;
    bool OnAddWB(uint32_t wbID, uint32_t userID, uint32_t rightsIndex, const std::string& name, int32_t docType) override;
    void OnInitWB(uint32_t wbID, const std::shared_ptr<WBData>& data) override;
    void OnWBReady(uint32_t wbID) override;
    void OnActiveWB(uint32_t wbID) override;
    void OnCloseWB(uint32_t wbID) override;
    void OnSetTotalPage(uint32_t wbID, int32_t totalPage) override;
    void OnSetScrollPosition(uint32_t wbID, zmplatform::CGPoint pt) override;
    void OnSetWBBkColor(uint32_t wbID, const zmplatform::UIColor& indexColor, const zmplatform::UIColor& color) override;
    void OnSetCurZoom(uint32_t wbID, int32_t zoom) override;
    void OnSetRotateAngle(uint32_t wbID, int32_t angle) override;
    void OnSetCurPage(uint32_t wbID, int32_t page) override;
    void OnMessage(uint32_t wbID, int32_t page, const std::string& message) override;
    void OnAction(uint32_t wbID, const std::string& action) override;
    void OnSetIndicator(uint32_t wbID, zmplatform::CGPoint pt) override;
    void OnWillRecvFile(uint32_t wbID, const std::string& file) override;
    void OnRecvFileProgress(uint32_t wbID, const std::string& file, int32_t progress) override;
    void OnRecvSubFileComplete(uint32_t wbID, const std::string& file, int64_t fileIndex, const PictureRef& pic) override;
    void OnRecvFileComplete(uint32_t wbID, const std::string& file) override;
    void OnStopRecvFile(uint32_t wbID, const std::string& file) override;
    void OnCanSendFile(uint32_t wbID, const std::string& file) override;
    void OnSendFileProgress(uint32_t wbID, const std::string& file, int32_t progress) override;
    void OnSendFileComplete(uint32_t wbID, const std::string& file) override;
    void OnWBFileConvertProgress(uint32_t wbID, int32_t progress) override;
    void OnWBFileConvertComplete(uint32_t wbID) override;
    void OnAddWBObject(uint32_t wbID, int32_t page, const GraphicsRef& obj) override;
    void OnModifyWBObject(uint32_t wbID, int32_t page, const GraphicsRef& obj) override;
    void OnRemoveWBObject(uint32_t wbID, int32_t page, int64_t objID) override;

    enum class ObjectEvent { Add, Modify, Remove };

    DataAreaService();
    ~DataAreaService() override;
    DataAreaService(const DataAreaService&) = delete;
    DataAreaService& operator=(const DataAreaService&) = delete;

private:
    // Has the picture of an entry shrunk on the main queue, while the cache lives.
    void compressLater(const WBFileCache::Entry& entry);
    // Completes every subject (destroy).
    void completeSubjects();
    // On the main queue after the object delay: sends value on subject, then applies the event
    // to the kept page record when no canvas did (see the head of the whiteboard part).
    template <class Subj, class Value>
    void sendObjectEventLater(const Subj& subject, ObjectEvent kind, Value value);
    // Main thread: the kept record of page (from 1) of a board; when make is set and the record
    // lacks it, made in page order if the document's page count reaches it; nullptr for a board
    // without a kept record, a page out of its count, or a missing page not to be made.
    std::shared_ptr<WBPageData> keptPage(WBID wbID, int32_t page, bool make);

    std::shared_ptr<WBFileCache> m_fileCache;
    std::unique_ptr<zmplatform::OperationQueue> m_renderingQueue;
    mutable std::mutex m_picturesMutex;
    std::vector<PictureRef> m_pictures;
    std::mutex m_operatorMutex;
    std::shared_ptr<MultiWBOperateAdaptor> m_operator;
    // Main thread: the document record of each board from its init event.
    std::map<WBID, std::shared_ptr<WBData>> m_boards;
    // Sent once when the service ends; ends what signalReceiveData made.
    zmplatform::rx::ReplaySubject<Unit> m_ended{1};
};
