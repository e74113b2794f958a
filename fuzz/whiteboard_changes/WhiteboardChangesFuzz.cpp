// Node changes as the whiteboard server relays them, applied by the document parser to real
// boards. The input is a run of records: a byte that picks the change (0 insert, 1 modify,
// 2 delete, 3 the whole document), the path up to a NUL, then the element text up to the next
// NUL (or the end). Board 5 with three pages and an object on page 2 is there from the start.
// After each change every board must still publish itself, and every page and object it holds
// must be whole; then each board is turned and shown its page as its user would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/FrameUnknown.h"
#include "filetransfer/IFileMP2.h"
#include "multiwhiteboard/MultiWBFileManager.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/XMLDocMsgParser.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"

using namespace multiwhiteboard;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class NullNotify final : public IMultiWhiteBoardNotify {
public:
    size_t sink = 0;
    void OnConnectFail() override {}
    void OnLoginRep(uint16_t) override {}
    void OnLogout(uint32_t) override {}
    void OnGetDocRep() override {}
    void OnCloseAllWB() override {}
    void OnAddWB(uint32_t, uint32_t, uint32_t, const char* name, int32_t) override { sink += std::strlen(name); }
    void OnInitWB(uint32_t, WBData* data) override { Check(data != nullptr); }
    void OnWBReady(uint32_t) override {}
    void OnActiveWB(uint32_t) override {}
    void OnCloseWB(uint32_t) override {}
    void OnSetTotalPage(uint32_t, int32_t) override {}
    void OnSetScrollPosition(uint32_t, tagPOINT) override {}
    void OnSetWBBkColor(uint32_t, int32_t, uint32_t) override {}
    void OnSetCurZoom(uint32_t, int32_t) override {}
    void OnSetRotateAngle(uint32_t, int32_t) override {}
    void OnSetCurPage(uint32_t, int32_t) override {}
    void OnMessage(uint32_t, int32_t, const char*) override {}
    void OnAction(uint32_t, const char* action) override { sink += std::strlen(action); }
    void OnSetIndicator(uint32_t, tagPOINT) override {}
    void OnWillRecvFile(uint32_t, const _GUID*) override {}
    void OnRecvFileProgress(uint32_t, const _GUID*, int32_t) override {}
    void OnRecvSubFileComplete(uint32_t, const _GUID*, uint32_t, WBGraphicsObj*) override {}
    void OnRecvFileComplete(uint32_t, const _GUID*) override {}
    void OnStopRecvFile(uint32_t, const _GUID*) override {}
    void OnCanSendFile(uint32_t, const _GUID*) override {}
    void OnSendFileProgress(uint32_t, const _GUID*, int32_t) override {}
    void OnSendFileComplete(uint32_t, const _GUID*) override {}
    void OnWBFileConvertProgress(uint32_t, int32_t) override {}
    void OnWBFileConvertComplete(uint32_t) override {}
    void OnAddWBObject(uint32_t, int32_t, WBGraphicsObj* obj) override { Check(obj != nullptr); }
    void OnModifyWBObject(uint32_t, int32_t, WBGraphicsObj* obj) override { Check(obj != nullptr); }
    void OnRemoveWBObject(uint32_t, int32_t, uint32_t) override {}
};

class NullFiles final : public IMultiWBFileManager {
public:
    bool AddLocalMainFile(uint32_t, const _GUID&, bool, uint16_t, const char*, const char*, const char*, const char*,
                          uint16_t, uint16_t) override { return true; }
    bool AddLocalFile(uint32_t, const _GUID&, bool, const char*, const char*) override { return true; }
    bool AddRemoteFile(uint32_t, const _GUID&, bool, bool, const char* link, uint16_t, uint32_t) override {
        Check(link != nullptr);
        return true;
    }
    bool RecvFile(const _GUID&, int32_t) override { return true; }
    uint32_t SendFile(const _GUID&, bool) override { return 0; }
    bool RemoveAllFile(const _GUID&) override { return true; }
    bool RemoveAllFile(uint32_t) override { return true; }
    bool GetFileList(uint32_t, std::vector<WBFileItem>&) override { return true; }
    uint8_t* LoadStream(const _GUID&, const char*, uint32_t, uint32_t, uint32_t& read) override {
        read = 0;
        return nullptr;
    }
    bool GetFileItem(const _GUID&, WBFileItem&) override { return false; }
    bool GetFilePathName(const _GUID&, const char*, char*, uint32_t) override { return false; }
};

// Takes what would go to the server, so that boards publish as they would.
class NullWriter final : public IXMLDocMsgWriter {
public:
    bool WriteLoginReq(uint32_t, uint32_t, const _GUID&) override { return true; }
    bool WriteBye() override { return true; }
    bool WriteGetDocReq() override { return true; }
    bool WriteClearDoc() override { return true; }
    bool WriteInsertDocNode(uint8_t, uint8_t, const char*, const char*, const char* node) override {
        Check(node != nullptr);
        return true;
    }
    bool WriteModifyDocNode(const char* path, const char* node) override { return path != nullptr && node != nullptr; }
    bool WriteDelDocNode(const char* path) override { return path != nullptr; }
};

class FuzzCore final : public IMultiWBContainer {
public:
    FuzzCore() { processor.SetMsgWriter(&writer); }
    WBContainer* AllocWBContainer(uint32_t id) override {
        auto board = std::make_unique<WBContainer>(id);
        if (!board->Init(nullptr, &processor, &files, WB_OPENMODE_NETSHARE, &notify)) return nullptr;
        board->SetAccessMode(0xFFFF);
        WBContainer* raw = board.get();
        boards[raw->GetWBID()] = std::move(board);
        return raw;
    }
    void FreeWBContainer(WBContainer* board) override { boards.erase(board->GetWBID()); }
    WBContainer* GetWBContainer(uint32_t id) override {
        auto it = boards.find(id);
        return it == boards.end() ? nullptr : it->second.get();
    }
    void OnLoginRep(uint16_t) override {}
    void OnBye() override {}
    void OnClearDoc() override {}
    void OnGetDocRep() override {}

    NullNotify notify;
    NullFiles files;
    NullWriter writer;
    XMLDocMsgProcessor processor;
    std::map<uint32_t, std::unique_ptr<WBContainer>> boards;
};

void CheckBoards(FuzzCore& core) {
    for (auto& [id, board] : core.boards) {
        WBData* data = board->GetWBData();
        for (WBPageData* page : data->m_document.m_page_vector) {
            Check(page != nullptr);
            for (WBGraphicsObj* obj : page->m_graphicsobj_list) Check(obj != nullptr && obj->m_obj_type != WB_OBJ_NONE);
        }
        board->OnLocalOpen();
        core.processor.OnDocOpened(id, true, data);
        // Local changes on top of what the peers set: a turn each way and the page shown again.
        board->OnLocalSetRotateAngle(static_cast<WBEmangle>(WB_ROTATE_CLOCKWISE));
        board->OnLocalSetRotateAngle(static_cast<WBEmangle>(WB_ROTATE_ANTICLOCKWISE));
        board->OnLocalSetCurPage(data->m_status.m_page);
    }
}

const char kBoard[] =
    "<WBItem ID=\"5\" UserID=\"3\" Name=\"b\"><FileList /><Tool Sel=\"1\" Zoom=\"1\" /><Rotate Angle=\"0\" />"
    "<BkColor color=\"0\" /><Doc Count=\"3\" Width=\"800\" Height=\"600\"><Page Id=\"2\"><Obj ID=\"9\" Type=\"1\" "
    "LS=\"0\" LW=\"1\" LC=\"2\"><Pt Id=\"1\" X=\"1\" Y=\"2\" /><Pt Id=\"2\" X=\"3\" Y=\"4\" /></Obj></Page></Doc>"
    "</WBItem>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCore core;
    XMLDocMsgParser parser;
    parser.Init(&core);
    std::string board = kBoard;
    parser.OnInsertDocNode(2, 0, nullptr, nullptr, board.data());
    Check(core.GetWBContainer(5) != nullptr);

    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++] % 4;
        const uint8_t* end = data + size;
        const uint8_t* pathEnd = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        std::string path(reinterpret_cast<const char*>(data + at), (pathEnd ? pathEnd : end) - (data + at));
        at = pathEnd ? pathEnd - data + 1 : size;
        const uint8_t* textEnd = at < size ? static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at)) : nullptr;
        std::string text(reinterpret_cast<const char*>(data + at), at < size ? (textEnd ? textEnd : end) - (data + at) : 0);
        at = textEnd ? textEnd - data + 1 : size;
        switch (op) {
            case 0:
                parser.OnInsertDocNode(2, 0, path.empty() ? nullptr : path.data(), nullptr, text.data());
                break;
            case 1:
                parser.OnModifyDocNode(path.data(), text.data());
                break;
            case 2:
                parser.OnDelDocNode(path.data());
                break;
            default:
                parser.OnGetDocRep(text.data(), static_cast<uint32_t>(text.size()));
                break;
        }
        CheckBoards(core);
    }
    return 0;
}
