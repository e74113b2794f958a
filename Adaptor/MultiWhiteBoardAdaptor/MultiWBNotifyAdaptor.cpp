#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"

#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "Classes/records/RecordConverters.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBContainer.h"
#include "platform/dispatch/DispatchSync.h"
#include "platform/quartz/Geometry.h"

namespace {

std::string FileText(const _GUID* file) {
    std::string text;
    if (file != nullptr) ConvertGuidToNSString(*file, &text);
    return text;
}

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

void CMultiWBNotifyAdaptor::setDelegate(const std::weak_ptr<MultiWBOperateDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delegate = delegate;
}

std::shared_ptr<MultiWBOperateDelegate> CMultiWBNotifyAdaptor::delegate() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_delegate.lock();
}

bool CMultiWBNotifyAdaptor::AnswerAddWB(uint32_t wbID, uint32_t userID, uint32_t rights, const char* name,
                                        int32_t docType) {
    const auto d = delegate();
    return d ? d->OnAddWB(wbID, userID, rights, Text(name), docType) : false;
}

void CMultiWBNotifyAdaptor::OnConnectFail() {
    if (const auto d = delegate()) d->OnConnectFail();
}
void CMultiWBNotifyAdaptor::OnLoginRep(uint16_t result) {
    if (const auto d = delegate()) d->OnLoginRep(result);
}
void CMultiWBNotifyAdaptor::OnLogout(uint32_t reason) {
    if (const auto d = delegate()) d->OnLogout(reason != 0);
}
void CMultiWBNotifyAdaptor::OnGetDocRep() {
    if (const auto d = delegate()) d->OnGetDocRep();
}
void CMultiWBNotifyAdaptor::OnCloseAllWB() {
    if (const auto d = delegate()) d->OnCloseAllWB();
}
void CMultiWBNotifyAdaptor::OnAddWB(uint32_t wbID, uint32_t userID, uint32_t rights, const char* name,
                                    int32_t docType) {
    AnswerAddWB(wbID, userID, rights, name, docType);
}
void CMultiWBNotifyAdaptor::OnInitWB(uint32_t wbID, multiwhiteboard::WBData* data) {
    if (data == nullptr) return;
    const auto d = delegate();
    if (d) d->OnInitWB(wbID, wbconvert::WBDataFromBoard(*data));
}
void CMultiWBNotifyAdaptor::OnWBReady(uint32_t wbID) {
    if (const auto d = delegate()) d->OnWBReady(wbID);
}
void CMultiWBNotifyAdaptor::OnActiveWB(uint32_t wbID) {
    if (const auto d = delegate()) d->OnActiveWB(wbID);
}
void CMultiWBNotifyAdaptor::OnCloseWB(uint32_t wbID) {
    if (const auto d = delegate()) d->OnCloseWB(wbID);
}
void CMultiWBNotifyAdaptor::OnSetTotalPage(uint32_t wbID, int32_t pages) {
    if (const auto d = delegate()) d->OnSetTotalPage(wbID, pages);
}
void CMultiWBNotifyAdaptor::OnSetScrollPosition(uint32_t wbID, tagPOINT pos) {
    const auto d = delegate();
    if (!d) return;
    const std::string text =
        zmplatform::StringFromCGPoint({static_cast<double>(pos.x), static_cast<double>(pos.y)});
    d->OnSetScrollPosition(wbID, zmplatform::CGPointFromString(text));
}
void CMultiWBNotifyAdaptor::OnSetWBBkColor(uint32_t wbID, int32_t index, uint32_t color) {
    uint32_t indexColor = color;
    multiwhiteboard::MultiWBGlobalConfig::GetBkColorByIndex(index, &indexColor);
    if (!delegate()) return;   // nobody to tell: the thread is not held up
    // A bounded wait nothing signals: measured on the whiteboard clock, so a driven test clock
    // ends it.
    zmplatform::DispatchSemaphore().wait(kBkColorDelayMs);
    if (const auto d = delegate())
        d->OnSetWBBkColor(wbID, wbconvert::ColorFromColorRef(indexColor), wbconvert::ColorFromColorRef(color));
}
void CMultiWBNotifyAdaptor::OnSetCurZoom(uint32_t wbID, int32_t zoom) {
    if (const auto d = delegate()) d->OnSetCurZoom(wbID, zoom);
}
void CMultiWBNotifyAdaptor::OnSetRotateAngle(uint32_t wbID, int32_t angle) {
    if (const auto d = delegate()) d->OnSetRotateAngle(wbID, angle);
}
void CMultiWBNotifyAdaptor::OnSetCurPage(uint32_t wbID, int32_t page) {
    if (const auto d = delegate()) d->OnSetCurPage(wbID, page);
}
void CMultiWBNotifyAdaptor::OnMessage(uint32_t wbID, int32_t page, const char* text) {
    if (const auto d = delegate()) d->OnMessage(wbID, page, Text(text));
}
void CMultiWBNotifyAdaptor::OnAction(uint32_t wbID, const char* action) {
    if (const auto d = delegate()) d->OnAction(wbID, Text(action));
}
void CMultiWBNotifyAdaptor::OnSetIndicator(uint32_t wbID, tagPOINT pos) {
    if (const auto d = delegate()) d->OnSetIndicator(wbID, {static_cast<double>(pos.x), static_cast<double>(pos.y)});
}
void CMultiWBNotifyAdaptor::OnWillRecvFile(uint32_t wbID, const _GUID* file) {
    if (const auto d = delegate()) d->OnWillRecvFile(wbID, FileText(file));
}
void CMultiWBNotifyAdaptor::OnRecvFileProgress(uint32_t wbID, const _GUID* file, int32_t percent) {
    if (const auto d = delegate()) d->OnRecvFileProgress(wbID, FileText(file), percent);
}
void CMultiWBNotifyAdaptor::OnRecvSubFileComplete(uint32_t wbID, const _GUID* file, uint32_t index,
                                                  multiwhiteboard::WBGraphicsObj* picture) {
    const auto d = delegate();
    if (d) d->OnRecvSubFileComplete(wbID, FileText(file), index, wbconvert::SubFilePictureRecord(file, picture));
}
void CMultiWBNotifyAdaptor::OnRecvFileComplete(uint32_t wbID, const _GUID* file) {
    if (const auto d = delegate()) d->OnRecvFileComplete(wbID, FileText(file));
}
void CMultiWBNotifyAdaptor::OnStopRecvFile(uint32_t wbID, const _GUID* file) {
    if (const auto d = delegate()) d->OnStopRecvFile(wbID, FileText(file));
}
void CMultiWBNotifyAdaptor::OnCanSendFile(uint32_t wbID, const _GUID* file) {
    if (const auto d = delegate()) d->OnCanSendFile(wbID, FileText(file));
}
void CMultiWBNotifyAdaptor::OnSendFileProgress(uint32_t wbID, const _GUID* file, int32_t percent) {
    if (const auto d = delegate()) d->OnSendFileProgress(wbID, FileText(file), percent);
}
void CMultiWBNotifyAdaptor::OnSendFileComplete(uint32_t wbID, const _GUID* file) {
    if (const auto d = delegate()) d->OnSendFileComplete(wbID, FileText(file));
}
void CMultiWBNotifyAdaptor::OnWBFileConvertProgress(uint32_t wbID, int32_t percent) {
    if (const auto d = delegate()) d->OnWBFileConvertProgress(wbID, percent);
}
void CMultiWBNotifyAdaptor::OnWBFileConvertComplete(uint32_t wbID) {
    if (const auto d = delegate()) d->OnWBFileConvertComplete(wbID);
}
void CMultiWBNotifyAdaptor::OnAddWBObject(uint32_t wbID, int32_t page, multiwhiteboard::WBGraphicsObj* obj) {
    const auto d = delegate();
    if (!d) return;
    if (auto record = wbconvert::RecordFromGraphicsObj(obj)) d->OnAddWBObject(wbID, page, record);
}
void CMultiWBNotifyAdaptor::OnModifyWBObject(uint32_t wbID, int32_t page, multiwhiteboard::WBGraphicsObj* obj) {
    const auto d = delegate();
    if (!d) return;
    if (auto record = wbconvert::RecordFromGraphicsObj(obj)) d->OnModifyWBObject(wbID, page, record);
}
void CMultiWBNotifyAdaptor::OnRemoveWBObject(uint32_t wbID, int32_t page, uint32_t objId) {
    if (const auto d = delegate()) d->OnRemoveWBObject(wbID, page, objId);
}
