#include "Classes/Utils/Category/ZMUIKitExtensions.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Classes/Utils/Category/ZMStringUtils.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/Base64Text.h"
#include "platform/foundation/Utf16.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIApplication.h"

#include <cstdlib>

namespace zmext {

using namespace zmplatform;

namespace {

bool IsBlankOrBreak(char32_t c) {
    return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without blanks and line breaks at either end.
std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step s = DecodeUtf8(text, begin);
        if (!IsBlankOrBreak(s.codePoint)) break;
        begin += s.bytes;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const Utf8Step s = DecodeUtf8(text, start);
        if (start + s.bytes != end || !IsBlankOrBreak(s.codePoint)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Hex digits up to the first that is not one.
unsigned ReadHexPair(std::string_view pair) {
    unsigned v = 0;
    for (char c : pair) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return v;
}

}  // namespace

UIColor zm_rgbByHexString(const std::string& hex, CGFloat alpha) {
    std::string s(TrimBlanks(hex));
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const UIColor black(0, 0, 0, 1);
    if (s.size() < 6) return black;
    if (s.rfind("0X", 0) == 0) s.erase(0, 2);
    if (s.rfind("#", 0) == 0) s.erase(0, 1);
    if (s.size() != 6) return black;
    const float r = static_cast<float>(ReadHexPair(std::string_view(s).substr(0, 2))) / 255.0f;
    const float g = static_cast<float>(ReadHexPair(std::string_view(s).substr(2, 2))) / 255.0f;
    const float b = static_cast<float>(ReadHexPair(std::string_view(s).substr(4, 2))) / 255.0f;
    return UIColor(r, g, b, alpha);
}

CGFloat left(const UIView& v) { return v.frame().origin.x; }
CGFloat top(const UIView& v) { return v.frame().origin.y; }
CGFloat right(const UIView& v) { return v.frame().origin.x + v.frame().size.width; }
CGFloat bottom(const UIView& v) { return v.frame().origin.y + v.frame().size.height; }
CGFloat width(const UIView& v) { return v.frame().size.width; }
CGFloat height(const UIView& v) { return v.frame().size.height; }
CGFloat centerX(const UIView& v) { return v.center().x; }
CGFloat centerY(const UIView& v) { return v.center().y; }
CGPoint origin(const UIView& v) { return v.frame().origin; }
CGSize size(const UIView& v) { return v.frame().size; }

namespace {
template <class F>
void EditFrame(UIView& v, F f) {
    CGRect r = v.frame();
    f(r);
    v.setFrame(r);
}
}  // namespace

void setLeft(UIView& v, CGFloat x) { EditFrame(v, [&](CGRect& r) { r.origin.x = x; }); }
void setTop(UIView& v, CGFloat y) { EditFrame(v, [&](CGRect& r) { r.origin.y = y; }); }
void setRight(UIView& v, CGFloat x) { EditFrame(v, [&](CGRect& r) { r.origin.x = x - r.size.width; }); }
void setBottom(UIView& v, CGFloat y) { EditFrame(v, [&](CGRect& r) { r.origin.y = y - r.size.height; }); }
void setWidth(UIView& v, CGFloat w) { EditFrame(v, [&](CGRect& r) { r.size.width = w; }); }
void setHeight(UIView& v, CGFloat h) { EditFrame(v, [&](CGRect& r) { r.size.height = h; }); }
void setSize(UIView& v, CGSize s) { EditFrame(v, [&](CGRect& r) { r.size = s; }); }
void setOrigin(UIView& v, CGPoint p) { EditFrame(v, [&](CGRect& r) { r.origin = p; }); }
void setCenterX(UIView& v, CGFloat x) { v.setCenter({x, v.center().y}); }
void setCenterY(UIView& v, CGFloat y) { v.setCenter({v.center().x, y}); }

CGFloat ttScreenX(const UIView& v) {
    CGFloat x = 0;
    for (const UIView* p = &v; p; p = p->superview()) x += left(*p);
    return x;
}
CGFloat ttScreenY(const UIView& v) {
    CGFloat y = 0;
    for (const UIView* p = &v; p; p = p->superview()) y += top(*p);
    return y;
}
CGFloat screenViewX(const UIView& v) {
    CGFloat x = 0;
    for (const UIView* p = &v; p; p = p->superview()) {
        x += left(*p);
        if (auto* scroll = dynamic_cast<const UIScrollView*>(p)) x -= scroll->contentOffset().x;
    }
    return x;
}
CGFloat screenViewY(const UIView& v) {
    CGFloat y = 0;
    for (const UIView* p = &v; p; p = p->superview()) {
        y += top(*p);
        if (auto* scroll = dynamic_cast<const UIScrollView*>(p)) y -= scroll->contentOffset().y;
    }
    return y;
}
CGRect screenFrame(const UIView& v) { return {{screenViewX(v), screenViewY(v)}, v.frame().size}; }

CGRect frameRelativeToView(const UIView& v, const UIView* other) {
    if (!v.superview() || !other) return v.frame();
    return v.superview()->convertRectToView(v.frame(), other);
}

void removeAllSubviews(UIView& v) {
    while (!v.subviews().empty()) {
        UIViewRef last = v.subviews().back();
        last->removeFromSuperview();
    }
}

namespace {
void Collect(UIView& v, std::vector<UIView*>& out) {
    for (const auto& sub : v.subviews()) {
        out.push_back(sub.get());
        Collect(*sub, out);
    }
}
int IndexIn(const UIView& v) {
    if (!v.superview()) return -1;
    const auto& subs = v.superview()->subviews();
    for (size_t i = 0; i < subs.size(); ++i)
        if (subs[i].get() == &v) return static_cast<int>(i);
    return -1;
}
}  // namespace

std::vector<UIView*> traverseSubViews(UIView& v) {
    std::vector<UIView*> out;
    Collect(v, out);
    return out;
}

int32_t getSubviewIndex(const UIView& v) { return std::max(0, IndexIn(v)); }

void bringToFront(UIView& v) {
    if (v.superview()) v.superview()->bringSubviewToFront(&v);
}
void sentToBack(UIView& v) {
    if (v.superview()) v.superview()->sendSubviewToBack(&v);
}
void bringOneLevelUp(UIView& v) {
    const int i = IndexIn(v);
    if (i < 0 || static_cast<size_t>(i) + 1 >= v.superview()->subviews().size()) return;
    v.superview()->exchangeSubviewAt(i, i + 1);
}
void sendOneLevelDown(UIView& v) {
    const int i = IndexIn(v);
    if (i <= 0) return;
    v.superview()->exchangeSubviewAt(i, i - 1);
}
bool isInFront(const UIView& v) {
    return v.superview() && !v.superview()->subviews().empty() && v.superview()->subviews().back().get() == &v;
}
bool isAtBack(const UIView& v) {
    return v.superview() && !v.superview()->subviews().empty() && v.superview()->subviews().front().get() == &v;
}
void swapDepthsWithView(UIView& v, UIView& sibling) {
    if (!v.superview() || v.superview() != sibling.superview() || &v == &sibling) return;
    v.superview()->exchangeSubviewAt(IndexIn(v), IndexIn(sibling));
}

std::shared_ptr<UIBarButtonItem> createBackBtnWithTitle(const std::string& titleKey, std::function<void()> action) {
    const std::string title = getCommonStringByKey(titleKey);
    const UIFont font = UIFont::systemFontOfSize(16);
    UIImageRef image = UIImage::imageNamed("BackArrow");
    const CGFloat imageWidth = image ? image->size().width : 0;
    const CGFloat imageHeight = image ? image->size().height : 0;
    const CGFloat titleWidth = TextMeasurer::shared()->sizeOf(title, font, {200, 1}).width;
    auto button = UIView::create<UIButton>(CGRect{{0, 0}, {imageWidth + 8 + titleWidth, 40}});
    button->setAccessibilityIdentifier("backButton");
    button->setTitle(title);
    button->titleLabel()->setFont(font);
    button->setContentEdgeInsets({0, imageWidth + 8, 0, 0});
    auto imageView = UIView::create<UIImageView>(image);
    imageView->setFrame({{0, 0}, {imageWidth, imageHeight}});
    imageView->setCenter({imageWidth / 2, 20});
    button->addSubview(imageView);
    if (action) button->addTarget([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
    return std::make_shared<UIBarButtonItem>(button);
}

void adjustImgFrameWhenLandscape(UIBarButtonItem& item) {
    if (!item.customView) return;
    if (std::atof(UIDevice::currentDevice().systemVersion().c_str()) < 11) return;
    const CGFloat cy = item.customView->center().y;
    for (const auto& sub : item.customView->subviews())
        if (dynamic_cast<UIImageView*>(sub.get())) sub->setCenter({sub->frame().size.width / 2, cy});
}

std::shared_ptr<UIBarButtonItem> itemWithTitle(const std::string& title, const UIColor& color,
                                               std::function<void()> action) {
    const UIFont font = UIFont::systemFontOfSize(16);
    const CGSize s = TextMeasurer::shared()->sizeOf(title, font, {100, 30});
    auto button = UIView::create<UIButton>(CGRect{{0, 0}, {s.width + 10, s.height + 10}});
    button->setTitle(title);
    button->setTitleColor(color);
    button->titleLabel()->setFont(font);
    if (action) button->addTarget([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
    return std::make_shared<UIBarButtonItem>(button);
}

void zm_gradientWithColors(UIButton& button, const std::vector<UIColor>& colors, const UIColor& shadowColor) {
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(button.bounds());
    gradient->setCornerRadius(button.bounds().size.height / 2);
    gradient->setStartPoint({0, 0});
    gradient->setEndPoint({1, 0});
    gradient->setColors(colors);
    gradient->setShadowOffset({0, 7});
    gradient->setShadowOpacity(0.44);
    gradient->setShadowRadius(8);
    gradient->setShadowColor(shadowColor);
    button.layer()->addSublayer(gradient);
}

void zm_setButtonImage(UIButton& button, const std::string& normal, const std::string& focused,
                       const std::string& disabled) {
    if (!normal.empty()) button.setImage(UIImage::imageNamed(normal), UIControlState::Normal);
    if (!focused.empty()) button.setImage(UIImage::imageNamed(focused), UIControlState::Highlighted);
    if (!disabled.empty()) button.setImage(UIImage::imageNamed(disabled), UIControlState::Disabled);
}

std::shared_ptr<UILabel> createLabelWithFontSize(CGFloat size, const UIColor& color) {
    auto label = UIView::create<UILabel>();
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(color);
    return label;
}

namespace {
// The symbols of the basic plane that count as emoji on their own.
bool SymbolEmoji(char16_t hs) {
    return (hs >= 0x2100 && hs <= 0x27FF) || (hs >= 0x2B05 && hs <= 0x2B07) || (hs >= 0x2934 && hs <= 0x2935) ||
           (hs >= 0x3297 && hs <= 0x3299) || hs == 0x00A9 || hs == 0x00AE || hs == 0x303D || hs == 0x3030 ||
           hs == 0x2B55 || hs == 0x2B1C || hs == 0x2B1B || hs == 0x2B50;
}
}  // namespace

bool stringContainsEmoji(const std::string& text) {
    const std::u16string units = Utf16::toUtf16(text);
    const std::vector<size_t> bounds = Utf16::composedBoundaries(text);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const size_t at = bounds[k], len = bounds[k + 1] - bounds[k];
        if (at >= units.size()) break;
        const char16_t hs = units[at];
        if (hs >= 0xD800 && hs <= 0xDBFF) {
            if (len >= 2 && at + 1 < units.size()) {
                const char16_t ls = units[at + 1];
                const uint32_t cp = (hs - 0xD800u) * 0x400u + (ls - 0xDC00u) + 0x10000u;
                if (cp >= 0x1D000 && cp <= 0x1F77F) return true;
            }
        } else if (len >= 2) {
            const char16_t ls = at + 1 < units.size() ? units[at + 1] : 0;
            if (ls == 0x20E3) return true;
            // Keyboards put the emoji presentation selector after the symbol or digit:
            // "1 U+FE0F U+20E3", "U+2764 U+FE0F".
            if (ls == 0xFE0F) {
                if (len >= 3 && at + 2 < units.size() && units[at + 2] == 0x20E3) return true;
                if (SymbolEmoji(hs)) return true;
            }
        } else if (SymbolEmoji(hs)) {
            return true;
        }
    }
    return false;
}

bool zm_isContainChinese(const std::string& text) {
    for (char16_t u : Utf16::toUtf16(text))
        if (u >= 0x4E01 && u <= 0x9FFE) return true;
    return false;
}

bool zm_isEmptyString(const std::string& text) { return TrimBlanks(text).empty(); }

std::string base64EncodedString(const Value::Bytes& bytes) { return Base64Encode(bytes); }

std::string md5Hash(const Value::Bytes& bytes) {
    return ZMStringUtils::md5Hash(std::string(bytes.begin(), bytes.end()));
}

}  // namespace zmext
