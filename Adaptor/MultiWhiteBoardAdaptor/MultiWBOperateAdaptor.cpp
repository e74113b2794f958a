#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBOperateAdaptor.h"

#include <mutex>

#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/WBGraphicsObj.h"

namespace {

std::mutex g_holderLock;
multiwhiteboard::IWMultiWhiteBoard* g_whiteBoard = nullptr;   // the container's; never released here
uint64_t g_whiteBoardSerial = 0;                               // the container's serial of g_whiteBoard
CMultiWBNotifyAdaptor* g_notify = nullptr;                     // the holder

// The process's notify object: made once and kept for the process's life, since the component
// keeps calling its event sink from its own thread after the adaptors are gone.
CMultiWBNotifyAdaptor& ProcessNotify() {
    static CMultiWBNotifyAdaptor* const notify = new CMultiWBNotifyAdaptor();
    return *notify;
}

// The bound whiteboard while the container still has it: leaving the room frees the component
// (and a new room makes another), so a binding to one the container no longer holds is dropped.
// The container's serial tells a new component made at the freed one's address from the one bound.
multiwhiteboard::IWMultiWhiteBoard* Bound() {
    CConfDataContainer& container = CConfDataContainer::getInstance();
    multiwhiteboard::IWMultiWhiteBoard* current = container.GetWhiteBoard();
    const uint64_t serial = container.GetWhiteBoardSerial();
    std::lock_guard<std::mutex> lock(g_holderLock);
    if (g_whiteBoard != current || g_whiteBoardSerial != serial) g_whiteBoard = nullptr;
    return g_whiteBoard;
}

}  // namespace

MultiWBOperateAdaptor::MultiWBOperateAdaptor(const std::shared_ptr<MultiWBOperateDelegate>& delegate)
    : m_delegate(delegate) {
    CMultiWBNotifyAdaptor* notify = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        if (g_notify == nullptr) g_notify = &ProcessNotify();
        g_notify->setDelegate(delegate);
        if (g_whiteBoard != nullptr) return;
        notify = g_notify;
    }
    // The container is called without the holder lock: binding restarts the component, which
    // may already call the notify (and so the delegate) from its thread.
    CConfDataContainer& container = CConfDataContainer::getInstance();
    multiwhiteboard::IWMultiWhiteBoard* board = container.CreateWhiteBoard(notify);
    const uint64_t serial = container.GetWhiteBoardSerial();
    std::lock_guard<std::mutex> lock(g_holderLock);
    if (g_whiteBoard == nullptr && g_notify == notify) {
        g_whiteBoard = board;
        g_whiteBoardSerial = serial;
    }
}

MultiWBOperateAdaptor::~MultiWBOperateAdaptor() {
    {
        std::lock_guard<std::mutex> lock(g_holderLock);
        g_whiteBoard = nullptr;
        if (g_notify != nullptr) g_notify->setDelegate({});
        g_notify = nullptr;
    }
    debugPrint("MultiWBOperateAdaptor dealloc");
}

multiwhiteboard::IWMultiWhiteBoard* MultiWBOperateAdaptor::boundWhiteBoard() { return Bound(); }

CMultiWBNotifyAdaptor* MultiWBOperateAdaptor::boundNotify() {
    std::lock_guard<std::mutex> lock(g_holderLock);
    return g_notify;
}

void MultiWBOperateAdaptor::destroy() {
    if (auto* wb = Bound()) wb->Destroy();
}

int64_t MultiWBOperateAdaptor::setAccessMode(uint32_t mode) {
    auto* wb = Bound();
    return wb ? static_cast<int64_t>(wb->SetAccessMode(mode)) : -1;
}

int64_t MultiWBOperateAdaptor::setParentGuid(const std::string& folder) {
    auto* wb = Bound();
    if (wb == nullptr) return -1;
    _GUID guid{};
    ConvertNSStringToGuid(&folder, guid);
    return wb->SetParentGuid(guid);
}

void MultiWBOperateAdaptor::SetWBFolder(const std::string& path) {
    if (auto* wb = Bound()) wb->SetWBFolder(path.c_str());
}

void MultiWBOperateAdaptor::setConvertDocOutType(int32_t type) {
    if (auto* wb = Bound()) wb->SetDefaultConvertDocOutType(type);
}

void MultiWBOperateAdaptor::setDefaultDownloadPageCount(int32_t count) {
    if (auto* wb = Bound()) wb->SetDefaultDownloadPageCount(count);
}

int32_t MultiWBOperateAdaptor::getCount() {
    auto* wb = Bound();
    return wb ? static_cast<int32_t>(wb->GetCount()) : -1;
}

void MultiWBOperateAdaptor::closeAll() {
    if (auto* wb = Bound()) wb->Clear();
}

void MultiWBOperateAdaptor::close(uint32_t wbID) {
    if (auto* wb = Bound()) wb->Close(wbID);
}

uint32_t MultiWBOperateAdaptor::openWithUserID(int32_t userID, int32_t rightsIndex, const std::string& filePath,
                                               zmplatform::CGSize size, uint32_t length) {
    auto* wb = Bound();
    if (wb == nullptr) return 0xFFFFFFFF;
    tagSIZE pageSize;
    pageSize.cx = wbconvert::TruncateCoordinate(size.width);
    pageSize.cy = wbconvert::TruncateCoordinate(size.height);
    return wb->Open(static_cast<uint32_t>(userID), static_cast<uint32_t>(rightsIndex), filePath.c_str(), &pageSize,
                    length);
}

uint32_t MultiWBOperateAdaptor::openWithUserID(int32_t userID, int32_t rightsIndex, const FileListItemObj* item) {
    auto* wb = Bound();
    if (wb == nullptr || item == nullptr) return 0xFFFFFFFF;
    WFILELISTITEM core;
    ConvertObjToFileListItem(item, core);
    return wb->Open(static_cast<uint32_t>(userID), static_cast<uint32_t>(rightsIndex), core);
}

void MultiWBOperateAdaptor::uploadDocument(uint32_t wbID, bool saveInServer) {
    if (auto* wb = Bound()) wb->UploadDocument(wbID, saveInServer);
}

void MultiWBOperateAdaptor::SetBkColorIndex(uint32_t wbID, int32_t bkColor) {
    if (auto* wb = Bound()) wb->SetBkColorIndex(wbID, bkColor);
}

void MultiWBOperateAdaptor::setCurPage(uint32_t wbID, int32_t page) {
    if (auto* wb = Bound()) wb->SetCurPage(wbID, page);
    setCurPageCalls.sendNext({wbID, page});
}

void MultiWBOperateAdaptor::setCurZoom(uint32_t wbID, int32_t zoom) {
    if (auto* wb = Bound()) wb->SetCurZoom(wbID, zoom);
}

void MultiWBOperateAdaptor::setRotateAngle(uint32_t wbID, int64_t angle) {
    if (auto* wb = Bound()) wb->SetRotateAngle(wbID, static_cast<multiwhiteboard::WBEmangle>(angle != 0 ? 1 : 0));
}

void MultiWBOperateAdaptor::setScroll(uint32_t wbID, zmplatform::CGPoint scroll) {
    if (auto* wb = Bound()) wb->SetScroll(wbID, wbconvert::CorePointFromText(zmplatform::StringFromCGPoint(scroll)));
}

void MultiWBOperateAdaptor::setActive(uint32_t wbID, bool active) {
    if (auto* wb = Bound()) wb->SetActive(wbID, active);
}

void MultiWBOperateAdaptor::setIndicator(uint32_t wbID, zmplatform::CGPoint pt) {
    if (auto* wb = Bound()) wb->SetIndicator(wbID, wbconvert::CorePointFromText(zmplatform::StringFromCGPoint(pt)));
}

void MultiWBOperateAdaptor::addObject(uint32_t wbID, int32_t page, WBGraphicsObj* obj) {
    auto* wb = Bound();
    if (wb == nullptr || obj == nullptr) return;
    auto* core = wbconvert::NewCoreObjectFromRecord(*obj);
    if (core == nullptr) return;
    const uint32_t id = core->m_id;   // read before the component owns the object
    if (wb->AddObject(wbID, page, core) != 0) {
        delete core;   // refused: not taken
        return;
    }
    obj->m_id = id;
}

void MultiWBOperateAdaptor::modifyObject(uint32_t wbID, int32_t page, const WBGraphicsObj* obj) {
    auto* wb = Bound();
    if (wb == nullptr || obj == nullptr) return;
    auto* core = wbconvert::NewCoreObjectFromRecord(*obj);
    if (core == nullptr) return;
    core->m_id = obj->m_id;
    if (wb->ModifyObject(wbID, page, core) != 0) delete core;
}

void MultiWBOperateAdaptor::delObject(uint32_t wbID, int32_t page, int32_t objID) {
    if (auto* wb = Bound()) wb->DelObject(wbID, page, static_cast<uint32_t>(objID));
}
