#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "Classes/records/NetworkSettings.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WallClock.h"
#include "platform/storage/AtomicFile.h"
#include "Classes/Utils/Category/ZMImageOps.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/dispatch/ResettableOnce.h"

namespace {

zmplatform::ResettableOnce<DataAreaService>& DataAreaHolder() {
    static auto* holder = new zmplatform::ResettableOnce<DataAreaService>();  // lives as long as the process
    return *holder;
}

}  // namespace

std::shared_ptr<DataAreaService> DataAreaService::instance() {
    return DataAreaHolder().get([] { return std::make_shared<DataAreaService>(); });
}

DataAreaService::DataAreaService()
    : m_fileCache(std::make_shared<WBFileCache>()),
      m_renderingQueue(std::make_unique<zmplatform::OperationQueue>("wbRenderingQueue")) {
    // Every meeting starts with an empty whiteboard file cache.
    m_fileCache->clear();
}

DataAreaService::~DataAreaService() { m_ended.sendNext(Unit{}); }

void DataAreaService::completeSubjects() {
    signalConnectFail.sendCompleted();
    signalLoginRep.sendCompleted();
    signalLogout.sendCompleted();
    signalGetDocRep.sendCompleted();
    signalCloseAllWB.sendCompleted();
    signalAddWB.sendCompleted();
    signalInitWB.sendCompleted();
    signalWBReady.sendCompleted();
    signalActiveWB.sendCompleted();
    signalCloseWB.sendCompleted();
    signalSetTotalPage.sendCompleted();
    signalSetScrollPosition.sendCompleted();
    signalSetWBBkColor.sendCompleted();
    signalSetCurZoom.sendCompleted();
    signalSetRotateAngle.sendCompleted();
    signalSetCurPage.sendCompleted();
    signalMessage.sendCompleted();
    signalAction.sendCompleted();
    signalSetIndicator.sendCompleted();
    signalWillRecvFile.sendCompleted();
    signalRecvFileProgress.sendCompleted();
    signalRecvSubFileComplete.sendCompleted();
    signalRecvFileComplete.sendCompleted();
    signalStopRecvFile.sendCompleted();
    signalCanSendFile.sendCompleted();
    signalSendFileProgress.sendCompleted();
    signalSendFileComplete.sendCompleted();
    signalWBFileConvertProgress.sendCompleted();
    signalWBFileConvertComplete.sendCompleted();
    signalAddWBObject.sendCompleted();
    signalModifyWBObject.sendCompleted();
    signalRemoveWBObject.sendCompleted();
    signalUpdateThumbView.sendCompleted();
    localCloseAllWBSignal.sendCompleted();
    closeAllSelfShareSignal.sendCompleted();
    closeAllShareSignal.sendCompleted();
    signalSaveWhiteBoard.sendCompleted();
    signalCanNotMark.sendCompleted();
    signalCheckSharePermissionTip.sendCompleted();
}

void DataAreaService::destroy() {
    std::shared_ptr<DataAreaService> gone = DataAreaHolder().reset();
    if (!gone) return;
    gone->completeSubjects();
    gone->clearWBFileCache();
    gone->wbOperater()->destroy();
    gone->m_renderingQueue->cancelAll();
    gone->m_ended.sendNext(Unit{});
}

// ---- Whiteboards ----

namespace {

using GraphicsRef = DataAreaService::GraphicsRef;

// Coordinates beyond this (either sign) are corrupt: the page canvas draws no such object.
constexpr double kMaxObjectCoordinate = 1.0e6;

// Whether the page canvas draws the object, and so lists it when it is added: a type with a
// drawing whose record class fits it, with points that are all numbers within range.
bool IsDrawnObject(const WBGraphicsObj& obj) {
    bool fits = false;
    switch (obj.m_obj_type) {
        case 1: case 2: case 3: case 4: fits = dynamic_cast<const WBLineGraphics*>(&obj) != nullptr; break;
        case 5: case 6: case 7: fits = dynamic_cast<const WBPlaneGraphics*>(&obj) != nullptr; break;
        case 8: fits = dynamic_cast<const WBTextGraphics*>(&obj) != nullptr; break;
        case 10: fits = dynamic_cast<const WBPictureGraphics*>(&obj) != nullptr; break;
        default: break;
    }
    if (!fits)
        return false;
    const auto& points = static_cast<const WBPointGraphics&>(obj).m_point;
    if (points.empty())
        return false;
    for (const auto& text : points) {
        const zmplatform::CGPoint p = zmplatform::CGPointFromString(text);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxObjectCoordinate ||
            std::fabs(p.y) > kMaxObjectCoordinate)
            return false;
    }
    return true;
}

int64_t IdOf(const GraphicsRef& obj) { return obj ? static_cast<int64_t>(obj->m_id) : 0; }
int64_t IdOf(int64_t id) { return id; }

// Whether the event can list an object on a page without one: only an add of a drawn object
// with an id. A change or removal on a page the record lacks has nothing to change.
bool CanList(DataAreaService::ObjectEvent kind, const GraphicsRef& obj) {
    return kind == DataAreaService::ObjectEvent::Add && obj && obj->m_id != 0 && IsDrawnObject(*obj);
}
bool CanList(DataAreaService::ObjectEvent, int64_t) { return false; }

size_t CountListed(const WBPageData& page, int64_t id) {
    return static_cast<size_t>(std::count_if(page.m_graphicsobj_list.begin(), page.m_graphicsobj_list.end(),
                                             [id](const GraphicsRef& o) { return o && static_cast<int64_t>(o->m_id) == id; }));
}

std::vector<GraphicsRef>::iterator FirstListed(WBPageData& page, int64_t id) {
    return std::find_if(page.m_graphicsobj_list.begin(), page.m_graphicsobj_list.end(),
                        [id](const GraphicsRef& o) { return o && static_cast<int64_t>(o->m_id) == id; });
}

// An object event applied to a kept page record after the subject was sent on, unless a canvas
// that shows this record applied it already: each looks at what the record holds now, so a
// canvas's change is never made twice. listedBefore: the entries of the event's id before the
// subject was sent on.
void ApplyUntaken(WBPageData& page, DataAreaService::ObjectEvent kind, const GraphicsRef& obj, size_t) {
    if (!obj || obj->m_id == 0)
        return;
    auto& list = page.m_graphicsobj_list;
    if (kind == DataAreaService::ObjectEvent::Modify) {
        auto first = FirstListed(page, obj->m_id);
        if (first != list.end() && *first != obj)
            *first = obj;
        return;
    }
    // Looked for from the end, where a canvas that took the object put it: a shown page's add
    // costs the same however many objects it holds.
    const bool listed = std::any_of(list.rbegin(), list.rend(), [&](const GraphicsRef& o) { return o && o->m_id == obj->m_id; });
    if (!listed && IsDrawnObject(*obj))
        list.push_back(obj);
}

void ApplyUntaken(WBPageData& page, DataAreaService::ObjectEvent, int64_t id, size_t listedBefore) {
    if (id != 0 && listedBefore != 0 && CountListed(page, id) == listedBefore)
        page.m_graphicsobj_list.erase(FirstListed(page, id));
}

}  // namespace

template <class Subj, class Value>
void DataAreaService::sendObjectEventLater(const Subj& subject, ObjectEvent kind, Value value) {
    // The service may be gone by then: the subject lives on in the block.
    std::weak_ptr<DataAreaService> weak = weak_from_this();
    zmplatform::DispatchQueue::main().after(kObjectEventDelayMs, [weak, subject, kind, value = std::move(value)] {
        auto self = weak.lock();
        const auto kept =
            self ? self->keptPage(std::get<0>(value), std::get<1>(value), CanList(kind, std::get<2>(value))) : nullptr;
        // Only a removal needs the count: a canvas's add or change shows in the record itself.
        const size_t listedBefore =
            kept && kind == ObjectEvent::Remove ? CountListed(*kept, IdOf(std::get<2>(value))) : 0;
        subject.sendNext(value);
        if (kept)
            ApplyUntaken(*kept, kind, std::get<2>(value), listedBefore);
    });
}

std::shared_ptr<WBPageData> DataAreaService::keptPage(WBID wbID, int32_t page, bool make) {
    auto board = m_boards.find(wbID);
    if (board == m_boards.end() || !board->second || !board->second->m_document || page < 1)
        return nullptr;
    auto& doc = *board->second->m_document;
    for (const auto& p : doc.m_page_vector)
        if (p && p->m_page_index == static_cast<uint32_t>(page))
            return p;
    if (!make || static_cast<uint32_t>(page) > doc.m_page_count)
        return nullptr;
    auto made = std::make_shared<WBPageData>();
    made->m_page_index = static_cast<uint32_t>(page);
    made->m_page_size = doc.m_page_size;
    // In page order: the board lists its pages and saves them in the record's order.
    const auto at = std::find_if(doc.m_page_vector.begin(), doc.m_page_vector.end(),
                                 [page](const auto& p) { return p && p->m_page_index > static_cast<uint32_t>(page); });
    doc.m_page_vector.insert(at, made);
    return made;
}

std::vector<DataAreaService::PictureRef> DataAreaService::wbPictureObjectArray() const {
    std::lock_guard<std::mutex> lock(m_picturesMutex);
    return m_pictures;
}

std::shared_ptr<MultiWBOperateAdaptor> DataAreaService::wbOperater() {
    // Made and set up whole under the lock, so that the component's thread and the main thread
    // never see an operator without its folder.
    std::lock_guard<std::mutex> lock(m_operatorMutex);
    if (m_operator)
        return m_operator;
    auto made = std::make_shared<MultiWBOperateAdaptor>(shared_from_this());
    made->SetWBFolder(wbFolderName());
    std::vector<std::shared_ptr<FileListItemObj>> files;
    ConfDataContainerAdaptor::getInstance().getRooFilemList(&files);
    for (const auto& item : files)
        if (item && item->wFileType == 2)
            made->setParentGuid(item->guidParent);
    made->setDefaultDownloadPageCount(20);
    m_operator = made;
    return made;
}

bool DataAreaService::checkHaveWhiteBoardSharePermission() {
    const auto helper = RolePermissionManager::shared().shareHelper();
    if (helper && helper->whiteBoardShare())
        return true;
    signalCheckSharePermissionTip.sendNext(ZMCommonString::getCommonStringByKey("MeetingInsideNotPermissionTip"));
    return false;
}

zmplatform::rx::Signal<int> DataAreaService::signalReceiveData(const zmplatform::rx::Signal<bool>& appActive) {
    const auto networking = ZMNetworking::shareInstance();
    return zmplatform::rx::combineLatest(networking->networkSettingReceive.signal(), appActive)
        .map([](const std::tuple<bool, bool>& both) { return std::get<0>(both) && std::get<1>(both) ? 1 : 0; })
        .takeUntil(m_ended.signal());
}

void DataAreaService::clearWBFileCache() { m_fileCache->clear(); }

void DataAreaService::removeSubFileList(uint64_t wbID) { m_fileCache->removeBoard(wbID); }

bool DataAreaService::lookupDocument(const FileListItemObj& item) {
    const std::string guid = FileUtil::formatGuidString(item.guidFile);
    if (guid.empty())
        return false;
    const auto board = m_fileCache->boardShowing(guid);
    if (!board)
        return false;
    if (auto layout = MeetingRoomService::shareInstance()->layoutModel())
        layout->activeDataType.set(1);
    OnActiveWB(*board);
    wbOperater()->setActive(*board, true);
    return true;
}

void DataAreaService::openWithFileListItem(const FileListItemObj& item, const OperateRightsDataObj& rights) {
    if (lookupDocument(item))
        return;
    wbOperater()->openWithUserID(rights.user, rights.rights_index, &item);
}

void DataAreaService::openWithImage(const std::string& mediaType, const zmplatform::UIImageRef& image) {
    if (mediaType != "public.image" || !image)
        return;
    // Seconds since the platform's reference date (2001-01-01).
    char name[64];
    std::snprintf(name, sizeof name, "%.0f.jpg", zmplatform::WallClock::Now() - 978307200.0);
    const std::string path = wbFolderName() + "/" + name;
    const auto size = WBFileCache::photoSize(image->size().width, image->size().height);
    if (!size) {
        ZMLogWarn("save local photo failed! the picture has no size");
        return;
    }
    const auto resized = zmimage::resizeImageWithNewSize(image, *size);
    const std::string jpeg = resized ? resized->jpegRepresentation(1.0) : std::string();
    if (jpeg.empty() || !zmplatform::WriteFileAtomically(path, jpeg)) {
        ZMLogInfo("save local photo failed! %s", std::strerror(errno));
        return;
    }
    if (!checkHaveWhiteBoardSharePermission())
        return;
    RoomUserInfoObj local;
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr())
        users->getLocalUser(&local);
    std::weak_ptr<DataAreaService> weak = shared_from_this();
    const zmplatform::CGSize sent = *size;
    const auto length = static_cast<uint32_t>(jpeg.size());
    RolePermissionManager::shared().sharedWithLayoutRights(
        1, 6, static_cast<int32_t>(local.dwUserID), 0,
        [weak, path, sent, length](bool success, const std::shared_ptr<OperateRightsDataObj>& rights) {
            auto self = weak.lock();
            if (!self || !success || !rights)
                return;
            self->wbOperater()->openWithUserID(rights->user, rights->rights_index, path, sent, length);
            if (auto layout = MeetingRoomService::shareInstance()->layoutModel())
                layout->mainViewLayout.set(2);
        });
}

void DataAreaService::OnConnectFail() { signalConnectFail.sendNext(Unit{}); }
void DataAreaService::OnLoginRep(int32_t) { signalLoginRep.sendNext(Unit{}); }
void DataAreaService::OnLogout(bool) { signalLogout.sendNext(Unit{}); }
void DataAreaService::OnGetDocRep() { signalGetDocRep.sendNext(Unit{}); }

void DataAreaService::OnCloseAllWB() {
    std::weak_ptr<DataAreaService> weak = weak_from_this();
    zmplatform::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock())
            self->m_boards.clear();
    });
    signalCloseAllWB.sendNext(Unit{});
    clearWBFileCache();
}

bool DataAreaService::OnAddWB(uint32_t wbID, uint32_t, uint32_t, const std::string& name, int32_t docType) {
    signalAddWB.sendNext({wbID, name, docType});
    return true;
}

void DataAreaService::OnInitWB(uint32_t wbID, const std::shared_ptr<WBData>& data) {
    if (!data || !data->m_document || data->m_document->m_page_vector.empty())
        return;
    const auto& doc = *data->m_document;
    {
        std::lock_guard<std::mutex> lock(m_picturesMutex);
        for (const auto& page : doc.m_page_vector) {
            if (!page)
                continue;
            for (const auto& obj : page->m_graphicsobj_list) {
                if (!obj || obj->m_obj_type != 10)
                    continue;
                if (auto pic = std::dynamic_pointer_cast<WBPictureGraphics>(obj)) {
                    pic->m_page_index = static_cast<int32_t>(page->m_page_index) - 1;
                    m_pictures.push_back(pic);
                }
            }
        }
    }
    if (!doc.m_file_name.empty())
        m_fileCache->addLocalDocument(wbID, doc.m_file_name);
    std::weak_ptr<DataAreaService> weak = weak_from_this();
    zmplatform::DispatchQueue::main().async([weak, wbID, data] {
        if (auto self = weak.lock())
            self->m_boards[wbID] = data;
    });
    signalInitWB.sendNext({wbID, data});
}

void DataAreaService::OnWBReady(uint32_t wbID) { signalWBReady.sendNext(wbID); }
void DataAreaService::OnActiveWB(uint32_t wbID) { signalActiveWB.sendNext(wbID); }
void DataAreaService::OnCloseWB(uint32_t wbID) {
    std::weak_ptr<DataAreaService> weak = weak_from_this();
    zmplatform::DispatchQueue::main().async([weak, wbID] {
        if (auto self = weak.lock())
            self->m_boards.erase(wbID);
    });
    signalSaveWhiteBoard.sendNext(wbID);
}
void DataAreaService::OnSetTotalPage(uint32_t wbID, int32_t total) { signalSetTotalPage.sendNext({wbID, total}); }
void DataAreaService::OnSetScrollPosition(uint32_t wbID, zmplatform::CGPoint pt) {
    signalSetScrollPosition.sendNext({wbID, pt});
}
void DataAreaService::OnSetWBBkColor(uint32_t wbID, const zmplatform::UIColor& indexColor,
                                     const zmplatform::UIColor& color) {
    signalSetWBBkColor.sendNext(std::make_tuple(wbID, indexColor, color));
}
void DataAreaService::OnSetCurZoom(uint32_t wbID, int32_t zoom) { signalSetCurZoom.sendNext({wbID, zoom}); }
void DataAreaService::OnSetRotateAngle(uint32_t wbID, int32_t angle) {
    signalSetRotateAngle.sendNext(std::make_tuple(wbID, angle));
}
void DataAreaService::OnSetCurPage(uint32_t wbID, int32_t page) { signalSetCurPage.sendNext({wbID, page}); }
void DataAreaService::OnMessage(uint32_t wbID, int32_t page, const std::string& message) {
    signalMessage.sendNext({wbID, page, message});
}
void DataAreaService::OnAction(uint32_t wbID, const std::string& action) { signalAction.sendNext({wbID, action}); }
void DataAreaService::OnSetIndicator(uint32_t wbID, zmplatform::CGPoint pt) { signalSetIndicator.sendNext({wbID, pt}); }
void DataAreaService::OnWillRecvFile(uint32_t wbID, const std::string& file) {
    signalWillRecvFile.sendNext({wbID, file});
}
void DataAreaService::OnRecvFileProgress(uint32_t wbID, const std::string& file, int32_t progress) {
    signalRecvFileProgress.sendNext({wbID, file, progress});
}

void DataAreaService::compressLater(const WBFileCache::Entry& entry) {
    std::weak_ptr<WBFileCache> cache = m_fileCache;
    zmplatform::DispatchQueue::main().async([cache, entry] {
        if (auto c = cache.lock())
            c->compressImage(entry);
    });
}

void DataAreaService::OnRecvSubFileComplete(uint32_t wbID, const std::string& file, int64_t fileIndex,
                                            const PictureRef& pic) {
    if (auto entry = m_fileCache->addDocumentPage(wbID, fileIndex, pic.get()))
        compressLater(*entry);
    signalRecvSubFileComplete.sendNext({wbID, file, fileIndex, pic});
}

void DataAreaService::OnRecvFileComplete(uint32_t wbID, const std::string& file) {
    std::vector<PictureRef> showing;
    {
        std::lock_guard<std::mutex> lock(m_picturesMutex);
        for (const auto& pic : m_pictures)
            if (pic->m_file_guid == file)
                showing.push_back(pic);
    }
    for (const auto& entry : m_fileCache->addPictures(wbID, showing))
        compressLater(entry);
    signalRecvFileComplete.sendNext({wbID, file, m_fileCache->firstExtension(wbID)});
}

void DataAreaService::OnStopRecvFile(uint32_t wbID, const std::string& file) { signalStopRecvFile.sendNext({wbID, file}); }

void DataAreaService::OnCanSendFile(uint32_t wbID, const std::string& file) {
    wbOperater()->uploadDocument(wbID, false);
    signalCanSendFile.sendNext({wbID, file});
}

void DataAreaService::OnSendFileProgress(uint32_t wbID, const std::string& file, int32_t progress) {
    signalSendFileProgress.sendNext({wbID, file, progress});
}
void DataAreaService::OnSendFileComplete(uint32_t wbID, const std::string& file) {
    signalSendFileComplete.sendNext({wbID, file});
}
void DataAreaService::OnWBFileConvertProgress(uint32_t wbID, int32_t progress) {
    signalWBFileConvertProgress.sendNext({wbID, progress});
}
void DataAreaService::OnWBFileConvertComplete(uint32_t wbID) { signalWBFileConvertComplete.sendNext(wbID); }

void DataAreaService::OnAddWBObject(uint32_t wbID, int32_t page, const GraphicsRef& obj) {
    if (obj && obj->m_obj_type == 10) {
        if (auto pic = std::dynamic_pointer_cast<WBPictureGraphics>(obj)) {
            pic->m_page_index = page - 1;
            std::lock_guard<std::mutex> lock(m_picturesMutex);
            m_pictures.push_back(pic);
        }
    }
    sendObjectEventLater(signalAddWBObject, ObjectEvent::Add, std::make_tuple(wbID, page, obj));
}

void DataAreaService::OnModifyWBObject(uint32_t wbID, int32_t page, const GraphicsRef& obj) {
    if (obj && obj->m_obj_type == 10) {
        if (auto pic = std::dynamic_pointer_cast<WBPictureGraphics>(obj)) {
            pic->m_page_index = page - 1;
            size_t matches = 0;
            {
                // The kept object was handed to the main loop with its add or init event: it is
                // replaced by a copy with the new points, never written from this thread.
                std::lock_guard<std::mutex> lock(m_picturesMutex);
                for (auto& known : m_pictures) {
                    if (known->m_id != pic->m_id)
                        continue;
                    auto moved = std::make_shared<WBPictureGraphics>(*known);
                    moved->m_point = pic->m_point;
                    known = std::move(moved);
                    ++matches;
                }
            }
            for (size_t i = 0; i < matches; ++i)
                m_fileCache->pictureMoved(wbID, *pic);
        }
    }
    sendObjectEventLater(signalModifyWBObject, ObjectEvent::Modify, std::make_tuple(wbID, page, obj));
}

void DataAreaService::OnRemoveWBObject(uint32_t wbID, int32_t page, int64_t objID) {
    bool matched = false;
    {
        std::lock_guard<std::mutex> lock(m_picturesMutex);
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if ((*it)->m_id == static_cast<uint32_t>(objID)) {
                m_pictures.erase(it);
                matched = true;
                break;
            }
        }
    }
    if (matched)
        m_fileCache->pictureRemoved(wbID, static_cast<uint32_t>(objID));
    sendObjectEventLater(signalRemoveWBObject, ObjectEvent::Remove, std::make_tuple(wbID, page, objID));
}
