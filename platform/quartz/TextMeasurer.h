// Text layout: lines of attributed text within a box, with wrapping and truncation, in UTF-16
// ranges of the source text.
//
// Lines break at '\n' (and "\r\n", U+2029). With numberOfLines other than 1 a paragraph wraps
// to the box's width at word boundaries (ICU's line breaks; a word wider than the box breaks
// between characters), or between any two characters with CharWrapping. Lines stop at
// numberOfLines (0: no limit) and at the box's height (at least one line). When text is left
// over, the last line is truncated by the mode: TruncatingTail keeps its start and ends with
// "…", TruncatingHead keeps the end, TruncatingMiddle both ends; the other modes cut it off.
// A single line too wide for the box is truncated the same way. Truncation and wrapping never
// split a composed character sequence (a flag, a keycap, an emoji with joiners).
//
// Two measurers: PangoTextMeasurer measures with the real fonts (what the renderer draws);
// FixedTextMeasurer gives every composed character sequence a width of 0.6 x the font size and
// every line 1.2 x the font size, so layout tests do not depend on fonts.
//
// layout() is const and a measurer holds no changing state: a measurer may be used from
// several threads at once. The two measurers here answer the same for the same question, so
// each thread keeps the layouts it made last (a few hundred, text with attachments aside,
// since an attachment may change under the same text) and hands out copies: a screen drawn
// again with the same texts measures nothing again.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "platform/quartz/Text.h"

namespace zmplatform {

enum class NSLineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };
enum class NSTextAlignment { Left, Center, Right, Natural, Justified };

struct TextStyle {
    UIFont font = UIFont::systemFontOfSize(17);  // for runs without a font
    UIColor color = UIColor::blackColor();        // for runs without a colour
    NSLineBreakMode lineBreakMode = NSLineBreakMode::WordWrapping;
    int numberOfLines = 0;
    NSTextAlignment alignment = NSTextAlignment::Natural;
};

struct TextLine {
    Utf16Range range;          // the source units the line shows (an ellipsis stands for the rest)
    NSAttributedString shown;  // what is drawn, the ellipsis included
    CGRect rect;               // in the box: x from the alignment, y from the top
    CGFloat ascent = 0;        // baseline below rect's top
};

struct TextLayout {
    std::vector<TextLine> lines;
    CGSize size;               // the widest line and the lines' total height
    bool truncated = false;    // an ellipsis was put in
    bool clipped = false;      // text did not fit (truncated or cut)
};

inline constexpr CGFloat kUnlimited = std::numeric_limits<CGFloat>::infinity();

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    TextLayout layout(const NSAttributedString& text, CGSize box, const TextStyle& style) const;
    CGSize sizeOf(const NSAttributedString& text, CGSize box, const TextStyle& style) const {
        return layout(text, box, style).size;
    }
    CGSize sizeOf(const std::string& text, const UIFont& font, CGSize box = {kUnlimited, kUnlimited}) const;

    // Drops the layouts (and pango's line layouts) the calling thread kept: the next question
    // of each is answered anew, as after a change of the installed fonts.
    static void forgetKeptLayouts();

    // The measurer the screens use (a PangoTextMeasurer unless one was installed).
    static std::shared_ptr<const TextMeasurer> shared();
    static void setShared(std::shared_ptr<const TextMeasurer> measurer);

    struct Metrics {
        CGFloat ascent = 0, descent = 0, lineHeight = 0;
    };
    // The width of text laid out on one line, with style's font and colour for plain runs.
    virtual CGFloat lineWidth(const NSAttributedString& text, const TextStyle& style) const = 0;
    virtual Metrics metrics(const UIFont& font) const = 0;

protected:
    // True for a measurer whose answers depend on the question alone (nothing of its own, no
    // state): its layouts are kept per thread and made once for the same text, box and style.
    virtual bool layoutsRepeat() const { return false; }

private:
    TextLayout makeLayout(const NSAttributedString& text, CGSize box, const TextStyle& style) const;
};

class PangoTextMeasurer : public TextMeasurer {
public:
    CGFloat lineWidth(const NSAttributedString& text, const TextStyle& style) const override;
    Metrics metrics(const UIFont& font) const override;

protected:
    bool layoutsRepeat() const override { return true; }
};

class FixedTextMeasurer : public TextMeasurer {
public:
    CGFloat lineWidth(const NSAttributedString& text, const TextStyle& style) const override;
    Metrics metrics(const UIFont& font) const override;

protected:
    bool layoutsRepeat() const override { return true; }
};

}  // namespace zmplatform
