#include "Classes/MeetingInside/WaterMark/ZMWaterMarkLabel.h"

#include <algorithm>

#include "platform/quartz/TextLayer.h"
#include "platform/quartz/TextMeasurer.h"

using namespace zmplatform;

UIColor ZMWaterMarkLabel::OutlineColor() { return UIColor(1, 1, 1, 1); }
UIColor ZMWaterMarkLabel::FillColor() { return UIColor(0xad / 255.0, 0xb0 / 255.0, 0xb5 / 255.0, 1); }

ZMWaterMarkLabel::ZMWaterMarkLabel() { setTextColor(FillColor()); }

void ZMWaterMarkLabel::drawRect(CGContext& ctx, const CGRect& rect) { drawTextInRect(ctx, rect); }

void ZMWaterMarkLabel::drawTextInRect(CGContext& ctx, const CGRect& rect) {
    if (attributedText().length() == 0) return;
    TextStyle style;
    style.font = font();
    style.lineBreakMode = lineBreakMode();
    style.numberOfLines = numberOfLines();
    style.alignment = textAlignment();
    const TextLayout layout = TextMeasurer::shared()->layout(attributedText(), rect.size, style);
    // Centred vertically, as labels are.
    const CGPoint origin{rect.origin.x,
                         rect.origin.y + std::max<CGFloat>(0, (rect.size.height - layout.size.height) / 2)};
    ctx.saveGState();
    ctx.setLineWidth(2);
    ctx.setLineJoin(CGLineJoin::Round);
    style.color = OutlineColor();
    DrawTextLayout(ctx, layout, origin, style, CGTextDrawingMode::Stroke);
    style.color = FillColor();
    DrawTextLayout(ctx, layout, origin, style, CGTextDrawingMode::Fill);
    ctx.restoreGState();
}
