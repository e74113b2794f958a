// The plain views screens build from: labels, image views, controls and buttons, text fields,
// scroll views, and the navigation and tab bars.
//
// A label draws its text with pango (TextMeasurer::shared measures it); its intrinsic size is
// the text's size on one line (numberOfLines 1) or wrapped to its preferred width. Controls
// send their events to the targets added for them: a touch that ends inside sends
// TouchUpInside, one that ends outside TouchUpOutside.
//
// The navigation bar holds its background as its first subview, and the background's first
// subview is the bar's bottom line (the shadow image, a hairline). The appearance proxy's
// values are taken by every bar made after they were set.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/quartz/Image.h"
#include "platform/quartz/Text.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

class UILabel : public UIView {
public:
    explicit UILabel(const CGRect& frame = CGRectZero);

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_color; }
    void setTextColor(const UIColor& c);
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    NSLineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(NSLineBreakMode m);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int n);
    CGFloat preferredMaxLayoutWidth() const { return m_preferredWidth; }
    void setPreferredMaxLayoutWidth(CGFloat w);

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    TextStyle style() const;
    void changed();

    std::string m_text;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_color = UIColor::blackColor();
    NSTextAlignment m_alignment = NSTextAlignment::Natural;
    NSLineBreakMode m_lineBreak = NSLineBreakMode::TruncatingTail;
    int m_lines = 1;
    CGFloat m_preferredWidth = 0;
    mutable std::optional<CGSize> m_intrinsic;
};

class UIImageView : public UIView {
public:
    explicit UIImageView(const CGRect& frame = CGRectZero);
    explicit UIImageView(UIImageRef image);
    const UIImageRef& image() const { return m_image; }
    void setImage(UIImageRef image);
    CGSize intrinsicContentSize() const override;

private:
    UIImageRef m_image;
};

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingChanged = 1 << 17,
};

enum class UIControlState { Normal, Highlighted, Disabled, Selected };

class UIControl : public UIView {
public:
    using Target = std::function<void(UIControl&)>;
    explicit UIControl(const CGRect& frame = CGRectZero) : UIView(frame) {}

    void addTarget(Target target, unsigned events);
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isSelected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    UIControlState state() const;

    UIView* hitTest(CGPoint point, const UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

private:
    std::vector<std::pair<unsigned, Target>> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
};

class UIButton : public UIControl {
public:
    explicit UIButton(const CGRect& frame = CGRectZero);

    void setTitle(std::string title, UIControlState state = UIControlState::Normal);
    std::string titleForState(UIControlState state) const;
    void setTitleColor(const UIColor& c, UIControlState state = UIControlState::Normal);
    void setImage(UIImageRef image, UIControlState state = UIControlState::Normal);
    UIImageRef imageForState(UIControlState state) const;
    // The title and the image shown for the current state.
    std::string currentTitle() const { return titleForState(state()); }
    UIImageRef currentImage() const { return imageForState(state()); }
    UILabel* titleLabel() const { return m_label.get(); }
    UIImageView* imageView() const { return m_imageView.get(); }

    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    void refresh();
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<UIImageView> m_imageView;
    std::map<UIControlState, std::string> m_titles;
    std::map<UIControlState, UIColor> m_colors;
    std::map<UIControlState, UIImageRef> m_images;
};

class UITextField : public UIControl {
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    const std::string& text() const { return m_label->text(); }
    // Sets the text as typing would: EditingChanged is sent.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) { m_placeholder = std::move(p); }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on) { m_secure = on; }
    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<UILabel> m_label;
    std::string m_placeholder;
    bool m_secure = false;
};

// A view whose bounds origin is its content offset.
class UIScrollView : public UIView {
public:
    explicit UIScrollView(const CGRect& frame = CGRectZero);
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize s) { m_contentSize = s; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }

private:
    CGSize m_contentSize;
    bool m_paging = false;
    bool m_bounces = true;
};

struct TextAttributesAppearance {
    std::optional<UIColor> color;
    std::optional<UIFont> font;
};

class UINavigationBar : public UIView {
public:
    // The values bars take when they are made.
    struct Appearance {
        std::optional<UIColor> barTintColor;
        std::optional<UIColor> tintColor;
        std::optional<bool> translucent;
        TextAttributesAppearance titleTextAttributes;
        std::optional<UIImageRef> shadowImage;
    };
    static Appearance& appearance();

    explicit UINavigationBar(const CGRect& frame = CGRectZero);
    UIColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const UIColor& c);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool on) { m_translucent = on; setNeedsLayout(); }
    const TextAttributesAppearance& titleTextAttributes() const { return m_titleAttributes; }
    void setTitleTextAttributes(TextAttributesAppearance a);
    const UIImageRef& shadowImage() const { return m_shadowImage; }
    void setShadowImage(UIImageRef image);
    // The title shown (the top controller's).
    void setTitle(std::string title);
    UILabel* titleLabel() const { return m_title.get(); }
    UIView* bottomLine() const;

    void layoutSubviews() override;

private:
    UIColor m_barTint = UIColor::whiteColor();
    bool m_translucent = true;
    TextAttributesAppearance m_titleAttributes;
    UIImageRef m_shadowImage;
    std::shared_ptr<UIView> m_background;
    std::shared_ptr<UIImageView> m_line;
    std::shared_ptr<UILabel> m_title;
};

class UITabBar : public UIView {
public:
    explicit UITabBar(const CGRect& frame = CGRectZero);
};

}  // namespace zmplatform
