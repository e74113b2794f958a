// Tables: rows in sections, in a scroll view, laid out from the data source's counts and the
// delegate's heights; cells exist only for the rows that show and are reused by identifier.
//
// Layout: from the top, the table header view, then per section its header, its rows and its
// footer, then the table footer view. A height from the delegate that is negative or not a
// number counts as 0 (a console line). Heights are asked for every row whenever the table
// reloads; cells only for the rows whose rectangles meet the visible part of the table (at
// each layout and each scroll). A cell that leaves goes to the reuse pool of its identifier;
// a cell taken from the pool is told prepareForReuse first.
//
// Mending instead of throwing: a data source that returns no cell gets an empty cell in its
// place (a console line); an update (insert, delete) that the data source's new counts
// contradict becomes a full reload (a console line); an index path out of range gives
// nothing (null, a console line); reloadData asked from inside a data-source or delegate call
// runs once that call's pass is over.
//
// Selection: a touch that lifts on the row it went down on selects it (the delegate may
// refuse or redirect it in willSelectRow), a drag that scrolls cancels it.
//
// Drawing: with the single-line separator style every row has a hairline along its bottom in
// the separator colour, inset by the cell's separator inset (the table's unless set). In the
// plain style a section's header stays pinned to the top of the visible part while its
// section scrolls under it, and is pushed up by the end of its section.
//
// Data source and delegate are held weakly. Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

namespace zmplatform {

// A row (or item) in a section.
struct NSIndexPath {
    long section = 0;
    long row = 0;
    long item() const { return row; }
    static NSIndexPath forRow(long row, long section) { return {section, row}; }
    static NSIndexPath forItem(long item, long section) { return {section, item}; }
    auto operator<=>(const NSIndexPath&) const = default;
};

enum class UITableViewStyle { Plain, Grouped, InsetGrouped };
enum class UITableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class UITableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class UITableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class UITableViewCellEditingStyle { None, Delete, Insert };
enum class UITableViewCellSeparatorStyle { None, SingleLine };
enum class UITableViewScrollPosition { None, Top, Middle, Bottom };
enum class UITableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyle::Default, std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return m_reuseId; }
    UITableViewCellStyle style() const { return m_style; }
    UIView* contentView() const { return m_content.get(); }
    UILabel* textLabel() const { return m_text.get(); }
    UILabel* detailTextLabel() const { return m_detail.get(); }
    UIImageView* imageView() const { return m_image.get(); }
    UITableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(UITableViewCellAccessoryType t) { m_accessory = t; setNeedsLayout(); }
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { m_selectionStyle = s; }
    // Unset, the cell takes its table's separator inset.
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const UIEdgeInsets& i);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    const UIViewRef& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(UIViewRef v);

    // Called before the cell is handed out again from the reuse pool.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    friend class UITableView;
    // The hairline along the cell's bottom (a plain sublayer over the content), as the table
    // has it drawn: shown or not, its colour, and the table's inset unless the cell has its own.
    void setSeparator(bool shown, const UIColor& color, const UIEdgeInsets& tableInset);
    void placeSeparator();

    std::string m_reuseId;
    UITableViewCellStyle m_style;
    CALayerRef m_separator;
    UIEdgeInsets m_separatorShownInset;
    bool m_ownSeparatorInset = false;
    std::shared_ptr<UIView> m_content;
    std::shared_ptr<UILabel> m_text, m_detail;
    std::shared_ptr<UIImageView> m_image;
    UIViewRef m_backgroundView;
    UITableViewCellAccessoryType m_accessory = UITableViewCellAccessoryType::None;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyle::Default;
    UIEdgeInsets m_separatorInset{0, 15, 0, 0};
    bool m_selected = false, m_highlighted = false;
};
using UITableViewCellRef = std::shared_ptr<UITableViewCell>;

// A section's header or footer with a title label.
class UITableViewHeaderFooterView : public UIView {
public:
    explicit UITableViewHeaderFooterView(std::string reuseIdentifier = {});
    const std::string& reuseIdentifier() const { return m_reuseId; }
    UIView* contentView() const { return m_content.get(); }
    UILabel* textLabel() const { return m_text.get(); }
    void layoutSubviews() override;

private:
    std::string m_reuseId;
    std::shared_ptr<UIView> m_content;
    std::shared_ptr<UILabel> m_text;
};

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSections(UITableView& t) { return 1; }
    virtual long numberOfRowsInSection(UITableView& t, long section) = 0;
    virtual UITableViewCellRef cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(UITableView& t, long section) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(UITableView& t, long section) { return std::nullopt; }
    virtual bool canEditRowAtIndexPath(UITableView& t, NSIndexPath indexPath) { return true; }
    virtual void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style, NSIndexPath indexPath) {}
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // nullopt: the table's own height.
    virtual std::optional<CGFloat> heightForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) { return std::nullopt; }
    virtual std::optional<CGFloat> heightForHeaderInSection(UITableView& t, long section) { return std::nullopt; }
    virtual std::optional<CGFloat> heightForFooterInSection(UITableView& t, long section) { return std::nullopt; }
    virtual UIViewRef viewForHeaderInSection(UITableView& t, long section) { return nullptr; }
    virtual UIViewRef viewForFooterInSection(UITableView& t, long section) { return nullptr; }
    virtual void willDisplayCell(UITableView& t, UITableViewCell& cell, NSIndexPath indexPath) {}
    virtual void didEndDisplayingCell(UITableView& t, UITableViewCell& cell, NSIndexPath indexPath) {}
    virtual bool shouldHighlightRowAtIndexPath(UITableView& t, NSIndexPath indexPath) { return true; }
    // The row to select instead, or nullopt to select nothing.
    virtual std::optional<NSIndexPath> willSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {}
    virtual void didDeselectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {}
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
        return UITableViewCellEditingStyle::Delete;
    }
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(const CGRect& frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~UITableView() override;

    UITableViewStyle style() const { return m_style; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& d);
    std::shared_ptr<UITableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& d);

    CGFloat rowHeight() const { return m_rowHeight; }
    void setRowHeight(CGFloat h);
    CGFloat estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(CGFloat h) { m_estimatedRowHeight = h; }
    CGFloat sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(CGFloat h);
    CGFloat sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(CGFloat h);
    const UIViewRef& tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(UIViewRef v);
    const UIViewRef& tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(UIViewRef v);
    const UIViewRef& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(UIViewRef v);
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { m_separatorStyle = s; setNeedsLayout(); }
    UIColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const UIColor& c) { m_separatorColor = c; setNeedsLayout(); }
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const UIEdgeInsets& i) { m_separatorInset = i; setNeedsLayout(); }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultiple = on; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool on, bool animated = false) { m_editing = on; }

    // Cells by reuse identifier.
    using CellFactory = std::function<UITableViewCellRef(const std::string& reuseIdentifier)>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [](const std::string& id) {
            return std::static_pointer_cast<UITableViewCell>(make<Cell>(UITableViewCellStyle::Default, id));
        });
    }
    // A pooled cell (prepared for reuse), else null.
    UITableViewCellRef dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    // A pooled cell, else a new one from the registration (an unregistered identifier gets a
    // plain cell, with a console line).
    UITableViewCellRef dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier, NSIndexPath indexPath);
    // How many cells were ever made by registrations and handed out from the pool.
    size_t cellsMade() const { return m_made; }

    void reloadData();
    void reloadSections(const std::vector<long>& sections, UITableViewRowAnimation animation = UITableViewRowAnimation::Automatic);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation = UITableViewRowAnimation::Automatic);
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation = UITableViewRowAnimation::Automatic);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths,
                                UITableViewRowAnimation animation = UITableViewRowAnimation::Automatic);
    void beginUpdates() { ++m_updates; }
    void endUpdates();

    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    CGRect rectForRowAtIndexPath(NSIndexPath indexPath) const;
    CGRect rectForHeaderInSection(long section) const;
    // In the table's content coordinates.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint p) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    // Only cells that show; null for other rows.
    UITableViewCell* cellForRowAtIndexPath(NSIndexPath indexPath) const;
    std::vector<UITableViewCell*> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    UIView* headerViewForSection(long section) const;

    void scrollToRowAtIndexPath(NSIndexPath indexPath, UITableViewScrollPosition position, bool animated);
    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    std::vector<NSIndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(NSIndexPath indexPath, bool animated);
    // The user's delete of a row (a swipe and its delete button): asks canEditRow and the
    // editing style, then the data source's commitEditingStyle.
    bool commitDeleteOfRowAtIndexPath(NSIndexPath indexPath);

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

protected:
    void offsetChanged() override;

private:
    struct SectionGeometry {
        CGFloat top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<CGFloat> rowTops;  // plus one entry: the end of the last row
        bool hasHeaderTitle = false, hasFooterTitle = false;
    };
    // Calls into the data source or delegate: reloads asked meanwhile wait for the pass's end.
    struct CallScope {
        explicit CallScope(UITableView& t) : table(t) { ++t.m_inCall; }
        ~CallScope() { --table.m_inCall; }
        UITableView& table;
    };
    bool validPath(NSIndexPath p) const;
    void computeGeometry();
    void layoutVisible();
    void recycle(const UITableViewCellRef& cell, NSIndexPath at);
    void dropAllCells();
    void runPendingReload();
    CGFloat checkedHeight(std::optional<CGFloat> h, CGFloat fallback) const;
    UITableViewCellRef makeCell(NSIndexPath p);
    std::vector<long> askCounts();
    void applyUpdate(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted);

    UITableViewStyle m_style;
    std::weak_ptr<UITableViewDataSource> m_dataSource;
    std::weak_ptr<UITableViewDelegate> m_tableDelegate;
    CGFloat m_rowHeight = 44, m_estimatedRowHeight = 0, m_headerHeight, m_footerHeight;
    UIViewRef m_tableHeader, m_tableFooter, m_backgroundView;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyle::SingleLine;
    UIColor m_separatorColor = UIColor::colorWithRGB24(0xC8C7CC);
    UIEdgeInsets m_separatorInset{0, 15, 0, 0};
    bool m_allowsSelection = true, m_allowsMultiple = false, m_editing = false;

    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<UITableViewCellRef>> m_pool;
    size_t m_made = 0;

    std::vector<long> m_counts;  // rows per section, as last asked
    std::vector<SectionGeometry> m_sections;
    bool m_loaded = false;       // counts and geometry are current
    std::map<NSIndexPath, UITableViewCellRef> m_visible;
    std::map<long, UIViewRef> m_headers, m_footers;
    std::set<NSIndexPath> m_selected;
    std::optional<NSIndexPath> m_pressed;
    friend struct TablePass;
    int m_inCall = 0;
    int m_pass = 0;
    int m_updates = 0;
    bool m_pendingReload = false;
    bool m_layingOut = false;
};

}  // namespace zmplatform
