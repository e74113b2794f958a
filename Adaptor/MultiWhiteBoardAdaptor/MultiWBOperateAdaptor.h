// The app's handle of the room's shared whiteboard component: opening, closing and uploading
// documents as boards, their pages, zoom, rotation, scrolling and pointer indicator, and the
// graphics objects of their pages. Events come back through the process's notify object
// (MultiWBNotifyAdaptor.h) to the delegate of the adaptor made last.
//
// The process holds one whiteboard and one notify object, whatever the number of adaptors: the
// first adaptor fills both holders (the whiteboard from CConfDataContainer::CreateWhiteBoard,
// which binds the room's component with the notify as its event sink); every new adaptor points
// the notify at its own delegate. Destroying any adaptor empties both holders (the component is
// not destroyed; it stays the container's) and clears the notify's delegate. The notify object
// itself is never freed: the component may still call it from its dispatcher thread, and the
// next adaptor takes it over. The whiteboard holder also empties once the container no longer
// holds that component (it frees it when the room is left, and makes another for the next
// room), told by the container's whiteboard serial so that a new component at the freed one's
// address is not taken for it; a new adaptor binds the new one. With an empty holder every operation does nothing and
// answers -1 (signed results) or 0xFFFFFFFF (board ids).
//
// Threads: meant for the main thread; the operations queue to the component's dispatcher thread
// and return at once. Locks: one process-wide holder lock (in the .cpp), held only to read or
// change the holders, never while calling the component or the container; it comes before the
// notify's delegate lock (setting the delegate under it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/WhiteBoardRecords.h"
#include "platform/quartz/Geometry.h"
#include "platform/reactive/Subject.h"

namespace multiwhiteboard {
class IWMultiWhiteBoard;
}

class MultiWBOperateAdaptor {
public:
    // Binds the whiteboard when the holder is empty and hands the events to `delegate`.
    explicit MultiWBOperateAdaptor(const std::shared_ptr<MultiWBOperateDelegate>& delegate);
    ~MultiWBOperateAdaptor();
    MultiWBOperateAdaptor(const MultiWBOperateAdaptor&) = delete;
    MultiWBOperateAdaptor& operator=(const MultiWBOperateAdaptor&) = delete;

    // A plain property; the events go through the notify object's own delegate.
    std::shared_ptr<MultiWBOperateDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<MultiWBOperateDelegate>& delegate) { m_delegate = delegate; }

    // The holders, for the service and its tests: the bound whiteboard, or none; the notify
    // object while bound, or none.
    static multiwhiteboard::IWMultiWhiteBoard* boundWhiteBoard();
    static CMultiWBNotifyAdaptor* boundNotify();

    void destroy();
    int64_t setAccessMode(uint32_t mode);
    // The folder's identifier as a comma text.
    int64_t setParentGuid(const std::string& folder);
    void SetWBFolder(const std::string& path);
    void setConvertDocOutType(int32_t type);
    void setDefaultDownloadPageCount(int32_t count);
    int32_t getCount();
    void closeAll();
    void close(uint32_t wbID);
    // The page size goes as whole points (truncated).
    uint32_t openWithUserID(int32_t userID, int32_t rightsIndex, const std::string& filePath, zmplatform::CGSize size,
                            uint32_t length);
    // No item: 0xFFFFFFFF, nothing opened.
    uint32_t openWithUserID(int32_t userID, int32_t rightsIndex, const FileListItemObj* item);
    void uploadDocument(uint32_t wbID, bool saveInServer);
    void SetBkColorIndex(uint32_t wbID, int32_t bkColor);
    // Also tells setCurPageCalls (board, page) on the caller's thread, after the call.
    void setCurPage(uint32_t wbID, int32_t page);
    const zmplatform::rx::Subject<std::tuple<uint32_t, int32_t>> setCurPageCalls;
    void setCurZoom(uint32_t wbID, int32_t zoom);
    // Any non-zero direction turns back (1), 0 forward.
    void setRotateAngle(uint32_t wbID, int64_t angle);
    void setScroll(uint32_t wbID, zmplatform::CGPoint scroll);
    void setActive(uint32_t wbID, bool active);
    void setIndicator(uint32_t wbID, zmplatform::CGPoint pt);
    // A new core line object filled from the record (of the class of the record's type for shapes,
    // so that the board shares them); the record's m_id becomes the object's id.
    // A missing record, one typed as a picture (a line object carries no picture file) or one the
    // component refuses (a negative page) changes nothing.
    void addObject(uint32_t wbID, int32_t page, WBGraphicsObj* obj);
    // The record's attributes as addObject converts them, under the record's own id, so the board
    // finds the object to change.
    void modifyObject(uint32_t wbID, int32_t page, const WBGraphicsObj* obj);
    void delObject(uint32_t wbID, int32_t page, int32_t objID);

private:
    std::weak_ptr<MultiWBOperateDelegate> m_delegate;
};
