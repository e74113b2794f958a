#include "platform/uikit/Controls.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/quartz/TextLayer.h"
#include "platform/uikit/Gestures.h"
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
    NSAttributedString t(std::move(text));
    if (t == m_text) return;
    m_text = std::move(t);
    changed();
}

void UILabel::setAttributedText(NSAttributedString text) {
    UIKitCheckMainThread("UILabel::setAttributedText");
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
    if (m_text.length() == 0) return {0, 0};
    if (!m_intrinsic) {
        const CGFloat width = (m_lines != 1 && m_preferredWidth > 0) ? m_preferredWidth : kUnlimited;
        const CGSize s = TextMeasurer::shared()->sizeOf(m_text, {width, kUnlimited}, style());
        m_intrinsic = CGSize{std::ceil(s.width), std::ceil(s.height)};
    }
    return *m_intrinsic;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (m_text.length() == 0) return {0, 0};
    const CGFloat width = (m_lines != 1 && size.width > 0) ? size.width : kUnlimited;
    const CGSize s = TextMeasurer::shared()->sizeOf(m_text, {width, kUnlimited}, style());
    return {std::ceil(s.width), std::ceil(s.height)};
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, int numberOfLines) const {
    if (m_text.length() == 0) return {bounds.origin, {0, 0}};
    TextStyle s = style();
    s.numberOfLines = std::max(0, numberOfLines);
    const CGFloat width = s.numberOfLines != 1 ? std::max<CGFloat>(0, bounds.size.width) : kUnlimited;
    const CGSize size = TextMeasurer::shared()->sizeOf(m_text, {width, kUnlimited}, s);
    return {bounds.origin,
            {std::min(std::ceil(size.width), bounds.size.width), std::min(std::ceil(size.height), bounds.size.height)}};
}

void UILabel::drawRect(CGContext& ctx, const CGRect& rect) { drawTextInRect(ctx, rect); }

void UILabel::drawTextInRect(CGContext& ctx, const CGRect& rect) {
    if (m_text.length() == 0) return;
    const TextStyle s = style();
    const TextLayout layout = TextMeasurer::shared()->layout(m_text, rect.size, s);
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
    if (on == m_enabled) return;
    m_enabled = on;
    if (!on) {
        m_highlighted = false;
        m_tracking = false;
    }
    setNeedsDisplay();
    stateChanged();
}

void UIControl::setSelected(bool on) {
    if (on == m_selected) return;
    m_selected = on;
    setNeedsDisplay();
    stateChanged();
}

void UIControl::setHighlighted(bool on) {
    if (on == m_highlighted) return;
    m_highlighted = on;
    setNeedsDisplay();
    stateChanged();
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

bool UIControl::ignoresGestureRecognizer(const UIGestureRecognizer& g) const {
    auto* tap = dynamic_cast<const UITapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired() == 1 && g.view() != this;
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled || touches.empty()) return;
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled || !m_tracking || touches.empty()) return;
    const bool inside = pointInside(touches.front()->locationInView(this), nullptr);
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!m_enabled || !m_tracking || touches.empty()) return;
    m_tracking = false;
    setHighlighted(false);
    const bool inside = pointInside(touches.front()->locationInView(this), nullptr);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, const UIEvent&) {
    const bool tracking = m_tracking;
    m_tracking = false;
    setHighlighted(false);
    if (m_enabled && tracking) sendActionsForControlEvents(UIControlEventTouchCancel);
}

// Buttons.

UIButton::UIButton(const CGRect& frame) : UIControl(frame) {
    m_background = make<UIImageView>(CGRectZero);
    m_background->setHidden(true);
    addSubview(m_background);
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

UIColor UIButton::titleColorForState(UIControlState state) const {
    auto c = m_colors.find(state);
    if (c == m_colors.end()) c = m_colors.find(UIControlState::Normal);
    return c != m_colors.end() ? c->second : tintColor();
}

void UIButton::setBackgroundImage(UIImageRef image, UIControlState state) {
    m_backgrounds[state] = std::move(image);
    refresh();
}

UIImageRef UIButton::backgroundImageForState(UIControlState state) const {
    auto it = m_backgrounds.find(state);
    if (it != m_backgrounds.end() && it->second) return it->second;
    it = m_backgrounds.find(UIControlState::Normal);
    return it != m_backgrounds.end() ? it->second : nullptr;
}

void UIButton::setContentEdgeInsets(const UIEdgeInsets& i) {
    m_contentInsets = i;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(const UIEdgeInsets& i) {
    m_titleInsets = i;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(const UIEdgeInsets& i) {
    m_imageInsets = i;
    setNeedsLayout();
}

void UIButton::refresh() {
    m_label->setText(currentTitle());
    m_label->setTextColor(titleColorForState(state()));
    m_imageView->setImage(currentImage());
    UIImageRef back = currentBackgroundImage();
    m_background->setImage(back);
    m_background->setHidden(!back);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

CGSize UIButton::intrinsicContentSize() const {
    const CGSize t = m_label->intrinsicContentSize();
    const UIImageRef img = currentImage();
    const CGSize i = img ? img->size() : CGSize{0, 0};
    CGSize s{t.width + i.width, std::max(t.height, i.height)};
    if (UIImageRef back = currentBackgroundImage()) {
        s.width = std::max(s.width, back->size().width);
        s.height = std::max(s.height, back->size().height);
    }
    return {s.width + m_contentInsets.left + m_contentInsets.right, s.height + m_contentInsets.top + m_contentInsets.bottom};
}

void UIButton::layoutSubviews() {
    UIControl::layoutSubviews();
    m_background->setFrame(bounds());
    CGRect b = bounds();
    b.origin.x += m_contentInsets.left;
    b.origin.y += m_contentInsets.top;
    b.size.width = std::max<CGFloat>(0, b.size.width - m_contentInsets.left - m_contentInsets.right);
    b.size.height = std::max<CGFloat>(0, b.size.height - m_contentInsets.top - m_contentInsets.bottom);
    const UIImageRef img = currentImage();
    const CGSize i = img ? img->size() : CGSize{0, 0};
    CGSize t = m_label->intrinsicContentSize();
    t.width = std::min(t.width, std::max<CGFloat>(0, b.size.width - i.width));
    const CGFloat total = i.width + t.width;
    CGFloat x = b.origin.x + (b.size.width - total) / 2;
    CGRect imageFrame{{x, b.origin.y + (b.size.height - i.height) / 2}, i};
    imageFrame.origin.x += m_imageInsets.left - m_imageInsets.right;
    imageFrame.origin.y += m_imageInsets.top - m_imageInsets.bottom;
    m_imageView->setFrame(imageFrame);
    x += i.width;
    CGRect titleFrame{{x, b.origin.y + (b.size.height - t.height) / 2}, t};
    titleFrame.origin.x += m_titleInsets.left - m_titleInsets.right;
    titleFrame.origin.y += m_titleInsets.top - m_titleInsets.bottom;
    m_label->setFrame(titleFrame);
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

void UINavigationBar::setItemViews(UIViewRef left, UIViewRef right, UIViewRef titleView, bool leftIsBackButton) {
    auto* back = leftIsBackButton ? dynamic_cast<UIButton*>(left.get()) : nullptr;
    if (back) {
        // The title on the button is its own unless it is the one the layout left there.
        std::string shown = back->titleForState(UIControlState::Normal);
        if (!(left == m_left && m_leftIsBack && m_backShown && shown == *m_backShown)) m_backTitle = std::move(shown);
    } else {
        m_backTitle.clear();
    }
    m_backShown.reset();
    if (m_leftIsBack != (back != nullptr)) setNeedsLayout();
    m_leftIsBack = back != nullptr;
    UIViewRef next[] = {std::move(left), std::move(right), std::move(titleView)};
    UIViewRef* const slots[] = {&m_left, &m_right, &m_titleView};
    // A view that leaves every slot goes; one that only changes slots (an item moved from the
    // right to the left) stays.
    for (UIViewRef* slot : slots) {
        if (*slot && (*slot)->superview() == this && std::find(std::begin(next), std::end(next), *slot) == std::end(next)) {
            (*slot)->removeFromSuperview();
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        if (*slots[i] == next[i]) continue;
        *slots[i] = std::move(next[i]);
        if (*slots[i]) addSubview(*slots[i]);
        setNeedsLayout();
    }
    m_title->setHidden(m_titleView != nullptr);
}

namespace {

// An item view's size in a bar: its own frame's, else what it fits, never taller than the bar.
CGSize BarItemSize(UIView& v, CGFloat barHeight) {
    CGSize s = v.frame().size;
    if (s.width <= 0 || s.height <= 0) s = v.sizeThatFits({0, barHeight});
    return {std::max<CGFloat>(s.width, 0), std::clamp<CGFloat>(s.height, 0, barHeight)};
}

}  // namespace

CGSize UINavigationBar::backButtonSize(UIButton& back, CGFloat barHeight, CGFloat minInset) {
    constexpr CGFloat kMargin = 8, kMinWidth = 44;
    const auto sized = [&] {
        const CGSize s = back.intrinsicContentSize();
        return CGSize{std::max(s.width, kMinWidth), std::clamp<CGFloat>(back.frame().size.height > 0 ? back.frame().size.height : s.height, 0, barHeight)};
    };
    if (m_backShown) {
        back.setTitle(m_backTitle);  // measured at its own title again
        m_backShown.reset();
    }
    CGSize s = sized();
    // The widest back button that leaves the title its whole width, centred in the bar.
    CGFloat titleWidth = 0;
    if (m_titleView) titleWidth = BarItemSize(*m_titleView, barHeight).width;
    else if (!m_title->text().empty()) titleWidth = m_title->intrinsicContentSize().width;
    const CGFloat room = std::floor((bounds().size.width - titleWidth) / 2 - 2 * kMargin);
    if (s.width <= std::max(room, minInset - 2 * kMargin) || m_backTitle.empty()) return s;
    // Shortened while the cut title keeps at least the room "Back" takes; then only the image,
    // or "Back".
    back.setTitle("Back");
    const CGSize word = sized();
    if (room >= word.width) {
        back.setTitle(m_backTitle);
        return {room, s.height};  // the button's label cuts its title to fit
    }
    m_backShown = back.imageForState(UIControlState::Normal) ? std::string() : std::string("Back");
    back.setTitle(*m_backShown);
    return sized();
}

void UINavigationBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_background->setFrame(b);
    const CGFloat lineHeight = m_shadowImage ? std::max<CGFloat>(m_shadowImage->size().height, 0.25) : 0.5;
    m_line->setFrame(CGRectMake(0, b.size.height, b.size.width, lineHeight));
    constexpr CGFloat kMargin = 8;
    CGFloat inset = std::min<CGFloat>(80, b.size.width / 4);
    if (m_left) {
        CGSize s = BarItemSize(*m_left, b.size.height);
        if (auto* back = m_leftIsBack ? dynamic_cast<UIButton*>(m_left.get()) : nullptr) {
            s = backButtonSize(*back, b.size.height, inset);
        }
        m_left->setFrame(CGRectMake(b.origin.x + kMargin, b.origin.y + (b.size.height - s.height) / 2, s.width, s.height));
        inset = std::max(inset, kMargin + s.width + kMargin);
    }
    if (m_right) {
        const CGSize s = BarItemSize(*m_right, b.size.height);
        m_right->setFrame(CGRectMake(CGRectGetMaxX(b) - kMargin - s.width, b.origin.y + (b.size.height - s.height) / 2,
                                     s.width, s.height));
        inset = std::max(inset, kMargin + s.width + kMargin);
    }
    inset = std::min(inset, b.size.width / 2);
    const CGRect titleArea = CGRectInset(b, inset, 0);
    m_title->setFrame(titleArea);
    if (m_titleView) {
        CGSize s = BarItemSize(*m_titleView, b.size.height);
        s.width = std::min(s.width, titleArea.size.width);
        m_titleView->setFrame(CGRectMake(CGRectGetMidX(b) - s.width / 2, b.origin.y + (b.size.height - s.height) / 2,
                                         s.width, s.height));
    }
}

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::colorWithRGB24(0xF7F7F7)); }

void UITabBar::setItemViews(std::vector<UIViewRef> views) {
    if (views == m_items) return;
    for (const UIViewRef& v : m_items) {
        if (v->superview() == this && std::find(views.begin(), views.end(), v) == views.end()) v->removeFromSuperview();
    }
    m_items = std::move(views);
    for (const UIViewRef& v : m_items) addSubview(v);
    setNeedsLayout();
}

void UITabBar::setUnselectedItemTintColor(const UIColor& c) {
    m_unselectedTint = c;
    for (const UIViewRef& v : m_items) v->setNeedsLayout();  // items read the colours when laid out
}

void UITabBar::layoutSubviews() {
    UIView::layoutSubviews();
    if (m_items.empty()) return;
    const CGRect b = bounds();
    const CGFloat width = b.size.width / CGFloat(m_items.size());
    const CGFloat height = std::min<CGFloat>(49, b.size.height);
    for (size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setFrame(CGRectMake(b.origin.x + width * CGFloat(i), b.origin.y, width, height));
    }
}

}  // namespace zmplatform
