// Controls that hold a value: switches, sliders, segmented controls, page controls, progress
// bars and activity indicators.
//
// A value set by the program is clamped to the control's range (a NaN is ignored with a console
// line) and sends nothing; a value changed by a touch sends ValueChanged to the targets. An
// index out of range is refused with a console line and changes nothing.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"

namespace zmplatform {

// On or off; a tap that ends inside flips it and sends ValueChanged.
class UISwitch : public UIControl {
public:
    explicit UISwitch(const CGRect& frame = CGRectZero);
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    UIColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const UIColor& c);
    CGSize intrinsicContentSize() const override { return {51, 31}; }
    CGSize sizeThatFits(CGSize) const override { return {51, 31}; }
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    bool m_on = false;
    UIColor m_onTint = UIColor::colorWithRGB24(0x34C759);
};

// A value between a minimum and a maximum along the control's width; a touch puts the thumb
// under the finger. Continuous sliders send ValueChanged with every change, others once when
// the finger lifts (when the value changed).
class UISlider : public UIControl {
public:
    explicit UISlider(const CGRect& frame = CGRectZero);
    float value() const { return m_value; }
    void setValue(float v, bool animated = false);
    float minimumValue() const { return m_min; }
    // A minimum above the maximum moves the maximum (and the other way round).
    void setMinimumValue(float v);
    float maximumValue() const { return m_max; }
    void setMaximumValue(float v);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool on) { m_continuous = on; }
    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, 31}; }
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    bool trackTo(const UITouchSet& touches);
    float m_value = 0, m_min = 0, m_max = 1;
    float m_startValue = 0;
    bool m_continuous = true;
};

inline constexpr long UISegmentedControlNoSegment = -1;

// Segments side by side of equal width; a tap that ends on an enabled segment other than the
// selected one selects it and sends ValueChanged.
class UISegmentedControl : public UIControl {
public:
    explicit UISegmentedControl(std::vector<std::string> items = {});
    size_t numberOfSegments() const { return m_items.size(); }
    long selectedSegmentIndex() const { return m_selected; }
    // UISegmentedControlNoSegment or an index below numberOfSegments.
    void setSelectedSegmentIndex(long index);
    std::string titleForSegmentAtIndex(size_t index) const;
    void setTitle(std::string title, size_t index);
    // index past the end appends.
    void insertSegmentWithTitle(std::string title, size_t index, bool animated = false);
    void removeSegmentAtIndex(size_t index, bool animated = false);
    void removeAllSegments();
    void setEnabledForSegmentAtIndex(bool on, size_t index);
    bool isEnabledForSegmentAtIndex(size_t index) const;
    // Segments that select only while touched (nothing stays selected).
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool on) { m_momentary = on; }
    // The segment at a point of the control (-1 outside).
    long segmentAtPoint(CGPoint p) const;

    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

private:
    void rebuild();
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    std::vector<Segment> m_items;
    std::vector<std::shared_ptr<UILabel>> m_labels;
    long m_selected = UISegmentedControlNoSegment;
    bool m_momentary = false;
};

// Dots, one per page; a tap left of the current dot goes a page back, right of it a page on,
// and sends ValueChanged.
class UIPageControl : public UIControl {
public:
    explicit UIPageControl(const CGRect& frame = CGRectZero);
    long numberOfPages() const { return m_pages; }
    // Negative counts are taken as 0; the current page is kept within the pages.
    void setNumberOfPages(long n);
    long currentPage() const { return m_current; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return m_hidesForSingle; }
    void setHidesForSinglePage(bool on);
    UIColor pageIndicatorTintColor() const { return m_dot; }
    void setPageIndicatorTintColor(const UIColor& c) { m_dot = c; setNeedsDisplay(); }
    UIColor currentPageIndicatorTintColor() const { return m_currentDot; }
    void setCurrentPageIndicatorTintColor(const UIColor& c) { m_currentDot = c; setNeedsDisplay(); }
    // Whether the control shows (false while hidden for a single page).
    bool showsDots() const;
    CGSize sizeForNumberOfPages(long n) const;
    CGSize intrinsicContentSize() const override { return sizeForNumberOfPages(m_pages); }
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    long m_pages = 0, m_current = 0;
    bool m_hidesForSingle = false;
    UIColor m_dot = UIColor(1, 1, 1, 0.3);
    UIColor m_currentDot = UIColor::whiteColor();
};

class UIProgressView : public UIView {
public:
    explicit UIProgressView(const CGRect& frame = CGRectZero);
    float progress() const { return m_progress; }
    // Clamped to 0 ... 1.
    void setProgress(float p, bool animated = false);
    UIColor progressTintColor() const { return m_tint; }
    void setProgressTintColor(const UIColor& c) { m_tint = c; setNeedsDisplay(); }
    UIColor trackTintColor() const { return m_track; }
    void setTrackTintColor(const UIColor& c) { m_track = c; setNeedsDisplay(); }
    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, 2}; }
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    float m_progress = 0;
    UIColor m_tint = UIColor::colorWithRGB24(0x007AFF);
    UIColor m_track = UIColor::colorWithRGB24(0xE5E5EA);
};

enum class UIActivityIndicatorViewStyle { Medium, Large, White, WhiteLarge, Gray };

// Spins while animating; with hidesWhenStopped (the default) it is hidden while stopped.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::Medium);
    UIActivityIndicatorViewStyle style() const { return m_style; }
    void setStyle(UIActivityIndicatorViewStyle s);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on);
    UIColor color() const { return m_color; }
    void setColor(const UIColor& c) { m_color = c; setNeedsDisplay(); }
    CGSize intrinsicContentSize() const override;
    void drawRect(CGContext& ctx, const CGRect& rect) override;

private:
    UIActivityIndicatorViewStyle m_style;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    UIColor m_color = UIColor::colorWithRGB24(0x999999);
};

}  // namespace zmplatform
