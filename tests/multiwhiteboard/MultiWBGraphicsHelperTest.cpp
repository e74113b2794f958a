#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "multiwhiteboard/MultiWBGraphicsHelper.h"
#include "tests/multiwhiteboard/WBBoardTestSupport.h"

using namespace multiwhiteboard;

namespace {

using wbtest::NoServicesFactory;

// Answers IID_IWMultiWhiteBoard when `board` is set; counts references.
class FakeBoard : public IUnknown {
public:
    explicit FakeBoard(bool board) : m_board(board) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (m_board && iid == IID_IWMultiWhiteBoard) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    int refs = 1;

private:
    bool m_board;
};

class GraphicsHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WDllCreateComponent_MultiWhiteBoard(CLSID_MultiWBGraphicsHelper, IID_IMultiWBGraphicsHelper, nullptr,
                                                      &factory, reinterpret_cast<void**>(&helper)),
                  S_OK);
        ASSERT_NE(helper, nullptr);
    }
    void TearDown() override {
        if (helper) helper->Release();
    }
    NoServicesFactory factory;
    IMultiWBGraphicsHelper* helper = nullptr;
};

TEST(GraphicsHelperModule, NeedsAFactoryAndListsTheThreeComponents) {
    int32_t result = 0;
    EXPECT_EQ(IMultiWBGraphicsHelperImp::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);

    const ComponentTemplate* table = nullptr;
    int32_t count = 0;
    ASSERT_EQ(WDllGetComponentObject_MultiWhiteBoard(&table, &count), S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(table[0].m_pszName, "MultiWhiteBoard");
    EXPECT_STREQ(table[1].m_pszName, "MultiWBGraphicsHelper");
    EXPECT_STREQ(table[2].m_pszName, "RemoteFileConvert");
    NoServicesFactory factory;
    void* p = nullptr;
    // The whiteboard itself is made by its entry too.
    ASSERT_EQ(WDllCreateComponent_MultiWhiteBoard(*table[0].m_pClsid, IID_IWMultiWhiteBoard, nullptr, &factory, &p),
              S_OK);
    ASSERT_NE(p, nullptr);
    static_cast<IWMultiWhiteBoard*>(p)->Release();
}

TEST_F(GraphicsHelperTest, InitializeKeepsOnlyAWhiteboard) {
    EXPECT_EQ(helper->Initialize(nullptr), 1);
    FakeBoard notABoard(false), board(true);
    EXPECT_EQ(helper->Initialize(&notABoard), E_NOINTERFACE);
    EXPECT_EQ(helper->Initialize(&board), S_OK);
    EXPECT_EQ(board.refs, 2);
    helper->Release();
    helper = nullptr;
    EXPECT_EQ(board.refs, 1);   // given back with the helper
}

TEST_F(GraphicsHelperTest, AllocatesByTypeAndCopiesWholeObjects) {
    for (int type : {0, 11, 12, 13, 14}) EXPECT_EQ(helper->AllocEmptyWBGraphicsObj(type), nullptr) << type;
    EXPECT_EQ(helper->AllocWBGraphicsObj(nullptr), nullptr);
    // Objects of types 11 to 13 can be made directly but not copied through the helper.
    WBPointGraphics point;
    WBLineGraphics line;
    WBPlaneGraphics plane;
    for (WBGraphicsObj* src : std::vector<WBGraphicsObj*>{&point, &line, &plane})
        EXPECT_EQ(helper->AllocWBGraphicsObj(src), nullptr) << src->m_obj_type;

    WBGraphicsObj* text = helper->AllocEmptyWBGraphicsObj(WB_OBJ_TEXT);
    ASSERT_NE(text, nullptr);
    static_cast<WBTextGraphics*>(text)->m_text = "note";
    static_cast<WBTextGraphics*>(text)->m_point = {{1, 2}};
    WBGraphicsObj* copy = helper->AllocWBGraphicsObj(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_EQ(copy->m_id, text->m_id);
    EXPECT_EQ(static_cast<WBTextGraphics*>(copy)->m_text, "note");
    EXPECT_EQ(static_cast<WBTextGraphics*>(copy)->m_point.size(), 1u);
    EXPECT_EQ(helper->FreeWBGraphincsObj(&text), S_OK);
    EXPECT_EQ(helper->FreeWBGraphincsObj(&copy), S_OK);
    EXPECT_EQ(helper->FreeWBGraphincsObj(nullptr), S_OK);
}

TEST_F(GraphicsHelperTest, ModifyPointTakesOnlyWidthsTwoToEight) {
    WBPencilGraphics pencil;
    WBGraphicsObj* obj = &pencil;
    struct Case {
        uint32_t width;
        uint8_t after;
    } cases[] = {{1, 8}, {9, 8}, {2, 2}, {8, 8}, {0, 8}, {258, 8}};
    for (const Case& c : cases) {
        pencil.m_point_width = 8;
        EXPECT_EQ(helper->ModifyPointAttributes(&obj, nullptr, &c.width, nullptr), obj);
        EXPECT_EQ(pencil.m_point_width, c.after) << c.width;
    }
    const std::vector<tagPOINT> pts = {{1, 1}, {2, 2}};
    const uint32_t colour = 0xABCDEF;
    EXPECT_EQ(helper->ModifyPointAttributes(&obj, &pts, nullptr, &colour), obj);
    EXPECT_EQ(pencil.m_point, pts);
    EXPECT_EQ(pencil.m_point_color, colour);
}

TEST_F(GraphicsHelperTest, ModifyCallsLeaveObjectsOfAnotherClassOrNoArgumentsAlone) {
    WBPencilGraphics pencil;
    WBRectGraphics rect;
    WBTextGraphics text;
    WBPictureGraphics picture;
    WBHandGraphics hand;
    WBGraphicsObj* nullObj = nullptr;
    const WBLineStyle style0 = 0, style3 = 3;
    const uint32_t value = 5;
    const WBFillMode mode = 1;
    tagLOGFONTA font{};
    font.lfWeight = 700;

    // Null pointer-to-object: null back.
    EXPECT_EQ(helper->ModifyLineAttributes(nullptr, &style3), nullptr);
    EXPECT_EQ(helper->ModifyTextAttributes(nullptr, "x", nullptr, nullptr), nullptr);
    // A null object comes back as it is.
    EXPECT_EQ(helper->ModifyPlaneAttributes(&nullObj, &mode, nullptr, nullptr), nullptr);

    // Style 0 keeps a non-zero style; another style is taken.
    WBGraphicsObj* obj = &pencil;
    pencil.m_line_style = 2;
    EXPECT_EQ(helper->ModifyLineAttributes(&obj, &style0), obj);
    EXPECT_EQ(pencil.m_line_style, 2);
    EXPECT_EQ(helper->ModifyLineAttributes(&obj, &style3), obj);
    EXPECT_EQ(pencil.m_line_style, 3);
    // No optional argument: unchanged.
    EXPECT_EQ(helper->ModifyLineAttributes(&obj, nullptr), obj);

    // Wrong classes: returned unchanged.
    WBGraphicsObj* handObj = &hand;
    EXPECT_EQ(helper->ModifyLineAttributes(&handObj, &style3), handObj);
    EXPECT_EQ(helper->ModifyPlaneAttributes(&obj, &mode, &value, &style3), obj);
    WBGraphicsObj* rectObj = &rect;
    EXPECT_EQ(helper->ModifyTextAttributes(&rectObj, "x", &value, &font), rectObj);
    EXPECT_EQ(helper->ModifyPictureAttributes(&rectObj, "a.png", &value, &value), rectObj);
    EXPECT_EQ(hand.m_point_width, 8);

    // The right classes take every given field.
    EXPECT_EQ(helper->ModifyPlaneAttributes(&rectObj, &mode, &value, &style3), rectObj);
    EXPECT_EQ(rect.m_fill_mode, 1);
    EXPECT_EQ(rect.m_brush_color, 5u);
    EXPECT_EQ(rect.m_brush_style, 3);
    WBGraphicsObj* textObj = &text;
    EXPECT_EQ(helper->ModifyTextAttributes(&textObj, "hi", &value, &font), textObj);
    EXPECT_EQ(text.m_text, "hi");
    EXPECT_EQ(text.m_text_color, 5u);
    EXPECT_EQ(text.m_font.lfWeight, 700);
    WBGraphicsObj* picObj = &picture;
    EXPECT_EQ(helper->ModifyPictureAttributes(&picObj, "a.png", &value, nullptr), picObj);
    EXPECT_EQ(picture.m_file_name, "a.png");
    EXPECT_EQ(picture.m_file_stream_pos, 5u);
    EXPECT_EQ(picture.m_file_stream_length, 0u);
}

TEST_F(GraphicsHelperTest, DefaultsAreTheDataHelpers) {
    uint32_t line = 0, fill = 0, textColour = 1;
    tagLOGFONTA font{};
    EXPECT_EQ(helper->GetDefaultLineWidth(), 8);
    EXPECT_EQ(helper->GetDefaultLineStyle(), 0);
    EXPECT_EQ(helper->GetDefaultFillMode(), 0);
    EXPECT_EQ(helper->GetDefaultFillStyle(), 0);
    EXPECT_EQ(helper->GetDefaultLineColor(&line), S_OK);
    EXPECT_EQ(helper->GetDefaultFillColor(&fill), S_OK);
    EXPECT_EQ(helper->GetDefaultTextColor(&textColour), S_OK);
    EXPECT_EQ(helper->GetDefaultFont(&font), S_OK);
    EXPECT_EQ(line, 0xFF00u);
    EXPECT_EQ(fill, 0xFF00u);
    EXPECT_EQ(textColour, 0u);
    EXPECT_EQ(font.lfHeight, -24);
    EXPECT_EQ(helper->GetDefaultLineColor(nullptr), S_OK);
}

}  // namespace
