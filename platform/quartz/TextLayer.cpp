#include "platform/quartz/TextLayer.h"

#include <cmath>

#include "platform/quartz/CairoSupport.h"
#include "platform/quartz/PangoSupport.h"

namespace zmplatform {

void CATextLayer::changed() {
    willChange();
    m_layout.reset();
}

void CATextLayer::setString(std::string text) { changed(); m_string = std::move(text); m_attributed.reset(); }
void CATextLayer::setAttributedString(NSAttributedString text) { changed(); m_attributed = std::move(text); m_string.clear(); }
void CATextLayer::setFontName(std::string name) { changed(); m_fontName = std::move(name); }
void CATextLayer::setFontSize(CGFloat size) { changed(); m_fontSize = std::isfinite(size) && size > 0 ? size : 0; }
void CATextLayer::setForegroundColor(const UIColor& c) { changed(); m_color = c; }
void CATextLayer::setWrapped(bool wrapped) { changed(); m_wrapped = wrapped; }
void CATextLayer::setTruncationMode(CATextLayerTruncationMode mode) { changed(); m_truncation = mode; }
void CATextLayer::setAlignmentMode(CATextLayerAlignmentMode mode) { changed(); m_alignment = mode; }

TextStyle CATextLayer::style() const {
    TextStyle s;
    s.font = UIFont::fontWithName(m_fontName, m_fontSize).value_or(UIFont::systemFontOfSize(m_fontSize));
    s.color = m_color;
    s.numberOfLines = m_wrapped ? 0 : 1;
    switch (m_truncation) {
        case CATextLayerTruncationMode::None: s.lineBreakMode = m_wrapped ? NSLineBreakMode::WordWrapping : NSLineBreakMode::Clipping; break;
        case CATextLayerTruncationMode::Start: s.lineBreakMode = NSLineBreakMode::TruncatingHead; break;
        case CATextLayerTruncationMode::Middle: s.lineBreakMode = NSLineBreakMode::TruncatingMiddle; break;
        case CATextLayerTruncationMode::End: s.lineBreakMode = NSLineBreakMode::TruncatingTail; break;
    }
    switch (m_alignment) {
        case CATextLayerAlignmentMode::Right: s.alignment = NSTextAlignment::Right; break;
        case CATextLayerAlignmentMode::Center: s.alignment = NSTextAlignment::Center; break;
        default: s.alignment = NSTextAlignment::Left; break;
    }
    return s;
}

const TextLayout& CATextLayer::textLayout() const {
    const CGSize box = bounds().size;
    if (!m_layout || !(m_layoutBox == box)) {
        static const PangoTextMeasurer measurer;
        const NSAttributedString text = m_attributed ? *m_attributed : NSAttributedString(m_string);
        CGSize layoutBox = box;
        if (!m_wrapped) layoutBox.height = kUnlimited;
        m_layout = measurer.layout(text, layoutBox, style());
        m_layoutBox = box;
    }
    return *m_layout;
}

void CATextLayer::display() { textLayout(); }

void DrawTextLayout(CGContext& ctx, const TextLayout& layout, CGPoint origin, const TextStyle& s, CGTextDrawingMode mode) {
    cairo_t* cr = ctx.cairo();
    for (const TextLine& line : layout.lines) {
        PangoLayout* pl = KeptLineLayout(line.shown, s, true);
        const double baseline = double(pango_layout_get_baseline(pl)) / PANGO_SCALE;
        const double x = origin.x + line.rect.origin.x;
        const double y = origin.y + line.rect.origin.y + line.ascent - baseline;
        const std::string& text = line.shown.string();
        CairoSetColor(cr, s.color);  // runs with a colour of their own carry it as an attribute
        cairo_move_to(cr, x, y);
        if (mode == CGTextDrawingMode::Stroke) {
            pango_cairo_layout_path(cr, pl);
            cairo_stroke(cr);
        } else {
            pango_cairo_show_layout(cr, pl);
        }
        // Attachments: their images where pango left room for them.
        for (const auto& run : line.shown.runs()) {
            const auto& att = run.attributes.attachment;
            if (!att || !att->image) continue;
            PangoRectangle pos;
            pango_layout_index_to_pos(pl, static_cast<int>(Utf16::offsetOfIndex(text, run.range.location)), &pos);
            CGRect r = att->bounds;
            if (r.size.width <= 0) r.size = att->image->size();
            const double left = x + double(pos.x) / PANGO_SCALE + r.origin.x;
            const double top = y + baseline - r.origin.y - r.size.height;
            ctx.drawImage(*att->image, CGRectMake(left, top, r.size.width, r.size.height));
        }
        g_object_unref(pl);
    }
}

void CATextLayer::drawContent(CGContext& ctx) const {
    const TextLayout& layout = textLayout();
    if (layout.lines.empty()) return;
    const CGRect b = bounds();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    DrawTextLayout(ctx, layout, b.origin, style());
    cairo_restore(cr);
}

CALayerRef CATextLayer::makeCopy() const {
    auto copy = std::make_shared<CATextLayer>();
    copyPropertiesTo(*copy);
    copy->m_string = m_string;
    copy->m_attributed = m_attributed;
    copy->m_fontName = m_fontName;
    copy->m_fontSize = m_fontSize;
    copy->m_color = m_color;
    copy->m_wrapped = m_wrapped;
    copy->m_truncation = m_truncation;
    copy->m_alignment = m_alignment;
    copy->m_layout = m_layout;
    copy->m_layoutBox = m_layoutBox;
    return copy;
}

}  // namespace zmplatform
