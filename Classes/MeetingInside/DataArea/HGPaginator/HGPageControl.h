// The paged view's page control: dots for up to 12 pages, and from 13 pages on a text label
// "page n of m" (the "PAGE_OF_TOTAL" format of the table "HGPaginator" in the resource bundle
// "HGPaginatorResources.bundle"). A tap on the label's right half goes to the next page, on
// its left half to the previous one. Every change made by the user is sent as a value-changed
// action to the control's targets.
//
// The current page is kept within 0 ... numberOfPages - 1 (-1 without pages).
// Main-thread-only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ValueControls.h"

class HGPageControl : public zmplatform::UIControl {
public:
    // More pages than this show the text label instead of dots.
    static constexpr long kMaxDots = 12;

    explicit HGPageControl(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    static std::shared_ptr<HGPageControl> create(const zmplatform::CGRect& frame);

    long numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(long n);
    long currentPage() const { return m_currentPage; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool on);

    zmplatform::UIPageControl* pageControl() const { return m_dots.get(); }
    zmplatform::UILabel* textLabel() const { return m_label.get(); }
    // Whether the dots, the label, are shown in the control now.
    bool showsDots() const { return m_dots->superview() == this; }
    bool showsText() const { return m_label->superview() == this; }

    void layoutSubviews() override;

    // The bundle the label's format comes from: "HGPaginatorResources.bundle" in the main
    // bundle unless set (tests).
    static void setResourceBundlePath(std::string path);

    // Private steps, public for the tap's and the dots' actions.
    void _updateTextLabel();
    void _pageControlChanged();
    void _labelTapped(zmplatform::CGPoint location);

private:
    void bind();

    long m_numberOfPages = 0;
    long m_currentPage = 0;
    bool m_hidesForSinglePage = false;
    std::shared_ptr<zmplatform::UIPageControl> m_dots;
    std::shared_ptr<zmplatform::UILabel> m_label;
};
