// Scroll views: a view whose bounds origin is its content offset.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include "platform/uikit/UIView.h"

namespace zmplatform {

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
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }

private:
    bool m_scrollEnabled = true;
    CGSize m_contentSize;
    bool m_paging = false;
    bool m_bounces = true;
};

}  // namespace zmplatform
