// Two participants' boards kept in step through the fake whiteboard server over the real session
// layer on 127.0.0.1: what one side's board publishes is what the other side's parser applies to
// its board and tells its listener.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/MultiWBSessionProcessor.h"
#include "multiwhiteboard/XMLDocMsgParser.h"
#include "tests/multiwhiteboard/BoardTestCore.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"
#include "tests/support/TestSupport.h"

using namespace multiwhiteboard;
using zmpeer::FakeWhiteboardServer;

namespace {

constexpr auto kChangesBound = std::chrono::milliseconds(20000);
const _GUID kChangesDoc = {0xCAFE0002, 0x0203, 0x0405, {6, 7, 8, 9, 10, 11, 12, 13}};
constexpr uint32_t kBoard = 5;

// One participant: its whiteboard session, the parser and a core of boards, all run on its
// dispatcher thread as the whiteboard component runs them.
class Side : public wbtest::TestCore, public ISessionEventNotify, public IOperateMsgHandler {
public:
    Side(zmpeer::SessionEndpoint& client, IMemoryAllocator* pool, uint32_t userId, const char* addr)
        : TestCore(nullptr, &files, &notify), m_userId(userId) {
        SetProcessor(m_session.GetMsgProcessor());
        accessMode = 0xFFFF;
        m_parser.Init(this);
        m_dispatcher.SetOperateMsgHandler(this);
        m_dispatcher.SetSessionMsgHandler(&m_session);
        ok = m_session.Init(&client.Manager(), pool, &m_parser, this) &&
             m_session.CreateSession(&m_dispatcher, FakeWhiteboardServer::kAppId, addr);
    }
    ~Side() override {
        m_dispatcher.StopDispatcher();
        boards.clear();
        m_session.Release();
    }

    void OnSessionCreated() override {
        m_session.GetMsgProcessor()->GetMsgWriter()->WriteLoginReq(m_userId, 0xC0DE, kChangesDoc);
    }
    void OnSessionCreateFailed() override {}
    void OnSessionClosed() override {}
    void OnLoginRep(uint16_t result) override {
        m_session.GetMsgProcessor()->SetLogined(result == 0);
        m_session.GetMsgProcessor()->GetMsgWriter()->WriteGetDocReq();
    }
    void OnGetDocRep() override {
        TestCore::OnGetDocRep();
        loaded = true;
    }
    void OnOperateMessage(HandlerMsg* msg) override {
        std::unique_ptr<std::function<void()>> op(reinterpret_cast<std::function<void()>*>(msg->param3));
        (*op)();
        ++done;
    }
    // Runs op on the dispatcher thread and waits for it.
    bool Run(std::function<void()> op) {
        const int before = done.load();
        auto* heap = new std::function<void()>(std::move(op));
        m_dispatcher.PostMessage(WB_MSG_OPERATE, 0, 0, reinterpret_cast<uint64_t>(heap));
        return zmtest::WaitUntil([&] { return done.load() > before; }, kChangesBound);
    }
    XMLDocMsgProcessor* Processor() { return m_session.GetMsgProcessor(); }

    bool ok = false;
    std::atomic<bool> loaded{false};
    std::atomic<int> done{0};
    wbtest::RecordingNotify notify;
    wbtest::RecordingFiles files;

private:
    uint32_t m_userId;
    XMLDocMsgParser m_parser;
    MultiWBSessionProcessor m_session;
    MsgDispatcher m_dispatcher;
};

class BoardChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        a = Join(1);
        b = Join(2);
        ASSERT_TRUE(Until([&] { return a->loaded && b->loaded; }));
        // A opens a three-page document of the room's file list.
        WFILELISTITEM item;
        item.guidFile = wbtest::kBoardFile;
        std::wcscpy(item.strFileName, L"plan.pdf");
        item.dwFileSize = 1000;
        item.dwCheckCode = 4242;
        item.wFileWidth = 800;
        item.wFileHeight = 600;
        item.wSubFileCount = 3;
        item.wFileServerAppID = 0x33;
        std::strcpy(item.strFileServerAddrLink, "TCP:127.0.0.1:9");
        ASSERT_TRUE(a->Run([&] {
            WBContainer* board = a->AllocWBContainer(kBoard);
            board->SetWBUserID(1);
            board->OnLocalOpenWithRemoteFile(item);
            board->OnLocalOpen();
        }));
        ASSERT_TRUE(Until([&] { return b->notify.Has("WillRecvFile 5 " + wbtest::GuidText(wbtest::kBoardFile)); }));
    }
    void TearDown() override {
        a.reset();
        b.reset();
        client.Stop();
        server.Stop();
    }
    std::unique_ptr<Side> Join(uint32_t userId) {
        auto side = std::make_unique<Side>(client, stack.Alloc(), userId, server.AddrLink().c_str());
        EXPECT_TRUE(side->ok);
        return side;
    }
    static bool Until(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kChangesBound); }
    // Runs a change on A's board and waits until B's listener heard `heard`.
    bool OnA(const std::function<void(WBContainer&)>& change, const std::string& heard) {
        if (!a->Run([&] { change(*a->GetWBContainer(kBoard)); })) return false;
        const bool ok = Until([&] { return b->notify.Has(heard); });
        if (!ok) ADD_FAILURE() << "not heard: " << heard << " (last: " << b->notify.Calls().back() << ")";
        return ok;
    }

    zmpeer::SessionStack stack;
    FakeWhiteboardServer server{stack};
    zmpeer::SessionEndpoint client{stack, nullptr};
    std::unique_ptr<Side> a, b;
};

TEST_F(BoardChangesTest, TheOtherSideMakesTheBoardWithItsPagesAndFile) {
    EXPECT_EQ(b->Calls().back(), "Alloc 5");
    const auto heard = b->notify.Calls();
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0], "AddWB 5 1 0 \"plan.pdf\" 1");
    EXPECT_EQ(heard[1], "InitWB 5 pages 3");
    EXPECT_EQ(heard[2], "WBReady 5");
    // B fetches the document from the file server A named, current page first.
    const std::string file = wbtest::GuidText(wbtest::kBoardFile);
    EXPECT_TRUE(Until([&] {
        return b->files.Has("AddRemoteFile 5 " + file + " 1 1 \"TCP:127.0.0.1:9\" 51 4242") &&
               b->files.Has("RecvFile " + file + " 0");
    }));
    EXPECT_TRUE(a->notify.Has("InitWB 5 pages 3"));
    EXPECT_FALSE(a->notify.Has("AddWB 5 1 0 \"plan.pdf\" 1"));  // the server does not echo
}

TEST_F(BoardChangesTest, StatusChangesReachTheOtherSideWithTheSameValues) {
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetCurPage(3); }, "Page 5 3"));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetCurZoom(175); }, "Zoom 5 175"));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetRotateAngle(static_cast<WBEmangle>(WB_ROTATE_ANTICLOCKWISE)); },
                    "Rotate 5 -90"));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetBkColorIndex(4); }, "BkColor 5 4 16444410"));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetScroll(tagPOINT{-20, 340}); }, "Scroll 5 -20,340"));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetIndicator(tagPOINT{11, 12}); }, "Indicator 5 11,12"));
    EXPECT_TRUE(OnA([&](WBContainer&) { a->Processor()->OnAction(kBoard, "laser on"); }, "Action 5 \"laser on\""));
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalSetActive(true); }, "ActiveWB 5"));
    ASSERT_TRUE(b->Run([&] {
        const WBStatusData& s = b->GetWBContainer(kBoard)->GetWBData()->m_status;
        EXPECT_EQ(s.m_page, 3);
        EXPECT_EQ(s.m_zoom, 175);
        EXPECT_EQ(s.m_roatationangle, -90);
        EXPECT_EQ(s.m_bkcolor_index, 4);
    }));
    // The server's tree now holds what both sides show.
    const std::string tree = server.Document();
    for (const char* part : {"<Tool Sel=\"3\" Zoom=\"175\" />", "<Rotate Angle=\"-90\" />", "<BkColor color=\"4\" />",
                             "<WBSel Sel=\"5\" />"})
        EXPECT_NE(tree.find(part), std::string::npos) << part << " in " << tree;
}

// What a board keeps of an object beyond its element text: every point and, for the kinds
// drawn with a line (texts and pictures have none), the line's width and colour.
std::string Kept(const WBGraphicsObj* obj) {
    std::string out = wbtest::ObjText(obj);
    if (const auto* points = dynamic_cast<const WBPointGraphics*>(obj)) {
        if (obj->m_obj_type != WB_OBJ_TEXT && obj->m_obj_type != WB_OBJ_PICTURE)
            out += " width " + std::to_string(points->m_point_width) + " colour " +
                   std::to_string(points->m_point_color);
        for (const tagPOINT& p : points->m_point) out += " " + wbtest::Pt(p);
    }
    return out;
}

TEST_F(BoardChangesTest, EveryObjectTypeIsAddedModifiedAndDeletedOnTheOtherSide) {
    struct Kind {
        int32_t type;
        size_t points;
    } kinds[] = {{WB_OBJ_BEELINE, 2}, {WB_OBJ_ARROW, 2},     {WB_OBJ_PENCIL, 5},  {WB_OBJ_MASKPENCIL, 3},
                 {WB_OBJ_RECT, 8},    {WB_OBJ_ROUNDRECT, 8}, {WB_OBJ_ELLIPSE, 8}, {WB_OBJ_TEXT, 8},
                 {WB_OBJ_HAND, 4},    {WB_OBJ_PICTURE, 8}};
    uint32_t id = 1000;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        ++id;
        auto make = [&](int32_t shift) {
            auto* obj = WBDataHelper::AllocWBGraphicsObj(k.type);
            obj->m_id = id;
            auto* points = static_cast<WBPointGraphics*>(obj);
            if (k.points == 8) {
                WBDataHelper::MakeRectToPointObj(points, tagRECT{10 + shift, 20, 110 + shift, 220});
            } else {
                for (size_t i = 0; i < k.points; i++)
                    points->m_point.push_back(tagPOINT{static_cast<int32_t>(i * 7) + shift, static_cast<int32_t>(i)});
            }
            points->m_point_width = 5;
            points->m_point_color = 0x0000FFu + static_cast<uint32_t>(shift);
            if (k.type == WB_OBJ_TEXT) static_cast<WBTextGraphics*>(obj)->m_text = "hello <board> & \"all\"";
            if (k.type == WB_OBJ_PICTURE) static_cast<WBPictureGraphics*>(obj)->m_file_name = "/home/u/cat.png";
            return obj;
        };
        std::string added, addedKept;
        ASSERT_TRUE(a->Run([&] {
            WBContainer* w = a->GetWBContainer(kBoard);
            w->OnLocalAddObject(2, make(0));
            added = wbtest::ObjText(w->GetPage(2)->m_graphicsobj_list.back());
            addedKept = Kept(w->GetPage(2)->m_graphicsobj_list.back());
        }));
        ASSERT_TRUE(Until([&] { return b->notify.Has("AddObj 5 2 " + added); }));
        // The other side keeps all of it.
        auto keptOnB = [&] {
            std::string kept;
            EXPECT_TRUE(b->Run([&] { kept = Kept(b->GetWBContainer(kBoard)->GetPage(2)->m_graphicsobj_list.back()); }));
            return kept;
        };
        EXPECT_EQ(keptOnB(), addedKept);

        wbtest::ObjPtr moved(make(500));
        if (k.type == WB_OBJ_PICTURE) static_cast<WBPictureGraphics*>(moved.get())->m_file_name = "cat.png";
        const std::string movedText = wbtest::ObjText(moved.get());
        ASSERT_NE(movedText, added);
        EXPECT_TRUE(OnA([&](WBContainer& w) { w.OnLocalModifyObject(2, moved.get()); }, "ModifyObj 5 2 " + movedText));
        EXPECT_EQ(keptOnB(), Kept(moved.get()));
        EXPECT_TRUE(OnA([&](WBContainer& w) { w.OnLocalDelObject(2, id); }, "RemoveObj 5 2 " + std::to_string(id)));
    }
    ASSERT_TRUE(b->Run([&] { EXPECT_TRUE(b->GetWBContainer(kBoard)->GetPage(2)->m_graphicsobj_list.empty()); }));
}

TEST_F(BoardChangesTest, ClosingAndClearingRemoveTheBoardsOnTheOtherSide) {
    EXPECT_TRUE(OnA([](WBContainer& w) { w.OnLocalClose(); }, "CloseWB 5"));
    EXPECT_TRUE(Until([&] { return b->Has("Free 5"); }));
    ASSERT_TRUE(b->Run([&] { EXPECT_EQ(b->GetWBContainer(kBoard), nullptr); }));

    // A second board, cleared with the selection.
    ASSERT_TRUE(a->Run([&] {
        WBContainer* w = a->AllocWBContainer(9);
        w->OnLocalOpenWithName("second");
        w->OnLocalOpen();
    }));
    ASSERT_TRUE(Until([&] { return b->notify.Has("WBReady 9"); }));
    const uint32_t ids[] = {9};
    ASSERT_TRUE(a->Run([&] { a->Processor()->OnClearWB(ids, 1); }));
    EXPECT_TRUE(Until([&] { return b->notify.Has("CloseWB 9") && b->Has("Free 9"); }));
    EXPECT_NE(server.Document().find("<WBSel Sel=\"0\" />"), std::string::npos);
}

}  // namespace
