// The document processor: turns each board change a container publishes into one node change
// of the shared tree (insert, modify or delete, with the node's path and its element text) and
// hands it to the board message writer it owns. Paths name boards, pages and objects with their
// ids written as signed 32-bit decimals ("WBItem ID=%d/Doc/Page Id=%d/Obj ID=%d").
//
// Used from the whiteboard's dispatcher thread only; no lock, no state but the writer.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/base/WTypes.h"
#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/XMLDocMsgWriter.h"

struct tagPOINT;

namespace multiwhiteboard {

class WBGraphicsObj;
struct WBData;

// Each operation returns whether the writer took its change (or the last of its changes); the
// writer takes nothing before the login reply or beyond 65000 bytes.
class IXMLDocMsgProcessor {
public:
    // Inserts the selection element at the root (insert flag 1).
    virtual bool OnInitServerDoc(uint32_t sel) = 0;
    // Deselects, then deletes each board, in that order.
    virtual bool OnClearWB(const uint32_t* ids, uint32_t count) = 0;
    virtual bool OnActiveWB(uint32_t board) = 0;
    virtual bool OnCloseWB(uint32_t board) = 0;
    // Inserts the whole board at the root; nothing for a null record or an empty name.
    virtual bool OnDocOpened(uint32_t board, bool unused, WBData* data) = 0;
    // Nothing when the GUID text cannot be formed; a null link travels empty.
    virtual bool OnAddFileItem(uint32_t board, const _GUID& file, uint32_t checkCode, uint16_t appId,
                               const char* link) = 0;
    virtual bool OnRemoveFile(uint32_t board, const _GUID& file) = 0;
    // Nothing for a null object or one the object writer refuses.
    virtual bool OnAddObject(uint32_t board, int32_t page, WBGraphicsObj* obj) = 0;
    // A picture's file is removed right after the object.
    virtual bool OnRemoveObject(uint32_t board, int32_t page, WBGraphicsObj* obj) = 0;
    virtual bool OnModifyObject(uint32_t board, int32_t page, WBGraphicsObj* obj) = 0;
    virtual bool OnModifyTool(uint32_t board, int32_t zoom, int32_t page) = 0;
    virtual bool OnModifyIndicator(uint32_t board, int32_t x, int32_t y) = 0;
    virtual bool OnModifyScroll(uint32_t board, int32_t page, const tagPOINT& pos) = 0;
    // A null action travels as an empty name.
    virtual bool OnAction(uint32_t board, const char* action) = 0;
    virtual bool OnRotateDoc(uint32_t board, int32_t angle) = 0;
    virtual bool OnSetViewBkColor(uint32_t board, int32_t index) = 0;
    virtual ~IXMLDocMsgProcessor() = default;
};

// Told of every object change the processor handed to the writer: 'i' insert, 'm' modify,
// 'd' delete, with the node's path and element text (empty for a delete).
class IObjectChangeObserver {
public:
    virtual void OnObjectChangeSent(char kind, const std::string& path, const std::string& text) = 0;
    virtual ~IObjectChangeObserver() = default;
};

class XMLDocMsgProcessor : public IXMLDocMsgProcessor {
public:
    // Not owned; null for none.
    void SetChangeObserver(IObjectChangeObserver* observer) { m_observer = observer; }
    bool Init(ISessionManager2* sessions, IMemoryAllocator* allocator, uint16_t sessionId) {
        return m_writer.Init(sessions, allocator, sessionId);
    }
    // The writer the changes go to; by default the processor's own. Tests and the core may
    // route the changes elsewhere (not owned).
    void SetMsgWriter(IXMLDocMsgWriter* writer) { m_out = writer; }
    IXMLDocMsgWriter* GetMsgWriter() { return &m_writer; }
    void SetLogined(bool loggedIn) { m_writer.SetLogin(loggedIn); }
    // The session may send again: the writer sends what it held back.
    void OnSendReady() { m_writer.OnSendReady(); }
    bool IsLogined() const { return m_writer.IsLogin(); }

    bool OnInitServerDoc(uint32_t sel) override;
    bool OnClearWB(const uint32_t* ids, uint32_t count) override;
    bool OnActiveWB(uint32_t board) override;
    bool OnCloseWB(uint32_t board) override;
    bool OnDocOpened(uint32_t board, bool unused, WBData* data) override;
    bool OnAddFileItem(uint32_t board, const _GUID& file, uint32_t checkCode, uint16_t appId,
                       const char* link) override;
    bool OnRemoveFile(uint32_t board, const _GUID& file) override;
    bool OnAddObject(uint32_t board, int32_t page, WBGraphicsObj* obj) override;
    bool OnRemoveObject(uint32_t board, int32_t page, WBGraphicsObj* obj) override;
    bool OnModifyObject(uint32_t board, int32_t page, WBGraphicsObj* obj) override;
    bool OnModifyTool(uint32_t board, int32_t zoom, int32_t page) override;
    bool OnModifyIndicator(uint32_t board, int32_t x, int32_t y) override;
    bool OnModifyScroll(uint32_t board, int32_t page, const tagPOINT& pos) override;
    bool OnAction(uint32_t board, const char* action) override;
    bool OnRotateDoc(uint32_t board, int32_t angle) override;
    bool OnSetViewBkColor(uint32_t board, int32_t index) override;

private:
    IXMLDocMsgWriter* Out() { return m_out != nullptr ? m_out : &m_writer; }

    void Sent(char kind, const std::string& path, const std::string& text) {
        if (m_observer != nullptr) m_observer->OnObjectChangeSent(kind, path, text);
    }

    XMLDocMsgWriter m_writer;
    IXMLDocMsgWriter* m_out = nullptr;
    IObjectChangeObserver* m_observer = nullptr;
};

}  // namespace multiwhiteboard
