// A layer that draws text inside its bounds, from the top: plain text in one font and colour,
// or attributed text (fonts, colours, underline, strike-through, attachments per run).
// Unwrapped text is one line per paragraph, cut at the right edge or truncated by the
// truncation mode; wrapped text breaks at words to the bounds' width, and the truncation mode
// then applies to the last line that fits the height. Layout is done with pango
// (PangoTextMeasurer) when the layer is displayed or first drawn after a change.
#pragma once

#include <optional>
#include <string>

#include "platform/quartz/Layer.h"
#include "platform/quartz/TextMeasurer.h"

namespace zmplatform {

// Text drawn filled (the usual), or its outline stroked with the context's line width and join
// in the style's colour (an outlined label draws the stroke, then the fill over it).
enum class CGTextDrawingMode { Fill, Stroke };

// Draws a layout made by a PangoTextMeasurer with style, its box's top-left at origin.
void DrawTextLayout(CGContext& ctx, const TextLayout& layout, CGPoint origin, const TextStyle& style,
                    CGTextDrawingMode mode = CGTextDrawingMode::Fill);

enum class CATextLayerTruncationMode { None, Start, Middle, End };
enum class CATextLayerAlignmentMode { Natural, Left, Right, Center, Justified };

class CATextLayer : public CALayer {
public:
    static std::shared_ptr<CATextLayer> layer() { return std::make_shared<CATextLayer>(); }

    const std::string& string() const { return m_string; }
    void setString(std::string text);
    const std::optional<NSAttributedString>& attributedString() const { return m_attributed; }
    void setAttributedString(NSAttributedString text);
    // A font name as UIFont::fontWithName takes it; an unknown one draws in the system font.
    const std::string& fontName() const { return m_fontName; }
    void setFontName(std::string name);
    CGFloat fontSize() const { return m_fontSize; }
    void setFontSize(CGFloat size);
    UIColor foregroundColor() const { return m_color; }
    void setForegroundColor(const UIColor& c);
    bool isWrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped);
    CATextLayerTruncationMode truncationMode() const { return m_truncation; }
    void setTruncationMode(CATextLayerTruncationMode mode);
    CATextLayerAlignmentMode alignmentMode() const { return m_alignment; }
    void setAlignmentMode(CATextLayerAlignmentMode mode);

    // Lays the text out now.
    void display() override;
    // The layout drawn (laid out now if needed).
    const TextLayout& textLayout() const;

    void drawContent(CGContext& ctx) const override;

protected:
    CALayerRef makeCopy() const override;

private:
    void changed();
    TextStyle style() const;

    std::string m_string;
    std::optional<NSAttributedString> m_attributed;
    std::string m_fontName = UIFont::kSystemFamily;
    CGFloat m_fontSize = 36;
    UIColor m_color = UIColor::whiteColor();
    bool m_wrapped = false;
    CATextLayerTruncationMode m_truncation = CATextLayerTruncationMode::None;
    CATextLayerAlignmentMode m_alignment = CATextLayerAlignmentMode::Natural;

    // The layout for m_layoutWidth x m_layoutHeight; drawing happens on one thread at a time.
    mutable std::optional<TextLayout> m_layout;
    mutable CGSize m_layoutBox;
};

}  // namespace zmplatform
