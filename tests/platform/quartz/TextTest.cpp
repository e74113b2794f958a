#include <gtest/gtest.h>

#include <functional>

#include "platform/quartz/Renderer.h"
#include "platform/quartz/TextLayer.h"
#include "platform/quartz/TextMeasurer.h"

using namespace zmplatform;

namespace {

const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";     // 4 units
const std::string kKeycap = "1\xEF\xB8\x8F\xE2\x83\xA3";          // 3 units
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units
const std::string kEllipsis = "\xE2\x80\xA6";

struct Code : NSTextAttachment {
    std::string serverStr;
};

std::shared_ptr<Code> Emoticon(const std::string& code) {
    auto a = std::make_shared<Code>();
    a->serverStr = code;
    a->bounds = CGRectMake(0, -4, 18, 18);
    return a;
}

// Server text of attributed text: attachments give their code.
std::string ServerText(const NSAttributedString& s) {
    std::string out;
    for (const auto& run : s.runs()) {
        if (auto code = std::dynamic_pointer_cast<Code>(run.attributes.attachment)) out += code->serverStr;
        else if (!run.attributes.attachment) out += s.attributedSubstring(run.range).string();
    }
    return out;
}

TextStyle Style(double size, NSLineBreakMode mode, int lines) {
    TextStyle s;
    s.font = UIFont::systemFontOfSize(size);
    s.lineBreakMode = mode;
    s.numberOfLines = lines;
    return s;
}

std::vector<std::string> Shown(const TextLayout& l) {
    std::vector<std::string> out;
    for (const auto& line : l.lines) out.push_back(line.shown.string());
    return out;
}

}  // namespace

TEST(AttributedString, RunsInUtf16RangesAndAttachments) {
    NSAttributedString s("Hi /:E12(SMILE)/:E3(OK)!");
    // Replacing the codes from the last to the first leaves the earlier ranges in place.
    s.replaceCharacters({15, 8}, NSAttributedString::withAttachment(Emoticon("/:E3(OK)")));
    s.replaceCharacters({3, 12}, NSAttributedString::withAttachment(Emoticon("/:E12(SMILE)")));
    EXPECT_EQ(s.length(), 6u);
    EXPECT_EQ(s.runs().size(), 4u);  // "Hi ", two attachments, "!"
    EXPECT_EQ(ServerText(s), "Hi /:E12(SMILE)/:E3(OK)!");
    Utf16Range run;
    EXPECT_TRUE(s.attributesAt(4, &run).attachment);
    EXPECT_EQ(run, (Utf16Range{4, 1}));

    // Ranges inside a surrogate pair take the pair; neighbours with equal attributes merge.
    NSAttributedString face("a\xF0\x9F\x98\x80" "b");
    face.setForegroundColor(UIColor::redColor(), {2, 1});
    ASSERT_EQ(face.runs().size(), 3u);
    EXPECT_EQ(face.runs()[1].range, (Utf16Range{1, 2}));
    face.setForegroundColor(UIColor::redColor(), {0, 1});
    face.setForegroundColor(UIColor::redColor(), {3, 1});
    ASSERT_EQ(face.runs().size(), 1u);
    EXPECT_EQ(face.attributedSubstring({2, 2}).string(), "\xF0\x9F\x98\x80" "b");
    face.setFont(UIFont::boldSystemFontOfSize(12), {0, 4});
    EXPECT_EQ(face.attributesAt(3).font, UIFont::boldSystemFontOfSize(12));
    EXPECT_EQ(face.attributesAt(3).foregroundColor, UIColor::redColor());

    NSAttributedString empty;
    empty.append(NSAttributedString(""));
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_TRUE(empty.runs().empty());
    EXPECT_EQ(ServerText(empty), "");
}

TEST(TextLayout, WrapsAtWordsAndLimitsLines) {
    const FixedTextMeasurer m;  // 6 points a character at size 10, lines 12 high
    const NSAttributedString text("one two three four");
    const TextLayout l = m.layout(text, {60, kUnlimited}, Style(10, NSLineBreakMode::WordWrapping, 0));
    EXPECT_EQ(Shown(l), (std::vector<std::string>{"one two ", "three four"}));
    EXPECT_EQ(l.size, CGSizeMake(60, 24));
    EXPECT_EQ(l.lines[1].range, (Utf16Range{8, 10}));
    EXPECT_EQ(l.lines[0].rect.size.width, 42);  // the trailing blank does not count
    // A word wider than the box breaks between characters.
    EXPECT_EQ(Shown(m.layout(NSAttributedString("abcdefghijkl"), {30, kUnlimited}, Style(10, NSLineBreakMode::WordWrapping, 0))),
              (std::vector<std::string>{"abcde", "fghij", "kl"}));
    // Two lines at most, the second truncated at its end.
    const TextLayout two = m.layout(text, {42, kUnlimited}, Style(10, NSLineBreakMode::TruncatingTail, 2));
    EXPECT_EQ(Shown(two), (std::vector<std::string>{"one two ", "three" + kEllipsis}));
    EXPECT_TRUE(two.truncated);
    // The height limits the lines as well.
    EXPECT_EQ(m.layout(text, {42, 30}, Style(10, NSLineBreakMode::WordWrapping, 0)).lines.size(), 2u);
    // Paragraphs, an empty one included.
    EXPECT_EQ(Shown(m.layout(NSAttributedString("a\n\r\nb"), {100, kUnlimited}, Style(10, NSLineBreakMode::WordWrapping, 0))),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(m.layout(NSAttributedString(""), {100, 100}, Style(10, NSLineBreakMode::WordWrapping, 0)).size, CGSizeZero);
    // Alignment within the box.
    TextStyle centred = Style(10, NSLineBreakMode::WordWrapping, 1);
    centred.alignment = NSTextAlignment::Center;
    EXPECT_EQ(m.layout(NSAttributedString("ab"), {100, 20}, centred).lines[0].rect.origin.x, 44);
    centred.alignment = NSTextAlignment::Right;
    EXPECT_EQ(m.layout(NSAttributedString("ab"), {100, 20}, centred).lines[0].rect.origin.x, 88);
}

TEST(TextLayout, TruncationKeepsWholeSequences) {
    const FixedTextMeasurer m;
    struct Case {
        std::string text;
        NSLineBreakMode mode;
        double width;
        std::string shown;
    };
    const std::string many = kFlag + kFlag + kKeycap + kFamily + "xyz";
    const Case cases[] = {
        {"abcdefghij", NSLineBreakMode::TruncatingTail, 36, "abcde" + kEllipsis},
        {"abcdefghij", NSLineBreakMode::TruncatingHead, 36, kEllipsis + "fghij"},
        {"abcdefghij", NSLineBreakMode::TruncatingMiddle, 36, "abc" + kEllipsis + "ij"},
        {"abcdefghij", NSLineBreakMode::Clipping, 36, "abcdefghij"},
        {"abc", NSLineBreakMode::TruncatingTail, 36, "abc"},
        // Each flag, keycap and joined family is one sequence: kept whole or dropped whole.
        {many, NSLineBreakMode::TruncatingTail, 24, kFlag + kFlag + kKeycap + kEllipsis},
        {many, NSLineBreakMode::TruncatingHead, 24, kEllipsis + "xyz"},
        {many, NSLineBreakMode::TruncatingHead, 30, kEllipsis + kFamily + "xyz"},
        {many, NSLineBreakMode::TruncatingMiddle, 36, kFlag + kFlag + kKeycap + kEllipsis + "yz"},
        {kFamily + kFamily, NSLineBreakMode::TruncatingTail, 10, kEllipsis},
    };
    for (const Case& c : cases) {
        const TextLayout l = m.layout(NSAttributedString(c.text), {c.width, kUnlimited}, Style(10, c.mode, 1));
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_EQ(l.lines[0].shown.string(), c.shown) << c.text << " at " << c.width;
        if (c.mode != NSLineBreakMode::Clipping) {
            EXPECT_LE(l.lines[0].rect.size.width, c.width);
        }
    }
}

TEST(TextLayout, PangoMeasuresWithTheRealFonts) {
    const PangoTextMeasurer m;
    const TextStyle regular = Style(16, NSLineBreakMode::WordWrapping, 0);
    const double narrow = m.lineWidth(NSAttributedString("login"), regular);
    const double wide = m.lineWidth(NSAttributedString("login with a longer text"), regular);
    EXPECT_GT(narrow, 20);
    EXPECT_LT(narrow, 60);
    EXPECT_GT(wide, 3 * narrow);
    NSAttributedString bold("login");
    bold.setFont(UIFont::boldSystemFontOfSize(16), {0, 5});
    EXPECT_GT(m.lineWidth(bold, regular), narrow);
    // An attachment takes its own width.
    const double withFace = m.lineWidth(NSAttributedString::withAttachment(Emoticon("x")), regular);
    EXPECT_NEAR(withFace, 18, 0.01);
    const auto metrics = m.metrics(UIFont::systemFontOfSize(16));
    EXPECT_GT(metrics.lineHeight, 16);
    EXPECT_LT(metrics.lineHeight, 24);
    EXPECT_NEAR(metrics.ascent + metrics.descent, metrics.lineHeight, 3);
    // Wrapping within a box: every line fits.
    const TextLayout l = m.layout(NSAttributedString("The meeting starts at nine and ends at ten"), {120, kUnlimited}, regular);
    EXPECT_GT(l.lines.size(), 2u);
    for (const auto& line : l.lines) EXPECT_LE(line.rect.size.width, 120);
    EXPECT_LE(l.size.width, 120);
}

// Each thread keeps the text layouts (and pango's line layouts) it made: a layout asked for
// again must equal one made anew, and so must its picture. Every case differs from the first
// in one thing only, so a kept layout handed out for a question that differs (a key that
// leaves something out) shows. Each fresh answer is made with nothing kept.
TEST(TextLayout, KeptLayoutsEqualFreshOnesAndSoDoTheirPictures) {
    struct Case {
        const char* name;
        std::function<void(CATextLayer&)> change;
    };
    NSAttributedString redRun("Participant 12 joined the meeting");
    redRun.setForegroundColor(UIColor::redColor(), {0, 11});
    NSAttributedString boldRun("Participant 12 joined the meeting");
    boldRun.setFont(UIFont::boldSystemFontOfSize(11), {0, 11});
    const Case cases[] = {
        {"base", [](CATextLayer&) {}},
        {"other text", [](CATextLayer& l) { l.setString("Participant 13 joined the meeting"); }},
        {"font size", [](CATextLayer& l) { l.setFontSize(12); }},
        {"bold face", [](CATextLayer& l) { l.setFontName("DejaVuSans-Bold"); }},
        {"colour", [](CATextLayer& l) { l.setForegroundColor(UIColor::blueColor()); }},
        {"coloured run", [&](CATextLayer& l) { l.setAttributedString(redRun); }},
        {"bold run", [&](CATextLayer& l) { l.setAttributedString(boldRun); }},
        {"narrower", [](CATextLayer& l) { l.setBounds(CGRectMake(0, 0, 70, 40)); }},
        {"lower", [](CATextLayer& l) { l.setBounds(CGRectMake(0, 0, 90, 14)); }},
        {"wrapped", [](CATextLayer& l) { l.setWrapped(true); }},
        {"head cut", [](CATextLayer& l) { l.setTruncationMode(CATextLayerTruncationMode::Start); }},
        {"middle cut", [](CATextLayer& l) { l.setTruncationMode(CATextLayerTruncationMode::Middle); }},
        {"centred", [](CATextLayer& l) {
             l.setTruncationMode(CATextLayerTruncationMode::None);
             l.setString("Participant");
             l.setAlignmentMode(CATextLayerAlignmentMode::Center);
         }},
    };
    struct Answer {
        std::vector<std::string> shown;
        std::vector<CGRect> rects;
        CGSize size;
        bool truncated = false;
        Bitmap picture;
    };
    const auto answer = [](const Case& c) {
        auto layer = CATextLayer::layer();
        layer->setBounds(CGRectMake(0, 0, 90, 40));
        layer->setString("Participant 12 joined the meeting");
        layer->setFontSize(11);
        layer->setTruncationMode(CATextLayerTruncationMode::End);
        c.change(*layer);
        layer->display();
        Answer a;
        const TextLayout& l = layer->textLayout();
        a.shown = Shown(l);
        for (const auto& line : l.lines) a.rects.push_back(line.rect);
        a.size = l.size;
        a.truncated = l.truncated;
        LayerRenderer renderer(2);
        a.picture = renderer.render(*layer);
        return a;
    };
    std::vector<Answer> fresh;
    for (const Case& c : cases) {
        TextMeasurer::forgetKeptLayouts();
        fresh.push_back(answer(c));
    }
    // Twice over, so that the second round finds everything kept.
    std::vector<Answer> kept;
    for (int round = 0; round < 2; ++round) {
        kept.clear();
        for (const Case& c : cases) kept.push_back(answer(c));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(kept[i].shown, fresh[i].shown);
        ASSERT_EQ(kept[i].rects.size(), fresh[i].rects.size());
        for (size_t k = 0; k < fresh[i].rects.size(); ++k) EXPECT_TRUE(kept[i].rects[k] == fresh[i].rects[k]) << k;
        EXPECT_TRUE(kept[i].size == fresh[i].size);
        EXPECT_EQ(kept[i].truncated, fresh[i].truncated);
        EXPECT_TRUE(kept[i].picture.pixels == fresh[i].picture.pixels);
        // The cases differ from the first one in what they show.
        if (i > 0) {
            EXPECT_FALSE(fresh[i].picture.pixels == fresh[0].picture.pixels);
        }
    }
}

TEST(Font, NamesThroughFontconfig) {
    const auto mono = UIFont::fontWithName("DejaVuSansMono-Bold", 14);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
    EXPECT_TRUE(mono->isBold());
    EXPECT_EQ(mono->fontName(), "DejaVu Sans Mono-Bold");
    EXPECT_FALSE(UIFont::fontWithName("No Such Family Anywhere", 14));
    EXPECT_EQ(UIFont::fontWithName("DejaVu Sans", 12), UIFont::systemFontOfSize(12));
    EXPECT_EQ(UIFont::italicSystemFontOfSize(12).fontName(), "DejaVu Sans-Italic");
}

// The platform families the screens name come out as the installed face of their kind: the
// frame-rate label's "Menlo" stays monospaced, the bars' "Helvetica" is the plain sans serif.
TEST(Font, PlatformFamiliesHaveStandIns) {
    const auto menlo = UIFont::fontWithName("Menlo", 14);
    ASSERT_TRUE(menlo);
    EXPECT_EQ(menlo->familyName(), "DejaVu Sans Mono");
    const auto menloBold = UIFont::fontWithName("Menlo-Bold", 14);
    ASSERT_TRUE(menloBold);
    EXPECT_EQ(menloBold->fontName(), "DejaVu Sans Mono-Bold");
    EXPECT_EQ(UIFont::fontWithName("Helvetica", 18), UIFont::systemFontOfSize(18));
    EXPECT_EQ(UIFont::fontWithName("Helvetica-Bold", 18), UIFont::boldSystemFontOfSize(18));
    const PangoTextMeasurer pango;
    EXPECT_EQ(pango.sizeOf("iiii", *menlo).width, pango.sizeOf("MMMM", *menlo).width);
}
