// The plain views screens build from: labels, image views, controls and buttons, text fields,
// scroll views, and the navigation and tab bars.
//
// A label draws its text with pango (TextMeasurer::shared measures it); its intrinsic size is
// the text's size on one line (numberOfLines 1) or wrapped to its preferred width. Controls
// send their events to the targets added for them: a touch that ends inside sends
// TouchUpInside, one that ends outside TouchUpOutside.
//
// The navigation bar holds its background as its first subview, and the background's first
// subview is the bar's bottom line (the shadow image, a hairline); the title and the item views
// lie above it. The appearance proxy's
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

    const std::string& text() const { return m_text.string(); }
    void setText(std::string text);
    // Runs without a font or colour take the label's.
    const NSAttributedString& attributedText() const { return m_text; }
    void setAttributedText(NSAttributedString text);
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
    // Where the text lies within bounds: at the bounds' origin, as large as the text laid out
    // in numberOfLines lines (0: any) within the bounds' width, no larger than the bounds.
    // Labels with their own placement override it and drawTextInRect.
    virtual CGRect textRectForBounds(const CGRect& bounds, int numberOfLines) const;
    // Draws the text in rect, centred vertically; drawRect calls it with the rectangle it is given (the bounds).
    virtual void drawTextInRect(CGContext& ctx, const CGRect& rect);
    void drawRect(CGContext& ctx, const CGRect& rect) override;

protected:
    TextStyle style() const;

private:
    void changed();

    NSAttributedString m_text;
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
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x0FFF,
    UIControlEventAllEditingEvents = 0xF0000,
};

enum class UIControlState { Normal, Highlighted, Disabled, Selected };

class UIControl : public UIView {
public:
    using Target = std::function<void(UIControl&)>;
    explicit UIControl(const CGRect& frame = CGRectZero) : UIView(frame) {}

    void addTarget(Target target, unsigned events);
    void removeAllTargets() { m_targets.clear(); }
    void sendActionsForControlEvents(unsigned events);

    // A disabled control takes its touches and sends nothing.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isSelected() const { return m_selected; }
    void setSelected(bool on);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    // The state shown: disabled, else highlighted, else selected, else normal.
    UIControlState state() const;
    bool isTracking() const { return m_tracking; }

    UIView* hitTest(CGPoint point, const UIEvent* event) override;
    // Single taps recognized above the control do not take its touches.
    bool ignoresGestureRecognizer(const UIGestureRecognizer& g) const override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateChanged() {}

private:
    std::vector<std::pair<unsigned, Target>> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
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
    UIColor titleColorForState(UIControlState state) const;
    // Drawn stretched behind the image and the title.
    void setBackgroundImage(UIImageRef image, UIControlState state = UIControlState::Normal);
    UIImageRef backgroundImageForState(UIControlState state) const;
    UIImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }
    UILabel* titleLabel() const { return m_label.get(); }
    UIImageView* imageView() const { return m_imageView.get(); }

    // The content (image then title, centred) lies inside contentEdgeInsets; the title and
    // the image are then moved by their own insets.
    UIEdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const UIEdgeInsets& i);
    UIEdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const UIEdgeInsets& i);
    UIEdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const UIEdgeInsets& i);

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override { return intrinsicContentSize(); }
    void layoutSubviews() override;

protected:
    void stateChanged() override { refresh(); }

private:
    void refresh();
    std::shared_ptr<UIImageView> m_background;
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<UIImageView> m_imageView;
    std::map<UIControlState, std::string> m_titles;
    std::map<UIControlState, UIColor> m_colors;
    std::map<UIControlState, UIImageRef> m_images;
    std::map<UIControlState, UIImageRef> m_backgrounds;
    UIEdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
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
    // The views of the shown items (the navigation controller makes them from the top
    // controller's navigation item): the left one (the back button or the left item) at the
    // leading edge, the right one at the trailing edge, both centred in the bar's height at
    // their own size; a title view stands in the title label's place. Null: none.
    // A left view that is the back button (a UIButton) gives way to the title: while its title
    // and the bar's title do not both fit, it is shortened (its title cut with an ellipsis), then,
    // with no room left even for that, it shows only its image, or "Back" when it has none.
    void setItemViews(UIViewRef left, UIViewRef right, UIViewRef titleView, bool leftIsBackButton = false);
    UIView* leftItemView() const { return m_left.get(); }
    UIView* rightItemView() const { return m_right.get(); }
    UIView* titleView() const { return m_titleView.get(); }

    void layoutSubviews() override;

private:
    // The back button's size once it has given the title its room (its title set to suit).
    CGSize backButtonSize(UIButton& back, CGFloat barHeight, CGFloat minInset);
    UIColor m_barTint = UIColor::whiteColor();
    bool m_translucent = true;
    TextAttributesAppearance m_titleAttributes;
    UIImageRef m_shadowImage;
    std::shared_ptr<UIView> m_background;
    std::shared_ptr<UIImageView> m_line;
    std::shared_ptr<UILabel> m_title;
    UIViewRef m_left, m_right, m_titleView;
    bool m_leftIsBack = false;
    std::string m_backTitle;  // the back button's own title (the layout may show a shorter one)
    std::optional<std::string> m_backShown;  // the title the layout put on the back button, if it changed it
};

// The tab bar shows one item view per tab (the tab bar controller makes them), side by side
// in equal widths along its top 49 points; the rest is the bottom safe area.
class UITabBar : public UIView {
public:
    explicit UITabBar(const CGRect& frame = CGRectZero);
    void setItemViews(std::vector<UIViewRef> views);
    const std::vector<UIViewRef>& itemViews() const { return m_items; }
    // The colour of the items not selected (the selected one takes the tint colour).
    UIColor unselectedItemTintColor() const { return m_unselectedTint; }
    void setUnselectedItemTintColor(const UIColor& c);

    void layoutSubviews() override;

private:
    std::vector<UIViewRef> m_items;
    UIColor m_unselectedTint = UIColor::colorWithRGB24(0x999999);
};

}  // namespace zmplatform
