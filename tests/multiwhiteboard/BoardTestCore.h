// What the board tests share: a listener, a board message writer and a whiteboard file list
// that write each call down as a line, and a small core (IMultiWBContainer) that keeps real
// boards in a map, as the whiteboard core does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "framecore/framework/FrameUnknown.h"
#include "filetransfer/IFileMP2.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"
#include "tests/multiwhiteboard/FakeFileManager.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"
#include "tests/multiwhiteboard/WBTestObjects.h"

namespace wbtest {

// The file of the boards' documents in the board tests.
inline const _GUID kBoardFile = {0xD0C00001, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}};
inline const std::string kBoardFileText = "{d0c00001-0011-0022-0102-030405060708}";

inline std::string Pt(tagPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// An object as the tree writes it (its whole content), or its id and type when it has no form.
inline std::string ObjText(const multiwhiteboard::WBGraphicsObj* obj) {
    if (obj == nullptr) return "(null)";
    TiXmlElement e("Obj");
    if (multiwhiteboard::XMLProtocolBuilder::Aotu(obj, &e) == nullptr)
        return "obj " + std::to_string(obj->m_id) + " type " + std::to_string(obj->m_obj_type);
    return multiwhiteboard::WBElementText(e);
}

class RecordingNotify : public multiwhiteboard::IMultiWhiteBoardNotify, public CallLog {
public:
    using WBData = multiwhiteboard::WBData;
    using Obj = multiwhiteboard::WBGraphicsObj;
    // Runs inside OnRemoveWBObject (the object is still on its page then).
    std::function<void(uint32_t, int32_t, uint32_t)> onRemove;

    void OnConnectFail() override { Add("ConnectFail"); }
    void OnLoginRep(uint16_t r) override { Add("LoginRep " + std::to_string(r)); }
    void OnLogout(uint32_t r) override { Add("Logout " + std::to_string(r)); }
    void OnGetDocRep() override { Add("GetDocRep"); }
    void OnCloseAllWB() override { Add("CloseAllWB"); }
    void OnAddWB(uint32_t b, uint32_t user, uint32_t rights, const char* name, int32_t type) override {
        Add("AddWB " + std::to_string(b) + " " + std::to_string(user) + " " + std::to_string(rights) + " " +
            Show(name) + " " + std::to_string(type));
    }
    void OnInitWB(uint32_t b, WBData* data) override {
        Add("InitWB " + std::to_string(b) + (data != nullptr ? " pages " + std::to_string(data->m_document.m_page_vector.size()) : " (null)"));
    }
    void OnWBReady(uint32_t b) override { Add("WBReady " + std::to_string(b)); }
    void OnActiveWB(uint32_t b) override { Add("ActiveWB " + std::to_string(b)); }
    void OnCloseWB(uint32_t b) override { Add("CloseWB " + std::to_string(b)); }
    void OnSetTotalPage(uint32_t b, int32_t n) override { Add("SetTotalPage " + std::to_string(b) + " " + std::to_string(n)); }
    void OnSetScrollPosition(uint32_t b, tagPOINT p) override { Add("Scroll " + std::to_string(b) + " " + Pt(p)); }
    void OnSetWBBkColor(uint32_t b, int32_t i, uint32_t c) override {
        Add("BkColor " + std::to_string(b) + " " + std::to_string(i) + " " + std::to_string(c));
    }
    void OnSetCurZoom(uint32_t b, int32_t z) override { Add("Zoom " + std::to_string(b) + " " + std::to_string(z)); }
    void OnSetRotateAngle(uint32_t b, int32_t a) override { Add("Rotate " + std::to_string(b) + " " + std::to_string(a)); }
    void OnSetCurPage(uint32_t b, int32_t p) override { Add("Page " + std::to_string(b) + " " + std::to_string(p)); }
    void OnMessage(uint32_t b, int32_t, const char*) override { Add("Message " + std::to_string(b)); }
    void OnAction(uint32_t b, const char* a) override { Add("Action " + std::to_string(b) + " " + Show(a)); }
    void OnSetIndicator(uint32_t b, tagPOINT p) override { Add("Indicator " + std::to_string(b) + " " + Pt(p)); }
    void OnWillRecvFile(uint32_t b, const _GUID* f) override { Add("WillRecvFile " + std::to_string(b) + " " + GuidText(*f)); }
    void OnRecvFileProgress(uint32_t b, const _GUID* f, int32_t p) override {
        Add("RecvProgress " + std::to_string(b) + " " + GuidText(*f) + " " + std::to_string(p));
    }
    void OnRecvSubFileComplete(uint32_t b, const _GUID* f, uint32_t page, Obj* picture) override {
        const auto* pic = static_cast<const multiwhiteboard::WBPictureGraphics*>(picture);
        Add("RecvSubFile " + std::to_string(b) + " " + GuidText(*f) + " " + std::to_string(page) + " " +
            (pic != nullptr ? pic->m_file_name : "(null)"));
    }
    void OnRecvFileComplete(uint32_t b, const _GUID* f) override { Add("RecvComplete " + std::to_string(b) + " " + GuidText(*f)); }
    void OnStopRecvFile(uint32_t b, const _GUID* f) override { Add("StopRecvFile " + std::to_string(b) + " " + GuidText(*f)); }
    void OnCanSendFile(uint32_t b, const _GUID* f) override { Add("CanSendFile " + std::to_string(b) + " " + GuidText(*f)); }
    void OnSendFileProgress(uint32_t b, const _GUID* f, int32_t p) override {
        Add("SendProgress " + std::to_string(b) + " " + GuidText(*f) + " " + std::to_string(p));
    }
    void OnSendFileComplete(uint32_t b, const _GUID* f) override { Add("SendComplete " + std::to_string(b) + " " + GuidText(*f)); }
    void OnWBFileConvertProgress(uint32_t b, int32_t) override { Add("ConvertProgress " + std::to_string(b)); }
    void OnWBFileConvertComplete(uint32_t b) override { Add("ConvertComplete " + std::to_string(b)); }
    void OnAddWBObject(uint32_t b, int32_t page, Obj* obj) override {
        Add("AddObj " + std::to_string(b) + " " + std::to_string(page) + " " + ObjText(obj));
    }
    void OnModifyWBObject(uint32_t b, int32_t page, Obj* obj) override {
        Add("ModifyObj " + std::to_string(b) + " " + std::to_string(page) + " " + ObjText(obj));
    }
    void OnRemoveWBObject(uint32_t b, int32_t page, uint32_t id) override {
        if (onRemove) onRemove(b, page, id);
        Add("RemoveObj " + std::to_string(b) + " " + std::to_string(page) + " " + std::to_string(id));
    }
};

// The node changes a processor writes, one line each: "insert <kind> <flag> <path> <text>",
// "modify <path> <text>", "del <path>".
class RecordingWriter : public multiwhiteboard::IXMLDocMsgWriter, public CallLog {
public:
    bool accept = true;
    bool WriteLoginReq(uint32_t, uint32_t, const _GUID&) override { return accept; }
    bool WriteBye() override { return accept; }
    bool WriteGetDocReq() override { return accept; }
    bool WriteClearDoc() override { return accept; }
    bool WriteInsertDocNode(uint8_t kind, uint8_t flag, const char* parent, const char* reference,
                            const char* node) override {
        Add("insert " + std::to_string(kind) + " " + std::to_string(flag) + " " + Show(parent) + " " +
            Show(reference) + " " + Show(node));
        return accept;
    }
    bool WriteModifyDocNode(const char* path, const char* node) override {
        Add("modify " + Show(path) + " " + Show(node));
        return accept;
    }
    bool WriteDelDocNode(const char* path) override {
        Add("del " + Show(path));
        return accept;
    }
};

// A whiteboard file list that writes its calls down; each call succeeds unless told.
class RecordingFiles : public multiwhiteboard::IMultiWBFileManager, public CallLog {
public:
    bool addRemote = true;
    bool addLocal = true;

    bool AddLocalMainFile(uint32_t board, const _GUID& g, bool removeFolder, uint16_t count, const char* name,
                          const char* folder, const char* local, const char* ext, uint16_t w, uint16_t h) override {
        Add("AddLocalMainFile " + std::to_string(board) + " " + GuidText(g) + " " + std::to_string(removeFolder) +
            " " + std::to_string(count) + " " + Show(name) + " " + Show(folder) + " " + Show(local) + " " +
            Show(ext) + " " + std::to_string(w) + "x" + std::to_string(h));
        return addLocal;
    }
    bool AddLocalFile(uint32_t board, const _GUID& g, bool removeFolder, const char* folder,
                      const char* local) override {
        Add("AddLocalFile " + std::to_string(board) + " " + GuidText(g) + " " + std::to_string(removeFolder) + " " +
            Show(folder) + " " + Show(local));
        return addLocal;
    }
    bool AddRemoteFile(uint32_t board, const _GUID& g, bool main, bool limit, const char* link, uint16_t app,
                       uint32_t check) override {
        Add("AddRemoteFile " + std::to_string(board) + " " + GuidText(g) + " " + std::to_string(main) + " " +
            std::to_string(limit) + " " + Show(link) + " " + std::to_string(app) + " " + std::to_string(check));
        return addRemote;
    }
    bool RecvFile(const _GUID& g, int32_t page) override {
        Add("RecvFile " + GuidText(g) + " " + std::to_string(page));
        return true;
    }
    uint32_t SendFile(const _GUID& g, bool save) override {
        Add("SendFile " + GuidText(g) + " " + std::to_string(save));
        return 1;
    }
    bool RemoveAllFile(const _GUID& g) override {
        Add("RemoveFile " + GuidText(g));
        return true;
    }
    bool RemoveAllFile(uint32_t board) override {
        Add("RemoveBoardFiles " + std::to_string(board));
        return true;
    }
    bool GetFileList(uint32_t, std::vector<multiwhiteboard::WBFileItem>&) override { return true; }
    uint8_t* LoadStream(const _GUID&, const char*, uint32_t, uint32_t, uint32_t& read) override {
        read = 0;
        return nullptr;
    }
    bool GetFileItem(const _GUID&, multiwhiteboard::WBFileItem&) override { return false; }
    bool GetFilePathName(const _GUID&, const char*, char*, uint32_t) override { return false; }
};

// The core's board map: boards are made shared (open mode 2) with the given processor, file list
// and listener, as the whiteboard core makes the boards that others open.
class TestCore : public multiwhiteboard::IMultiWBContainer, public CallLog {
public:
    TestCore(multiwhiteboard::IXMLDocMsgProcessor* processor, multiwhiteboard::IMultiWBFileManager* files,
             multiwhiteboard::IMultiWhiteBoardNotify* notify)
        : m_processor(processor), m_files(files), m_notify(notify) {}

    multiwhiteboard::WBContainer* AllocWBContainer(uint32_t id) override {
        Add("Alloc " + std::to_string(id));
        auto board = std::make_unique<multiwhiteboard::WBContainer>(id);
        board->SetOpentMode(multiwhiteboard::WB_OPENMODE_NETSHARE);
        if (!board->Init(nullptr, m_processor, m_files, multiwhiteboard::WB_OPENMODE_NETSHARE, m_notify))
            return nullptr;
        board->SetAccessMode(accessMode);
        auto* raw = board.get();
        boards[raw->GetWBID()] = std::move(board);
        return raw;
    }
    void FreeWBContainer(multiwhiteboard::WBContainer* board) override {
        if (board == nullptr) return;
        Add("Free " + std::to_string(board->GetWBID()));
        boards.erase(board->GetWBID());
    }
    multiwhiteboard::WBContainer* GetWBContainer(uint32_t id) override {
        auto it = boards.find(id);
        return it == boards.end() ? nullptr : it->second.get();
    }
    void SetProcessor(multiwhiteboard::IXMLDocMsgProcessor* processor) { m_processor = processor; }
    void OnLoginRep(uint16_t r) override { Add("LoginRep " + std::to_string(r)); }
    void OnBye() override { Add("Bye"); }
    void OnClearDoc() override { Add("ClearDoc"); }
    void OnGetDocRep() override { Add("GetDocRep"); }

    uint32_t accessMode = 0;
    std::map<uint32_t, std::unique_ptr<multiwhiteboard::WBContainer>> boards;

private:
    multiwhiteboard::IXMLDocMsgProcessor* m_processor;
    multiwhiteboard::IMultiWBFileManager* m_files;
    multiwhiteboard::IMultiWhiteBoardNotify* m_notify;
};

}  // namespace wbtest
