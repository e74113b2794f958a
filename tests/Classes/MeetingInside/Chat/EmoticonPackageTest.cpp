// The emoticon set and the chat text encoding: codes both ways, what stays text, paging, the
// kept package and broken resource files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/Chat/EmoticonPackage.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "platform/quartz/Image.h"
#include "tests/Classes/MeetingInside/Chat/EmoticonFiles.h"
#include "tests/support/TestSupport.h"

using zmplatform::NSAttributedString;

namespace {

class EmoticonCodes : public ::testing::Test {
protected:
    void SetUp() override { chattest::WriteEmoticonSet(dir.path(), {{"smile", "12"}, {"Ok", "3"}, {"SMILE", "12"}}); }
    void TearDown() override { EmoticonPackage::setBundlePath(""); }

    // The text with each attachment written as [code] (or [?] for another kind).
    static std::string Shown(const NSAttributedString& s) {
        std::string out;
        for (const auto& run : s.runs()) {
            if (run.attributes.attachment) {
                auto* e = dynamic_cast<EmoticonTextAttachment*>(run.attributes.attachment.get());
                for (size_t i = 0; i < run.range.length; ++i) out += e ? "[" + e->serverStr + "]" : "[?]";
            } else {
                out += zmplatform::Utf16::substring(s.string(), run.range);
            }
        }
        return out;
    }

    zmtest::TempDir dir;
};

TEST_F(EmoticonCodes, ConvertBothWays) {
    struct Case {
        std::string server;
        std::string shown;
        size_t length;  // UTF-16 units on screen
        std::string back;
    };
    const std::string digits30(30, '7');
    const std::vector<Case> cases = {
        {"/:E12(SMILE)", "[/:E12(SMILE)]", 1, "/:E12(SMILE)"},
        {"Hi /:E12(SMILE)/:E3(OK)!", "Hi [/:E12(SMILE)][/:E3(OK)]!", 6, "Hi /:E12(SMILE)/:E3(OK)!"},
        // Recognised without regard to case, sent back in capitals.
        {"/:e12(smile)", "[/:E12(SMILE)]", 1, "/:E12(SMILE)"},
        {"/:E12(smile2)", "/:E12(smile2)", 13, "/:E12(smile2)"},
        {"/:E(SMILE)", "/:E(SMILE)", 10, "/:E(SMILE)"},
        {"", "", 0, ""},
        // Unknown, over-long, nested and unclosed codes stay text; an inner whole code still counts.
        {"/:E4(SMILE)", "/:E4(SMILE)", 11, "/:E4(SMILE)"},
        {"/:E" + digits30 + "(SMILE)", "/:E" + digits30 + "(SMILE)", 40, "/:E" + digits30 + "(SMILE)"},
        {"/:E1(/:E3(OK))", "/:E1([/:E3(OK)])", 7, "/:E1(/:E3(OK))"},
        {"/:E12(SMILE", "/:E12(SMILE", 11, "/:E12(SMILE"},
        {"//:E3(OK)", "/[/:E3(OK)]", 2, "//:E3(OK)"},
        {"é😀/:E3(OK)", "é😀[/:E3(OK)]", 4, "é😀/:E3(OK)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const NSAttributedString shown = EmoticonPackage::attributedStrWithStr(c.server);
        EXPECT_EQ(c.shown, Shown(shown));
        EXPECT_EQ(c.length, shown.length());
        EXPECT_EQ(c.back, EmoticonPackage::convertAttributedStrToServerStr(shown));
    }
}

TEST_F(EmoticonCodes, AttachmentsOfAnotherKindOrWithoutCodeAreDropped) {
    NSAttributedString text("a");
    text.append(NSAttributedString::withAttachment(std::make_shared<zmplatform::NSTextAttachment>()));
    text.append(NSAttributedString::withAttachment(std::make_shared<EmoticonTextAttachment>()));
    text.append(EmoticonTextAttachment::imageText(*EmoticonPackage::emoticonWithStr("/:e3(ok)"),
                                                  zmplatform::UIFont::systemFontOfSize(15)));
    text.append(NSAttributedString("b"));
    EXPECT_EQ("a/:E3(OK)b", EmoticonPackage::convertAttributedStrToServerStr(text));
}

TEST_F(EmoticonCodes, LookupTakesTheFirstEntryOfACodeAndReadsTheFilesOnce) {
    const uint64_t before = EmoticonPackage::propertyListReads();
    auto first = EmoticonPackage::emoticonWithStr("/:e12(Smile)");
    ASSERT_TRUE(first);
    EXPECT_EQ("12", first->lenght);
    EXPECT_EQ(dir.str() + "/Emoticons.bundle/p/smile.png", first->imgPath);
    EXPECT_FALSE(EmoticonPackage::emoticonWithStr("/:E5(SMILE)"));
    EXPECT_FALSE(EmoticonPackage::emoticonWithStr(""));
    for (int i = 0; i < 50; ++i) {
        EmoticonPackage::attributedStrWithStr("x /:E12(SMILE) /:E3(OK)");
        EmoticonPackage::loadPackage(40);
        EmoticonPackage::loadPackage(42);
    }
    EXPECT_EQ(before + 2, EmoticonPackage::propertyListReads());
}

// A message of hundreds of codes (a peer may send one) reads each image once: every attachment of
// an emoticon shares it, and the file is not read again while the set is kept.
TEST_F(EmoticonCodes, EachImageIsReadOnceForAllItsCodes) {
    zmplatform::Bitmap red(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) red.at(x, y) = 0xFFFF0000u;
    const std::filesystem::path png = dir.path() / "Emoticons.bundle" / "p" / "smile.png";
    chattest::WriteText(png, zmplatform::EncodePng(red));
    std::string flood;
    for (int i = 0; i < 700; ++i) flood += "/:E12(SMILE)";
    const NSAttributedString first = EmoticonPackage::attributedStrWithStr(flood);
    ASSERT_EQ(700u, first.length());
    std::filesystem::remove(png);
    const NSAttributedString again = EmoticonPackage::attributedStrWithStr("/:E12(SMILE)");
    const auto imageAt = [](const NSAttributedString& s, size_t i) {
        auto* e = dynamic_cast<EmoticonTextAttachment*>(s.attributesAt(i).attachment.get());
        return e ? e->image : nullptr;
    };
    ASSERT_TRUE(imageAt(first, 0));
    EXPECT_EQ(imageAt(first, 0), imageAt(first, 699));
    EXPECT_EQ(imageAt(first, 0), imageAt(again, 0)) << "read from the file again";
}

// The kinds of a package's entries, one letter each: e emoticon, d delete, f filler.
std::string Kinds(const EmoticonPackage& p) {
    std::string out;
    for (const EmoticonRef& e : p.emoticons()) out += e->isRemoveBtn ? 'd' : e->isEmoticon() ? 'e' : 'f';
    return out;
}

TEST(EmoticonPages, PagesEndInTheDeleteEntryAndTheLastIsFilled) {
    zmtest::TempDir dir;
    struct Case {
        size_t emoticons;
        size_t page;
        std::string kinds;
    };
    const std::vector<Case> cases = {
        {41, 40, std::string(39, 'e') + "d" + "ee" + std::string(37, 'f') + "d"},
        {39, 40, std::string(39, 'e') + "d"},
        {80, 40, std::string(39, 'e') + "d" + std::string(39, 'e') + "d" + "ee" + std::string(37, 'f') + "d"},
        {41, 42, std::string(41, 'e') + "d"},
        {1, 42, "e" + std::string(40, 'f') + "d"},
        {0, 40, std::string(39, 'f') + "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.emoticons) + " in pages of " + std::to_string(c.page));
        chattest::WriteEmoticonSet(dir.path(), chattest::Numbered(c.emoticons));
        auto package = EmoticonPackage::loadPackage(c.page);
        EXPECT_EQ(c.kinds, Kinds(*package));
        EXPECT_EQ("p", package->pID());
    }
    // The page size follows the meeting screen's orientation.
    chattest::WriteEmoticonSet(dir.path(), chattest::Numbered(41));
    MeetingRoomService::shareInstance()->setIsLandscape(false);
    EXPECT_EQ(80u, EmoticonPackage::loadPackage()->emoticons().size());
    MeetingRoomService::shareInstance()->setIsLandscape(true);
    EXPECT_EQ(42u, EmoticonPackage::loadPackage()->emoticons().size());
    MeetingRoomService::shareInstance()->setIsLandscape(false);
    EmoticonPackage::setBundlePath("");
}

TEST(EmoticonPages, BrokenResourceFilesGiveAnEmptyPackage) {
    zmtest::TempDir dir;
    const std::filesystem::path bundle = dir.path() / "Emoticons.bundle";
    struct Case {
        const char* what;
        std::string list;  // emoticons.plist ("" none)
        std::string info;  // p/Info.plist ("" none)
    };
    const std::string goodList =
        chattest::PlistOf("<dict><key>packages</key><array><dict><key>id</key><string>p</string></dict></array></dict>");
    const std::string goodInfo = chattest::PlistOf(
        "<dict><key>emoticons</key><array><dict><key>name</key><string>a</string><key>png</key><string>a.png</string>"
        "<key>lenght</key><string>1</string></dict></array></dict>");
    const std::vector<Case> cases = {
        {"no emoticons.plist", "", goodInfo},
        {"not a property list", "<plist><dict>", goodInfo},
        {"empty packages", chattest::PlistOf("<dict><key>packages</key><array/></dict>"), goodInfo},
        {"package id out of the bundle",
         chattest::PlistOf("<dict><key>packages</key><array><dict><key>id</key><string>../p</string></dict></array></dict>"),
         goodInfo},
        {"no Info.plist", goodList, ""},
        {"empty emoticons", goodList, chattest::PlistOf("<dict><key>emoticons</key><array/></dict>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bundle);
        std::filesystem::create_directories(bundle / "p");
        if (!c.list.empty()) chattest::WriteText(bundle / "emoticons.plist", c.list);
        if (!c.info.empty()) chattest::WriteText(bundle / "p" / "Info.plist", c.info);
        EmoticonPackage::setBundlePath(bundle.string());
        EXPECT_EQ(std::string(39, 'f') + "d", Kinds(*EmoticonPackage::loadPackage(40)));
        EXPECT_EQ("/:E1(A)", EmoticonPackage::convertAttributedStrToServerStr(EmoticonPackage::attributedStrWithStr("/:E1(A)")));
    }
    EmoticonPackage::setBundlePath("");
}

TEST(ChatTextSafety, PeerTextIsBoundedAndCleaned) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain text\nsecond line\tx", 100, "plain text\nsecond line\tx"},
        {"a\x01" "b\x7f" "c\xc2\x85" "d", 100, "abcd"},
        {"bad \xff\xfe utf", 100, "bad \xEF\xBF\xBD\xEF\xBF\xBD utf"},
        {"x\xEF\xBF\xBCy", 100, "xy"},                                  // no fake attachment
        {"a\xE2\x80\xAE" "evil\xE2\x81\xA6" "b", 100, "aevilb"},        // no reordering
        {"abcdefghij", 6, "abc\xE2\x80\xA6"},
        {"ab\xC3\xA9\xC3\xA9\xC3\xA9", 7, "ab\xC3\xA9\xE2\x80\xA6"},     // cut between characters
        {"abcdef", 6, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string out = chat::SafeText(c.in, c.max);
        EXPECT_EQ(c.out, out);
        EXPECT_LE(out.size(), c.max);
    }
    const std::string huge(64 * 1024, 'x');
    EXPECT_EQ(chat::kMaxMessageBytes, chat::SafeText(huge, chat::kMaxMessageBytes).size());
}

}  // namespace
