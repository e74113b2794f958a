#include "platform/uikit/Controls.h"

#include <cmath>

#include "platform/quartz/TextLayer.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

// Labels.

UILabel::UILabel(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UILabel::changed() {
    m_intrinsic.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UILabel::setText(std::string text) {
    UIKitCheckMainThread("UILabel::setText");
    if (text == m_text) return;
    m_text = std::move(text);
    changed();
}

void UILabel::setFont(const UIFont& font) {
    m_font = font;
    changed();
}

void UILabel::setTextColor(const UIColor& c) {
    m_color = c;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment a) {
    m_alignment = a;
    setNeedsDisplay();
}

void UILabel::setLineBreakMode(NSLineBreakMode m) {
    m_lineBreak = m;
    changed();
}

void UILabel::setNumberOfLines(int n) {
    m_lines = std::max(0, n);
    changed();
}

void UILabel::setPreferredMaxLayoutWidth(CGFloat w) {
    m_preferredWidth = std::isfinite(w) ? std::max<CGFloat>(0, w) : 0;
    changed();
}

TextStyle UILabel::style() const {
    TextStyle s;
    s.font = m_font;
    s.color = m_color;
    s.lineBreakMode = m_lineBreak;
    s.numberOfLines = m_lines;
    s.alignment = m_alignment;
    return s;
}

CGSize UILabel::intrinsicContentSize() const {
    if (m_text.empty()) return {0, 0};
    if (!m_intrinsic) {
        const CGFloat width = (m_lines != 1 && m_preferredWidth > 0) ? m_preferredWidth : kUnlimited;
        const CGSize s = TextMeasurer::shared()->sizeOf(NSAttributedString(m_text), {width, kUnlimited}, style());
        m_intrinsic = CGSize{std::ceil(s.width), std::ceil(s.height)};
    }
    return *m_intrinsic;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (m_text.empty()) return {0, 0};
    const CGFloat width = (m_lines != 1 && size.width > 0) ? size.width : kUnlimited;
    const CGSize s = TextMeasurer::shared()->sizeOf(NSAttributedString(m_text), {width, kUnlimited}, style());
    return {std::ceil(s.width), std::ceil(s.height)};
}

void UILabel::drawRect(CGContext& ctx, const CGRect& rect) {
    if (m_text.empty()) return;
    const TextStyle s = style();
    const TextLayout layout = TextMeasurer::shared()->layout(NSAttributedString(m_text), rect.size, s);
    // Centred vertically, as labels are.
    const CGFloat y = rect.origin.y + std::max<CGFloat>(0, (rect.size.height - layout.size.height) / 2);
    DrawTextLayout(ctx, layout, {rect.origin.x, y}, s);
}

// Image views.

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(UIImageRef image) : UIView(CGRectZero) {
    setUserInteractionEnabled(false);
    if (image) setFrame({{0, 0}, image->size()});
    setImage(std::move(image));
}

void UIImageView::setImage(UIImageRef image) {
    UIKitCheckMainThread("UIImageView::setImage");
    m_image = std::move(image);
    layer()->setContents(m_image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

CGSize UIImageView::intrinsicContentSize() const {
    if (!m_image) return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return m_image->size();
}

// Controls.

void UIControl::addTarget(Target target, unsigned events) {
    if (target && events) m_targets.emplace_back(events, std::move(target));
}

void UIControl::sendActionsForControlEvents(unsigned events) {
    auto self = std::static_pointer_cast<UIControl>(shared_from_this());
    const auto targets = m_targets;
    for (const auto& [mask, t] : targets) {
        if (mask & events) t(*self);
    }
}

void UIControl::setEnabled(bool on) {
    m_enabled = on;
    if (!on) m_highlighted = false;
    setNeedsDisplay();
}

UIControlState UIControl::state() const {
    if (!m_enabled) return UIControlState::Disabled;
    if (m_highlighted) return UIControlState::Highlighted;
    if (m_selected) return UIControlState::Selected;
    return UIControlState::Normal;
}

UIView* UIControl::hitTest(CGPoint point, const UIEvent* event) {
    UIView* hit = UIView::hitTest(point, event);
    if (!hit) return nullptr;
    // The control takes the touches of its own parts (title, image).
    return hit == this || !hit->isUserInteractionEnabled() ? this : hit;
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled) return;
    m_highlighted = true;
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled || touches.empty()) return;
    m_highlighted = pointInside(touches.front()->locationInView(this), nullptr);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled || touches.empty()) return;
    m_highlighted = false;
    const bool inside = pointInside(touches.front()->locationInView(this), nullptr);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, const UIEvent&) {
    m_highlighted = false;
    if (m_enabled) sendActionsForControlEvents(UIControlEventTouchCancel);
}

// Buttons.

UIButton::UIButton(const CGRect& frame) : UIControl(frame) {
    m_imageView = make<UIImageView>(CGRectZero);
    m_label = make<UILabel>(CGRectZero);
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setFont(UIFont::systemFontOfSize(15));
    m_label->setTextColor(tintColor());
    addSubview(m_imageView);
    addSubview(m_label);
}

void UIButton::setTitle(std::string title, UIControlState state) {
    m_titles[state] = std::move(title);
    refresh();
}

std::string UIButton::titleForState(UIControlState state) const {
    auto it = m_titles.find(state);
    if (it != m_titles.end()) return it->second;
    it = m_titles.find(UIControlState::Normal);
    return it != m_titles.end() ? it->second : std::string();
}

void UIButton::setTitleColor(const UIColor& c, UIControlState state) {
    m_colors[state] = c;
    refresh();
}

void UIButton::setImage(UIImageRef image, UIControlState state) {
    m_images[state] = std::move(image);
    refresh();
}

UIImageRef UIButton::imageForState(UIControlState state) const {
    auto it = m_images.find(state);
    if (it != m_images.end() && it->second) return it->second;
    it = m_images.find(UIControlState::Normal);
    return it != m_images.end() ? it->second : nullptr;
}

void UIButton::refresh() {
    m_label->setText(currentTitle());
    auto c = m_colors.find(state());
    if (c == m_colors.end()) c = m_colors.find(UIControlState::Normal);
    m_label->setTextColor(c != m_colors.end() ? c->second : tintColor());
    m_imageView->setImage(currentImage());
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

CGSize UIButton::intrinsicContentSize() const {
    const CGSize t = m_label->intrinsicContentSize();
    const UIImageRef img = currentImage();
    const CGSize i = img ? img->size() : CGSize{0, 0};
    return {t.width + i.width, std::max(t.height, i.height)};
}

void UIButton::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    const UIImageRef img = currentImage();
    const CGSize i = img ? img->size() : CGSize{0, 0};
    const CGSize t = m_label->intrinsicContentSize();
    const CGFloat total = i.width + t.width;
    CGFloat x = b.origin.x + (b.size.width - total) / 2;
    m_imageView->setFrame({{x, b.origin.y + (b.size.height - i.height) / 2}, i});
    x += i.width;
    m_label->setFrame({{x, b.origin.y + (b.size.height - t.height) / 2}, t});
}

// Text fields.

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {
    m_label = make<UILabel>(CGRectZero);
    addSubview(m_label);
}

void UITextField::setText(std::string text) {
    if (text == m_label->text()) return;
    m_label->setText(std::move(text));
    invalidateIntrinsicContentSize();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    m_label->setFrame(CGRectInset(bounds(), 4, 0).size.width >= 0 ? CGRectInset(bounds(), 4, 0) : bounds());
}

CGSize UITextField::intrinsicContentSize() const {
    const CGSize t = m_label->intrinsicContentSize();
    return {UIViewNoIntrinsicMetric, std::max<CGFloat>(t.height, m_label->font().pointSize() * 1.2) + 8};
}

// Scroll views.

UIScrollView::UIScrollView(const CGRect& frame) : UIView(frame) { setClipsToBounds(true); }

void UIScrollView::setContentOffset(CGPoint offset) {
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
}

// Bars.

UINavigationBar::Appearance& UINavigationBar::appearance() {
    static Appearance a;
    return a;
}

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    m_background = make<UIView>(CGRectZero);
    m_background->setAccessibilityIdentifier("navigationBarBackground");
    m_background->setUserInteractionEnabled(false);
    m_line = make<UIImageView>(CGRectZero);
    m_line->setAccessibilityIdentifier("navigationBarBottomLine");
    m_line->setBackgroundColor(UIColor(0, 0, 0, 0.3));
    m_background->addSubview(m_line);
    addSubview(m_background);
    m_title = make<UILabel>(CGRectZero);
    m_title->setTextAlignment(NSTextAlignment::Center);
    m_title->setFont(UIFont::boldSystemFontOfSize(17));
    addSubview(m_title);

    const Appearance& a = appearance();
    if (a.barTintColor) setBarTintColor(*a.barTintColor);
    else setBarTintColor(m_barTint);
    if (a.tintColor) setTintColor(*a.tintColor);
    if (a.translucent) m_translucent = *a.translucent;
    setTitleTextAttributes(a.titleTextAttributes);
    if (a.shadowImage) setShadowImage(*a.shadowImage);
}

void UINavigationBar::setBarTintColor(const UIColor& c) {
    m_barTint = c;
    m_background->setBackgroundColor(c);
}

void UINavigationBar::setTitleTextAttributes(TextAttributesAppearance a) {
    m_titleAttributes = std::move(a);
    if (m_titleAttributes.color) m_title->setTextColor(*m_titleAttributes.color);
    if (m_titleAttributes.font) m_title->setFont(*m_titleAttributes.font);
}

void UINavigationBar::setShadowImage(UIImageRef image) {
    m_shadowImage = std::move(image);
    m_line->setImage(m_shadowImage);
    m_line->setBackgroundColor(m_shadowImage ? UIColor::clearColor() : UIColor(0, 0, 0, 0.3));
    setNeedsLayout();
}

void UINavigationBar::setTitle(std::string title) { m_title->setText(std::move(title)); }

UIView* UINavigationBar::bottomLine() const { return m_line.get(); }

void UINavigationBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_background->setFrame(b);
    const CGFloat lineHeight = m_shadowImage ? std::max<CGFloat>(m_shadowImage->size().height, 0.25) : 0.5;
    m_line->setFrame(CGRectMake(0, b.size.height, b.size.width, lineHeight));
    m_title->setFrame(CGRectInset(b, std::min<CGFloat>(80, b.size.width / 4), 0));
}

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::colorWithRGB24(0xF7F7F7)); }

}  // namespace zmplatform
