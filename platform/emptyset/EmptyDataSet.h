// The empty state of a table: an image and a description over the table while it has no rows
// at all, from a source the screen provides, and whether the empty table may still be scrolled,
// from its delegate.
//
// A source may also give a button under the description (a title, its font and colour, and a
// background image for every state): it is kEmptyButtonWidth x kEmptyButtonHeight unless the
// source sizes it in emptyDataSetWillLayoutButton, centred, and a tap on it reaches the
// delegate's emptyDataSetDidTapButton. While a button shows the empty state takes touches (the
// button's); without one it lets them through to the table.
//
// The screen makes one EmptyDataSet per table and calls reloadEmptyDataSet after each reload of
// the table's data; the view shows (centred in the table's visible part) when the data source
// answers no rows in any section, and goes when rows come back. While it shows the table
// scrolls only when the delegate allows it; once it goes, scrolling is on again.
//
// Views for tests: the container "emptyDataSetView", its image "emptyDataSetImage", its
// description "emptyDataSetDescription" and its button "emptyDataSetButton".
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
    // nullopt: no button. The title's first attributes give the button's font and colour.
    virtual std::optional<NSAttributedString> buttonTitleForEmptyDataSet(UIScrollView& scrollView) { return std::nullopt; }
    // nullptr: none.
    virtual UIImageRef buttonBackgroundImageForEmptyDataSet(UIScrollView& scrollView) { return nullptr; }
    // The button's size each time the empty state shows.
    virtual CGSize emptyDataSetButtonSize(UIScrollView& scrollView) { return {kEmptyButtonWidth, kEmptyButtonHeight}; }

    static constexpr CGFloat kEmptyButtonWidth = 160;
    static constexpr CGFloat kEmptyButtonHeight = 40;
};

class EmptyDataSetDelegate {
public:
    virtual ~EmptyDataSetDelegate() = default;
    virtual bool emptyDataSetShouldAllowScroll(UIScrollView& scrollView) { return false; }
    virtual void emptyDataSetDidTapButton(UIScrollView& scrollView) {}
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
    UIButton* emptyDataSetButton() const { return m_button.get(); }

private:
    void show(UITableView& table);
    void hide();

    std::weak_ptr<UITableView> m_table;
    std::weak_ptr<EmptyDataSetSource> m_source;
    std::weak_ptr<EmptyDataSetDelegate> m_delegate;
    std::shared_ptr<UIView> m_view;
    std::shared_ptr<UIImageView> m_image;
    std::shared_ptr<UILabel> m_description;
    std::shared_ptr<UIButton> m_button;
};

}  // namespace zmplatform
