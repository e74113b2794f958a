// One board: opening it from a file item, a name or a picture, what its user's rights let it
// publish, the network's changes reaching the listener, and its file events.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "meetingcore/records/FileListItem.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"
#include "tests/multiwhiteboard/BoardTestCore.h"

using namespace multiwhiteboard;
using wbtest::GuidText;

namespace {


class WBContainerTest : public ::testing::Test {
protected:
    void SetUp() override { processor.SetMsgWriter(&writer); }

    // A shared board of id 5 with the given rights.
    std::unique_ptr<WBContainer> Board(uint32_t access = 0xFFFF, uint32_t mode = WB_OPENMODE_NETSHARE) {
        auto board = std::make_unique<WBContainer>(5);
        EXPECT_TRUE(board->Init(nullptr, &processor, &files, mode, &notify));
        board->SetAccessMode(access);
        return board;
    }
    // A board with a blank document open (one page), its calls forgotten.
    std::unique_ptr<WBContainer> OpenBlank(uint32_t access = 0xFFFF) {
        auto board = Board();
        EXPECT_TRUE(board->OnLocalOpenWithName("blank"));
        board->SetAccessMode(access);
        Forget();
        return board;
    }
    void Forget() {
        notify.Clear();
        files.Clear();
        writer.Clear();
    }
    static WFILELISTITEM Item(uint16_t subFiles, uint16_t w, uint16_t h, uint32_t size) {
        WFILELISTITEM item;
        item.guidFile = wbtest::kBoardFile;
        std::wcscpy(item.strFileDisplayName, L"slides.pdf");
        std::wcscpy(item.strFileName, L"upload-1.pdf");
        std::wcscpy(item.strFileExName, L"pdf");
        item.dwFileSize = size;
        item.dwCheckCode = 4242;
        item.wFileWidth = w;
        item.wFileHeight = h;
        item.wSubFileCount = subFiles;
        item.wFileServerAppID = 0x33;
        std::strcpy(item.strFileServerAddrLink, "TCP:127.0.0.1:9");
        return item;
    }
    static WBGraphicsObj* Rect(uint32_t id, int32_t x) {
        auto* obj = static_cast<WBPlaneGraphics*>(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_RECT));
        obj->m_id = id;
        WBDataHelper::MakeRectToPointObj(obj, tagRECT{x, 10, x + 50, 60});
        return obj;
    }
    static size_t Objects(WBContainer& board, int32_t page) {
        WBPageData* p = board.GetPage(page);
        return p == nullptr ? 0 : p->m_graphicsobj_list.size();
    }

    wbtest::RecordingNotify notify;
    wbtest::RecordingFiles files;
    wbtest::RecordingWriter writer;
    XMLDocMsgProcessor processor;
};

TEST_F(WBContainerTest, AFileItemGivesOnePagePerSubFileAndItsTypeBySizeAndWidth) {
    struct Case {
        uint16_t subFiles, w, h;
        uint32_t size;
        int32_t type;
    } cases[] = {
        {12, 1024, 768, 5000000, 1},   // pages of a converted document
        {12, 0, 768, 5000000, 2},      // no width: one whole file
        {3, 1024, 0, 5000000, 2},      // no height
        {1, 1024, 768, 100000000, 2},  // one sub-file above 99999999 bytes
        {1, 1024, 768, 99999999, 1},
        {2, 1024, 768, 100000000, 1},  // large, but in pages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subFiles) + " " + std::to_string(c.w) + " " + std::to_string(c.size));
        Forget();
        auto board = Board(0);
        ASSERT_TRUE(board->OnLocalOpenWithRemoteFile(Item(c.subFiles, c.w, c.h, c.size)));
        EXPECT_TRUE(board->IsDocOpend());
        EXPECT_EQ(board->GetAccessMode(), 0xFFFFu);
        const WBDocData& doc = board->GetWBData()->m_document;
        EXPECT_EQ(doc.m_doc_type, c.type);
        EXPECT_EQ(doc.m_page_count, c.subFiles);
        ASSERT_EQ(doc.m_page_vector.size(), c.subFiles);
        for (uint32_t i = 0; i < c.subFiles; i++) {
            EXPECT_EQ(doc.m_page_vector[i]->m_page_index, i + 1);
            EXPECT_EQ(doc.m_page_vector[i]->m_page_size.cx, c.w);
            EXPECT_EQ(doc.m_page_vector[i]->m_page_size.cy, c.h);
        }
        EXPECT_EQ(board->GetWBData()->m_status.m_name, "slides.pdf");
        EXPECT_EQ(doc.m_file_name, "slides.pdf");
        EXPECT_EQ(doc.m_filext_name, "pdf");
        EXPECT_FALSE(doc.m_is_save_stream_in_page);  // one file, named in the published board
        // The whole file is fetched at once; pages one range each.
        EXPECT_EQ(files.Calls(), (std::vector<std::string>{"AddRemoteFile 5 " + wbtest::kBoardFileText + " 1 " +
                                                            std::to_string(c.type != 2) +
                                                            " \"TCP:127.0.0.1:9\" 51 4242"}));
    }
}

TEST_F(WBContainerTest, AnOpenedFileItemDownloadsItsFirstPageAndPublishesBoardAndFile) {
    auto board = Board();
    ASSERT_TRUE(board->OnLocalOpenWithRemoteFile(Item(3, 800, 600, 1000)));
    Forget();
    board->OnLocalOpen();
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"InitWB 5 pages 3", "WBReady 5"}));
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RecvFile " + wbtest::kBoardFileText + " 0"}));
    const auto sent = writer.Calls();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("insert 2 0 (null) (null) \"<WBItem ID=\"5\"", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1], "insert 2 0 \"WBItem ID=5/FileList\" (null) \"<File Guid=\"" + wbtest::kBoardFileText +
                           "\" Link=\"TCP:127.0.0.1:9\" AppID=\"51\" CheckCode=\"4242\" />\"");

    // A page turn of a remote document downloads that page first, whatever the rights.
    board->SetAccessMode(0);
    Forget();
    board->OnLocalSetCurPage(3);
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RecvFile " + wbtest::kBoardFileText + " 2"}));
    EXPECT_TRUE(writer.Calls().empty());
    EXPECT_EQ(board->GetWBData()->m_status.m_page, 1);
}

TEST_F(WBContainerTest, AnOpenRefusedLeavesTheBoardUnopenedAndSilent) {
    wbtest::CaptureWBLog log;
    files.addRemote = false;
    auto board = Board();
    EXPECT_FALSE(board->OnLocalOpenWithRemoteFile(Item(2, 800, 600, 1000)));
    EXPECT_TRUE(log.Has("WBContainer::OpenRemoteDoc Fail£¬AddRemoteFile."));
    EXPECT_TRUE(log.Has("WBContainer::OnLocalOpenWithRemoteFile Fail ."));
    EXPECT_FALSE(board->IsDocOpend());

    auto none = Board();
    EXPECT_FALSE(none->OnLocalOpenWithRemoteFile(Item(0, 800, 600, 1000)));
    EXPECT_TRUE(log.Has("WBContainer::OpenRemoteDoc Fail."));
    EXPECT_FALSE(none->OnLocalOpenWithName(nullptr));
    const tagSIZE size{640, 480};
    EXPECT_FALSE(none->OnLocalOpenWithPicture("p", "/tmp/p.png", size, 0));
    EXPECT_FALSE(none->OnLocalOpenWithPicture("p", "/tmp/p.png", tagSIZE{0, 480}, 10));
    EXPECT_FALSE(none->OnLocalOpenWithWB("/tmp/a.wwb"));
    EXPECT_FALSE(none->OnLocalOpenWithConvert("/tmp/a.doc"));
    Forget();
    board->OnLocalOpen();
    none->OnLocalOpen();
    EXPECT_TRUE(notify.Calls().empty());
    EXPECT_TRUE(writer.Calls().empty());
}

TEST_F(WBContainerTest, ABlankBoardHasOnePageAndPublishesItsWholeRecord) {
    auto board = Board();
    board->SetWBUserID(3);
    board->SetWBRightsIndex(2);
    ASSERT_TRUE(board->OnLocalOpenWithName("Sketch & notes"));
    ASSERT_EQ(board->GetWBData()->m_document.m_page_vector.size(), 1u);
    EXPECT_EQ(board->GetPage(1)->m_page_size.cx, 800);
    EXPECT_EQ(board->GetPage(1)->m_page_size.cy, 1024);
    EXPECT_EQ(board->GetPage(2), nullptr);
    EXPECT_EQ(board->GetPage(0), nullptr);
    board->OnLocalOpen();
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"InitWB 5 pages 1", "WBReady 5"}));
    EXPECT_EQ(writer.Calls(),
              (std::vector<std::string>{
                  "insert 2 0 (null) (null) \"<WBItem ID=\"5\" UserID=\"3\" RightsIndex=\"2\" "
                  "Name=\"Sketch &amp; notes\"><FileList /><Tool Sel=\"1\" Zoom=\"-1\" /><Rotate Angle=\"0\" />"
                  "<BkColor color=\"0\" /><Indicator X=\"0\" Y=\"0\" /><Doc Count=\"1\" Width=\"800\" "
                  "Height=\"1024\" Type=\"1\"><Page Id=\"1\" /></Doc><Scroll ptX=\"0\" ptY=\"0\" />"
                  "<Action Name=\"\" /></WBItem>\""}));
    EXPECT_TRUE(files.Calls().empty());
}

TEST_F(WBContainerTest, ABoardWithoutANameOrRecordIsNotPublished) {
    WBData data;
    EXPECT_FALSE(processor.OnDocOpened(5, true, &data));
    EXPECT_FALSE(processor.OnDocOpened(5, true, nullptr));
    EXPECT_TRUE(writer.Calls().empty());
    // An empty name given to a board becomes a name of its own, so the board is published.
    auto board = Board();
    board->SetName("");
    EXPECT_EQ(board->GetWBData()->m_status.m_name, "NULL NAME");
}

TEST_F(WBContainerTest, APictureOfASharedBoardGetsAFileAPageBackgroundAndAnUpload) {
    auto board = Board();
    ASSERT_TRUE(board->OnLocalOpenWithPicture("ignored", "/tmp/pics/photo.PNG", tagSIZE{640, 480}, 1234));
    const WBDocData& doc = board->GetWBData()->m_document;
    const std::string guid = GuidText(doc.m_file_guid);
    EXPECT_NE(doc.m_file_guid, _GUID{});
    EXPECT_FALSE(doc.m_is_save_stream_in_page);
    EXPECT_EQ(doc.m_file_name, "photo.PNG");
    EXPECT_EQ(doc.m_filext_name, "PNG");
    EXPECT_EQ(board->GetWBData()->m_status.m_name, "photo");
    WBPageData* page = board->GetPage(1);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->m_bg, nullptr);
    EXPECT_EQ(page->m_bg->m_file_name, "photo.PNG");
    EXPECT_EQ(page->m_bg->m_file_stream_length, 1234u);
    EXPECT_EQ(page->m_page_size.cx, 640);
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"AddLocalMainFile 5 " + guid +
                                                        " 0 1 \"photo\" \"/tmp/pics/\" \"photo.PNG\" \"PNG\" 640x480"}));
    Forget();
    board->OnLocalOpen();
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"InitWB 5 pages 1", "WBReady 5", "CanSendFile 5 " + guid}));
    ASSERT_EQ(writer.Calls().size(), 1u);
    EXPECT_NE(writer.Calls()[0].find("<BG Guid=\"" + guid + "\" Name=\"photo.PNG\" ExName=\"PNG\" />"),
              std::string::npos);
    board->OnLocalUploadDocument(true);
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"SendFile " + guid + " 1"}));

    // Alone on the device, the picture is only shown.
    Forget();
    auto local = Board(0xFFFF, WB_OPENMODE_LOCAL);
    ASSERT_TRUE(local->OnLocalOpenWithPicture("p", "/tmp/pics/photo.png", tagSIZE{640, 480}, 1234));
    EXPECT_EQ(local->GetPage(1)->m_bg, nullptr);
    EXPECT_TRUE(files.Calls().empty());
    // A path that names no picture opens a plain board.
    auto text = Board();
    ASSERT_TRUE(text->OnLocalOpenWithPicture("p", "/tmp/pics/notes.txt", tagSIZE{640, 480}, 10));
    EXPECT_EQ(text->GetWBData()->m_document.m_file_guid, _GUID{});
    EXPECT_TRUE(files.Calls().empty());
}

TEST_F(WBContainerTest, RightsDecideWhatIsPublishedAndWhatChangesLocally) {
    struct Case {
        uint32_t access;
        bool publish;
        bool publishPage;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {8, false, true}, {0xFFFF, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        auto board = OpenBlank(c.access);
        board->OnLocalSetCurZoom(150);
        EXPECT_EQ(board->GetWBData()->m_status.m_zoom, c.publish ? 150 : -1);
        board->OnLocalSetRotateAngle(static_cast<WBEmangle>(WB_ROTATE_CLOCKWISE));
        EXPECT_EQ(board->GetWBData()->m_status.m_roatationangle, 90);  // always turned locally
        board->OnLocalSetCurPage(2);
        EXPECT_EQ(board->GetWBData()->m_status.m_page, c.publishPage ? 2 : 1);
        board->OnLocalSetActive(true);
        board->OnLocalSetActive(false);
        board->OnLocalSetIndicator(tagPOINT{4, 5});
        board->OnLocalSetBkColorIndex(2);
        std::vector<std::string> want;
        if (c.publish) want.push_back("modify \"WBItem ID=5/Tool\" \"<Tool Sel=\"1\" Zoom=\"150\" />\"");
        if (c.publish) want.push_back("modify \"WBItem ID=5/Rotate\" \"<Rotate Angle=\"90\" />\"");
        if (c.publishPage) want.push_back(std::string("modify \"WBItem ID=5/Tool\" \"<Tool Sel=\"2\" Zoom=\"") +
                                          (c.publish ? "150" : "-1") + "\" />\"");
        if (c.publish) {
            want.push_back("modify \"WBSel\" \"<WBSel Sel=\"5\" />\"");
            want.push_back("modify \"WBItem ID=5/Indicator\" \"<Indicator X=\"4\" Y=\"5\" />\"");
            want.push_back("modify \"WBItem ID=5/BkColor\" \"<BkColor color=\"2\" />\"");
        }
        EXPECT_EQ(writer.Calls(), want);
    }
    // A board that is not shared publishes nothing whatever the rights.
    Forget();
    auto local = Board(0xFFFF, WB_OPENMODE_LOCAL);
    local->OnLocalSetCurZoom(150);
    local->OnLocalSetCurPage(2);
    EXPECT_TRUE(writer.Calls().empty());
}

TEST_F(WBContainerTest, RotationStepsNinetyDegreesAndWrapsAtAFullTurn) {
    struct Case {
        int32_t from;
        int32_t direction;
        int32_t to;
    } cases[] = {{270, WB_ROTATE_CLOCKWISE, 0},      {-270, WB_ROTATE_ANTICLOCKWISE, 0},
                 {-300, WB_ROTATE_ANTICLOCKWISE, -30}, {0, WB_ROTATE_CLOCKWISE, 90},
                 {0, WB_ROTATE_ANTICLOCKWISE, -90},    {180, WB_ROTATE_ANTICLOCKWISE, 90},
                 {300, WB_ROTATE_CLOCKWISE, 30},       {90, 7, 90},
                 // Angles a peer set at the ends of the range still turn and wrap.
                 {INT32_MAX, WB_ROTATE_CLOCKWISE, 217}, {INT32_MIN, WB_ROTATE_ANTICLOCKWISE, -218},
                 {INT32_MIN, WB_ROTATE_CLOCKWISE, INT32_MIN + 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.direction));
        auto board = OpenBlank();
        board->OnNetSetRotateAngle(c.from);
        Forget();
        board->OnLocalSetRotateAngle(static_cast<WBEmangle>(c.direction));
        EXPECT_EQ(board->GetWBData()->m_status.m_roatationangle, c.to);
        EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"modify \"WBItem ID=5/Rotate\" \"<Rotate Angle=\"" +
                                                            std::to_string(c.to) + "\" />\""}));
    }
}

TEST_F(WBContainerTest, TheSameScrollTwicePublishesOnce) {
    auto board = OpenBlank();
    board->OnLocalSetScroll(tagPOINT{0, 0});  // where it already is
    board->OnLocalSetScroll(tagPOINT{30, -40});
    board->OnLocalSetScroll(tagPOINT{30, -40});
    EXPECT_EQ(writer.Calls(),
              (std::vector<std::string>{"modify \"WBItem ID=5/Scroll\" \"<Scroll ptX=\"30\" ptY=\"-40\" />\""}));
    EXPECT_EQ(board->GetWBData()->m_status.m_lefttop_position, (tagPOINT{30, -40}));
}

TEST_F(WBContainerTest, ABackgroundChosenHereIsCarriedByTheWholeBoardPublishedLater) {
    auto board = OpenBlank();
    board->OnLocalSetBkColorIndex(3);
    board->OnLocalSetBkColorIndex(9);  // no such colour: the shown colour stays
    EXPECT_EQ(board->GetWBData()->m_status.m_bkcolor, 0xFAF3E1u);
    EXPECT_EQ(board->GetWBData()->m_status.m_bkcolor_index, 3);
    Forget();
    ASSERT_TRUE(processor.OnDocOpened(5, true, board->GetWBData()));
    ASSERT_EQ(writer.Calls().size(), 1u);
    EXPECT_NE(writer.Calls()[0].find("<BkColor color=\"3\" />"), std::string::npos) << writer.Calls()[0];
}

TEST_F(WBContainerTest, PictureObjectsNeedAPictureFileAndTheirFolderIsNeverTheBoards) {
    auto board = OpenBlank();
    auto* text = static_cast<WBPictureGraphics*>(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE));
    WBDataHelper::MakeRectToPointObj(text, tagRECT{0, 0, 10, 10});
    text->m_file_name = "/home/user/notes.txt";
    board->OnLocalAddObject(1, text);  // freed (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(Objects(*board, 1), 0u);
    EXPECT_TRUE(writer.Calls().empty());
    EXPECT_TRUE(files.Calls().empty());

    auto* pic = static_cast<WBPictureGraphics*>(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE));
    WBDataHelper::MakeRectToPointObj(pic, tagRECT{0, 0, 10, 10});
    pic->m_file_name = "/home/user/cat.jpg";
    const std::string guid = GuidText(pic->m_file_guid);
    board->OnLocalAddObject(1, pic);
    EXPECT_EQ(Objects(*board, 1), 1u);
    EXPECT_EQ(pic->m_file_name, "cat.jpg");
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"AddLocalFile 5 " + guid + " 0 \"/home/user/\" \"cat.jpg\"",
                                                        "SendFile " + guid + " 0"}));
    ASSERT_EQ(writer.Calls().size(), 1u);
    EXPECT_EQ(writer.Calls()[0].rfind("insert 2 0 \"WBItem ID=5/Doc/Page Id=1\" (null) \"<Obj ID=", 0), 0u);
}

// An object the board cannot write for the others (a rectangle, text or picture without its
// eight corner points, a line of one point) is refused whole: it is neither kept, published nor
// has its file sent, and a change of a kept object into such a shape leaves the object as it was.
TEST_F(WBContainerTest, ObjectsTheBoardCannotWriteAreRefused) {
    struct Case {
        const char* what;
        WBObjectType type;
        std::vector<tagPOINT> points;
    };
    const Case cases[] = {
        {"picture of two points", WB_OBJ_PICTURE, {{2, 2}, {22, 17}}},
        {"rectangle of two points", WB_OBJ_RECT, {{2, 2}, {22, 17}}},
        {"text of no point", WB_OBJ_TEXT, {}},
        {"stroke of one point", WB_OBJ_PENCIL, {{4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wbtest::CaptureWBLog log;
        auto board = OpenBlank();
        auto* obj = static_cast<WBPointGraphics*>(WBDataHelper::AllocWBGraphicsObj(c.type));
        obj->m_point = c.points;
        if (c.type == WB_OBJ_PICTURE) static_cast<WBPictureGraphics*>(obj)->m_file_name = "/home/user/cat.jpg";
        board->OnLocalAddObject(1, obj);  // freed
        EXPECT_EQ(Objects(*board, 1), 0u);
        EXPECT_TRUE(writer.Calls().empty());
        EXPECT_TRUE(files.Calls().empty());
        EXPECT_TRUE(log.Has("WBContainer::OnLocalAddObject Fail"));

        // A kept object of the type changed into such a shape stays as it was.
        auto* good = static_cast<WBPointGraphics*>(WBDataHelper::AllocWBGraphicsObj(c.type));
        good->m_id = 77;
        if (c.type == WB_OBJ_PENCIL)
            good->m_point = {{1, 1}, {5, 5}};
        else
            WBDataHelper::MakeRectToPointObj(good, tagRECT{0, 0, 10, 10});
        if (c.type == WB_OBJ_PICTURE) static_cast<WBPictureGraphics*>(good)->m_file_name = "/home/user/cat.jpg";
        board->OnLocalAddObject(1, good);
        ASSERT_EQ(Objects(*board, 1), 1u);
        const std::string before = wbtest::ObjText(board->GetPage(1)->m_graphicsobj_list[0]);
        Forget();
        std::unique_ptr<WBGraphicsObj, wbtest::ObjDeleter> change(WBDataHelper::AllocWBGraphicsObj(c.type));
        static_cast<WBPointGraphics*>(change.get())->m_point = c.points;
        change->m_id = 77;
        board->OnLocalModifyObject(1, change.get());
        EXPECT_EQ(wbtest::ObjText(board->GetPage(1)->m_graphicsobj_list[0]), before);
        EXPECT_TRUE(writer.Calls().empty());
    }
}

TEST_F(WBContainerTest, ObjectsGoOnlyToPagesThatExist) {
    wbtest::CaptureWBLog log;
    auto board = OpenBlank();
    board->OnLocalAddObject(2, Rect(77, 0));  // freed
    EXPECT_TRUE(log.Has("WBContainer::OnLocalAddObject Fail."));
    board->OnNetAddObject(0, Rect(78, 0));  // freed
    EXPECT_EQ(Objects(*board, 1), 0u);
    EXPECT_TRUE(writer.Calls().empty());
    EXPECT_TRUE(notify.Calls().empty());

    board->OnLocalAddObject(1, Rect(77, 0));
    Forget();
    std::unique_ptr<WBGraphicsObj, wbtest::ObjDeleter> other(Rect(99, 5));
    board->OnLocalModifyObject(1, other.get());
    EXPECT_TRUE(log.Has("WBContainer::OnLocalModifyObject Fail, nPage 1,{99,5}."));
    board->OnNetModifyObject(1, other.get());
    EXPECT_TRUE(log.Has("WBContainer::OnNetModifyObject Fail"));
    board->OnNetDelObject(1, 99);
    EXPECT_TRUE(log.Has("WBContainer::OnNetDelObject Fail"));
    board->OnLocalDelObject(3, 77);
    EXPECT_TRUE(log.Has("WBContainer::OnLocalDelObject Fail."));
    EXPECT_EQ(Objects(*board, 1), 1u);
    EXPECT_TRUE(writer.Calls().empty());
    EXPECT_TRUE(notify.Calls().empty());

    // A change of the stored object: its content is copied, the stored one is published.
    std::unique_ptr<WBGraphicsObj, wbtest::ObjDeleter> moved(Rect(77, 300));
    board->OnLocalModifyObject(1, moved.get());
    EXPECT_NE(board->GetPage(1)->m_graphicsobj_list[0], moved.get());
    EXPECT_EQ(wbtest::ObjText(board->GetPage(1)->m_graphicsobj_list[0]), wbtest::ObjText(moved.get()));
    EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"modify \"WBItem ID=5/Doc/Page Id=1/Obj ID=77\" \"" +
                                                        wbtest::ObjText(moved.get()) + "\""}));
}

TEST_F(WBContainerTest, ARemovalIsPublishedUnderThePageTheObjectLeft) {
    auto board = Board();
    ASSERT_TRUE(board->OnLocalOpenWithRemoteFile(Item(3, 800, 600, 1000)));
    board->OnLocalAddObject(2, Rect(41, 0));
    Forget();
    ASSERT_EQ(board->GetWBData()->m_status.m_page, 1);  // the board shows page 1
    board->OnLocalDelObject(2, 41);
    EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"del \"WBItem ID=5/Doc/Page Id=2/Obj ID=41\""}));
    EXPECT_EQ(Objects(*board, 2), 0u);
}

TEST_F(WBContainerTest, RemovingAPicturePublishesTheObjectThenItsFile) {
    auto board = OpenBlank();
    auto* pic = static_cast<WBPictureGraphics*>(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE));
    WBDataHelper::MakeRectToPointObj(pic, tagRECT{0, 0, 10, 10});
    pic->m_id = 0xFFFFFFF0u;  // written as a signed number
    pic->m_file_name = "/home/user/cat.png";
    const std::string guid = GuidText(pic->m_file_guid);
    board->OnLocalAddObject(1, pic);
    Forget();
    board->OnLocalDelObject(1, 0xFFFFFFF0u);
    EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"del \"WBItem ID=5/Doc/Page Id=1/Obj ID=-16\"",
                                                        "del \"WBItem ID=5/FileList/File Guid=" + guid + "\""}));
    EXPECT_EQ(Objects(*board, 1), 0u);
}

TEST_F(WBContainerTest, NetworkChangesReachTheListenerOnlyWhenTheyChangeSomething) {
    auto board = Board();
    ASSERT_TRUE(board->OnLocalOpenWithRemoteFile(Item(3, 800, 600, 1000)));
    Forget();
    board->OnNetSetCurPage(1);  // the current page
    board->OnNetSetCurZoom(-1);
    board->OnNetSetRotateAngle(0);
    board->OnNetAction("");
    board->OnNetAction(nullptr);
    EXPECT_TRUE(notify.Calls().empty());
    EXPECT_TRUE(files.Calls().empty());

    board->OnNetSetCurPage(3);
    board->OnNetSetCurZoom(200);
    board->OnNetSetRotateAngle(-90);
    board->OnNetSetBkColorIndex(5);
    board->OnNetSetBkColorIndex(17);  // kept as given; the colour stays
    board->OnNetSetScroll(tagPOINT{1, 2});
    board->OnNetSetIndicator(tagPOINT{3, 4});
    board->OnNetActive(true);
    board->OnNetAction("next");
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"Page 5 3", "Zoom 5 200", "Rotate 5 -90", "BkColor 5 5 0",
                                                        "BkColor 5 17 0", "Scroll 5 1,2", "Indicator 5 3,4",
                                                        "ActiveWB 5", "Action 5 \"next\""}));
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RecvFile " + wbtest::kBoardFileText + " 2"}));
    const WBStatusData& s = board->GetWBData()->m_status;
    EXPECT_EQ(s.m_page, 3);
    EXPECT_EQ(s.m_zoom, 200);
    EXPECT_EQ(s.m_bkcolor_index, 17);
    EXPECT_EQ(s.m_indicator_point, (tagPOINT{3, 4}));
    EXPECT_TRUE(writer.Calls().empty());  // nothing goes back out
}

TEST_F(WBContainerTest, ANetworkRemovalIsToldWhileTheObjectIsStillThere) {
    auto board = OpenBlank();
    board->OnNetAddObject(1, Rect(12, 0));
    bool seen = false;
    notify.onRemove = [&](uint32_t, int32_t page, uint32_t id) {
        WBPageData* p = board->GetPage(page);
        seen = p != nullptr && p->m_graphicsobj_list.size() == 1 && p->m_graphicsobj_list[0]->m_id == id;
    };
    board->OnNetDelObject(1, 12);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Objects(*board, 1), 0u);
    EXPECT_TRUE(notify.Has("RemoveObj 5 1 12"));
}

TEST_F(WBContainerTest, FileEventsReportProgressInPercentAndPagesAsTheyArrive) {
    auto board = Board();
    ASSERT_TRUE(board->OnLocalOpenWithRemoteFile(Item(3, 800, 600, 1000)));
    const _GUID other = {0xABCD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const std::string otherText = GuidText(other);
    Forget();
    board->OnFileProgress(other, false, 200, 50);
    board->OnFileProgress(other, true, 3, 2);
    board->OnFileProgress(other, true, 0, 0);
    board->OnFileProgress(wbtest::kBoardFile, false, 200, 50);  // pages of the document report one by one instead
    board->OnFileError(other, true);
    board->OnFileError(other, false);
    board->OnFileFinished(other, true);
    board->OnFileFinished(other, false);
    EXPECT_EQ(notify.Calls(),
              (std::vector<std::string>{"RecvProgress 5 " + otherText + " 25", "SendProgress 5 " + otherText + " 66",
                                        "SendProgress 5 " + otherText + " 0", "SendProgress 5 " + otherText + " -1",
                                        "RecvProgress 5 " + otherText + " -1", "SendComplete 5 " + otherText,
                                        "RecvComplete 5 " + otherText}));

    // A page of the document gets its picture as it arrives.
    Forget();
    WSUBFILEITEM item{};
    std::wcscpy(item.szFilePath, L"/tmp/recv/{x}/page2.jpg");
    board->OnGetSubFile(wbtest::kBoardFile, 1, &item);
    board->OnGetSubFile(wbtest::kBoardFile, 3, &item);  // no fourth page
    board->OnGetSubFile(other, 0, &item);  // not the document
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"RecvSubFile 5 " + wbtest::kBoardFileText + " 1 page2.jpg"}));
    ASSERT_NE(board->GetPage(2)->m_bg, nullptr);
    EXPECT_EQ(board->GetPage(2)->m_bg->m_file_name, "page2.jpg");
}

TEST_F(WBContainerTest, AnnouncedFilesAreFetchedCurrentPageFirstAndRemovedFilesStopped) {
    auto board = OpenBlank();
    WBDocData& doc = board->GetWBData()->m_document;
    doc.m_file_guid = wbtest::kBoardFile;
    doc.m_page_count = 4;
    board->OnNetSetCurPage(3);
    Forget();
    board->OnNetRecvWBFile(wbtest::kBoardFile, "TCP:127.0.0.1:7", 0x44, 99);
    const _GUID other = {0xABCD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    board->OnNetRecvWBFile(other, "TCP:127.0.0.1:8", 0x45, 98);
    board->OnNetRemoveWBFile(other);
    EXPECT_EQ(files.Calls(),
              (std::vector<std::string>{"AddRemoteFile 5 " + wbtest::kBoardFileText + " 1 1 \"TCP:127.0.0.1:7\" 68 99",
                                        "RecvFile " + wbtest::kBoardFileText + " 2",
                                        "AddRemoteFile 5 " + GuidText(other) + " 0 0 \"TCP:127.0.0.1:8\" 69 98",
                                        "RecvFile " + GuidText(other) + " 2", "RemoveFile " + GuidText(other)}));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"WillRecvFile 5 " + wbtest::kBoardFileText,
                                                        "WillRecvFile 5 " + GuidText(other),
                                                        "StopRecvFile 5 " + GuidText(other)}));
    // The main file's place is kept: a page turn now downloads that page first.
    Forget();
    board->OnLocalSetCurPage(4);
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RecvFile " + wbtest::kBoardFileText + " 3"}));

    // The lowest page number a peer can name asks for the sub-file below it in 32 bits.
    Forget();
    board->OnNetSetCurPage(INT32_MIN);
    board->OnNetRecvWBFile(other, "TCP:127.0.0.1:8", 0x45, 98);
    board->OnLocalSetCurPage(INT32_MIN);
    EXPECT_EQ(files.Calls(),
              (std::vector<std::string>{"RecvFile " + wbtest::kBoardFileText + " 2147483647",
                                        "AddRemoteFile 5 " + GuidText(other) + " 0 0 \"TCP:127.0.0.1:8\" 69 98",
                                        "RecvFile " + GuidText(other) + " 2147483647",
                                        "RecvFile " + wbtest::kBoardFileText + " 2147483647"}));
}

TEST_F(WBContainerTest, ClosingPublishesTheCloseAndRemovesTheBoardsFiles) {
    auto board = OpenBlank();
    board->OnLocalClose();
    EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"del \"WBItem ID=5\""}));
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RemoveBoardFiles 5"}));
    EXPECT_FALSE(board->IsDocOpend());
}

TEST_F(WBContainerTest, SetUpNeedsItsListenerFileListAndForASharedBoardItsProcessor) {
    wbtest::CaptureWBLog log;
    WBContainer a(1);
    EXPECT_FALSE(a.Init(nullptr, &processor, &files, WB_OPENMODE_NETSHARE, nullptr));
    EXPECT_FALSE(a.Init(nullptr, &processor, nullptr, WB_OPENMODE_NETSHARE, &notify));
    EXPECT_TRUE(log.Has("WBContainer::Init Fail, NULL == pMultiWhiteBoardNotify || NULL == pFileManager."));
    a.SetOpentMode(WB_OPENMODE_NETSHARE);
    EXPECT_FALSE(a.Init(nullptr, nullptr, &files, WB_OPENMODE_NETSHARE, &notify));
    EXPECT_TRUE(log.Has("WBContainer::Init Fail, m_open_mode == WB_OPENMODE_NETSHARE && NULL == pDocProcessor."));
    EXPECT_TRUE(a.Init(nullptr, &processor, &files, WB_OPENMODE_NETSHARE, &notify));
}

TEST(WBContainerIds, BoardsWithoutAnIdTakeTheCounterPlusTheTickShifted) {
    WBASELIB::TestClock::Install(true);
    const uint32_t tick = WBASELIB::GetTickCount();
    WBContainer a(0), b(0);
    WBASELIB::TestClock::Advance(3);
    WBContainer c(0);
    WBASELIB::TestClock::Uninstall();
    const uint32_t counter = a.GetWBID() - (tick << 16) - 65536000u;
    EXPECT_GE(counter, 1u);
    EXPECT_EQ(b.GetWBID(), a.GetWBID() + 1);
    EXPECT_EQ(c.GetWBID(), a.GetWBID() + 2 + (3u << 16));
    WBContainer given(77);
    EXPECT_EQ(given.GetWBID(), 77u);
}

}  // namespace
