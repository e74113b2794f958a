// The component "MultiWhiteBoard" between participants: each participant is its own component,
// made through the module entry with its own session manager, all logged in to the fake
// whiteboard server on 127.0.0.1. What one participant does through IWMultiWhiteBoard reaches
// the others' listeners, always on their whiteboard threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

using namespace multiwhiteboard;
using wbtest::Participant;
using zmpeer::FakeWhiteboardServer;

namespace {

constexpr auto kBound = std::chrono::milliseconds(20000);
const _GUID kPlan = {0xD0C00098, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}};

bool Until(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }

// Like Until, for work whose size the test does not bound (a document of megabytes sent in
// kilobyte blocks): the bound runs from the last block the server sent, so a transfer that moves,
// however slowly a loaded machine lets it, is not taken for one that stalled.
bool UntilWhileSending(FakeWhiteboardServer& server, const std::function<bool()>& done) {
    for (;;) {
        const size_t sent = server.Sent();
        if (zmtest::WaitUntil([&] { return done() || server.Sent() != sent; }, kBound) && !done()) continue;
        return done();
    }
}

// A three-page document of the room's file list.
WFILELISTITEM PlanItem(const _GUID& guid = kPlan) {
    WFILELISTITEM item;
    item.guidFile = guid;
    std::wcscpy(item.strFileName, L"plan.pdf");
    item.dwFileSize = 1000;
    item.dwCheckCode = 4242;
    item.wFileWidth = 800;
    item.wFileHeight = 600;
    item.wSubFileCount = 3;
    item.wFileServerAppID = 0x33;
    std::strcpy(item.strFileServerAddrLink, "TCP:127.0.0.1:9");
    return item;
}

// An object of that type with n points (a rectangle's eight for n = 8), moved by shift.
WBGraphicsObj* MakeObject(int32_t type, uint32_t id, size_t n, int32_t shift) {
    WBGraphicsObj* obj = WBDataHelper::AllocWBGraphicsObj(type);
    obj->m_id = id;
    auto* points = static_cast<WBPointGraphics*>(obj);
    if (n == 8) {
        WBDataHelper::MakeRectToPointObj(points, tagRECT{10 + shift, 20, 110 + shift, 220});
    } else {
        for (size_t i = 0; i < n; i++)
            points->m_point.push_back(tagPOINT{static_cast<int32_t>(i * 9) + shift, static_cast<int32_t>(i * 2)});
    }
    points->m_point_width = 3;
    points->m_point_color = 0x00FF00u + static_cast<uint32_t>(shift);
    if (type == WB_OBJ_TEXT) static_cast<WBTextGraphics*>(obj)->m_text = "note <" + std::to_string(shift) + "> & co";
    return obj;
}

class WhiteboardComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        people.clear();
        server.Stop();
    }
    // The module log's lines from now on, until the participants are gone (their threads may
    // write a line at any time, so a capture on the test's stack would end under them).
    wbtest::CaptureWBLog& CaptureLog() {
        if (!capture) capture = std::make_unique<wbtest::CaptureWBLog>();
        return *capture;
    }
    // A participant who joined and has the document.
    Participant* Join(uint32_t userId, uint32_t access = wbtest::kFullAccess) {
        auto p = std::make_unique<Participant>(stack);
        EXPECT_TRUE(p->Ok());
        if (!p->Ok()) return nullptr;
        EXPECT_EQ(p->Join(userId, server.AddrLink(), FakeWhiteboardServer::kAppId), 0);
        EXPECT_TRUE(UntilWhileSending(server, [&] { return p->notify.Has("GetDocRep"); }))
            << ::testing::PrintToString(p->notify.Calls());
        EXPECT_EQ(server.Dropped(), 0u);
        EXPECT_EQ(p->wb->SetAccessMode(access), 0);
        people.push_back(std::move(p));
        return people.back().get();
    }
    // Waits until p heard `call`; says what it heard last otherwise.
    static bool Heard(Participant* p, const std::string& call) {
        const bool ok = Until([&] { return p->notify.Has(call); });
        if (!ok) ADD_FAILURE() << "not heard: " << call << " in " << ::testing::PrintToString(p->notify.Calls());
        return ok;
    }
    // Every listener call of every participant came on one thread of that participant's,
    // never on the test's.
    void ExpectListenersOnTheirOwnThreads() {
        for (auto& p : people) {
            const auto threads = p->notify.Threads();
            EXPECT_EQ(threads.size(), 1u);
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        }
    }

    zmpeer::SessionStack stack;
    FakeWhiteboardServer server{stack};
    std::unique_ptr<wbtest::CaptureWBLog> capture;  // outlives the participants
    std::vector<std::unique_ptr<Participant>> people;
};

TEST_F(WhiteboardComponentTest, ABlankBoardAndItsObjectsReachTheOtherSideAndBack) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t id = a->wb->Open(1, 0, "Sketches", nullptr, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(id)));
    const auto atB = b->notify.Calls();
    const std::string sid = std::to_string(id);
    const auto added = std::find(atB.begin(), atB.end(), "AddWB " + sid + " 1 0 \"Sketches\" 1");
    ASSERT_LT(added + 2, atB.end()) << ::testing::PrintToString(atB);
    EXPECT_EQ(added[1], "InitWB " + sid + " pages 1");
    EXPECT_EQ(added[2], "WBReady " + sid);
    EXPECT_TRUE(a->notify.Has("InitWB " + sid + " pages 1"));
    EXPECT_TRUE(a->notify.Has("WBReady " + sid));
    EXPECT_EQ(a->wb->GetCount(), 1u);
    EXPECT_TRUE(Until([&] { return b->wb->GetCount() == 1; }));

    struct Kind {
        int32_t type;
        size_t points;
    } kinds[] = {{WB_OBJ_BEELINE, 2}, {WB_OBJ_PENCIL, 6}, {WB_OBJ_RECT, 8}, {WB_OBJ_ELLIPSE, 8}, {WB_OBJ_TEXT, 8}};
    uint32_t objId = 500;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        ++objId;
        wbtest::ObjPtr added(MakeObject(k.type, objId, k.points, 0));
        const std::string addedText = wbtest::ObjText(added.get());
        ASSERT_EQ(a->wb->AddObject(id, 1, added.release()), 0);
        EXPECT_TRUE(Heard(b, "AddObj " + sid + " 1 " + addedText));

        wbtest::ObjPtr moved(MakeObject(k.type, objId, k.points, 40));
        const std::string movedText = wbtest::ObjText(moved.get());
        ASSERT_EQ(a->wb->ModifyObject(id, 1, moved.release()), 0);
        EXPECT_TRUE(Heard(b, "ModifyObj " + sid + " 1 " + movedText));

        ASSERT_EQ(a->wb->DelObject(id, 1, objId), 0);
        EXPECT_TRUE(Heard(b, "RemoveObj " + sid + " 1 " + std::to_string(objId)));
    }
    // And the other way.
    wbtest::ObjPtr fromB(MakeObject(WB_OBJ_ARROW, 900, 2, 7));
    const std::string fromBText = wbtest::ObjText(fromB.get());
    ASSERT_EQ(b->wb->AddObject(id, 1, fromB.release()), 0);
    EXPECT_TRUE(Heard(a, "AddObj " + sid + " 1 " + fromBText));
    wbtest::ObjPtr fromBMoved(MakeObject(WB_OBJ_ARROW, 900, 2, 70));
    const std::string fromBMovedText = wbtest::ObjText(fromBMoved.get());
    ASSERT_EQ(b->wb->ModifyObject(id, 1, fromBMoved.release()), 0);
    EXPECT_TRUE(Heard(a, "ModifyObj " + sid + " 1 " + fromBMovedText));
    ASSERT_EQ(b->wb->DelObject(id, 1, 900), 0);
    EXPECT_TRUE(Heard(a, "RemoveObj " + sid + " 1 900"));
    // The side that made a change is not told of it again: A heard only B's object.
    size_t objectCalls = 0;
    for (const auto& call : a->notify.Calls())
        for (const char* kind : {"AddObj ", "ModifyObj ", "RemoveObj "}) objectCalls += call.rfind(kind, 0) == 0;
    EXPECT_EQ(objectCalls, 3u) << ::testing::PrintToString(a->notify.Calls());
    ExpectListenersOnTheirOwnThreads();
}

TEST_F(WhiteboardComponentTest, StatusChangesArriveWithTheValuesSent) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t id = a->wb->Open(1, 3, PlanItem());
    ASSERT_NE(id, 0u);
    const std::string sid = std::to_string(id);
    ASSERT_TRUE(Heard(b, "WBReady " + sid));
    EXPECT_TRUE(b->notify.Has("AddWB " + sid + " 1 3 \"plan.pdf\" 1"));
    EXPECT_TRUE(b->notify.Has("InitWB " + sid + " pages 3"));
    // The same document cannot be opened twice.
    EXPECT_EQ(a->wb->Open(1, 3, PlanItem()), 0u);
    EXPECT_EQ(a->wb->GetCount(), 1u);

    struct Change {
        std::function<HRESULT(IWMultiWhiteBoard*)> make;
        std::string heard;
    } changes[] = {
        {[&](IWMultiWhiteBoard* w) { return w->SetCurPage(id, 3); }, "Page " + sid + " 3"},
        {[&](IWMultiWhiteBoard* w) { return w->SetCurZoom(id, 175); }, "Zoom " + sid + " 175"},
        {[&](IWMultiWhiteBoard* w) { return w->SetRotateAngle(id, static_cast<WBEmangle>(WB_ROTATE_ANTICLOCKWISE)); },
         "Rotate " + sid + " -90"},
        {[&](IWMultiWhiteBoard* w) { return w->SetBkColorIndex(id, 4); }, "BkColor " + sid + " 4 16444410"},
        {[&](IWMultiWhiteBoard* w) { return w->SetScroll(id, tagPOINT{-20, 340}); }, "Scroll " + sid + " -20,340"},
        {[&](IWMultiWhiteBoard* w) { return w->SetIndicator(id, tagPOINT{11, 12}); }, "Indicator " + sid + " 11,12"},
        {[&](IWMultiWhiteBoard* w) { return w->SetActive(id, true); }, "ActiveWB " + sid},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.heard);
        EXPECT_EQ(c.make(a->wb), 0);
        EXPECT_TRUE(Heard(b, c.heard));
        EXPECT_FALSE(a->notify.Has(c.heard));  // not echoed
    }
    // B turns the page back: A hears it.
    EXPECT_EQ(b->wb->SetCurPage(id, 2), 0);
    EXPECT_TRUE(Heard(a, "Page " + sid + " 2"));
    const std::string tree = server.Document();
    for (const char* part : {"<Tool Sel=\"2\" Zoom=\"175\" />", "<Rotate Angle=\"-90\" />", "<BkColor color=\"4\" />"})
        EXPECT_NE(tree.find(part), std::string::npos) << part << " in " << tree;
    ExpectListenersOnTheirOwnThreads();
}

TEST_F(WhiteboardComponentTest, CloseReachesTheOthersAndClearSendsOneModifyAndADeletePerBoard) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t first = a->wb->Open(1, 0, "One", nullptr, 0);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(first)));
    EXPECT_EQ(a->wb->Close(first), 0);
    EXPECT_TRUE(Heard(b, "CloseWB " + std::to_string(first)));
    EXPECT_TRUE(Until([&] { return a->wb->GetCount() == 0 && b->wb->GetCount() == 0; }));

    std::vector<uint32_t> ids;
    for (const char* name : {"Two", "Three"}) {
        ids.push_back(a->wb->Open(1, 0, name, nullptr, 0));
        ASSERT_NE(ids.back(), 0u);
        ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(ids.back())));
    }
    const size_t modifies = server.Received(WB_MSG_MODIFYDOCNODE).size();
    const size_t deletes = server.Received(WB_MSG_DELDOCNODE).size();
    EXPECT_EQ(a->wb->Clear(), 0);
    for (uint32_t id : ids) EXPECT_TRUE(Heard(b, "CloseWB " + std::to_string(id)));
    EXPECT_TRUE(Until([&] { return a->wb->GetCount() == 0 && b->wb->GetCount() == 0; }));
    EXPECT_EQ(server.Received(WB_MSG_MODIFYDOCNODE).size(), modifies + 1);
    EXPECT_EQ(server.Received(WB_MSG_DELDOCNODE).size(), deletes + ids.size());
    EXPECT_NE(server.Document().find("<WBSel Sel=\"0\" />"), std::string::npos) << server.Document();
    EXPECT_EQ(server.Document().find("WBItem"), std::string::npos) << server.Document();
    ExpectListenersOnTheirOwnThreads();
}

TEST_F(WhiteboardComponentTest, ALaterParticipantGetsTheWholeDocument) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t sketch = a->wb->Open(1, 0, "Sketches", nullptr, 0);
    const uint32_t plan = a->wb->Open(1, 2, PlanItem());
    ASSERT_TRUE(sketch != 0 && plan != 0);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(plan)));
    uint32_t objId = 100;
    for (int32_t page : {1, 2, 3})
        for (int32_t type : {WB_OBJ_PENCIL, WB_OBJ_RECT, WB_OBJ_TEXT})
            ASSERT_EQ(a->wb->AddObject(plan, page, MakeObject(type, ++objId, type == WB_OBJ_PENCIL ? 4 : 8, page)), 0);
    ASSERT_EQ(a->wb->AddObject(sketch, 1, MakeObject(WB_OBJ_ELLIPSE, ++objId, 8, 3)), 0);
    ASSERT_EQ(a->wb->ModifyObject(plan, 2, MakeObject(WB_OBJ_RECT, 105, 8, 99)), 0);
    ASSERT_EQ(a->wb->DelObject(plan, 3, 109), 0);
    ASSERT_EQ(a->wb->SetCurPage(plan, 2), 0);
    ASSERT_TRUE(Heard(b, "Page " + std::to_string(plan) + " 2"));

    // A's own boards, pictured on A's whiteboard thread.
    a->notify.WantPicture();
    ASSERT_EQ(b->wb->SetIndicator(plan, tagPOINT{1, 1}), 0);
    ASSERT_TRUE(Heard(a, "Indicator " + std::to_string(plan) + " 1,1"));
    const std::string atA = a->notify.TakenPicture();
    ASSERT_NE(atA.find("board " + std::to_string(plan) + " plan.pdf user 1 pages 3"), std::string::npos) << atA;

    Participant* c = Join(3);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->notify.Has("AddWB " + std::to_string(plan) + " 1 2 \"plan.pdf\" 1"));
    EXPECT_TRUE(c->notify.Has("AddWB " + std::to_string(sketch) + " 1 0 \"Sketches\" 1"));
    EXPECT_EQ(c->notify.TakenPicture(), atA);
    EXPECT_EQ(c->wb->GetCount(), 2u);
    ExpectListenersOnTheirOwnThreads();
}

TEST_F(WhiteboardComponentTest, TheServerClearingTheDocumentAndSayingGoodbye) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t id = a->wb->Open(1, 0, "Sketches", nullptr, 0);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(id)));
    server.SendClearDoc();
    EXPECT_TRUE(Heard(a, "CloseAllWB"));
    EXPECT_TRUE(Heard(b, "CloseAllWB"));
    EXPECT_TRUE(Until([&] { return a->wb->GetCount() == 0 && b->wb->GetCount() == 0; }));
    // Work on the board that is gone changes nothing and reaches no one.
    EXPECT_EQ(a->wb->SetCurZoom(id, 50), 0);
    server.SendBye();
    EXPECT_TRUE(Heard(a, "Logout 1"));
    EXPECT_TRUE(Heard(b, "Logout 1"));
    EXPECT_FALSE(b->notify.Has("Zoom " + std::to_string(id) + " 50"));
    ExpectListenersOnTheirOwnThreads();
}

TEST_F(WhiteboardComponentTest, ARefusedLoginIsReportedAndAsksForNoDocument) {
    server.SetLoginResult(7);
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.Join(5, server.AddrLink(), FakeWhiteboardServer::kAppId), 0);
    ASSERT_TRUE(Heard(&p, "LoginRep 7"));
    ASSERT_TRUE(Until([&] { return server.Logins().size() == 1; }));
    EXPECT_EQ(server.Logins()[0].userId, 5u);
    EXPECT_EQ(server.Logins()[0].checkCode, wbtest::kCheckCode);
    // Nothing follows the login request: no document request, no changes.
    EXPECT_EQ(p.wb->Open(5, 0, "Sketches", nullptr, 0), 0u);  // no document rights yet
    EXPECT_EQ(p.wb->SetAccessMode(wbtest::kFullAccess), 0);
    const uint32_t id = p.wb->Open(5, 0, "Sketches", nullptr, 0);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(Heard(&p, "WBReady " + std::to_string(id)));
    EXPECT_EQ(server.Received(WB_MSG_GETDOCREQ).size(), 0u);
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_FALSE(p.notify.Has("GetDocRep"));
}

TEST_F(WhiteboardComponentTest, ASessionThatCannotBeMadeIsReportedOnce) {
    Participant p(stack);
    ASSERT_TRUE(p.Ok());
    // A type-0 session cannot run over UDP: the session layer gives up at once.
    ASSERT_EQ(p.Join(5, "UDP:127.0.0.1:9", FakeWhiteboardServer::kAppId), 0);
    ASSERT_TRUE(Heard(&p, "ConnectFail"));
    // Something posted after it is handled, so anything the failure caused came before.
    EXPECT_EQ(p.wb->Open(5, 0, "Sketches", nullptr, 0), 0u);
    EXPECT_EQ(p.wb->SetAccessMode(wbtest::kFullAccess), 0);
    const uint32_t id = p.wb->Open(5, 0, "Sketches", nullptr, 0);
    ASSERT_TRUE(Heard(&p, "WBReady " + std::to_string(id)));
    const auto calls = p.notify.Calls();
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "ConnectFail");
}

// The board map under load: two caller threads open boards while another participant's boards
// arrive from the server; every open counts, every listener call stays on the whiteboard thread.
TEST_F(WhiteboardComponentTest, OpensFromTwoThreadsWhileRemoteBoardsArrive) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    constexpr int kEach = 12;
    std::vector<uint32_t> opened[2];
    std::thread callers[2];
    for (int t = 0; t < 2; t++)
        callers[t] = std::thread([&, t] {
            for (int i = 0; i < kEach; i++) {
                const std::string name = "T" + std::to_string(t) + "-" + std::to_string(i);
                opened[t].push_back(b->wb->Open(2, 0, name.c_str(), nullptr, 0));
                // A file-list document too, each of its own.
                _GUID g = kPlan;
                g.Data2 = static_cast<uint16_t>(t * 100 + i + 1);
                opened[t].push_back(b->wb->Open(2, 0, PlanItem(g)));
                b->wb->GetCount();
            }
        });
    std::vector<uint32_t> remote;
    for (int i = 0; i < kEach; i++) remote.push_back(a->wb->Open(1, 0, ("A" + std::to_string(i)).c_str(), nullptr, 0));
    for (auto& t : callers) t.join();
    for (auto& list : opened)
        for (uint32_t id : list) EXPECT_NE(id, 0u);
    for (uint32_t id : remote) ASSERT_NE(id, 0u);
    EXPECT_TRUE(Until([&] { return b->wb->GetCount() == 4 * kEach + kEach; })) << b->wb->GetCount();
    std::vector<uint32_t> all = remote;
    for (auto& list : opened) all.insert(all.end(), list.begin(), list.end());
    for (uint32_t id : all) EXPECT_TRUE(Heard(b, "WBReady " + std::to_string(id)));
    ExpectListenersOnTheirOwnThreads();
}

}  // namespace

namespace {

// A new access mode reaches every board, also a mode of 0 and also the boards after the local
// user's own: B may no longer change A's board, whichever board B opened first.
TEST_F(WhiteboardComponentTest, ANewAccessModeReachesEveryBoard) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t own = b->wb->Open(2, 0, "B's own", nullptr, 0);
    ASSERT_TRUE(Heard(a, "WBReady " + std::to_string(own)));
    const uint32_t theirs = a->wb->Open(1, 0, "A's", nullptr, 0);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(theirs)));
    ASSERT_LT(own, theirs);
    const std::string sid = std::to_string(theirs);
    EXPECT_EQ(b->wb->SetAccessMode(0), 0);
    EXPECT_EQ(b->wb->SetCurZoom(theirs, 33), 0);
    EXPECT_EQ(b->wb->SetAccessMode(wbtest::kFullAccess), 0);
    EXPECT_EQ(b->wb->SetCurZoom(theirs, 44), 0);
    EXPECT_TRUE(Heard(a, "Zoom " + sid + " 44"));
    EXPECT_FALSE(a->notify.Has("Zoom " + sid + " 33"));
}

// The server naming a board 0, or again a board that is open, makes no board.
TEST_F(WhiteboardComponentTest, BoardsNamedZeroOrTwiceByTheServerAreNotMade) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    const uint32_t id = a->wb->Open(1, 0, "Real", nullptr, 0);
    const std::string sid = std::to_string(id);
    ASSERT_TRUE(Heard(b, "WBReady " + sid));
    // The board as the server keeps it, under other names.
    TiXmlDocument tree;
    tree.Parse(server.Document().c_str());
    const TiXmlElement* item = tree.RootElement()->FirstChildElement("WBItem");
    ASSERT_NE(item, nullptr);
    uint16_t session = 0;
    for (const auto& login : server.Logins())
        if (login.userId == 2) session = login.session;
    ASSERT_NE(session, 0);
    for (const char* boardId : {"0", sid.c_str()}) {
        TiXmlElement copy(*item);
        copy.SetAttribute("ID", boardId);
        copy.SetAttribute("Name", "Impostor");
        std::string block;
        block.push_back(static_cast<char>(WB_MSG_INSERTDOCNODE & 0xFF));
        block.push_back(static_cast<char>(WB_MSG_INSERTDOCNODE >> 8));
        block.push_back(2);
        block.push_back(0);
        block += FakeWhiteboardServer::TextField(nullptr) + FakeWhiteboardServer::TextField(nullptr) +
                 FakeWhiteboardServer::TextField(WBElementText(copy).c_str());
        ASSERT_TRUE(server.SendBlock(session, block));
    }
    // Something after them, so they were handled.
    ASSERT_EQ(a->wb->SetCurZoom(id, 60), 0);
    ASSERT_TRUE(Heard(b, "Zoom " + sid + " 60"));
    for (const auto& call : b->notify.Calls()) EXPECT_EQ(call.find("Impostor"), std::string::npos) << call;
    EXPECT_EQ(b->wb->GetCount(), 1u);
    // The board B has is still A's: a change to it reaches A.
    wbtest::ObjPtr line(MakeObject(WB_OBJ_BEELINE, 77, 2, 0));
    const std::string text = wbtest::ObjText(line.get());
    ASSERT_EQ(b->wb->AddObject(id, 1, line.release()), 0);
    EXPECT_TRUE(Heard(a, "AddObj " + sid + " 1 " + text));
}

}  // namespace

// A document of thousands of objects (far more than one pooled network buffer holds), sent in
// hundreds of replies, reaches a participant who joins whole.
TEST_F(WhiteboardComponentTest, ALaterParticipantGetsALargeDocumentWhole) {
    Participant* a = Join(1);
    ASSERT_TRUE(a);
    const uint32_t board = a->wb->Open(1, 0, "Large", nullptr, 0);
    ASSERT_NE(board, 0u);
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, 1, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return server.Document().find("<Obj") != std::string::npos; }));

    // The server's document with its one object copied to 3,000.
    constexpr int kObjects = 3000;
    TiXmlDocument tree;
    tree.Parse(server.Document().c_str());
    TiXmlElement* item = tree.RootElement()->FirstChildElement("WBItem");
    ASSERT_NE(item, nullptr);
    TiXmlElement* page = item->FirstChildElement("Doc")->FirstChildElement("Page");
    ASSERT_NE(page, nullptr);
    const TiXmlElement obj(*page->FirstChildElement("Obj"));
    for (int i = 2; i <= kObjects; i++) {
        TiXmlElement copy(obj);
        copy.SetAttribute("ID", i);
        page->InsertEndChild(copy);
    }
    TiXmlPrinter printer;
    tree.Accept(&printer);
    ASSERT_GT(std::strlen(printer.CStr()), 500000u);
    ASSERT_TRUE(server.SetDocument(printer.CStr()));
    server.SetChunkSize(4000);

    Participant* c = Join(3);
    ASSERT_TRUE(c);
    const std::string picture = c->notify.TakenPicture();
    size_t objects = 0;
    for (size_t at = picture.find("<Obj "); at != std::string::npos; at = picture.find("<Obj ", at + 1)) objects++;
    EXPECT_EQ(objects, static_cast<size_t>(kObjects));
    EXPECT_NE(picture.find("ID=\"" + std::to_string(kObjects) + "\""), std::string::npos);
    EXPECT_EQ(c->wb->GetCount(), 1u);
}

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

bool HasCallStarting(Participant* p, const std::string& start) {
    for (const std::string& c : p->notify.Calls())
        if (c.rfind(start, 0) == 0) return true;
    return false;
}

// Pictures of a and b, taken on their own threads when the watcher's pointer move on board
// reaches them, until they agree and `also` holds of the picture (a participant may still be
// settling the order). The last pictures taken are left in atA and atB.
bool PicturesAgree(Participant* a, Participant* b, Participant* watcher, uint32_t board, std::string& atA,
                   std::string& atB, const std::function<bool(const std::string&)>& also = nullptr) {
    int round = 0;
    return Until([&] {
        round++;
        a->notify.WantPicture();
        b->notify.WantPicture();
        const std::string seen = "Indicator " + std::to_string(board) + " " + std::to_string(round) + ",0";
        if (watcher->wb->SetIndicator(board, tagPOINT{round, 0}) != 0) return false;
        if (!Until([&] { return a->notify.Has(seen) && b->notify.Has(seen); })) return false;
        atA = a->notify.TakenPicture();
        atB = b->notify.TakenPicture();
        return atA == atB && (!also || also(atA));
    });
}

}  // namespace

// Two participants each draw 150 objects at once while both keep changing one shared object;
// a third only watches. Whether the server echoes a participant's own changes or not, both end
// with the same board, every object once, in the server's order, and so does one who joins
// afterwards and loads the server's document.
class WhiteboardConvergenceTest : public WhiteboardComponentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WhiteboardConvergenceTest, ConcurrentChangesEndTheSameAtEveryParticipant) {
    server.SetEcho(GetParam());
    Participant* a = Join(1);
    Participant* b = Join(2);
    Participant* watcher = Join(3);
    ASSERT_TRUE(a && b && watcher);
    const uint32_t board = a->wb->Open(1, 0, "Shared", nullptr, 0);
    ASSERT_NE(board, 0u);
    ASSERT_TRUE(Heard(b, "WBReady " + std::to_string(board)));
    ASSERT_TRUE(Heard(watcher, "WBReady " + std::to_string(board)));
    constexpr uint32_t kShared = 7000;
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, kShared, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, "AddObj " + std::to_string(board) + " 1 "); }));

    auto draw = [&](Participant* p, uint32_t firstId, int32_t shift) {
        for (uint32_t i = 0; i < 150; i++) {
            EXPECT_EQ(p->wb->AddObject(board, 1, MakeObject(WB_OBJ_PENCIL, firstId + i, 3, shift + int32_t(i))), 0);
            if (i % 5 == 0) {
                EXPECT_EQ(p->wb->ModifyObject(board, 1, MakeObject(WB_OBJ_RECT, kShared, 8, shift + int32_t(i))), 0);
            }
        }
    };
    std::thread drawA([&] { draw(a, 10000, 1000); });
    std::thread drawB([&] { draw(b, 20000, 5000); });
    drawA.join();
    drawB.join();

    std::string atA, atB;
    const bool agreed = PicturesAgree(a, b, watcher, board, atA, atB,
                                      [](const std::string& picture) { return CountOf(picture, "<Obj ") == 301; });
    EXPECT_TRUE(agreed) << "A:\n" << atA << "\nB:\n" << atB;
    EXPECT_EQ(CountOf(atA, "<Obj "), 301u);
    EXPECT_EQ(CountOf(atA, "ID=\"" + std::to_string(kShared) + "\""), 1u);

    Participant* late = Join(4);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->notify.TakenPicture(), atA);
}

INSTANTIATE_TEST_SUITE_P(EchoingOrNot, WhiteboardConvergenceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Echoing" : "NotEchoing");
                         });

// A change of another that reads like one's own (both deleted one object at once and the
// server relayed both) is no sign that the server echoes: the participant still settles the
// order of a later change of another that crossed its own, and ends with the server's tree.
TEST_F(WhiteboardComponentTest, AnothersChangeLikeOnesOwnDoesNotPassForAnEcho) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    Participant* watcher = Join(3);
    ASSERT_TRUE(a && b && watcher);
    uint16_t sessionB = 0;
    for (const auto& login : server.Logins())
        if (login.userId == 2) sessionB = login.session;
    ASSERT_NE(sessionB, 0u);
    const uint32_t board = a->wb->Open(1, 0, "Shared", nullptr, 0);
    ASSERT_NE(board, 0u);
    const std::string sid = std::to_string(board);
    ASSERT_TRUE(Heard(b, "WBReady " + sid));
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, 7100, 8, 0)), 0);
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, 7200, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, "AddObj " + sid + " 1 <Obj ID=\"7200\""); }));

    // B's first change: it deletes 7100, and so does another at the same moment. B, which
    // cannot tell whether the server echoes, asks for the document once it hears of that.
    auto askedByB = [&] {
        size_t n = 0;
        for (const auto& block : server.Received(WB_MSG_GETDOCREQ)) n += block.session == sessionB;
        return n;
    };
    const size_t asked = askedByB();
    ASSERT_EQ(b->wb->DelObject(board, 1, 7100), 0);
    ASSERT_TRUE(Until([&] { return server.Received(WB_MSG_DELDOCNODE).size() == 1; }));
    ASSERT_TRUE(server.SendBlock(sessionB, server.Received(WB_MSG_DELDOCNODE)[0].bytes));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return askedByB() > asked; },
                                  std::chrono::milliseconds(3000)));

    // B moves 7200 twice; another's move of it, which the server took before B's last, reaches
    // B after both (it reads like B's first move).
    ASSERT_EQ(b->wb->ModifyObject(board, 1, MakeObject(WB_OBJ_RECT, 7200, 8, 1)), 0);
    ASSERT_EQ(b->wb->ModifyObject(board, 1, MakeObject(WB_OBJ_RECT, 7200, 8, 2)), 0);
    ASSERT_TRUE(Until([&] { return server.Received(WB_MSG_MODIFYDOCNODE).size() == 2; }));
    const std::string last = wbtest::ObjText(wbtest::ObjPtr(MakeObject(WB_OBJ_RECT, 7200, 8, 2)).get());
    ASSERT_TRUE(server.SendBlock(sessionB, server.Received(WB_MSG_MODIFYDOCNODE)[0].bytes));

    std::string atA, atB;
    const bool agreed = PicturesAgree(a, b, watcher, board, atA, atB);
    EXPECT_TRUE(agreed) << "A:\n" << atA << "\nB:\n" << atB;
    EXPECT_NE(atB.find(last), std::string::npos) << atB;
}

// A board closed while the document is asked for again (to settle crossing changes) stays
// closed: the reply, which holds the server's document from before the close, does not bring
// it back.
TEST_F(WhiteboardComponentTest, ABoardClosedWhileTheDocumentIsAskedForStaysClosed) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    Participant* watcher = Join(3);
    ASSERT_TRUE(a && b && watcher);
    const uint32_t gone = a->wb->Open(1, 0, "Gone", nullptr, 0);
    const uint32_t kept = a->wb->Open(1, 0, "Kept", nullptr, 0);
    ASSERT_NE(gone, 0u);
    ASSERT_NE(kept, 0u);
    const std::string sid = std::to_string(kept);
    ASSERT_EQ(a->wb->AddObject(kept, 1, MakeObject(WB_OBJ_RECT, 7300, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, "AddObj " + sid + " 1 <Obj ID=\"7300\""); }));
    ASSERT_EQ(b->wb->GetCount(), 2u);

    // B's change crosses A's add: A asks for the document, and closes a board on hearing it,
    // once the server has answered: the reply, on its way, may well be handled before the close
    // (still queued), and must not hand A's listener the board again.
    const size_t asked = server.Received(WB_MSG_GETDOCREQ).size();
    a->notify.RunAfterNextChange([&] {
        EXPECT_TRUE(Until([&] { return server.Received(WB_MSG_GETDOCREQ).size() > asked; }));
        EXPECT_EQ(a->wb->Close(gone), 0);
        a->notify.ForgetBoard(gone);
    });
    ASSERT_EQ(b->wb->ModifyObject(kept, 1, MakeObject(WB_OBJ_RECT, 7300, 8, 5)), 0);
    ASSERT_TRUE(Until([&] { return b->wb->GetCount() == 1; }));

    std::string atA, atB;
    const bool agreed = PicturesAgree(a, b, watcher, kept, atA, atB);
    EXPECT_TRUE(agreed) << "A:\n" << atA << "\nB:\n" << atB;
    EXPECT_EQ(a->wb->GetCount(), 1u);
}

namespace {

// A server that leaves unanswered the document request a participant made to settle crossing
// changes: the own changes it keeps to apply again on the reply stay within their byte bound
// however large its objects (the oldest go, with a log line), and its drawing still goes out.
TEST_F(WhiteboardComponentTest, OwnChangesKeptForAnUnansweredRequestStayWithinTheirBound) {
    Participant* a = Join(1);
    Participant* b = Join(2);
    ASSERT_TRUE(a && b);
    wbtest::CaptureWBLog& log = CaptureLog();
    const uint32_t board = a->wb->Open(1, 0, "Large", nullptr, 0);
    ASSERT_NE(board, 0u);
    const std::string sid = std::to_string(board);
    ASSERT_TRUE(Heard(b, "WBReady " + sid));
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, 7400, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, "AddObj " + sid + " 1 <Obj ID=\"7400\""); }));

    // B's change crosses A's add: A asks for the document, and no reply comes.
    server.HoldDocRequests(true);
    const size_t asked = server.Received(WB_MSG_GETDOCREQ).size();
    ASSERT_EQ(b->wb->ModifyObject(board, 1, MakeObject(WB_OBJ_RECT, 7400, 8, 3)), 0);
    ASSERT_TRUE(Until([&] { return server.Received(WB_MSG_GETDOCREQ).size() > asked; }));

    // Pencil strokes of some fifty kilobytes each, half as much again as the bound together.
    const wbtest::ObjPtr probe(MakeObject(WB_OBJ_PENCIL, 1, 1500, 0));
    const size_t each = wbtest::ObjText(probe.get()).size();
    ASSERT_GT(each, 20000u);
    const uint32_t count = static_cast<uint32_t>((6u << 20) / each + 1);
    for (uint32_t i = 0; i < count; i++)
        ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_PENCIL, 8000 + i, 1500, int32_t(i))), 0);
    const std::string last = "AddObj " + sid + " 1 <Obj ID=\"" + std::to_string(8000 + count - 1) + "\"";
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, last); }));
    EXPECT_TRUE(log.Has("MultiWBContainer: own changes kept for the document's reply over the bound, the oldest "
                        "dropped.\n"));
}

}  // namespace

namespace {

// A flood of large own changes while the document reply is late: more than the bound keeps to
// apply again on the reply. Once the reply comes, the participant still ends with the server's
// board (every stroke once, the crossing change of another too), as do the others and one who
// joins afterwards: the strokes the bound let go are not lost to the one who drew them.
TEST_F(WhiteboardComponentTest, OwnChangesPastTheBoundAreNotLostWhenTheReplyComesLate) {
#if defined(__SANITIZE_THREAD__)
    // About 6 MB of board goes to four participants: under the thread sanitizer on a busy machine
    // that takes many minutes.
    // The bound itself is checked by the BoundedChanges tests, which run there too.
    GTEST_SKIP() << "too much data for the thread sanitizer's speed";
#endif
    Participant* a = Join(1);
    Participant* b = Join(2);
    Participant* watcher = Join(3);
    ASSERT_TRUE(a && b && watcher);
    const uint32_t board = a->wb->Open(1, 0, "Flood", nullptr, 0);
    ASSERT_NE(board, 0u);
    const std::string sid = std::to_string(board);
    ASSERT_TRUE(Heard(b, "WBReady " + sid));
    ASSERT_TRUE(Heard(watcher, "WBReady " + sid));
    ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_RECT, 7500, 8, 0)), 0);
    ASSERT_TRUE(Until([&] { return HasCallStarting(b, "AddObj " + sid + " 1 <Obj ID=\"7500\""); }));

    // B's change crosses A's add: A asks for the document, and the reply is slow to come.
    server.DelayDocReplies(true);
    const size_t asked = server.Received(WB_MSG_GETDOCREQ).size();
    ASSERT_EQ(b->wb->ModifyObject(board, 1, MakeObject(WB_OBJ_RECT, 7500, 8, 3)), 0);
    ASSERT_TRUE(Until([&] { return server.Received(WB_MSG_GETDOCREQ).size() > asked; }));

    // Strokes of some fifty kilobytes each, half as much again as the bound together.
    const wbtest::ObjPtr probe(MakeObject(WB_OBJ_PENCIL, 1, 1500, 0));
    const size_t each = wbtest::ObjText(probe.get()).size();
    ASSERT_GT(each, 20000u);
    const uint32_t count = static_cast<uint32_t>((6u << 20) / each + 1);
    for (uint32_t i = 0; i < count; i++)
        ASSERT_EQ(a->wb->AddObject(board, 1, MakeObject(WB_OBJ_PENCIL, 9000 + i, 1500, int32_t(i))), 0);
    ASSERT_TRUE(Until([&] { return server.Received(WB_MSG_INSERTDOCNODE).size() >= count + 1; }));
    server.DelayDocReplies(false);
    server.SendDelayed();

    const std::string moved = wbtest::ObjText(wbtest::ObjPtr(MakeObject(WB_OBJ_RECT, 7500, 8, 3)).get());
    std::string atA, atB;
    const bool agreed = PicturesAgree(a, b, watcher, board, atA, atB, [&](const std::string& picture) {
        return CountOf(picture, "<Obj ") == count + 1;
    });
    EXPECT_TRUE(agreed) << "objects at A: " << CountOf(atA, "<Obj ") << ", at B: " << CountOf(atB, "<Obj ")
                        << " of " << count + 1;
    EXPECT_NE(atA.find(moved), std::string::npos);
    std::map<std::string, int> ids;
    for (size_t at = atA.find("<Obj ID=\""); at != std::string::npos; at = atA.find("<Obj ID=\"", at + 1)) {
        const size_t from = at + 9;
        ids[atA.substr(from, atA.find('"', from) - from)]++;
    }
    std::string notOnce;
    for (uint32_t i = 0; i < count; i++)
        if (ids[std::to_string(9000 + i)] != 1) notOnce += " " + std::to_string(9000 + i);
    EXPECT_EQ(notOnce, "") << "strokes not held once at A";

    Participant* late = Join(4);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->notify.TakenPicture(), atA);
}

}  // namespace
