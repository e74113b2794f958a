// The component "MultiWhiteBoard" on its own: what it does with calls made too early, with
// arguments it cannot use and in the local mode, and that the access mode is the one just set
// even while its whiteboard thread is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>

#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"

using namespace multiwhiteboard;
using wbtest::Participant;

namespace {

constexpr auto kBound = std::chrono::milliseconds(20000);
// A shared whiteboard whose session the session layer gives up at once (a type-0 session does
// not run over UDP): the component works on without a server.
const char kNoServer[] = "UDP:127.0.0.1:9";
constexpr uint16_t kApp = 0x55;

bool Until(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }

wbtest::ObjPtr Line(uint32_t id) {
    wbtest::ObjPtr obj(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_BEELINE));
    obj->m_id = id;
    static_cast<WBPointGraphics*>(obj.get())->m_point = {{1, 2}, {30, 40}};
    return obj;
}

// Every request that goes to the whiteboard thread, with the result it gives.
std::vector<std::pair<std::string, std::function<HRESULT(IWMultiWhiteBoard*)>>> Requests(uint32_t board) {
    return {
        {"SetAccessMode", [](IWMultiWhiteBoard* w) { return w->SetAccessMode(2); }},
        {"SetParentGuid", [](IWMultiWhiteBoard* w) { return w->SetParentGuid(wbtest::kSharedDoc); }},
        {"SetWBFolder", [](IWMultiWhiteBoard* w) { return w->SetWBFolder("/tmp"); }},
        {"SetDefaultConvertDocOutType", [](IWMultiWhiteBoard* w) { return w->SetDefaultConvertDocOutType(1); }},
        {"SetDefaultDownloadPageCount", [](IWMultiWhiteBoard* w) { return w->SetDefaultDownloadPageCount(3); }},
        {"Clear", [](IWMultiWhiteBoard* w) { return w->Clear(); }},
        {"Close", [=](IWMultiWhiteBoard* w) { return w->Close(board); }},
        {"UploadDocument", [=](IWMultiWhiteBoard* w) { return w->UploadDocument(board, true); }},
        {"SetBkColorIndex", [=](IWMultiWhiteBoard* w) { return w->SetBkColorIndex(board, 2); }},
        {"SetCurPage", [=](IWMultiWhiteBoard* w) { return w->SetCurPage(board, 1); }},
        {"SetCurZoom", [=](IWMultiWhiteBoard* w) { return w->SetCurZoom(board, 80); }},
        {"SetRotateAngle", [=](IWMultiWhiteBoard* w) { return w->SetRotateAngle(board, static_cast<WBEmangle>(0)); }},
        {"SetScroll", [=](IWMultiWhiteBoard* w) { return w->SetScroll(board, tagPOINT{1, 2}); }},
        {"SetActive", [=](IWMultiWhiteBoard* w) { return w->SetActive(board, true); }},
        {"SetIndicator", [=](IWMultiWhiteBoard* w) { return w->SetIndicator(board, tagPOINT{3, 4}); }},
        {"DelObject", [=](IWMultiWhiteBoard* w) { return w->DelObject(board, 1, 7); }},
    };
}

class WhiteboardAlone : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(stack.Ok()); }
    zmpeer::SessionStack stack;
};

TEST_F(WhiteboardAlone, CallsBeforeInitializeOrCreateChangeNothing) {
    void* raw = nullptr;
    wbtest::AllocFactory factory(stack.Alloc());
    ASSERT_EQ(WDllCreateComponent_MultiWhiteBoard(CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard, nullptr, &factory,
                                                  &raw),
              S_OK);
    auto* bare = static_cast<IWMultiWhiteBoard*>(raw);
    wbtest::RecordingNotify listener;
    const _GUID doc = wbtest::kSharedDoc;
    // Without a core.
    for (auto& [name, call] : Requests(5)) EXPECT_EQ(call(bare), 1) << name;
    EXPECT_EQ(bare->GetCount(), 1u);
    EXPECT_EQ(bare->GetFileFilter(WB_SURPPORT_PICTURE), nullptr);
    EXPECT_EQ(bare->Open(1, 0, "Sketches", nullptr, 0), 1u);
    EXPECT_EQ(bare->Open(1, 0, WFILELISTITEM{}), 1u);
    EXPECT_EQ(bare->Create(1, &doc, 1, 0, kApp, "", "/tmp", &listener), 1);
    wbtest::ObjPtr kept = Line(9);
    EXPECT_EQ(bare->AddObject(5, 1, kept.get()), 1);
    EXPECT_EQ(bare->ModifyObject(5, 1, kept.get()), 1);
    EXPECT_EQ(bare->Destroy(), 0);
    bare->Release();

    // With a core but before Create: requests are dropped and say so; an object handed in stays
    // the caller's (freed here once more would be a double free).
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    for (auto& [name, call] : Requests(5)) EXPECT_EQ(call(p.wb), 1) << name;
    EXPECT_EQ(p.wb->AddObject(5, 1, kept.get()), 1);
    EXPECT_EQ(p.wb->ModifyObject(5, 1, kept.get()), 1);
    EXPECT_EQ(p.wb->Open(1, 0, "Sketches", nullptr, 0), 0u);
    EXPECT_EQ(p.wb->GetCount(), 0u);
    const char* filter = p.wb->GetFileFilter(WB_SURPPORT_PICTURE);
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(std::string(filter).find("jpg"), std::string::npos) << filter;
    EXPECT_TRUE(listener.Calls().empty());
    EXPECT_TRUE(p.notify.Calls().empty());
}

TEST_F(WhiteboardAlone, InitializeTakesOnlyASessionManagerAndAFileManager) {
    wbtest::FakeFileManager files;
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    IUnknown* sessions = static_cast<ISessionManager2*>(&p.client.Manager());
    // Each source is asked only for its own interface; a refusal is passed on.
    EXPECT_EQ(p.wb->Initialize(&files, nullptr), E_NOINTERFACE);
    EXPECT_EQ(p.wb->Initialize(nullptr, sessions), E_NOINTERFACE);
    EXPECT_EQ(files.refs, 1);
    // The right ones again: the component still works.
    EXPECT_EQ(p.wb->Initialize(sessions, &files), 0);
    EXPECT_EQ(p.Create(WB_OPENMODE_LOCAL, 1, "local", kApp, &p.notify), 0);
    EXPECT_NE(p.wb->Open(1, 0, "Sketches", nullptr, 0), 0u);

    // A component that never got a file manager cannot make its core ready.
    wbtest::AllocFactory factory(stack.Alloc());
    void* raw = nullptr;
    ASSERT_EQ(WDllCreateComponent_MultiWhiteBoard(CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard, nullptr, &factory,
                                                  &raw),
              S_OK);
    auto* half = static_cast<IWMultiWhiteBoard*>(raw);
    EXPECT_EQ(half->Initialize(sessions, nullptr), 1);
    const _GUID doc = wbtest::kSharedDoc;
    EXPECT_EQ(half->Create(WB_OPENMODE_LOCAL, &doc, 1, 0, kApp, "local", "/tmp", &p.notify), 1);
    half->Release();
}

TEST_F(WhiteboardAlone, CreateRefusesWhatItCannotWorkWith) {
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    wbtest::CaptureWBLog log;
    const _GUID doc = wbtest::kSharedDoc;
    const std::string folder = p.folder.str();
    struct Case {
        const char* what;
        const _GUID* doc;
        uint32_t user;
        const char* addr;
        const char* folder;
        IMultiWhiteBoardNotify* listener;
        bool coreRefuses;
    } cases[] = {
        {"empty folder", &doc, 1, "local", "", &p.notify, false},
        {"no folder", &doc, 1, "local", nullptr, &p.notify, false},
        {"no document", nullptr, 1, "local", folder.c_str(), &p.notify, true},
        {"user 0", &doc, 0, "local", folder.c_str(), &p.notify, true},
        {"no address", &doc, 1, nullptr, folder.c_str(), &p.notify, true},
        {"no listener", &doc, 1, "local", folder.c_str(), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.wb->Create(WB_OPENMODE_LOCAL, c.doc, c.user, 0, kApp, c.addr, c.folder, c.listener), 1);
        EXPECT_EQ(log.Has("MultiWBContainer::Create Fail.\n"), c.coreRefuses);
        // Nothing was made: no board opens and requests are dropped.
        EXPECT_EQ(p.wb->Open(1, 0, "Sketches", nullptr, 0), 0u);
        EXPECT_EQ(p.wb->SetCurZoom(5, 10), 1);
    }
    EXPECT_TRUE(p.notify.Calls().empty());
    // A good Create after the refused ones works.
    EXPECT_EQ(p.Create(WB_OPENMODE_LOCAL, 1, "local", kApp, &p.notify), 0);
    EXPECT_NE(p.wb->Open(1, 0, "Sketches", nullptr, 0), 0u);
    // The whiteboard thread ends before the log capture goes.
    EXPECT_EQ(p.wb->Destroy(), 0);
}

TEST_F(WhiteboardAlone, TheLocalModeOpensAtOnceAndChecksEveryRequest) {
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.Create(WB_OPENMODE_LOCAL, 1, "local", kApp, &p.notify), 0);
    const uint32_t id = p.wb->Open(1, 0, "Sketches", nullptr, 0);
    ASSERT_NE(id, 0u);
    const std::string sid = std::to_string(id);
    EXPECT_EQ(p.wb->GetCount(), 1u);
    ASSERT_TRUE(Until([&] { return p.notify.Has("WBReady " + sid); }));
    EXPECT_EQ(p.notify.Calls(), (std::vector<std::string>{"InitWB " + sid + " pages 1", "WBReady " + sid}));

    // Refused at once.
    EXPECT_EQ(p.wb->Open(1, 0, nullptr, nullptr, 0), 1u);
    EXPECT_EQ(p.wb->Open(1, 0, "", nullptr, 0), 1u);
    wbtest::ObjPtr kept = Line(9);
    EXPECT_EQ(p.wb->AddObject(id, -1, kept.get()), 1);
    EXPECT_EQ(p.wb->ModifyObject(id, -1, kept.get()), 1);
    EXPECT_EQ(p.wb->AddObject(id, 1, nullptr), 1);
    EXPECT_EQ(p.wb->ModifyObject(id, 1, nullptr), 1);
    EXPECT_EQ(p.wb->DelObject(id, 1, 0), 1);
    EXPECT_EQ(p.wb->DelObject(id, -1, 5), 1);
    EXPECT_EQ(p.wb->SetWBFolder(nullptr), 1);
    EXPECT_EQ(p.wb->SetWBFolder(""), 1);

    // Requests naming no board are taken and dropped on the whiteboard thread; objects handed
    // with them are freed there (a leak otherwise).
    const uint32_t unknown = id + 1;
    for (auto& [name, call] : Requests(unknown))
        if (name != "Clear" && name != "SetWBFolder") EXPECT_EQ(call(p.wb), 0) << name;
    EXPECT_EQ(p.wb->AddObject(unknown, 1, Line(10).release()), 0);
    EXPECT_EQ(p.wb->ModifyObject(unknown, 1, Line(10).release()), 0);

    // The board itself still works: an object added and removed, then the board closed.
    EXPECT_EQ(p.wb->AddObject(id, 1, Line(11).release()), 0);
    EXPECT_EQ(p.wb->ModifyObject(id, 1, Line(11).release()), 0);
    EXPECT_EQ(p.wb->DelObject(id, 1, 11), 0);
    EXPECT_EQ(p.wb->GetCount(), 1u);
    EXPECT_EQ(p.wb->Close(id), 0);
    EXPECT_TRUE(Until([&] { return p.wb->GetCount() == 0; }));
    // Nothing of it is echoed to the listener.
    EXPECT_EQ(p.notify.Calls().size(), 2u) << ::testing::PrintToString(p.notify.Calls());
}

// A listener that holds the whiteboard thread inside its connection-failure call until let go,
// then runs the test's action there.
class HoldingListener : public wbtest::RecordingNotify {
public:
    std::function<void()> action;  // set before Create

    void OnConnectFail() override {
        std::unique_lock<std::mutex> g(m_mutex);
        m_held = true;
        m_cond.notify_all();
        m_cond.wait_for(g, std::chrono::seconds(30), [&] { return m_released; });
        g.unlock();
        if (action) action();
        RecordingNotify::OnConnectFail();
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cond.wait_for(g, std::chrono::seconds(20), [&] { return m_held; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_released = true;
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_held = false;
    bool m_released = false;
};

// The right just given holds for the next Open, though the request that hands it to the boards
// still waits behind the message the whiteboard thread is busy with.
TEST_F(WhiteboardAlone, TheSharedModeOpensOnlyWithTheDocumentRightJustSet) {
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    HoldingListener listener;
    std::atomic<uint32_t> opened{0}, refused{1};
    listener.action = [&] {
        // On the whiteboard thread, inside a listener call.
        opened = p.wb->Open(1, 0, "Sketches", nullptr, 0);
        p.wb->SetAccessMode(WB_ACCESS_MARK);
        refused = p.wb->Open(1, 0, "More", nullptr, 0);
    };
    ASSERT_EQ(p.Create(WB_OPENMODE_NETSHARE, 1, kNoServer, kApp, &listener), 0);
    ASSERT_TRUE(listener.WaitHeld());
    EXPECT_EQ(p.wb->SetAccessMode(WB_ACCESS_DOC), 0);
    listener.LetGo();
    ASSERT_TRUE(Until([&] { return listener.Has("ConnectFail"); }));
    EXPECT_NE(opened.load(), 0u);
    EXPECT_EQ(refused.load(), 0u);
    ASSERT_TRUE(Until([&] { return listener.Has("WBReady " + std::to_string(opened.load())); }));
    EXPECT_EQ(p.wb->GetCount(), 1u);
    // Without the right from the start, nothing opens.
    Participant q(stack);
    ASSERT_TRUE(q.Ok());
    ASSERT_EQ(q.Create(WB_OPENMODE_NETSHARE, 1, kNoServer, kApp, &q.notify), 0);
    EXPECT_EQ(q.wb->Open(1, 0, "Sketches", nullptr, 0), 0u);
    EXPECT_EQ(q.wb->Open(1, 0, WFILELISTITEM{}), 0u);
}

}  // namespace
