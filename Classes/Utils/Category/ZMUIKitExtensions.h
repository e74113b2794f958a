// Small helpers over the UI kit that every screen uses: colours from hex text, frame and
// hierarchy accessors of views, ready-made bar items, buttons and labels, the gradient button,
// three text tests (emoji, Chinese, blank) and two data encodings. Main thread only for the
// view helpers; the text, colour and data helpers are pure and thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Geometry.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace zmext {

using zmplatform::CGFloat;
using zmplatform::CGPoint;
using zmplatform::CGRect;
using zmplatform::CGSize;
using zmplatform::UIColor;
using zmplatform::UIView;

// ---- Colour ----
// The colour of a hex text "RRGGBB", optionally after "0X"/"0x" and then "#", with blanks and
// line breaks around it. Each pair reads as hex up to its first non-hex digit ("1G" is 1, "G1"
// 0). Anything that does not leave exactly six characters is opaque black (alpha unused).
// Texts of any length are read in one pass over at most their first few characters' worth of
// trimming; a 10 KB text costs a linear scan and gives black.
UIColor zm_rgbByHexString(const std::string& hex, CGFloat alpha = 1.0);

// ---- View geometry (superview coordinates) ----
CGFloat left(const UIView& v);
CGFloat top(const UIView& v);
CGFloat right(const UIView& v);
CGFloat bottom(const UIView& v);
CGFloat width(const UIView& v);
CGFloat height(const UIView& v);
CGFloat centerX(const UIView& v);
CGFloat centerY(const UIView& v);
CGPoint origin(const UIView& v);
CGSize size(const UIView& v);
void setLeft(UIView& v, CGFloat x);
void setTop(UIView& v, CGFloat y);
inline void setX(UIView& v, CGFloat x) { setLeft(v, x); }
inline void setY(UIView& v, CGFloat y) { setTop(v, y); }
void setRight(UIView& v, CGFloat r);
void setBottom(UIView& v, CGFloat b);
void setWidth(UIView& v, CGFloat w);
void setHeight(UIView& v, CGFloat h);
void setSize(UIView& v, CGSize s);
void setOrigin(UIView& v, CGPoint p);
void setCenterX(UIView& v, CGFloat x);
void setCenterY(UIView& v, CGFloat y);
// Sums of left (top) of the view and every ancestor, the window included.
CGFloat ttScreenX(const UIView& v);
CGFloat ttScreenY(const UIView& v);
// The same, minus the content offset of every scroll view on the way (the view included).
CGFloat screenViewX(const UIView& v);
CGFloat screenViewY(const UIView& v);
CGRect screenFrame(const UIView& v);
// The frame converted from the superview's coordinates into other's. A detached view (no
// superview) or no other gives the frame as it is.
CGRect frameRelativeToView(const UIView& v, const UIView* other);

// ---- Hierarchy ----
// The view itself when it is a T, else the first T of a depth-first walk of the subviews in
// order; nullptr when none.
template <class T>
T* descendantOrSelfWithClass(UIView& v) {
    if (auto* self = dynamic_cast<T*>(&v)) return self;
    for (const auto& sub : v.subviews())
        if (T* found = descendantOrSelfWithClass<T>(*sub)) return found;
    return nullptr;
}
// The view itself or its nearest ancestor that is a T; nullptr when none.
template <class T>
T* ancestorOrSelfWithClass(UIView& v) {
    for (UIView* p = &v; p; p = p->superview())
        if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
}
void removeAllSubviews(UIView& v);
// All descendants, depth first: each subview followed by its own descendants.
std::vector<UIView*> traverseSubViews(UIView& v);
// Index among the superview's subviews; 0 without a superview.
int32_t getSubviewIndex(const UIView& v);
void bringToFront(UIView& v);
void sentToBack(UIView& v);
// Exchange with the sibling just above (below); the frontmost (backmost) view stays put, and
// a detached view does nothing.
void bringOneLevelUp(UIView& v);
void sendOneLevelDown(UIView& v);
bool isInFront(const UIView& v);
bool isAtBack(const UIView& v);
// Siblings exchange places; nothing when they are not siblings.
void swapDepthsWithView(UIView& v, UIView& sibling);

// ---- Bar items, buttons, labels ----
// A back item: a button with the image named "BackArrow" at its left and the localised title
// (system font 16) after it; width image width + 8 + title width (measured within 200 x 1 by
// the shared measurer), height 40. A tap runs action. The button is "backButton".
std::shared_ptr<zmplatform::UIBarButtonItem> createBackBtnWithTitle(const std::string& titleKey,
                                                                    std::function<void()> action);
// On system versions 11 and later, re-centres every image view among the subviews of the
// item's custom view at x = half its width, y = the custom view's centre y.
void adjustImgFrameWhenLandscape(zmplatform::UIBarButtonItem& item);
// A title item: the button's size is the title's size within 100 x 30 plus 10 each way.
std::shared_ptr<zmplatform::UIBarButtonItem> itemWithTitle(const std::string& title, const UIColor& color,
                                                           std::function<void()> action);
// Adds a left-to-right gradient layer over the button's bounds (corner radius half the height,
// shadow (0, 7), opacity 0.44, radius 8 in shadowColor), on top of its layers.
void zm_gradientWithColors(zmplatform::UIButton& button, const std::vector<UIColor>& colors,
                           const UIColor& shadowColor);
// Names: empty leaves that state as it is.
void zm_setButtonImage(zmplatform::UIButton& button, const std::string& normal, const std::string& focused,
                       const std::string& disabled);
std::shared_ptr<zmplatform::UILabel> createLabelWithFontSize(CGFloat size, const UIColor& color);

// ---- Text tests (UTF-8 texts, checked over UTF-16 units and composed sequences) ----
// Any composed sequence that is a supplementary character in U+1D000..U+1F77F, a keycap (a unit
// then U+20E3, or U+FE0F U+20E3), or one of the basic-plane emoji symbols, alone or followed by
// the emoji presentation selector U+FE0F.
bool stringContainsEmoji(const std::string& text);
// Any UTF-16 unit in U+4E01..U+9FFE.
bool zm_isContainChinese(const std::string& text);
// Nothing left once blanks and line breaks are trimmed from both ends.
bool zm_isEmptyString(const std::string& text);

// ---- Data ----
std::string base64EncodedString(const zmplatform::Value::Bytes& bytes);
std::string md5Hash(const zmplatform::Value::Bytes& bytes);

}  // namespace zmext
