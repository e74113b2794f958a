// The shared tree's changes: what the processor writes for each board operation, and what the
// parser makes of the server's node changes and documents, applied to real boards kept by a
// small core.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "multiwhiteboard/XMLDocMsgParser.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"
#include "tests/multiwhiteboard/BoardTestCore.h"

using namespace multiwhiteboard;
using wbtest::GuidText;

namespace {


// A board element as another participant publishes it: board 5 of user 3 with three pages.
std::string BoardText(uint32_t id = 5, const std::string& extra = "") {
    return "<WBItem ID=\"" + std::to_string(id) +
           "\" UserID=\"3\" RightsIndex=\"2\" Name=\"Plan\"><FileList /><Tool Sel=\"2\" Zoom=\"120\" />"
           "<Rotate Angle=\"90\" /><BkColor color=\"1\" /><Indicator X=\"0\" Y=\"0\" />"
           "<Doc Count=\"3\" Width=\"800\" Height=\"600\" Type=\"1\"><Page Id=\"1\" /></Doc>"
           "<Scroll ptX=\"0\" ptY=\"0\" /><Action Name=\"\" />" +
           extra + "</WBItem>";
}

std::string RectText(uint32_t id, int x) {
    return "<Obj ID=\"" + std::to_string(id) + "\" Type=\"5\" LS=\"0\" LW=\"8\" LC=\"65280\" BC=\"65280\" BS=\"0\" "
           "FM=\"0\"><Pt Id=\"1\" X=\"" + std::to_string(x) + "\" Y=\"10\" /><Pt Id=\"2\" X=\"" +
           std::to_string(x + 50) + "\" Y=\"60\" /></Obj>";
}

class XMLDocChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor.SetMsgWriter(&writer);
        parser.Init(&core);
    }
    void Insert(const char* path, const std::string& text) {
        std::string p = path != nullptr ? path : "";
        std::string t = text;
        parser.OnInsertDocNode(2, 0, path != nullptr ? p.data() : nullptr, nullptr, t.data());
    }
    void Modify(const std::string& path, const std::string& text) {
        std::string p = path, t = text;
        parser.OnModifyDocNode(p.data(), t.data());
    }
    void Delete(const std::string& path) {
        std::string p = path;
        parser.OnDelDocNode(p.data());
    }
    // Board 5 as loaded from another participant, with its calls forgotten.
    WBContainer* Board5() {
        Insert(nullptr, BoardText());
        Forget();
        return core.GetWBContainer(5);
    }
    void Forget() {
        notify.Clear();
        files.Clear();
        writer.Clear();
        core.Clear();
    }
    size_t Objects(uint32_t board, int32_t page) {
        WBContainer* c = core.GetWBContainer(board);
        WBPageData* p = c != nullptr ? c->GetPage(page) : nullptr;
        return p == nullptr ? 0 : p->m_graphicsobj_list.size();
    }

    wbtest::RecordingNotify notify;
    wbtest::RecordingFiles files;
    wbtest::RecordingWriter writer;
    XMLDocMsgProcessor processor;
    wbtest::TestCore core{&processor, &files, &notify};
    XMLDocMsgParser parser;
};

TEST_F(XMLDocChangesTest, EachOperationWritesItsNodeChange) {
    auto* rect = static_cast<WBPlaneGraphics*>(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_RECT));
    wbtest::ObjPtr hold(rect);
    rect->m_id = 9;
    WBDataHelper::MakeRectToPointObj(rect, tagRECT{0, 10, 50, 60});
    const std::string rectText = wbtest::ObjText(rect);
    const struct Case {
        std::function<bool()> call;
        std::string line;
    } cases[] = {
        {[&] { return processor.OnInitServerDoc(0); }, "insert 2 1 (null) (null) \"<WBSel Sel=\"0\" />\""},
        {[&] { return processor.OnActiveWB(0x80000001u); }, "modify \"WBSel\" \"<WBSel Sel=\"-2147483647\" />\""},
        {[&] { return processor.OnCloseWB(5); }, "del \"WBItem ID=5\""},
        {[&] { return processor.OnAddFileItem(5, wbtest::kBoardFile, 0xFFFFFFFFu, 0x33, nullptr); },
         "insert 2 0 \"WBItem ID=5/FileList\" (null) \"<File Guid=\"" + wbtest::kBoardFileText +
             "\" Link=\"\" AppID=\"51\" CheckCode=\"-1\" />\""},
        {[&] { return processor.OnRemoveFile(5, wbtest::kBoardFile); }, "del \"WBItem ID=5/FileList/File Guid=" + wbtest::kBoardFileText + "\""},
        {[&] { return processor.OnAddObject(5, 2, rect); },
         "insert 2 0 \"WBItem ID=5/Doc/Page Id=2\" (null) \"" + rectText + "\""},
        {[&] { return processor.OnModifyObject(5, 2, rect); },
         "modify \"WBItem ID=5/Doc/Page Id=2/Obj ID=9\" \"" + rectText + "\""},
        {[&] { return processor.OnRemoveObject(5, 2, rect); }, "del \"WBItem ID=5/Doc/Page Id=2/Obj ID=9\""},
        {[&] { return processor.OnModifyTool(5, 150, 3); },
         "modify \"WBItem ID=5/Tool\" \"<Tool Sel=\"3\" Zoom=\"150\" />\""},
        {[&] { return processor.OnModifyIndicator(5, -1, 2); },
         "modify \"WBItem ID=5/Indicator\" \"<Indicator X=\"-1\" Y=\"2\" />\""},
        {[&] { return processor.OnModifyScroll(5, 7, tagPOINT{3, 4}); },
         "modify \"WBItem ID=5/Scroll\" \"<Scroll ptX=\"3\" ptY=\"4\" />\""},
        {[&] { return processor.OnAction(5, nullptr); }, "modify \"WBItem ID=5/Action\" \"<Action Name=\"\" />\""},
        {[&] { return processor.OnAction(5, "go \"on\""); },
         "modify \"WBItem ID=5/Action\" \"<Action Name='go &quot;on&quot;' />\""},
        {[&] { return processor.OnRotateDoc(5, -90); }, "modify \"WBItem ID=5/Rotate\" \"<Rotate Angle=\"-90\" />\""},
        {[&] { return processor.OnSetViewBkColor(5, 4); }, "modify \"WBItem ID=5/BkColor\" \"<BkColor color=\"4\" />\""},
    };
    for (const Case& c : cases) {
        writer.Clear();
        EXPECT_TRUE(c.call());
        EXPECT_EQ(writer.Calls(), (std::vector<std::string>{c.line}));
    }
    // What the writer refuses is reported.
    writer.accept = false;
    writer.Clear();
    EXPECT_FALSE(processor.OnCloseWB(5));
    // Objects without a written form are not sent at all.
    wbtest::ObjPtr empty(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_RECT));
    writer.Clear();
    EXPECT_FALSE(processor.OnAddObject(5, 1, empty.get()));
    EXPECT_FALSE(processor.OnModifyObject(5, 1, empty.get()));
    EXPECT_FALSE(processor.OnAddObject(5, 1, nullptr));
    EXPECT_FALSE(processor.OnRemoveObject(5, 1, nullptr));
    EXPECT_TRUE(writer.Calls().empty());
}

TEST_F(XMLDocChangesTest, ClearingDeselectsThenDeletesEachBoardInOrder) {
    const uint32_t ids[] = {7, 3, 0xFFFFFFFEu};
    EXPECT_TRUE(processor.OnClearWB(ids, 3));
    EXPECT_EQ(writer.Calls(), (std::vector<std::string>{"modify \"WBSel\" \"<WBSel Sel=\"0\" />\"",
                                                        "del \"WBItem ID=7\"", "del \"WBItem ID=3\"",
                                                        "del \"WBItem ID=-2\""}));
}

TEST_F(XMLDocChangesTest, ABoardInsertedWithoutAPathIsMadeLoadedAndAnnounced) {
    wbtest::CaptureWBLog log;
    Insert(nullptr, BoardText(5, ""));
    EXPECT_TRUE(log.Has("XMLDocMsgParser::InsertWBFileNode, cur to  add new wb or active wb."));
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"Alloc 5"}));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"AddWB 5 3 2 \"Plan\" 1", "InitWB 5 pages 3", "WBReady 5",
                                                        "Page 5 2", "Zoom 5 120", "BkColor 5 1 15465190",
                                                        "Scroll 5 0,0", "Rotate 5 90"}));
    WBContainer* board = core.GetWBContainer(5);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->IsDocOpend());
    EXPECT_EQ(board->GetWBData()->m_status.m_page, 2);
    // The page of a document the board does not know yet is fetched first.
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RecvFile {00000000-0000-0000-0000-000000000000} 1"}));

    // A selection text makes a known board active; of an unknown one nothing.
    Forget();
    Insert(nullptr, "<WBSel Sel=\"5\" />");
    Insert(nullptr, "<WBSel Sel=\"6\" />");
    Insert(nullptr, "<Other />");
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"ActiveWB 5"}));
}

TEST_F(XMLDocChangesTest, ABoardElementMissingWhatItNeedsMakesNoBoard) {
    const std::string full = BoardText();
    auto without = [&](const std::string& part) {
        std::string text = full;
        text.erase(text.find(part), part.size());
        return text;
    };
    const std::string cases[] = {
        without(" ID=\"5\""),
        without(" Name=\"Plan\""),
        without("<FileList />"),
        without("<Tool Sel=\"2\" Zoom=\"120\" />"),
        without("<Doc Count=\"3\" Width=\"800\" Height=\"600\" Type=\"1\"><Page Id=\"1\" /></Doc>"),
        full.substr(0, full.size() - 12),  // cut short
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        Insert(nullptr, text);
        EXPECT_TRUE(core.boards.empty());
        EXPECT_TRUE(notify.Calls().empty());
    }
    // A document that does not load leaves the board made but unannounced.
    std::string badDoc = full;
    badDoc.replace(badDoc.find("Count=\"3\""), 9, "Count=\"0\"");
    Insert(nullptr, badDoc);
    ASSERT_NE(core.GetWBContainer(5), nullptr);
    EXPECT_FALSE(core.GetWBContainer(5)->IsDocOpend());
    EXPECT_FALSE(notify.Has("AddWB 5 3 2 \"Plan\" 1"));
}

TEST_F(XMLDocChangesTest, AnInsertOfTwoObjectsAddsBothAndACutSecondOneOnlyTheFirst) {
    wbtest::CaptureWBLog log;
    Board5();
    Insert("WBItem ID=5/Doc/Page Id=2", RectText(21, 0) + RectText(22, 100));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"AddObj 5 2 " + RectText(21, 0), "AddObj 5 2 " + RectText(22, 100)}));
    EXPECT_EQ(Objects(5, 2), 2u);
    EXPECT_FALSE(log.Has("break"));

    Forget();
    const std::string second = RectText(24, 300);
    Insert("WBItem ID=5/Doc/Page Id=2", RectText(23, 200) + second.substr(0, second.size() - 20));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"AddObj 5 2 " + RectText(23, 200)}));
    EXPECT_TRUE(log.Has("XMLDocMsgParser::InsertWBDocNode after call element.Parse szData = null, break."));
    EXPECT_EQ(Objects(5, 2), 3u);

    // Objects that cannot be read, and pages outside the document, add nothing (and leak nothing).
    Forget();
    Insert("WBItem ID=5/Doc/Page Id=4", RectText(25, 0));
    Insert("WBItem ID=5/Doc/Page Id=0", RectText(26, 0));
    Insert("WBItem ID=5/Doc/Page Id=1", "<Obj ID=\"27\" Type=\"11\" LW=\"1\" LC=\"2\"><Pt Id=\"1\" X=\"1\" Y=\"1\" /></Obj>");
    Insert("WBItem ID=5/Doc/Page Id=1", "<Obj ID=\"28\" LS=\"0\" />");
    Insert("WBItem ID=5/Doc/Page Id=1", "<Obj ID=\"29\" Type=\"5\" LS=\"0\" />");
    Insert("WBItem ID=6/Doc/Page Id=1", RectText(30, 0));
    EXPECT_TRUE(notify.Calls().empty());
    EXPECT_EQ(Objects(5, 1), 0u);
}

TEST_F(XMLDocChangesTest, InsertsAtABoardsPathLoadItsStatusAndFilesButNoIndicator) {
    Board5();
    Insert("WBItem ID=5", "<FileList><File Guid=\"" + wbtest::kBoardFileText +
                              "\" Link=\"TCP:127.0.0.1:9\" AppID=\"51\" CheckCode=\"4242\" /><File Guid=\"bad\" "
                              "Link=\"x\" AppID=\"1\" CheckCode=\"2\" /><File Guid=\"" +
                              wbtest::kBoardFileText + "\" AppID=\"1\" CheckCode=\"2\" /></FileList>");
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"WillRecvFile 5 " + wbtest::kBoardFileText}));
    EXPECT_EQ(files.Calls(),
              (std::vector<std::string>{"AddRemoteFile 5 " + wbtest::kBoardFileText + " 0 0 \"TCP:127.0.0.1:9\" 51 4242",
                                        "RecvFile " + wbtest::kBoardFileText + " 1"}));
    Forget();
    Insert("WBItem ID=5", "<Indicator X=\"4\" Y=\"5\" />");
    Insert("WBItem ID=5", "<Scroll ptX=\"4\" ptY=\"5\" />");
    Insert("WBItem ID=5", "<Action Name=\"x\" />");
    EXPECT_TRUE(notify.Calls().empty());
    Insert("WBItem ID=5", "<Rotate Angle=\"180\" />");
    Insert("WBItem ID=5", "<BkColor color=\"5\" />");
    Insert("WBItem ID=5", "<Tool Sel=\"3\" />");  // no zoom: nothing
    Insert("WBItem ID=5/FileList", "<File Guid=\"" + wbtest::kBoardFileText + "\" Link=\"L\" AppID=\"7\" CheckCode=\"8\" />");
    EXPECT_EQ(notify.Calls(),
              (std::vector<std::string>{"Rotate 5 180", "BkColor 5 5 0", "WillRecvFile 5 " + wbtest::kBoardFileText}));
}

TEST_F(XMLDocChangesTest, ModifiesChangeTheBoardsStatusAndObjectsByTheElementsId) {
    WBContainer* board = Board5();
    ASSERT_NE(board, nullptr);
    Insert("WBItem ID=5/Doc/Page Id=2", RectText(9, 0));
    Forget();
    Modify("WBItem ID=5/Tool", "<Tool Sel=\"3\" Zoom=\"80\" />");
    Modify("WBItem ID=5/Rotate", "<Rotate Angle=\"270\" />");
    Modify("WBItem ID=5/BkColor", "<BkColor color=\"2\" />");
    Modify("WBItem ID=5/Indicator", "<Indicator X=\"7\" Y=\"8\" />");
    Modify("WBItem ID=5/Scroll", "<Scroll ptX=\"9\" ptY=\"10\" />");
    Modify("WBItem ID=5/Action", "<Action Name=\"next\" />");
    Modify("WBSel", "<WBSel Sel=\"5\" />");
    Modify("WBItem ID=5/Doc/Page Id=2/Obj ID=9", RectText(9, 400));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"Page 5 3", "Zoom 5 80", "Rotate 5 270", "BkColor 5 2 15465210",
                                                        "Indicator 5 7,8", "Scroll 5 9,10", "Action 5 \"next\"",
                                                        "ActiveWB 5", "ModifyObj 5 2 " + RectText(9, 400)}));
    EXPECT_EQ(wbtest::ObjText(board->GetPage(2)->m_graphicsobj_list[0]), RectText(9, 400));

    // Elements that cannot be read change nothing.
    Forget();
    Modify("WBItem ID=5/Doc/Page Id=2/Obj ID=9", "<Obj ID=\"9\" LS=\"0\" />");
    Modify("WBItem ID=5/Doc/Page Id=2/Obj ID=9",
           "<Obj ID=\"9\" Type=\"11\" LW=\"1\" LC=\"2\"><Pt Id=\"1\" X=\"1\" Y=\"1\" /></Obj>");
    Modify("WBItem ID=5/Doc/Page Id=2/Obj ID=9", RectText(9, 500).substr(0, 40));
    Modify("WBItem ID=5/Doc/Page Id=3/Obj ID=9", RectText(9, 600));  // not on that page
    Modify("WBItem ID=5/Tool", "<Tool Zoom=\"3\" />");
    Modify("WBItem ID=5/Rotate", "<Rotate />");
    Modify("WBItem ID=5/Indicator", "<Indicator X=\"1\" />");
    Modify("WBItem ID=5/Unknown", "<Unknown />");
    Modify("WBItem ID=5", "<WBItem />");
    EXPECT_TRUE(notify.Calls().empty());
    EXPECT_EQ(wbtest::ObjText(board->GetPage(2)->m_graphicsobj_list[0]), RectText(9, 400));
}

TEST_F(XMLDocChangesTest, DeletesCloseBoardsRemoveFilesAndObjects) {
    Delete("WBItem ID=5");  // no such board
    EXPECT_TRUE(notify.Calls().empty());
    EXPECT_TRUE(core.Calls().empty());

    Board5();
    Insert("WBItem ID=5/Doc/Page Id=1", RectText(9, 0));
    Forget();
    Delete("WBItem ID=5/Doc/Page Id=1/Obj ID=9");
    Delete("WBItem ID=5/FileList/File Guid=" + wbtest::kBoardFileText);
    Delete("WBItem ID=5/FileList/File Guid={nonsense}");
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"RemoveObj 5 1 9", "StopRecvFile 5 " + wbtest::kBoardFileText}));
    EXPECT_EQ(files.Calls(), (std::vector<std::string>{"RemoveFile " + wbtest::kBoardFileText}));
    EXPECT_EQ(Objects(5, 1), 0u);

    Forget();
    Delete("WBItem ID=5");
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"CloseWB 5"}));
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"Free 5"}));
    EXPECT_TRUE(core.boards.empty());
    EXPECT_TRUE(files.Has("RemoveBoardFiles 5"));
}

TEST_F(XMLDocChangesTest, PathsThatNameNoBoardOrLackTheirValuesAreIgnored) {
    Board5();
    Insert("WBItem ID=5/Doc/Page Id=1", RectText(9, 0));
    Forget();
    const char* paths[] = {
        "WBItem",
        "WBItem ID=",
        "WBItem Id=5",
        "WBItm ID=5",
        "Board ID=5/Doc/Page Id=1/Obj ID=9",
        "WBItem ID=5/Doc",
        "WBItem ID=5/Doc/Page",
        "WBItem ID=5/Doc/Page Id=",
        "WBItem ID=5/Doc/Page Id=1",
        "WBItem ID=5/Doc/Page Id=1/Obj",
        "WBItem ID=5/Doc/Page Id=1/Obj ID=",
        "WBItem ID=5/Doc/Page ID=1/Obj ID=9",
        "WBItem ID=5/Doc/Obj ID=9",
        "WBItem ID=5/FileList",
        "WBItem ID=5/FileList/File",
        "WBItem ID=5/FileList/File Guid=",
        "WBItem ID=5/Tool",
        "",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        Delete(path);
        Modify(path, RectText(9, 700));
        // An insert names the page only; what follows it is not read.
        if (path[0] != 0 && std::string(path).rfind("WBItem ID=5/Doc/Page Id=1", 0) != 0) Insert(path, RectText(10, 0));
        EXPECT_TRUE(notify.Calls().empty());
        EXPECT_TRUE(core.Calls().empty());
        EXPECT_EQ(Objects(5, 1), 1u);
    }
    // Absent arguments are no change either.
    parser.OnDelDocNode(nullptr);
    parser.OnModifyDocNode(nullptr, nullptr);
    parser.OnInsertDocNode(2, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(notify.Calls().empty());
}

TEST_F(XMLDocChangesTest, TheWholeDocumentLoadsEveryBoardThenTheSelection) {
    std::string doc = "<WBDoc>" + BoardText(5) + BoardText(6) + "<WBSel Sel=\"6\" /></WBDoc>";
    parser.OnGetDocRep(doc.data(), static_cast<uint32_t>(doc.size()));
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"Alloc 5", "Alloc 6", "GetDocRep"}));
    EXPECT_EQ(notify.Calls().back(), "ActiveWB 6");
    EXPECT_TRUE(notify.Has("AddWB 6 3 2 \"Plan\" 1"));

    // A reply without text still reaches the core; a cut one loads what came before the cut.
    Forget();
    core.boards.clear();
    parser.OnGetDocRep(nullptr, 0);
    std::string empty;
    parser.OnGetDocRep(empty.data(), 0);
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"GetDocRep", "GetDocRep"}));
    Forget();
    std::string cut = "<WBDoc>" + BoardText(7) + BoardText(8).substr(0, 60);
    parser.OnGetDocRep(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"Alloc 7", "GetDocRep"}));
}

TEST_F(XMLDocChangesTest, SessionEventsAreForwardedAndNothingHappensWithoutACore) {
    parser.OnLoginRep(3);
    parser.OnBye();
    parser.OnClearDoc();
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"LoginRep 3", "Bye", "ClearDoc"}));
    XMLDocMsgParser alone;
    std::string text = BoardText();
    alone.OnInsertDocNode(2, 0, nullptr, nullptr, text.data());
    alone.OnGetDocRep(text.data(), static_cast<uint32_t>(text.size()));
    alone.OnLoginRep(0);
    EXPECT_TRUE(notify.Calls().empty());
}

}  // namespace

// A board's document loaded again replaces what the board held: pages and objects are there
// once, the board is announced once. A page count over the bound is refused and logged, and
// the board keeps its document.
TEST_F(XMLDocChangesTest, ADocumentLoadedAgainReplacesTheBoardsContent) {
    wbtest::CaptureWBLog log;
    Board5();
    const std::string doc = "<Doc Count=\"2\" Width=\"800\" Height=\"600\" Type=\"1\"><Page Id=\"1\">" + RectText(41, 0) +
                            "</Page><Page Id=\"2\">" + RectText(42, 10) + "</Page></Doc>";
    for (int load = 1; load <= 3; load++) {
        SCOPED_TRACE(load);
        Insert("WBItem ID=5", doc);
        WBContainer* c = core.GetWBContainer(5);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetWBData()->m_document.m_page_vector.size(), 2u);
        EXPECT_EQ(Objects(5, 1), 1u);
        EXPECT_EQ(Objects(5, 2), 1u);
    }
    size_t announced = 0;
    for (const std::string& call : notify.Calls()) announced += call.rfind("AddWB ", 0) == 0;
    EXPECT_EQ(announced, 0u) << "board 5 was announced when it was made, not again";

    Insert("WBItem ID=5", "<Doc Count=\"65536\" Width=\"800\" Height=\"600\" />");
    EXPECT_EQ(core.GetWBContainer(5)->GetWBData()->m_document.m_page_vector.size(), 2u);
    EXPECT_EQ(Objects(5, 1), 1u);
    EXPECT_TRUE(log.Has("WBDocData::Load refused, page count 65536 out of 1..65535."));
}

// An object inserted under an id the page holds (a server echoing one's own insert, or the same
// insert twice) is held once, with the content of the later insert, at the end of the page.
TEST_F(XMLDocChangesTest, AnInsertOfAnIdThePageHoldsReplacesTheObject) {
    Board5();
    Insert("WBItem ID=5/Doc/Page Id=1", RectText(51, 0) + RectText(52, 10));
    Forget();
    Insert("WBItem ID=5/Doc/Page Id=1", RectText(51, 99));
    EXPECT_EQ(notify.Calls(), (std::vector<std::string>{"ModifyObj 5 1 " + RectText(51, 99)}));
    WBPageData* page = core.GetWBContainer(5)->GetPage(1);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_graphicsobj_list.size(), 2u);
    EXPECT_EQ(page->m_graphicsobj_list[0]->m_id, 52u);
    EXPECT_EQ(page->m_graphicsobj_list[1]->m_id, 51u);
}
