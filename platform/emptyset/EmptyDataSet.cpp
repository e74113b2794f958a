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
    UIButton* button = nullptr;
    CGSize buttonSize{0, 0};  // the source's size for the button while it shows

    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (!image || !description || !button) return;
        const CGRect area = bounds();
        const bool hasImage = !image->isHidden() && image->image();
        const bool hasText = !description->isHidden();
        const CGSize imageSize = hasImage ? image->image()->size() : CGSize{0, 0};
        const CGFloat textWidth = std::max<CGFloat>(0, area.size.width - 2 * kSideMargin);
        const CGSize textSize = hasText ? description->sizeThatFits({textWidth, kUnlimited}) : CGSize{0, 0};
        const bool hasButton = !button->isHidden();
        const CGSize buttonSize = hasButton ? this->buttonSize : CGSize{0, 0};
        const CGFloat gap = hasImage && hasText ? kSpace : 0;
        const CGFloat buttonGap = hasButton ? kSpace : 0;
        const CGFloat height = imageSize.height + gap + textSize.height + buttonGap + buttonSize.height;
        CGFloat y = std::max<CGFloat>(0, (area.size.height - height) / 2);
        image->setFrame(CGRectMake((area.size.width - imageSize.width) / 2, y, imageSize.width, imageSize.height));
        y += imageSize.height + gap;
        description->setFrame(CGRectMake(kSideMargin, y, textWidth, textSize.height));
        y += textSize.height + buttonGap;
        button->setFrame(CGRectMake((area.size.width - buttonSize.width) / 2, y, buttonSize.width, buttonSize.height));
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
        m_button = make<UIButton>();
        m_button->setAccessibilityIdentifier("emptyDataSetButton");
        std::weak_ptr<UITableView> table = m_table;
        std::weak_ptr<EmptyDataSetDelegate> delegate = m_delegate;
        m_button->addTarget(
            [table, delegate](UIControl&) {
                auto t = table.lock();
                auto d = delegate.lock();
                if (t && d) d->emptyDataSetDidTapButton(*t);
            },
            UIControlEventTouchUpInside);
        m_view->addSubview(m_image);
        m_view->addSubview(m_description);
        m_view->addSubview(m_button);
        view->image = m_image.get();
        view->description = m_description.get();
        view->button = m_button.get();
        m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    auto source = m_source.lock();
    UIImageRef image = source ? source->imageForEmptyDataSet(table) : nullptr;
    std::optional<NSAttributedString> text = source ? source->descriptionForEmptyDataSet(table) : std::nullopt;
    m_image->setImage(image);
    m_image->setHidden(!image);
    m_description->setAttributedText(text ? *text : NSAttributedString());
    m_description->setHidden(!text);
    std::optional<NSAttributedString> title = source ? source->buttonTitleForEmptyDataSet(table) : std::nullopt;
    m_button->setHidden(!title);
    m_view->setUserInteractionEnabled(title.has_value());
    CGSize buttonSize{0, 0};
    if (title) {
        m_button->setTitle(title->string());
        if (!title->runs().empty()) {
            const TextAttributes& a = title->runs().front().attributes;
            if (a.font) m_button->titleLabel()->setFont(*a.font);
            if (a.foregroundColor) m_button->setTitleColor(*a.foregroundColor);
        }
        UIImageRef background = source->buttonBackgroundImageForEmptyDataSet(table);
        for (UIControlState state : {UIControlState::Normal, UIControlState::Highlighted, UIControlState::Selected,
                                     UIControlState::Disabled})
            m_button->setBackgroundImage(background, state);
        buttonSize = source->emptyDataSetButtonSize(table);
    }

    // Centred in the part of the table that shows, below its header view.
    const CGRect b = table.bounds();
    const CGFloat top = table.tableHeaderView() ? table.tableHeaderView()->frame().size.height : 0;
    const CGRect area = CGRectMake(0, b.origin.y + top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
    m_view->setFrame(area);
    static_cast<EmptyStateView&>(*m_view).buttonSize = buttonSize;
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
