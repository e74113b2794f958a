#include <gtest/gtest.h>

#include <tinyxml.h>

#include <memory>
#include <string>

#include "framecore/base/WGuid.h"
#include "multiwhiteboard/WBDocData.h"
#include "tests/multiwhiteboard/WBTestObjects.h"

using namespace multiwhiteboard;

namespace {

using wbtest::ObjPtr;

// Reads one Obj element the way a page does: allocate by Type, then fill. Null when refused.
ObjPtr ReadObj(const std::string& text) {
    TiXmlDocument doc;
    TiXmlElement* e = WBParseElement(text.c_str(), &doc);
    if (e == nullptr || e->Attribute("Type") == nullptr) return nullptr;
    ObjPtr obj(WBDataHelper::AllocWBGraphicsObj(atoi(e->Attribute("Type"))));
    if (obj == nullptr || !XMLProtocolParser::Auto(e, obj.get())) return nullptr;
    return obj;
}

// The text of obj written into a fresh Obj element, or "" when the writer refuses it.
std::string WriteObj(const WBGraphicsObj* obj) {
    TiXmlElement e("Obj");
    if (XMLProtocolBuilder::Aotu(obj, &e) == nullptr) return "";
    return WBElementText(e);
}

const std::string kGuid = "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}";
const std::string kCorners = "<Pt Id=\"1\" X=\"0\" Y=\"0\" /><Pt Id=\"2\" X=\"10\" Y=\"40\" />";
const std::string kLinePts = "<Pt Id=\"1\" X=\"1\" Y=\"2\" /><Pt Id=\"2\" X=\"3\" Y=\"4\" /><Pt Id=\"3\" X=\"-5\" Y=\"6\" />";

std::string Line(int type) {
    return "<Obj ID=\"5\" Type=\"" + std::to_string(type) + "\" LS=\"2\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>";
}
std::string Plane(int type) {
    return "<Obj ID=\"5\" Type=\"" + std::to_string(type) +
           "\" LS=\"1\" LW=\"4\" LC=\"16711680\" BC=\"65280\" BS=\"2\" FM=\"1\">" + kCorners + "</Obj>";
}

TEST(WBObjectXml, EveryReadableTypeRoundTripsAsTheExactText) {
    const std::string golden[] = {
        Line(1), Line(2), Line(3), Line(4), Plane(5), Plane(6), Plane(7),
        // Text: the face name as UTF-8, the five entities in the content.
        "<Obj ID=\"5\" Type=\"8\" TC=\"255\"><Font Name=\"\xE5\xAE\x8B\xE4\xBD\x93\" Width=\"0\" Height=\"-24\" "
        "Weight=\"700\" Underline=\"1\" StrikeOut=\"0\" CharSet=\"134\" />"
        "<Text>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</Text>" + kCorners + "</Obj>",
        // Hand: the first point on the element, then the whole point list.
        "<Obj ID=\"5\" Type=\"9\" X=\"1\" Y=\"2\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>",
        // A value holding a double quote is written in single quotes.
        "<Obj ID=\"5\" Type=\"10\"><Stream Guid=\"" + kGuid +
            "\" Name='say &quot;hi&quot;.png' Pos=\"3\" Len=\"4096\" />" + kCorners + "</Obj>",
    };
    for (const std::string& text : golden) {
        ObjPtr obj = ReadObj(text);
        ASSERT_NE(obj, nullptr) << text;
        EXPECT_EQ(WriteObj(obj.get()), text);
    }
    ObjPtr text = ReadObj(golden[7]);
    EXPECT_EQ(static_cast<WBTextGraphics*>(text.get())->m_text, "a <b> & \"c\" 'd'");
    ObjPtr picture = ReadObj(golden[9]);
    EXPECT_EQ(static_cast<WBPictureGraphics*>(picture.get())->m_file_name, "say \"hi\".png");
    EXPECT_EQ(static_cast<WBPictureGraphics*>(picture.get())->m_point.size(), 8u);
}

TEST(WBObjectXml, TheHandIsReadInEitherFormAndWrittenInBoth) {
    // A point list alone.
    ObjPtr hand = ReadObj("<Obj ID=\"5\" Type=\"9\" LW=\"3\" LC=\"1\"><Pt Id=\"1\" X=\"7\" Y=\"8\" /></Obj>");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(static_cast<WBHandGraphics*>(hand.get())->m_point_width, 3);
    EXPECT_EQ(WriteObj(hand.get()),
              "<Obj ID=\"5\" Type=\"9\" X=\"7\" Y=\"8\" LW=\"3\" LC=\"1\"><Pt Id=\"1\" X=\"7\" Y=\"8\" /></Obj>");
    // The first point alone, as writers that give only X and Y send it: the line keeps its defaults.
    ObjPtr bare = ReadObj("<Obj ID=\"6\" Type=\"9\" X=\"-2\" Y=\"4\" />");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(WriteObj(bare.get()),
              "<Obj ID=\"6\" Type=\"9\" X=\"-2\" Y=\"4\" LW=\"8\" LC=\"65280\"><Pt Id=\"1\" X=\"-2\" Y=\"4\" /></Obj>");
}

TEST(WBObjectXml, IdsAboveTwoToThe31AreWrittenNegativeAndReadBackEqual) {
    WBPencilGraphics pencil;
    pencil.m_id = 3000000000u;
    pencil.m_point_color = 0xFFFFFFFFu;
    pencil.m_point = {{0, 0}, {1, 1}};
    const std::string text = WriteObj(&pencil);
    EXPECT_NE(text.find("ID=\"-1294967296\""), std::string::npos) << text;
    EXPECT_NE(text.find("LC=\"-1\""), std::string::npos) << text;
    ObjPtr back = ReadObj(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_id, 3000000000u);
    EXPECT_EQ(static_cast<WBPencilGraphics*>(back.get())->m_point_color, 0xFFFFFFFFu);
    // Written unsigned by another writer, the same 32 bits.
    ObjPtr unsignedForm = ReadObj("<Obj ID=\"3000000000\" Type=\"1\" LS=\"0\" LW=\"8\" LC=\"0\">" + kLinePts + "</Obj>");
    ASSERT_NE(unsignedForm, nullptr);
    EXPECT_EQ(unsignedForm->m_id, 3000000000u);
}

TEST(WBObjectXml, ObjectsWhosePointsDoNotSuitTheirFormAreNotWritten) {
    WBBeeLineGraphics line;
    line.m_point = {{1, 1}};
    EXPECT_EQ(WriteObj(&line), "");
    WBRectGraphics rect;
    rect.m_point.assign(7, tagPOINT{});
    EXPECT_EQ(WriteObj(&rect), "");
    WBHandGraphics hand;
    EXPECT_EQ(WriteObj(&hand), "");
    WBGraphicsObj none;
    EXPECT_EQ(WriteObj(&none), "");
    EXPECT_EQ(XMLProtocolBuilder::Aotu(nullptr, nullptr), nullptr);

    // A point list without points is written, but refused when read.
    WBPointGraphics points;
    points.m_id = 5;
    const std::string text = WriteObj(&points);
    EXPECT_EQ(text, "<Obj ID=\"5\" Type=\"11\" LW=\"8\" LC=\"65280\" />");
    TiXmlDocument doc;
    WBPointGraphics back;
    EXPECT_FALSE(XMLProtocolParser::Auto(WBParseElement(text.c_str(), &doc), &back));

    // Empty text: written with an empty Text element, refused when read.
    WBTextGraphics empty;
    empty.m_id = 5;
    WBDataHelper::MakeRectToPointObj(&empty, tagRECT{0, 0, 10, 40});
    const std::string emptyText = WriteObj(&empty);
    EXPECT_NE(emptyText.find("<Text />"), std::string::npos) << emptyText;
    EXPECT_EQ(ReadObj(emptyText), nullptr);
}

TEST(WBObjectXml, IncompleteOrUnknownElementsAreRefused) {
    const std::string pt1 = "<Pt Id=\"1\" X=\"0\" Y=\"0\" />";
    const std::string refused[] = {
        // a missing required attribute of each form
        "<Obj ID=\"5\" Type=\"1\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>",
        "<Obj Type=\"1\" LS=\"2\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>",
        "<Obj ID=\"5\" Type=\"5\" LS=\"1\" LW=\"4\" LC=\"1\" BC=\"1\" BS=\"2\">" + kCorners + "</Obj>",
        "<Obj ID=\"5\" Type=\"8\"><Text>x</Text>" + kCorners + "</Obj>",
        "<Obj ID=\"5\" Type=\"10\">" + kCorners + "</Obj>",
        "<Obj ID=\"5\" Type=\"10\"><Stream Guid=\"" + kGuid + "\" Pos=\"0\" Len=\"0\" />" + kCorners + "</Obj>",
        // one point for a line, a plane with one corner or a second corner without Y
        "<Obj ID=\"5\" Type=\"3\" LS=\"2\" LW=\"3\" LC=\"255\">" + pt1 + "</Obj>",
        "<Obj ID=\"5\" Type=\"6\" LS=\"1\" LW=\"4\" LC=\"1\" BC=\"1\" BS=\"2\" FM=\"0\">" + pt1 + "</Obj>",
        "<Obj ID=\"5\" Type=\"6\" LS=\"1\" LW=\"4\" LC=\"1\" BC=\"1\" BS=\"2\" FM=\"0\">" + pt1 +
            "<Pt Id=\"2\" X=\"3\" /></Obj>",
        // text without content
        "<Obj ID=\"5\" Type=\"8\" TC=\"0\"><Text></Text>" + kCorners + "</Obj>",
        // types that are never read back, and none
        "<Obj ID=\"5\" Type=\"11\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>",
        "<Obj ID=\"5\" Type=\"12\" LS=\"2\" LW=\"3\" LC=\"255\">" + kLinePts + "</Obj>",
        Plane(13), Plane(0), Plane(14), Plane(-1),
        // the Guid is no UTF-8
        "<Obj ID=\"5\" Type=\"10\"><Stream Guid=\"\xFF\xFE\" Name=\"a\" Pos=\"0\" Len=\"0\" />" + kCorners + "</Obj>",
    };
    for (const std::string& text : refused) EXPECT_EQ(ReadObj(text), nullptr) << text;
}

TEST(WBObjectXml, ReadersTakeWhatTheyCanOfOddValues) {
    // Non-numeric numbers read as 0; a third corner and extra attributes are ignored; corners
    // given bottom-right first give the same outline.
    ObjPtr a = ReadObj("<Obj ID=\"x\" Type=\"5\" LS=\"1\" LW=\"4\" LC=\"1\" BC=\"1\" BS=\"2\" FM=\"0\" Extra=\"1\">"
                       "<Pt Id=\"1\" X=\"10\" Y=\"40\" /><Pt Id=\"2\" X=\"0\" Y=\"zero\" /><Pt Id=\"3\" X=\"99\" Y=\"99\" /></Obj>");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_id, 0u);
    WBRectGraphics expected;
    WBDataHelper::MakeRectToPointObj(&expected, tagRECT{0, 0, 10, 40});
    EXPECT_EQ(static_cast<WBRectGraphics*>(a.get())->m_point, expected.m_point);

    // Points end at the first element without Id, X, Y; the ones before stay.
    ObjPtr line = ReadObj("<Obj ID=\"5\" Type=\"1\" LS=\"2\" LW=\"3\" LC=\"255\">" + kLinePts +
                          "<Other /><Pt Id=\"9\" X=\"1\" Y=\"1\" /></Obj>");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(static_cast<WBBeeLineGraphics*>(line.get())->m_point.size(), 3u);

    // A GUID text that is not 38 characters leaves the picture's own GUID.
    const std::string name(296, 'n');
    ObjPtr picture(WBDataHelper::AllocWBGraphicsObj(WB_OBJ_PICTURE));
    auto* pic = static_cast<WBPictureGraphics*>(picture.get());
    const _GUID own = pic->m_file_guid;
    TiXmlDocument doc;
    const std::string text = "<Obj ID=\"5\" Type=\"10\"><Stream Guid=\"{short}\" Name=\"" + name +
                             ".png\" Pos=\"0\" Len=\"0\" />" + kCorners + "</Obj>";
    ASSERT_TRUE(XMLProtocolParser::Auto(WBParseElement(text.c_str(), &doc), pic));
    EXPECT_EQ(pic->m_file_guid, own);
    // The 300-byte name became the GUID text and the extension.
    char guid[40] = {};
    WBASELIB::StringFromGUID2(own, guid, sizeof guid);
    EXPECT_EQ(pic->m_file_name, std::string(guid) + ".png");

    // A face name longer than the font record's 31 bytes is cut at a character boundary.
    std::string face;
    for (int i = 0; i < 12; i++) face += "\xE5\xAE\x8B";
    ObjPtr t = ReadObj("<Obj ID=\"5\" Type=\"8\" TC=\"0\"><Font Name=\"" + face + "\" /><Text>x</Text>" + kCorners + "</Obj>");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(static_cast<WBTextGraphics*>(t.get())->m_font.lfFaceName), face.substr(0, 30));
    EXPECT_EQ(static_cast<WBTextGraphics*>(t.get())->m_font.lfHeight, -24);   // not given: kept
}

TEST(WBPageXml, PageKeepsItsBackgroundAndDropsRefusedObjects) {
    const std::string text = "<Page Id=\"2\"><BG Guid=\"" + kGuid + "\" Name=\"../../bg.png\" Pos=\"10\" Len=\"20\" />" +
                             Line(1) + Plane(12) + "<Obj ID=\"6\" Type=\"99\" />" + Plane(5) + "</Page>";
    TiXmlDocument doc;
    WBPageData page;
    ASSERT_TRUE(page.Load(WBParseElement(text.c_str(), &doc)));
    EXPECT_EQ(page.m_page_index, 2u);
    ASSERT_EQ(page.m_graphicsobj_list.size(), 2u);
    EXPECT_EQ(page.m_graphicsobj_list[0]->m_obj_type, WB_OBJ_BEELINE);
    EXPECT_EQ(page.m_graphicsobj_list[1]->m_obj_type, WB_OBJ_RECT);
    ASSERT_NE(page.m_bg, nullptr);
    // The background name from outside keeps only its file name.
    EXPECT_EQ(page.m_bg->m_file_name, "bg.png");
    EXPECT_EQ(page.m_bg->m_file_stream_pos, 10u);

    // Saved with its background: the same text, less what was refused or not a file name.
    page.m_is_save_bgstream = true;
    TiXmlElement out("Page");
    ASSERT_TRUE(page.Save(&out));
    EXPECT_EQ(WBElementText(out), "<Page Id=\"2\"><BG Guid=\"" + kGuid + "\" Name=\"bg.png\" Pos=\"10\" Len=\"20\" />" +
                                      Line(1) + Plane(5) + "</Page>");

    // An object element without Type ends the page; what was read stays and loading appends.
    const std::string broken = "<Page Id=\"3\">" + Line(2) + "<Obj ID=\"1\" />" + Line(3) + "</Page>";
    EXPECT_FALSE(page.Load(WBParseElement(broken.c_str(), &doc)));
    ASSERT_EQ(page.m_graphicsobj_list.size(), 3u);
    EXPECT_EQ(page.m_graphicsobj_list[2]->m_obj_type, WB_OBJ_ARROW);

    WBPageData noId;
    EXPECT_FALSE(noId.Load(WBParseElement("<Page />", &doc)));
}

TEST(WBPageXml, SetBgGivesTheBackgroundThePageOutline) {
    WBPageData page;
    _GUID g{};
    g.Data1 = 9;
    page.SetBg(g, "doc.pdf", 100, 200, true, tagSIZE{800, 600});
    ASSERT_NE(page.m_bg, nullptr);
    EXPECT_TRUE(page.m_is_save_bgstream);
    EXPECT_EQ(page.m_bg->m_file_guid.Data1, 9u);
    EXPECT_EQ(page.m_bg->m_file_stream_length, 200u);
    ASSERT_EQ(page.m_bg->m_point.size(), 8u);
    EXPECT_EQ(page.m_bg->m_point[4], (tagPOINT{800, 600}));
    WBPictureGraphics* bg = page.m_bg;
    page.SetBg(g, "other.pdf", 0, 1, false, tagSIZE{1, 1});
    EXPECT_EQ(page.m_bg, bg);   // reused
    EXPECT_FALSE(page.m_is_save_bgstream);
}

TEST(WBDocXml, DocumentRoundTripsWithItsFileAndPages) {
    WBDocData doc;
    doc.m_page_count = 2;
    doc.m_page_size = {800, 600};
    doc.m_doc_type = 2;
    doc.m_is_save_stream_in_page = false;
    doc.m_file_name = "slides";
    doc.m_filext_name = "pdf";
    TiXmlDocument parsed;
    const std::string pages = "<Page Id=\"1\">" + Line(1) + "</Page><Page Id=\"2\">" + Plane(7) + "</Page>";
    const std::string text = "<Doc Count=\"2\" Width=\"800\" Height=\"600\" Type=\"2\"><BG Guid=\"" + kGuid +
                             "\" Name=\"slides\" ExName=\"pdf\" />" + pages + "</Doc>";
    WBDocData loaded;
    ASSERT_TRUE(loaded.Load(WBParseElement(text.c_str(), &parsed)));
    EXPECT_EQ(loaded.m_page_count, 2u);
    EXPECT_FALSE(loaded.m_is_save_stream_in_page);
    ASSERT_EQ(loaded.m_page_vector.size(), 2u);
    EXPECT_EQ(loaded.m_page_vector[1]->m_graphicsobj_list.size(), 1u);
    EXPECT_EQ(loaded.m_page_vector[1]->m_page_size.cx, 800);
    TiXmlElement out("Doc");
    ASSERT_TRUE(loaded.Save(&out));
    EXPECT_EQ(WBElementText(out), text);

    // A single page in the file of the pages: Count 1, no document BG, Type 1 when absent.
    WBDocData single;
    ASSERT_TRUE(single.Load(WBParseElement("<Doc Count=\"1\" Width=\"1\" Height=\"2\" />", &parsed)));
    EXPECT_EQ(single.m_doc_type, 1);
    EXPECT_TRUE(single.m_is_save_stream_in_page);
    WBDocData empty;
    TiXmlElement emptyOut("Doc");
    empty.Save(&emptyOut);
    EXPECT_EQ(WBElementText(emptyOut), "<Doc Count=\"1\" Width=\"0\" Height=\"0\" Type=\"1\" />");
}

TEST(WBDocXml, CountsAndPageIdsFromOutsideAreChecked) {
    TiXmlDocument parsed;
    const char* failing[] = {
        "<Doc Width=\"1\" Height=\"1\" />",
        "<Doc Count=\"0\" Width=\"1\" Height=\"1\" />",
        "<Doc Count=\"-3\" Width=\"1\" Height=\"1\" />",
        "<Doc Count=\"65536\" Width=\"1\" Height=\"1\" />",
        "<Doc Count=\"4294967295\" Width=\"1\" Height=\"1\" />",
        "<Doc Count=\"2\" Height=\"1\" />",
    };
    for (const char* text : failing) {
        WBDocData doc;
        EXPECT_FALSE(doc.Load(WBParseElement(text, &parsed))) << text;
        EXPECT_TRUE(doc.m_page_vector.empty()) << text;
    }
    WBDocData most;
    EXPECT_TRUE(most.Load(WBParseElement("<Doc Count=\"65535\" Width=\"1\" Height=\"1\" />", &parsed)));
    EXPECT_EQ(most.m_page_vector.size(), 65535u);

    // Pages 1, 5, 2 of 3: page 1 loads, 5 ends the loop, 2 is never reached.
    const std::string text = "<Doc Count=\"3\" Width=\"1\" Height=\"1\"><Page Id=\"1\">" + Line(1) +
                             "</Page><Page Id=\"5\">" + Line(1) + "</Page><Page Id=\"2\">" + Line(1) + "</Page></Doc>";
    WBDocData doc;
    ASSERT_TRUE(doc.Load(WBParseElement(text.c_str(), &parsed)));
    ASSERT_EQ(doc.m_page_vector.size(), 3u);
    EXPECT_EQ(doc.m_page_vector[0]->m_graphicsobj_list.size(), 1u);
    EXPECT_TRUE(doc.m_page_vector[1]->m_graphicsobj_list.empty());
    EXPECT_EQ(doc.m_page_vector[1]->m_page_index, 2u);

    // The document's file names keep only their file name part.
    WBDocData named;
    ASSERT_TRUE(named.Load(WBParseElement(("<Doc Count=\"1\" Width=\"1\" Height=\"1\"><BG Guid=\"" + kGuid +
                                           "\" Name=\"../../../etc/cron.d/x\" ExName=\"a/../pdf\" /></Doc>").c_str(),
                                          &parsed)));
    EXPECT_EQ(named.m_file_name, "x");
    EXPECT_EQ(named.m_filext_name, "pdf");
}

TEST(WBDocXml, MalformedTextKeepsWhatParsedBeforeTheError) {
    const std::string text = "<Doc Count=\"2\" Width=\"1\" Height=\"1\"><Page Id=\"1\">" + Line(1) +
                             "</Page><Page Id=\"2\"><Obj ID=";
    TiXmlDocument parsed;
    TiXmlElement* e = WBParseElement(text.c_str(), &parsed);
    EXPECT_TRUE(parsed.Error());
    ASSERT_NE(e, nullptr);
    WBDocData doc;
    ASSERT_TRUE(doc.Load(e));
    EXPECT_EQ(doc.m_page_vector[0]->m_graphicsobj_list.size(), 1u);
    EXPECT_EQ(WBParseElement("not xml", &parsed), nullptr);
    // Texts the parser would read past the end of are refused whole: a character cut short at
    // the end, a name that is no UTF-8.
    EXPECT_EQ(WBParseElement("<Obj ID=\"5\" Type=\"9\" X=\"1\" Y=\"2\" \xE5", &parsed), nullptr);
    EXPECT_EQ(WBParseElement("<Obj IDBI\xE5m\xD1\xD1X=\" I>\xD7", &parsed), nullptr);
    EXPECT_EQ(WBParseElement("", &parsed), nullptr);
}

TEST(WBPathParse, SegmentsOfANodePath) {
    char path[] = "WBItem ID=7/Doc/Page Id=2/Obj ID=-5";
    struct Seg {
        const char *name, *attr, *value;
    } expected[] = {{"WBItem", "ID", "7"}, {"Doc", nullptr, nullptr}, {"Page", "Id", "2"}, {"Obj", "ID", "-5"}};
    char* rest = path;
    char* lastValue = nullptr;
    for (const Seg& seg : expected) {
        ASSERT_NE(rest, nullptr);
        char *name, *attr, *value;
        rest = XMLDocMsgParser::ParsePath(rest, &name, &attr, &value);
        EXPECT_STREQ(name, seg.name);
        if (seg.attr) EXPECT_STREQ(attr, seg.attr); else EXPECT_EQ(attr, nullptr);
        if (seg.value) EXPECT_STREQ(value, seg.value); else EXPECT_EQ(value, nullptr);
        lastValue = value;
    }
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(atoi(lastValue)), 0xFFFFFFFBu);

    struct Case {
        const char* in;
        const char *name, *attr, *value, *rest;
    } cases[] = {
        {"Obj   ID =  -5", "Obj", "ID ", "-5", nullptr},   // blanks before "=" stay in the name
        {"File Guid={a-b}/x", "File", "Guid", "{a-b}", "x"},
        {"Tool /", "Tool", "", nullptr, ""},
        {"WBSel", "WBSel", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string buf = c.in;
        char *name, *attr, *value;
        char* r = XMLDocMsgParser::ParsePath(buf.data(), &name, &attr, &value);
        EXPECT_STREQ(name, c.name) << c.in;
        if (c.attr) EXPECT_STREQ(attr, c.attr) << c.in; else EXPECT_EQ(attr, nullptr) << c.in;
        if (c.value) EXPECT_STREQ(value, c.value) << c.in; else EXPECT_EQ(value, nullptr) << c.in;
        if (c.rest) EXPECT_STREQ(r, c.rest) << c.in; else EXPECT_EQ(r, nullptr) << c.in;
    }
    char *name = reinterpret_cast<char*>(1), *attr = name, *value = name;
    char empty[] = "";
    EXPECT_EQ(XMLDocMsgParser::ParsePath(empty, &name, &attr, &value), nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(XMLDocMsgParser::ParsePath(nullptr, &name, &attr, &value), nullptr);
}

}  // namespace
