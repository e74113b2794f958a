// The empty state of a table: an image and a description over the table while it has no rows
// at all, from a source the screen provides, and whether the empty table may still be scrolled,
// from its delegate.
//
// The screen makes one EmptyDataSet per table and calls reloadEmptyDataSet after each reload of
// the table's data; the view shows (centred in the table's visible part) when the data source
// answers no rows in any section, and goes when rows come back. While it shows the table
// scrolls only when the delegate allows it; once it goes, scrolling is on again.
//
// Views for tests: the container "emptyDataSetView", its image "emptyDataSetImage" and its
// description "emptyDataSetDescription".
//
// Source, delegate and table are held weakly. Main-thread-only (UIKitBase.h).
#pragma once

#include <memory>
#include <optional>

#include "platform/quartz/Image.h"
#include "platform/quartz/Text.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

namespace zmplatform {

class EmptyDataSetSource {
public:
    virtual ~EmptyDataSetSource() = default;
    // nullptr: no image.
    virtual UIImageRef imageForEmptyDataSet(UIScrollView& scrollView) { return nullptr; }
    // nullopt: no description.
    virtual std::optional<NSAttributedString> descriptionForEmptyDataSet(UIScrollView& scrollView) { return std::nullopt; }
};

class EmptyDataSetDelegate {
public:
    virtual ~EmptyDataSetDelegate() = default;
    virtual bool emptyDataSetShouldAllowScroll(UIScrollView& scrollView) { return false; }
};

class EmptyDataSet {
public:
    EmptyDataSet(const std::shared_ptr<UITableView>& table, const std::shared_ptr<EmptyDataSetSource>& source,
                 const std::shared_ptr<EmptyDataSetDelegate>& delegate);
    ~EmptyDataSet();
    EmptyDataSet(const EmptyDataSet&) = delete;
    EmptyDataSet& operator=(const EmptyDataSet&) = delete;

    // Shows or removes the empty state by the data source's counts now.
    void reloadEmptyDataSet();
    bool isEmptyDataSetVisible() const { return m_view && m_view->superview() != nullptr; }
    UIView* emptyDataSetView() const { return m_view.get(); }

private:
    void show(UITableView& table);
    void hide();

    std::weak_ptr<UITableView> m_table;
    std::weak_ptr<EmptyDataSetSource> m_source;
    std::weak_ptr<EmptyDataSetDelegate> m_delegate;
    std::shared_ptr<UIView> m_view;
    std::shared_ptr<UIImageView> m_image;
    std::shared_ptr<UILabel> m_description;
};

}  // namespace zmplatform
