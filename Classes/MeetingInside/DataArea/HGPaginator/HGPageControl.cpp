#include "Classes/MeetingInside/DataArea/HGPaginator/HGPageControl.h"

#include <algorithm>
#include <mutex>

#include "Classes/Utils/Log/ZMLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Gestures.h"

using namespace zmplatform;

namespace {

std::mutex g_bundleLock;
std::string g_bundlePath;  // guarded by g_bundleLock; empty: the main bundle's

std::string ResourceBundlePath() {
    {
        std::lock_guard<std::mutex> lock(g_bundleLock);
        if (!g_bundlePath.empty()) return g_bundlePath;
    }
    return Bundle::main().pathForResource("HGPaginatorResources", "bundle");
}

// A whole number with thousands grouped, as the label writes page numbers.
std::string WholeNumber(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// The format with its placeholders ("%@", "%d", "%ld", "%1$@", "%2$@") filled in order.
std::string Fill(const std::string& format, const std::string& first, const std::string& second) {
    std::string out;
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int position = -1;
        if (j + 1 < format.size() && (format[j] == '1' || format[j] == '2') && format[j + 1] == '$') {
            position = format[j] - '1';
            j += 2;
        }
        while (j < format.size() && format[j] == 'l') ++j;
        if (j < format.size() && (format[j] == '@' || format[j] == 'd' || format[j] == 'i' || format[j] == 'u')) {
            const int which = position >= 0 ? position : next++;
            out += which == 0 ? first : which == 1 ? second : std::string();
            i = j;
            continue;
        }
        out += format[i];
    }
    return out;
}

}  // namespace

void HGPageControl::setResourceBundlePath(std::string path) {
    std::lock_guard<std::mutex> lock(g_bundleLock);
    g_bundlePath = std::move(path);
}

HGPageControl::HGPageControl(const CGRect& frame) : UIControl(frame) {
    m_dots = make<UIPageControl>(CGRect{{0, 0}, frame.size});
    m_label = make<UILabel>(CGRect{{0, 0}, frame.size});
    m_label->setFont(UIFont::boldSystemFontOfSize(12));
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setBackgroundColor(UIColor::clearColor());
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setUserInteractionEnabled(true);
    m_label->setAccessibilityIdentifier("pageControlTextLabel");
    if (const auto& l = m_label->layer()) {
        l->setShadowColor(UIColor::blackColor());
        l->setShadowOpacity(0.5f);
        l->setShadowOffset({0, 1});
    }
}

std::shared_ptr<HGPageControl> HGPageControl::create(const CGRect& frame) {
    auto control = make<HGPageControl>(frame);
    control->bind();
    return control;
}

void HGPageControl::bind() {
    std::weak_ptr<HGPageControl> weak = std::static_pointer_cast<HGPageControl>(ref());
    m_dots->addTarget([weak](UIControl&) {
        if (auto self = weak.lock()) self->_pageControlChanged();
    }, UIControlEventValueChanged);
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer& g) {
        auto self = weak.lock();
        if (self && g.state() == UIGestureRecognizerState::Ended) self->_labelTapped(g.locationInView(self.get()));
    });
    m_label->addGestureRecognizer(tap);
}

void HGPageControl::setNumberOfPages(long n) {
    m_numberOfPages = n;
    if (n == 1 && m_hidesForSinglePage) {
        m_dots->removeFromSuperview();
        m_label->removeFromSuperview();
        return;
    }
    if (n > kMaxDots) {
        m_dots->setNumberOfPages(0);
        m_dots->removeFromSuperview();
        _updateTextLabel();
        if (m_label->superview() != this) addSubview(m_label);
    } else {
        m_dots->setNumberOfPages(n);
        if (m_dots->superview() != this) addSubview(m_dots);
        m_label->removeFromSuperview();
    }
    setNeedsLayout();
}

void HGPageControl::setCurrentPage(long page) {
    // Within 0 ... n - 1, which is -1 without pages.
    const long clamped = std::min(std::max(0L, page), m_numberOfPages - 1);
    if (clamped == m_currentPage) return;
    m_currentPage = clamped;
    if (m_numberOfPages > kMaxDots)
        _updateTextLabel();
    else
        m_dots->setCurrentPage(clamped);
}

void HGPageControl::setHidesForSinglePage(bool on) {
    m_hidesForSinglePage = on;
    m_dots->setHidesForSinglePage(on);
}

void HGPageControl::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect whole{{0, 0}, bounds().size};
    m_dots->setFrame(whole);
    m_label->setFrame(whole);
}

void HGPageControl::_updateTextLabel() {
    const std::string path = ResourceBundlePath();
    std::optional<Bundle> bundle = path.empty() ? std::nullopt : Bundle::withPath(path);
    if (!bundle) {
        m_label->setText("");
        ZMLogDebug("[HGPaginator] WARNING: HGPaginatorResources.bundle is missing. Please add it your copy resources "
                   "build phase.");
        return;
    }
    std::string format = bundle->localizedString("PAGE_OF_TOTAL", "HGPaginator");
    if (format == "PAGE_OF_TOTAL") format.clear();  // not in the table: the empty default
    if (format.empty()) {
        m_label->setText("");
        return;
    }
    m_label->setText(Fill(format, WholeNumber(m_currentPage + 1), WholeNumber(m_numberOfPages)));
}

void HGPageControl::_pageControlChanged() {
    m_currentPage = m_dots->currentPage();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void HGPageControl::_labelTapped(CGPoint location) {
    if (location.x >= bounds().size.width / 2)
        setCurrentPage(m_currentPage + 1);
    else
        setCurrentPage(m_currentPage - 1);
    sendActionsForControlEvents(UIControlEventValueChanged);
}
