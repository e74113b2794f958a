#include "platform/emptyset/EmptyDataSet.h"

#include <algorithm>

namespace zmplatform {

namespace {

// Rows of every section, as the data source answers now.
long RowCount(UITableView& table) {
    auto source = table.dataSource();
    if (!source) return 0;
    long rows = 0;
    const long sections = std::max(0L, source->numberOfSections(table));
    for (long s = 0; s < sections; ++s) rows += std::max(0L, source->numberOfRowsInSection(table, s));
    return rows;
}

constexpr CGFloat kSpace = 11;  // between the image and the description
constexpr CGFloat kSideMargin = 20;

// The empty state: its image above its description, centred, again whenever the table's size
// changes it (it resizes with the table).
class EmptyStateView : public UIView {
public:
    UIImageView* image = nullptr;
    UILabel* description = nullptr;

    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (!image || !description) return;
        const CGRect area = bounds();
        const bool hasImage = !image->isHidden() && image->image();
        const bool hasText = !description->isHidden();
        const CGSize imageSize = hasImage ? image->image()->size() : CGSize{0, 0};
        const CGFloat textWidth = std::max<CGFloat>(0, area.size.width - 2 * kSideMargin);
        const CGSize textSize = hasText ? description->sizeThatFits({textWidth, kUnlimited}) : CGSize{0, 0};
        const CGFloat gap = hasImage && hasText ? kSpace : 0;
        const CGFloat height = imageSize.height + gap + textSize.height;
        CGFloat y = std::max<CGFloat>(0, (area.size.height - height) / 2);
        image->setFrame(CGRectMake((area.size.width - imageSize.width) / 2, y, imageSize.width, imageSize.height));
        y += imageSize.height + gap;
        description->setFrame(CGRectMake(kSideMargin, y, textWidth, textSize.height));
    }
};

}  // namespace

EmptyDataSet::EmptyDataSet(const std::shared_ptr<UITableView>& table, const std::shared_ptr<EmptyDataSetSource>& source,
                           const std::shared_ptr<EmptyDataSetDelegate>& delegate)
    : m_table(table), m_source(source), m_delegate(delegate) {}

EmptyDataSet::~EmptyDataSet() { hide(); }

void EmptyDataSet::reloadEmptyDataSet() {
    auto table = m_table.lock();
    if (!table) return;
    if (RowCount(*table) == 0)
        show(*table);
    else if (isEmptyDataSetVisible()) {
        hide();
        table->setScrollEnabled(true);
    }
}

void EmptyDataSet::show(UITableView& table) {
    if (!m_view) {
        auto view = make<EmptyStateView>();
        m_view = view;
        m_view->setAccessibilityIdentifier("emptyDataSetView");
        m_view->setUserInteractionEnabled(false);
        m_image = make<UIImageView>();
        m_image->setAccessibilityIdentifier("emptyDataSetImage");
        m_description = make<UILabel>();
        m_description->setAccessibilityIdentifier("emptyDataSetDescription");
        m_description->setNumberOfLines(0);
        m_description->setTextAlignment(NSTextAlignment::Center);
        m_view->addSubview(m_image);
        m_view->addSubview(m_description);
        view->image = m_image.get();
        view->description = m_description.get();
        m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    auto source = m_source.lock();
    UIImageRef image = source ? source->imageForEmptyDataSet(table) : nullptr;
    std::optional<NSAttributedString> text = source ? source->descriptionForEmptyDataSet(table) : std::nullopt;
    m_image->setImage(image);
    m_image->setHidden(!image);
    m_description->setAttributedText(text ? *text : NSAttributedString());
    m_description->setHidden(!text);

    // Centred in the part of the table that shows, below its header view.
    const CGRect b = table.bounds();
    const CGFloat top = table.tableHeaderView() ? table.tableHeaderView()->frame().size.height : 0;
    const CGRect area = CGRectMake(0, b.origin.y + top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
    m_view->setFrame(area);
    m_view->setNeedsLayout();  // the contents may have changed at the same size
    m_view->layoutIfNeeded();
    if (m_view->superview() != &table) table.addSubview(m_view);
    auto delegate = m_delegate.lock();
    table.setScrollEnabled(delegate && delegate->emptyDataSetShouldAllowScroll(table));
}

void EmptyDataSet::hide() {
    if (m_view) m_view->removeFromSuperview();
}

}  // namespace zmplatform
