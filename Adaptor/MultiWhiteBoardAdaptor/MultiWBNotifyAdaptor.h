// The whiteboard's events for the app: CMultiWBNotifyAdaptor is the event sink the room's
// whiteboard component calls (on its dispatcher thread) and forwards each event, its arguments
// converted to app values and records (WBGraphicsConverters.h), to the whiteboard service's
// MultiWBOperateDelegate, on the same thread.
//
// One notify object serves the process (MultiWBOperateAdaptor.h makes it). The delegate is held
// weakly and loaded per call: once it is gone, or cleared, every event is dropped.
//
// Locks: m_lock guards the delegate reference only; it is never held while the delegate is
// called, so a delegate may do anything from its methods, including replacing itself or
// calling the whiteboard's operations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/records/WhiteBoardRecords.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"

// The whiteboard service's side of the events. File identifiers are comma texts; every method
// is called on the whiteboard's dispatcher thread.
class MultiWBOperateDelegate {
public:
    virtual ~MultiWBOperateDelegate() = default;
    virtual void OnConnectFail() = 0;
    virtual void OnLoginRep(int32_t result) = 0;
    virtual void OnLogout(bool flag) = 0;
    virtual void OnGetDocRep() = 0;
    virtual void OnCloseAllWB() = 0;
    // Whether the board is wanted.
    virtual bool OnAddWB(uint32_t wbID, uint32_t userID, uint32_t rightsIndex, const std::string& name,
                         int32_t docType) = 0;
    virtual void OnInitWB(uint32_t wbID, const std::shared_ptr<WBData>& data) = 0;
    virtual void OnWBReady(uint32_t wbID) = 0;
    virtual void OnActiveWB(uint32_t wbID) = 0;
    virtual void OnCloseWB(uint32_t wbID) = 0;
    virtual void OnSetTotalPage(uint32_t wbID, int32_t totalPage) = 0;
    virtual void OnSetScrollPosition(uint32_t wbID, zmplatform::CGPoint pt) = 0;
    // The palette colour of the index, and the colour the core reported.
    virtual void OnSetWBBkColor(uint32_t wbID, const zmplatform::UIColor& indexColor,
                                const zmplatform::UIColor& color) = 0;
    virtual void OnSetCurZoom(uint32_t wbID, int32_t zoom) = 0;
    virtual void OnSetRotateAngle(uint32_t wbID, int32_t angle) = 0;
    virtual void OnSetCurPage(uint32_t wbID, int32_t page) = 0;
    virtual void OnMessage(uint32_t wbID, int32_t page, const std::string& message) = 0;
    virtual void OnAction(uint32_t wbID, const std::string& action) = 0;
    virtual void OnSetIndicator(uint32_t wbID, zmplatform::CGPoint pt) = 0;
    virtual void OnWillRecvFile(uint32_t wbID, const std::string& file) = 0;
    virtual void OnRecvFileProgress(uint32_t wbID, const std::string& file, int32_t progress) = 0;
    virtual void OnRecvSubFileComplete(uint32_t wbID, const std::string& file, int64_t fileIndex,
                                       const std::shared_ptr<WBPictureGraphics>& pic) = 0;
    virtual void OnRecvFileComplete(uint32_t wbID, const std::string& file) = 0;
    virtual void OnStopRecvFile(uint32_t wbID, const std::string& file) = 0;
    virtual void OnCanSendFile(uint32_t wbID, const std::string& file) = 0;
    virtual void OnSendFileProgress(uint32_t wbID, const std::string& file, int32_t progress) = 0;
    virtual void OnSendFileComplete(uint32_t wbID, const std::string& file) = 0;
    virtual void OnWBFileConvertProgress(uint32_t wbID, int32_t progress) = 0;
    virtual void OnWBFileConvertComplete(uint32_t wbID) = 0;
    virtual void OnAddWBObject(uint32_t wbID, int32_t page, const std::shared_ptr<WBGraphicsObj>& obj) = 0;
    virtual void OnModifyWBObject(uint32_t wbID, int32_t page, const std::shared_ptr<WBGraphicsObj>& obj) = 0;
    virtual void OnRemoveWBObject(uint32_t wbID, int32_t page, int64_t objID) = 0;
};

class CMultiWBNotifyAdaptor : public multiwhiteboard::IMultiWhiteBoardNotify {
public:
    // How long a background-colour change waits before it is forwarded, on the whiteboard
    // clock (WBASELIB::GetTickCount): the board's own repaint settles first.
    static constexpr uint32_t kBkColorDelayMs = 500;

    CMultiWBNotifyAdaptor() = default;
    CMultiWBNotifyAdaptor(const CMultiWBNotifyAdaptor&) = delete;
    CMultiWBNotifyAdaptor& operator=(const CMultiWBNotifyAdaptor&) = delete;

    void setDelegate(const std::weak_ptr<MultiWBOperateDelegate>& delegate);
    std::shared_ptr<MultiWBOperateDelegate> delegate() const;

    // The delegate's answer to a new board; false without delegate. (The component's callback
    // takes no answer; OnAddWB asks this and drops it.)
    bool AnswerAddWB(uint32_t wbID, uint32_t userID, uint32_t rights, const char* name, int32_t docType);

    void OnConnectFail() override;
    void OnLoginRep(uint16_t result) override;
    void OnLogout(uint32_t reason) override;
    void OnGetDocRep() override;
    void OnCloseAllWB() override;
    void OnAddWB(uint32_t wbID, uint32_t userID, uint32_t rights, const char* name, int32_t docType) override;
    // A null board record gives no event.
    void OnInitWB(uint32_t wbID, multiwhiteboard::WBData* data) override;
    void OnWBReady(uint32_t wbID) override;
    void OnActiveWB(uint32_t wbID) override;
    void OnCloseWB(uint32_t wbID) override;
    void OnSetTotalPage(uint32_t wbID, int32_t pages) override;
    void OnSetScrollPosition(uint32_t wbID, tagPOINT pos) override;
    // Waits kBkColorDelayMs on the calling thread, then forwards. An index outside the palette
    // carries the reported colour as its index colour too (the colour the board has).
    void OnSetWBBkColor(uint32_t wbID, int32_t index, uint32_t color) override;
    void OnSetCurZoom(uint32_t wbID, int32_t zoom) override;
    void OnSetRotateAngle(uint32_t wbID, int32_t angle) override;
    void OnSetCurPage(uint32_t wbID, int32_t page) override;
    void OnMessage(uint32_t wbID, int32_t page, const char* text) override;
    void OnAction(uint32_t wbID, const char* action) override;
    void OnSetIndicator(uint32_t wbID, tagPOINT pos) override;
    // A null file identifier is forwarded as an empty text.
    void OnWillRecvFile(uint32_t wbID, const _GUID* file) override;
    void OnRecvFileProgress(uint32_t wbID, const _GUID* file, int32_t percent) override;
    void OnRecvSubFileComplete(uint32_t wbID, const _GUID* file, uint32_t index,
                               multiwhiteboard::WBGraphicsObj* picture) override;
    void OnRecvFileComplete(uint32_t wbID, const _GUID* file) override;
    void OnStopRecvFile(uint32_t wbID, const _GUID* file) override;
    void OnCanSendFile(uint32_t wbID, const _GUID* file) override;
    void OnSendFileProgress(uint32_t wbID, const _GUID* file, int32_t percent) override;
    void OnSendFileComplete(uint32_t wbID, const _GUID* file) override;
    void OnWBFileConvertProgress(uint32_t wbID, int32_t percent) override;
    void OnWBFileConvertComplete(uint32_t wbID) override;
    // No event for a null object or a type number without a record class.
    void OnAddWBObject(uint32_t wbID, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override;
    void OnModifyWBObject(uint32_t wbID, int32_t page, multiwhiteboard::WBGraphicsObj* obj) override;
    void OnRemoveWBObject(uint32_t wbID, int32_t page, uint32_t objId) override;

private:
    mutable std::mutex m_lock;
    std::weak_ptr<MultiWBOperateDelegate> m_delegate;
};
