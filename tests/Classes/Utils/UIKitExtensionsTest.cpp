#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/ScrollView.h"

using namespace zmext;
using namespace zmplatform;

namespace {

struct HexCase {
    const char* text;
    double alpha;
    double r, g, b, a;
};

TEST(HexColour, TableOfTexts) {
    const double k = 0x12 / 255.0, m = 0xAB / 255.0, n = 0xEF / 255.0;
    const HexCase cases[] = {
        {"12abef", 1, k, m, n, 1},
        {"12ABEF", 1, k, m, n, 1},
        {"#12abef", 1, k, m, n, 1},
        {"0x12abef", 1, k, m, n, 1},
        {"0X12ABEF", 1, k, m, n, 1},
        {"0X#12abef", 1, k, m, n, 1},
        {" \n\t12abef \r\n", 0.3, k, m, n, 0.3},
        {"#fff", 0.5, 0, 0, 0, 1},
        {"#12345", 0.5, 0, 0, 0, 1},
        {"", 0.5, 0, 0, 0, 1},
        {"1234567", 0.5, 0, 0, 0, 1},
        {"GGGGGG", 0.5, 0, 0, 0, 0.5},
        {"000000", 0.5, 0, 0, 0, 0.5},
        {"1G2GG1", 1, 1 / 255.0, 2 / 255.0, 0, 1},
        {"#0x12abef", 1, 0, 0, 0, 1},  // number sign first: "0x12ab" is not left
    };
    for (const auto& c : cases) {
        const UIColor col = zm_rgbByHexString(c.text, c.alpha);
        EXPECT_NEAR(col.red(), c.r, 1e-6) << c.text;
        EXPECT_NEAR(col.green(), c.g, 1e-6) << c.text;
        EXPECT_NEAR(col.blue(), c.b, 1e-6) << c.text;
        EXPECT_NEAR(col.alpha(), c.a, 1e-6) << c.text;
    }
    // A hostile 10 KB text is black and costs one pass.
    const UIColor big = zm_rgbByHexString(std::string(10 * 1024, 'f'), 0.2);
    EXPECT_EQ(big.red(), 0);
    EXPECT_EQ(big.alpha(), 1);
    const UIColor padded = zm_rgbByHexString(std::string(5000, ' ') + "ffffff" + std::string(5000, '\n'));
    EXPECT_NEAR(padded.red(), 1, 1e-6);
}

TEST(ViewGeometry, SettersKeepTheRestOfTheFrame) {
    auto v = UIView::create<UIView>(CGRect{{10, 20}, {30, 40}});
    EXPECT_EQ(right(*v), 40);
    EXPECT_EQ(bottom(*v), 60);
    setRight(*v, 100);
    EXPECT_EQ(v->frame(), (CGRect{{70, 20}, {30, 40}}));
    setBottom(*v, 100);
    EXPECT_EQ(v->frame(), (CGRect{{70, 60}, {30, 40}}));
    setWidth(*v, 10);
    setHeight(*v, 5);
    EXPECT_EQ(v->frame(), (CGRect{{70, 60}, {10, 5}}));
    setCenterX(*v, 0);
    setCenterY(*v, 0);
    EXPECT_EQ(v->frame(), (CGRect{{-5, -2.5}, {10, 5}}));
    setOrigin(*v, {1, 2});
    setSize(*v, {3, 4});
    EXPECT_EQ(v->frame(), (CGRect{{1, 2}, {3, 4}}));
}

TEST(ViewGeometry, ScreenPositionThroughNestedScrollViews) {
    auto outer = UIView::create<UIScrollView>(CGRect{{5, 7}, {200, 200}});
    auto inner = UIView::create<UIScrollView>(CGRect{{10, 20}, {100, 100}});
    auto leaf = UIView::create<UIView>(CGRect{{1, 2}, {10, 10}});
    outer->addSubview(inner);
    inner->addSubview(leaf);
    outer->setContentSize({1000, 1000});
    inner->setContentSize({1000, 1000});
    outer->setContentOffset({30, 40});
    inner->setContentOffset({3, 4});
    EXPECT_EQ(ttScreenX(*leaf), 16);
    EXPECT_EQ(ttScreenY(*leaf), 29);
    EXPECT_EQ(screenViewX(*leaf), 16 - 30 - 3);
    EXPECT_EQ(screenViewY(*leaf), 29 - 40 - 4);
    // A detached view is its own frame.
    auto alone = UIView::create<UIView>(CGRect{{4, 5}, {1, 1}});
    EXPECT_EQ(screenFrame(*alone), (CGRect{{4, 5}, {1, 1}}));
    EXPECT_EQ(frameRelativeToView(*alone, leaf.get()), alone->frame());
}

class Marked : public UIView {};
class Special : public Marked {};

TEST(ViewHierarchy, SearchOrderAndMoves) {
    auto root = UIView::create<UIView>();
    auto a = UIView::create<UIView>();
    auto a1 = UIView::create<Special>();
    auto b = UIView::create<Marked>();
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    // Depth first: a's child comes before the later sibling b.
    EXPECT_EQ(descendantOrSelfWithClass<Marked>(*root), a1.get());
    EXPECT_EQ(descendantOrSelfWithClass<Special>(*b), nullptr);
    EXPECT_EQ(ancestorOrSelfWithClass<Marked>(*a1), a1.get());
    EXPECT_EQ(ancestorOrSelfWithClass<Special>(*a), nullptr);
    EXPECT_EQ(traverseSubViews(*root), (std::vector<UIView*>{a.get(), a1.get(), b.get()}));

    auto c = UIView::create<UIView>();
    root->addSubview(c);
    // One-level moves stop at the ends.
    bringOneLevelUp(*c);
    EXPECT_TRUE(isInFront(*c));
    sendOneLevelDown(*a);
    EXPECT_TRUE(isAtBack(*a));
    bringOneLevelUp(*a);
    EXPECT_EQ(getSubviewIndex(*a), 1);
    swapDepthsWithView(*a, *c);
    EXPECT_EQ(getSubviewIndex(*a), 2);
    EXPECT_EQ(getSubviewIndex(*c), 1);
    sentToBack(*a);
    EXPECT_TRUE(isAtBack(*a));
    // Detached views: nothing moves, nothing breaks.
    auto detached = UIView::create<UIView>();
    bringOneLevelUp(*detached);
    sendOneLevelDown(*detached);
    swapDepthsWithView(*detached, *a);
    EXPECT_EQ(getSubviewIndex(*detached), 0);
    EXPECT_FALSE(isInFront(*detached));
    removeAllSubviews(*root);
    EXPECT_TRUE(root->subviews().empty());
}

TEST(TextTests, EmojiChineseAndBlank) {
    struct Case {
        const char* text;
        bool emoji;
    };
    const Case emoji[] = {
        {"1\u20E3", true},          // keycap
        {"\u00A9", true},           // ©
        {"a\u00AE", true},
        {"\U0001D000", true},       // both ends of the range
        {"\U0001F77F", true},
        {"\U0001CFFF", false},
        {"\U0001F780", false},
        {"\U0001F600", true},
        {"Hello 123", false},
        {"", false},
        {"\u2B50", true},
        {"\u2B08", false},
        // As keyboards type them: the emoji presentation selector after the symbol or digit.
        {"1\uFE0F\u20E3", true},
        {"\u2764\uFE0F", true},   // red heart
        {"\u263A\uFE0F", true},
        {"ok \u00A9\uFE0F", true},
        {"a\uFE0F", false},
        {"a\u0301", false},        // a composed Latin letter
        // Broken UTF-8: no emoji, no crash.
        {"\xF0\x9F", false},
        {"\xF0\x9F\x98", false},
        {"\xE2\x83", false},
        {"\xFF" "1\xE2\x83", false},
        {"\xED\xA0\xBD\xED\xB8\x80", false},  // a surrogate pair spelt out in UTF-8
    };
    for (const auto& c : emoji) EXPECT_EQ(stringContainsEmoji(c.text), c.emoji) << c.text;
    EXPECT_FALSE(zm_isContainChinese("a\u4E00b"));
    EXPECT_FALSE(zm_isContainChinese("\u9FFF"));
    EXPECT_TRUE(zm_isContainChinese("x\u4E01"));
    EXPECT_TRUE(zm_isContainChinese("\u9FFE"));
    EXPECT_TRUE(zm_isEmptyString(" \n\t\r\n "));
    EXPECT_TRUE(zm_isEmptyString(""));
    EXPECT_FALSE(zm_isEmptyString(" x "));
    EXPECT_TRUE(zm_isEmptyString("\u3000\u00A0\u2028"));
    EXPECT_FALSE(zm_isEmptyString(" \xFF "));
    EXPECT_FALSE(zm_isEmptyString("\xE3\x80"));  // a cut ideographic space
}

TEST(DataEncodings, Base64AndMd5) {
    const Value::Bytes bytes{'a', 'b', 'c'};
    EXPECT_EQ(zmext::base64EncodedString(bytes), "YWJj");
    EXPECT_EQ(zmext::base64EncodedString({0xFF, 0x00}), "/wA=");
    EXPECT_EQ(zmext::md5Hash(bytes), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(zmext::md5Hash({}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(BarItems, BackButtonWidthFromTheMeasurer) {
    auto previous = TextMeasurer::shared();
    TextMeasurer::setShared(std::make_shared<FixedTextMeasurer>());
    // The image's width + 8 + the title's (5 x 0.6 x 16).
    const double arrow = UIImage::imageNamed("BackArrow")->size().width;
    auto item = createBackBtnWithTitle("Hello", nullptr);
    ASSERT_TRUE(item && item->customView);
    EXPECT_NEAR(item->customView->frame().size.width, arrow + 8 + 5 * 0.6 * 16, 1e-6);
    EXPECT_EQ(item->customView->frame().size.height, 40);
    int taps = 0;
    auto titled = itemWithTitle("OK", UIColor(1, 0, 0, 1), [&] { ++taps; });
    EXPECT_NEAR(titled->customView->frame().size.width, 2 * 0.6 * 16 + 10, 1e-6);
    static_cast<UIControl&>(*titled->customView).sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    TextMeasurer::setShared(previous);
}

}  // namespace
