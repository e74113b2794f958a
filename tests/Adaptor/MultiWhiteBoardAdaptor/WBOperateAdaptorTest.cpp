// The whiteboard operation adaptor over the started container and its fake "MultiWhiteBoard":
// the process-wide binding shared by adaptors, every operation as the component receives it,
// drawings added and changed, and events after the adaptors are gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBOperateAdaptor.h"
#include "RecordingWBDelegate.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;
using wbtest::RecordingWBDelegate;

// The container started over the fakes with the room's whiteboard made (not yet bound).
class WBRoomTest : public ::testing::Test {
protected:
    static constexpr uint32_t kLocalUserID = 1001;

    void SetUp() override {
        if (const char* old = std::getenv("ZM_DOCUMENTS_DIR")) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        fakeav::Reset();
        StartRoom();
    }
    // Starts the core over the fakes and makes the room's whiteboard, as logging in and entering
    // a room do.
    void StartRoom() {
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        ASSERT_EQ(S_OK, fakeav::Register());
        c.ReleaseOnlineManagerComponent();
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableWB = 1;
        c.GetConfConfig()->WriteClientConfig(client);
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        RoomUserInfo local;
        local.dwUserID = kLocalUserID;
        c.SetLocalUserID(kLocalUserID);
        c.GetUserManager().AddUser(local);
        ASSERT_EQ(1, c.InitFileComponent());
        ASSERT_EQ(1, c.InitWBComponent());
        ASSERT_NE(nullptr, c.GetWhiteBoard());
    }
    void TearDown() override {
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        c.Release();
        fakeav::Reset();
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }

    static Lines Board(const std::string& prefix = "") { return fakeav::Calls("MultiWhiteBoard", 0, prefix); }
    static multiwhiteboard::IMultiWhiteBoardNotify* Sink() {
        multiwhiteboard::IMultiWhiteBoardNotify* sink = nullptr;
        fakeav::Locked([&](fakeav::Settings& s) { sink = s.whiteboard.notify; });
        return sink;
    }
    // Runs f on a thread standing for the whiteboard's dispatcher thread.
    static void OnDispatcher(const std::function<void()>& f) { std::thread(f).join(); }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    zmtest::TempDir docs;
    zmtest::TempDir data;

private:
    std::string m_oldDocuments;
};

TEST_F(WBRoomTest, AdaptorsShareOneBindingTheLastTakesTheEventsAndAnyDestructionUnbindsAll) {
    auto first = std::make_shared<RecordingWBDelegate>();
    auto second = std::make_shared<RecordingWBDelegate>();
    auto a = std::make_unique<MultiWBOperateAdaptor>(first);
    ASSERT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard());
    ASSERT_NE(nullptr, Sink());
    EXPECT_EQ(Sink(), MultiWBOperateAdaptor::boundNotify());

    auto b = std::make_unique<MultiWBOperateAdaptor>(second);
    EXPECT_EQ(1u, Board("Create").size()) << "the second adaptor reuses the binding";
    OnDispatcher([] { Sink()->OnWBReady(5); });
    EXPECT_TRUE(first->Lines().empty());
    EXPECT_EQ(Lines{"OnWBReady 5"}, second->Lines());

    b.reset();
    EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundWhiteBoard());
    EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundNotify());
    const size_t calls = Board().size();
    EXPECT_EQ(-1, a->setAccessMode(2));
    EXPECT_EQ(-1, a->setParentGuid("1,2,3,4,5,6,7,8,9,a,b"));
    EXPECT_EQ(-1, a->getCount());
    EXPECT_EQ(0xFFFFFFFFu, a->openWithUserID(1, 2, "/tmp/a.pdf", {800, 600}, 10));
    FileListItemObj item;
    EXPECT_EQ(0xFFFFFFFFu, a->openWithUserID(1, 2, &item));
    WBPencilGraphics stroke;
    stroke.m_id = 77;
    a->addObject(1, 0, &stroke);
    a->setCurPage(1, 2);
    a->closeAll();
    a->destroy();
    EXPECT_EQ(77u, stroke.m_id);
    EXPECT_EQ(calls, Board().size()) << "nothing reaches the component";
    OnDispatcher([] { Sink()->OnWBReady(6); });
    EXPECT_EQ(Lines{"OnWBReady 5"}, second->Lines());
    EXPECT_TRUE(first->Lines().empty()) << "the survivor's delegate is not re-attached";

    auto third = std::make_shared<RecordingWBDelegate>();
    MultiWBOperateAdaptor c2(third);
    EXPECT_EQ(2u, Board("Create").size()) << "a new adaptor binds again";
    EXPECT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard());
    EXPECT_EQ(0, a->setAccessMode(2)) << "the survivor works again through the new binding";
    OnDispatcher([] { Sink()->OnWBReady(7); });
    EXPECT_EQ(Lines{"OnWBReady 7"}, third->Lines());
}

TEST_F(WBRoomTest, AFailedBindingLeavesTheHolderEmptyAndTheNextAdaptorTriesAgain) {
    fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.create = 1; });
    {
        MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
        EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundWhiteBoard());
        EXPECT_EQ(-1, a.getCount());
        fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.create = 0; });
    }
    MultiWBOperateAdaptor b(std::make_shared<RecordingWBDelegate>());
    EXPECT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard());
    EXPECT_EQ(2u, Board("Create").size());
}

// Leaving the room frees the component while the whiteboard service may keep its adaptor: the
// adaptor must not reach the freed component (the address sanitizer reports it if it does).
TEST_F(WBRoomTest, AfterTheRoomsWhiteboardIsFreedTheAdaptorAnswersUnboundUntilANewOneBinds) {
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    ASSERT_NE(nullptr, MultiWBOperateAdaptor::boundWhiteBoard());
    c.DestroyComponent();
    ASSERT_EQ(nullptr, c.GetWhiteBoard());
    EXPECT_EQ(-1, a.getCount());
    EXPECT_EQ(-1, a.setAccessMode(1));
    a.setCurPage(1, 2);
    EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundWhiteBoard());

    // The next room.
    ASSERT_EQ(1, c.InitFileComponent());
    ASSERT_EQ(1, c.InitWBComponent());
    EXPECT_EQ(-1, a.getCount()) << "not bound to the new room's whiteboard by itself";
    auto delegate = std::make_shared<RecordingWBDelegate>();
    MultiWBOperateAdaptor b(delegate);
    EXPECT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard());
    EXPECT_EQ(0, a.getCount());
    ASSERT_EQ(2u, fakeav::Journals("MultiWhiteBoard").size());
    EXPECT_EQ((Lines{"GetCount"}), fakeav::Calls("MultiWhiteBoard", 1, "GetCount"));
}

// The whiteboard made after logging out and in again may sit at the address of the one freed,
// with no operation of the adaptor in between: the adaptor must still see it as another component, which was
// never bound to the notify.
TEST_F(WBRoomTest, ANewRoomsWhiteboardMadeAtTheFreedOnesAddressIsNotTakenForTheBoundOne) {
    fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.reuseStorage = true; });
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    multiwhiteboard::IWMultiWhiteBoard* const first = MultiWBOperateAdaptor::boundWhiteBoard();
    ASSERT_NE(nullptr, first);
    // Logging out frees the component (with the helper holding it); logging in again and entering
    // a room make the next one.
    c.Release();
    StartRoom();
    ASSERT_EQ(first, c.GetWhiteBoard()) << "the new component is made in the freed one's memory";

    EXPECT_EQ(-1, a.getCount());
    a.setCurPage(1, 2);
    EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundWhiteBoard());
    ASSERT_EQ(2u, fakeav::Journals("MultiWhiteBoard").size());
    EXPECT_EQ((Lines{}), fakeav::Calls("MultiWhiteBoard", 1, "GetCount"));
    EXPECT_EQ((Lines{}), fakeav::Calls("MultiWhiteBoard", 1, "SetCurPage"));

    // A new adaptor binds the new component, with the notify as its sink.
    MultiWBOperateAdaptor b(std::make_shared<RecordingWBDelegate>());
    EXPECT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard());
    EXPECT_EQ(1u, fakeav::Calls("MultiWhiteBoard", 1, "Create").size());
    EXPECT_EQ(0, a.getCount());
}

TEST_F(WBRoomTest, OperationsReachTheComponentWithTheirArgumentsConverted) {
    fakeav::Locked([](fakeav::Settings& s) {
        s.whiteboard.openId = 42;
        s.whiteboard.count = 3;
    });
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    FileListItemObj item;
    item.guidFile = "0000abcd,0001,0002,03,04,05,06,07,08,09,0a";
    item.strFileName = "plan.pdf";
    item.dwFileSize = 900;
    struct Row {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Row> rows = {
        {[&] { EXPECT_EQ(3, a.getCount()); }, "GetCount"},
        {[&] { EXPECT_EQ(0, a.setAccessMode(6)); }, "SetAccessMode 6"},
        {[&] { EXPECT_EQ(0, a.setParentGuid("00001234,0005,0006,0,0,0,0,0,0,0,9")); }, "SetParentGuid 4660 5 6 9"},
        {[&] { a.SetWBFolder("/data/wb/"); }, "SetWBFolder /data/wb/"},
        {[&] { a.setConvertDocOutType(2); }, "SetDefaultConvertDocOutType 2"},
        {[&] { a.setDefaultDownloadPageCount(20); }, "SetDefaultDownloadPageCount 20"},
        {[&] { EXPECT_EQ(42u, a.openWithUserID(7, 2, "/tmp/a.pdf", {1024.9, 768.2}, 5000)); },
         "Open 7 2 /tmp/a.pdf 1024 768 5000"},
        {[&] { EXPECT_EQ(42u, a.openWithUserID(7, 2, &item)); }, "OpenItem 7 2 43981 plan.pdf 900"},
        {[&] { a.uploadDocument(4, true); }, "UploadDocument 4 1"},
        {[&] { a.SetBkColorIndex(4, 3); }, "SetBkColorIndex 4 3"},
        {[&] { a.setCurPage(4, 2); }, "SetCurPage 4 2"},
        {[&] { a.setCurZoom(4, 150); }, "SetCurZoom 4 150"},
        {[&] { a.setRotateAngle(4, 5); }, "SetRotateAngle 4 1"},
        {[&] { a.setRotateAngle(4, -1); }, "SetRotateAngle 4 1"},
        {[&] { a.setRotateAngle(4, 0); }, "SetRotateAngle 4 0"},
        {[&] { a.setRotateAngle(4, int64_t{1} << 32); }, "SetRotateAngle 4 1"},
        {[&] { a.setScroll(4, {10.9, -3.7}); }, "SetScroll 4 10 -3"},
        {[&] { a.setScroll(4, {1e12, -1e12}); }, "SetScroll 4 2147483647 -2147483648"},
        {[&] { a.setActive(4, true); }, "SetActive 4 1"},
        {[&] { a.setIndicator(4, {0.5, 99.99}); }, "SetIndicator 4 0 99"},
        {[&] { a.delObject(4, 1, 1234); }, "DelObject 4 1 1234"},
        {[&] { a.close(4); }, "Close 4"},
        {[&] { a.closeAll(); }, "Clear"},
        {[&] { a.destroy(); }, "Destroy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const size_t before = Board().size();
        row.call();
        const Lines after = Board();
        ASSERT_EQ(before + 1, after.size());
        EXPECT_EQ(row.line, after.back());
    }
    EXPECT_EQ(c.GetWhiteBoard(), MultiWBOperateAdaptor::boundWhiteBoard()) << "destroy keeps the binding";
}

TEST_F(WBRoomTest, AddedDrawingsTravelAsLineObjectsConvertedFromTheRecord) {
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    struct Row {
        std::string name;
        std::function<std::unique_ptr<WBGraphicsObj>()> make;
        std::string converted;   // the journal line after the object id
    };
    const auto pencil = [](int64_t type, std::vector<std::string> points) {
        auto p = std::make_unique<WBPencilGraphics>();
        p->m_obj_type = type;
        p->m_point = std::move(points);
        p->m_point_width = 3;
        p->m_point_color = zmplatform::UIColor::blueColor();
        p->m_line_style = 2;
        return p;
    };
    const std::vector<Row> rows = {
        {"pencil", [&] { return pencil(3, {"{10.7, 20.2}", "{11, 21}"}); },
         "type=3 pts=10,20;11,21; w=3 c=ff0000 style=2"},
        {"unknown type", [&] { return pencil(20, {"{1, 2}"}); }, "type=0 pts=1,2; w=3 c=ff0000 style=2"},
        {"negative type", [&] { return pencil(-3, {}); }, "type=0 pts= w=3 c=ff0000 style=2"},
        {"rectangle", [&] { return pencil(5, {}); }, "type=5 pts= w=3 c=ff0000 style=2"},
        {"no colour",
         [&] {
             auto p = pencil(3, {});
             p->m_point_color.reset();
             return p;
         },
         "type=3 pts= w=3 c=ff00 style=2"},
        {"colour outside 0-1",
         [&] {
             auto p = pencil(3, {});
             p->m_point_color = zmplatform::UIColor(2.0, -1.0, std::nan(""), 1.0);
             return p;
         },
         "type=3 pts= w=3 c=ff style=2"},
        {"line style out of range",
         [&] {
             auto p = pencil(3, {});
             p->m_line_style = 7;
             return p;
         },
         "type=3 pts= w=3 c=ff0000 style=0"},
        {"malformed points", [&] { return pencil(3, {"", "garbage", "{nan, 4}", "{1e300, -1e300}"}); },
         "type=3 pts=0,0;0,0;0,4;2147483647,-2147483648; w=3 c=ff0000 style=2"},
        {"plain record", [] { return std::make_unique<WBGraphicsObj>(); }, "type=0 pts= w=8 c=ff00 style=0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<WBGraphicsObj> record = row.make();
        record->m_id = 5;
        a.addObject(9, 1, record.get());
        const Lines added = Board("AddObject");
        ASSERT_FALSE(added.empty());
        EXPECT_NE(5u, record->m_id);
        EXPECT_EQ("AddObject 9 1 id=" + std::to_string(record->m_id) + " " + row.converted, added.back());
    }
}

TEST_F(WBRoomTest, ARefusedOrMissingDrawingChangesNothingAndAChangeKeepsTheRecordsId) {
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    WBRectGraphics rect;
    rect.m_id = 31;
    rect.m_obj_type = 5;
    rect.m_point = {"{1, 2}"};
    a.addObject(9, -1, &rect);
    EXPECT_EQ(31u, rect.m_id) << "the component refused the object (negative page)";
    EXPECT_EQ("AddObject 9 -1 refused", Board("AddObject").back());
    a.addObject(9, 0, nullptr);
    EXPECT_EQ(1u, Board("AddObject").size()) << "no record: nothing sent";
    EXPECT_EQ(0xFFFFFFFFu, a.openWithUserID(7, 2, nullptr));
    EXPECT_TRUE(Board("OpenItem").empty()) << "no item: nothing opened";

    a.modifyObject(9, 2, &rect);
    EXPECT_EQ("ModifyObject 9 2 id=31 type=5 pts=1,2; w=0 c=ff00 style=0", Board("ModifyObject").back());
    EXPECT_EQ(31u, rect.m_id);
    a.modifyObject(9, -2, &rect);
    EXPECT_EQ("ModifyObject 9 -2 refused", Board("ModifyObject").back());
}

// A drawing travels as a line object, which cannot carry a picture's file: the whiteboard takes
// an object typed as a picture for one (reading its file name and identifier past the line
// object), so such a record is not sent, whichever record class holds it.
TEST_F(WBRoomTest, ARecordTypedAsAPictureIsNotSentAsALineObject) {
    MultiWBOperateAdaptor a(std::make_shared<RecordingWBDelegate>());
    WBPictureGraphics picture;
    picture.m_file_name = "photo.png";
    WBLineGraphics line;
    for (WBGraphicsObj* record : std::vector<WBGraphicsObj*>{&picture, &line}) {
        record->m_id = 77;
        record->m_obj_type = 10;
        a.addObject(9, 1, record);
        a.modifyObject(9, 1, record);
        EXPECT_EQ(77u, record->m_id);
    }
    EXPECT_EQ((Lines{}), Board("AddObject"));
    EXPECT_EQ((Lines{}), Board("ModifyObject"));

    line.m_obj_type = 4;   // the other types still travel
    a.addObject(9, 1, &line);
    EXPECT_EQ(1u, Board("AddObject").size());
}

// The component keeps calling its event sink after the adaptors and their delegates are gone;
// under the address sanitizer a freed sink or delegate would be reported here.
TEST_F(WBRoomTest, EventsAfterTheLastAdaptorIsDestroyedReachNoFreedMemory) {
    auto delegate = std::make_shared<RecordingWBDelegate>();
    std::weak_ptr<RecordingWBDelegate> gone = delegate;
    auto a = std::make_unique<MultiWBOperateAdaptor>(delegate);
    multiwhiteboard::IMultiWhiteBoardNotify* sink = Sink();
    ASSERT_NE(nullptr, sink);
    a.reset();
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    OnDispatcher([sink] {
        multiwhiteboard::WBPencilGraphics stroke;
        stroke.m_point = {{1, 2}, {3, 4}};
        sink->OnAddWBObject(1, 0, &stroke);
        sink->OnModifyWBObject(1, 0, &stroke);
        sink->OnRemoveWBObject(1, 0, stroke.m_id);
        sink->OnAddWB(1, 2, 3, "board", 1);
        sink->OnSetWBBkColor(1, 2, 0xFF);
    });
    SUCCEED();
}

// Events racing the adaptors coming and going: each event reaches a live delegate or none.
TEST_F(WBRoomTest, EventsRacingAdaptorsBeingMadeAndDestroyedStaySafe) {
    auto keep = std::make_unique<MultiWBOperateAdaptor>(std::make_shared<RecordingWBDelegate>());
    multiwhiteboard::IMultiWhiteBoardNotify* sink = Sink();
    ASSERT_NE(nullptr, sink);
    keep.reset();
    std::atomic<bool> stop{false};
    std::thread dispatcher([&] {
        multiwhiteboard::WBTextGraphics text;
        text.m_text = "hello";
        while (!stop.load()) {
            sink->OnAddWBObject(1, 0, &text);
            sink->OnSetCurPage(1, 2);
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto d = std::make_shared<RecordingWBDelegate>();
        MultiWBOperateAdaptor a(d);
        a.setCurPage(1, i);
    }
    stop = true;
    dispatcher.join();
    EXPECT_EQ(nullptr, MultiWBOperateAdaptor::boundNotify());
}

}  // namespace
