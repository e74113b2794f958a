// Collection views: items in sections placed by a layout object, in a scroll view.
//
// The layout is asked for its attributes once per layout pass: prepareLayout, then
// collectionViewContentSize and layoutAttributesForElementsInRect for the visible part (a
// layout may answer with more; only items meeting the visible part get cells). It prepares
// again after invalidateLayout, after a reload, and at a bounds change it asks to be told of
// (shouldInvalidateLayoutForBoundsChange). A subclass replaces the layout at the attributes
// level; UICollectionViewFlowLayout places items in lines (rows for vertical scrolling, columns
// for horizontal), each full line spread across the width, section insets around each
// section.
//
// Cells are reused by identifier as in tables; the same mending applies: a data source that
// returns no cell gets an empty one, an update its counts contradict becomes a full reload, an
// index path out of range gives nothing, a reload asked from inside a data-source call runs
// at the end of the pass (all with a console line).
//
// Data source and delegate are held weakly; a layout belongs to one collection view at a
// time. Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

namespace zmplatform {

class UICollectionView;

enum class UICollectionElementCategory { Cell, SupplementaryView };

struct UICollectionViewLayoutAttributes {
    NSIndexPath indexPath;
    CGRect frame;
    UICollectionElementCategory category = UICollectionElementCategory::Cell;
    std::string elementKind;  // for supplementary views
    long zIndex = 0;
    double alpha = 1;
    bool hidden = false;
    CGPoint center() const { return {CGRectGetMidX(frame), CGRectGetMidY(frame)}; }
    CGSize size() const { return frame.size; }
    static UICollectionViewLayoutAttributes forCell(NSIndexPath p, CGRect frame = CGRectZero) {
        UICollectionViewLayoutAttributes a;
        a.indexPath = p;
        a.frame = frame;
        return a;
    }
};

class UICollectionViewLayout : public Object {
public:
    UICollectionView* collectionView() const { return m_collectionView; }
    virtual void prepareLayout() {}
    virtual CGSize collectionViewContentSize() const { return CGSizeZero; }
    virtual std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect) const {
        return {};
    }
    virtual std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(NSIndexPath p) const;
    virtual bool shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds) const { return false; }
    void invalidateLayout();

private:
    friend class UICollectionView;
    UICollectionView* m_collectionView = nullptr;
};
using UICollectionViewLayoutRef = std::shared_ptr<UICollectionViewLayout>;

enum class UICollectionViewScrollDirection { Vertical, Horizontal };

class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    UICollectionViewScrollDirection scrollDirection() const { return m_direction; }
    void setScrollDirection(UICollectionViewScrollDirection d);
    CGSize itemSize() const { return m_itemSize; }
    void setItemSize(CGSize s);
    CGFloat minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(CGFloat s);
    CGFloat minimumInteritemSpacing() const { return m_itemSpacing; }
    void setMinimumInteritemSpacing(CGFloat s);
    UIEdgeInsets sectionInset() const { return m_inset; }
    void setSectionInset(const UIEdgeInsets& i);

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return m_contentSize; }
    std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect) const override;
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(NSIndexPath p) const override;
    bool shouldInvalidateLayoutForBoundsChange(const CGRect& newBounds) const override;

private:
    UICollectionViewScrollDirection m_direction = UICollectionViewScrollDirection::Vertical;
    CGSize m_itemSize{50, 50};
    CGFloat m_lineSpacing = 10, m_itemSpacing = 10;
    UIEdgeInsets m_inset;
    CGSize m_contentSize;
    std::vector<UICollectionViewLayoutAttributes> m_items;
    CGSize m_preparedFor;
};

class UICollectionReusableView : public UIView {
public:
    explicit UICollectionReusableView(const CGRect& frame = CGRectZero) : UIView(frame) {}
    const std::string& reuseIdentifier() const { return m_reuseId; }
    virtual void prepareForReuse() {}
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributes& a) {}

private:
    friend class UICollectionView;
    std::string m_reuseId;
};

class UICollectionViewCell : public UICollectionReusableView {
public:
    explicit UICollectionViewCell(const CGRect& frame = CGRectZero);
    UIView* contentView() const { return m_content.get(); }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool on) { m_selected = on; setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool on) { m_highlighted = on; setNeedsDisplay(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> m_content;
    bool m_selected = false, m_highlighted = false;
};
using UICollectionViewCellRef = std::shared_ptr<UICollectionViewCell>;

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(UICollectionView& c) { return 1; }
    virtual long numberOfItemsInSection(UICollectionView& c, long section) = 0;
    virtual UICollectionViewCellRef cellForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) = 0;
};

class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool shouldSelectItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) { return true; }
    virtual void didSelectItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {}
    virtual void didDeselectItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {}
    virtual void willDisplayCell(UICollectionView& c, UICollectionViewCell& cell, NSIndexPath indexPath) {}
    virtual void didEndDisplayingCell(UICollectionView& c, UICollectionViewCell& cell, NSIndexPath indexPath) {}
    // Asked by the flow layout when the delegate gives them (nullopt: the layout's own).
    virtual std::optional<CGSize> sizeForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) { return std::nullopt; }
    virtual std::optional<UIEdgeInsets> insetForSectionAtIndex(UICollectionView& c, long section) { return std::nullopt; }
};

enum class UICollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

class UICollectionView : public UIScrollView {
public:
    UICollectionView(const CGRect& frame, UICollectionViewLayoutRef layout);
    ~UICollectionView() override;

    const UICollectionViewLayoutRef& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(UICollectionViewLayoutRef layout);
    std::shared_ptr<UICollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<UICollectionViewDataSource>& d);
    std::shared_ptr<UICollectionViewDelegate> collectionDelegate() const { return m_collectionDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UICollectionViewDelegate>& d);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultiple = on; }
    const UIViewRef& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(UIViewRef v);

    using CellFactory = std::function<UICollectionViewCellRef()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::static_pointer_cast<UICollectionViewCell>(make<Cell>(CGRectZero)); });
    }
    // A pooled cell (prepared for reuse), else a new one from the registration (an unregistered
    // identifier gets a plain cell, with a console line).
    UICollectionViewCellRef dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier, NSIndexPath indexPath);
    size_t cellsMade() const { return m_made; }

    void reloadData();
    void reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
    void insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);

    long numberOfSections() const { return static_cast<long>(m_counts.size()); }
    long numberOfItemsInSection(long section) const;
    UICollectionViewCell* cellForItemAtIndexPath(NSIndexPath p) const;
    std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint p) const;
    std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCell* cell) const;
    std::vector<UICollectionViewCell*> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleItems() const;
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(NSIndexPath p) const;
    void scrollToItemAtIndexPath(NSIndexPath p, UICollectionViewScrollPosition position, bool animated);
    std::vector<NSIndexPath> indexPathsForSelectedItems() const { return {m_selected.begin(), m_selected.end()}; }
    void selectItemAtIndexPath(std::optional<NSIndexPath> p, bool animated, UICollectionViewScrollPosition position);
    void deselectItemAtIndexPath(NSIndexPath p, bool animated);

    // Prepares the layout again at the next layout pass.
    void invalidateLayout();
    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

protected:
    void offsetChanged() override;

private:
    friend struct CollectionPass;
    struct CallScope {
        explicit CallScope(UICollectionView& c) : view(c) { ++c.m_inCall; }
        ~CallScope() { --view.m_inCall; }
        UICollectionView& view;
    };
    bool validPath(NSIndexPath p) const;
    std::vector<long> askCounts();
    void prepareIfNeeded();
    void layoutVisible();
    void recycle(const UICollectionViewCellRef& cell, NSIndexPath at);
    void dropAllCells();
    void runPendingReload();
    void applyUpdate(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted);

    UICollectionViewLayoutRef m_layout;
    std::weak_ptr<UICollectionViewDataSource> m_dataSource;
    std::weak_ptr<UICollectionViewDelegate> m_collectionDelegate;
    bool m_allowsSelection = true, m_allowsMultiple = false;
    UIViewRef m_backgroundView;
    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<UICollectionViewCellRef>> m_pool;
    size_t m_made = 0;
    std::vector<long> m_counts;
    bool m_countsLoaded = false, m_prepared = false;
    CGRect m_preparedBounds;
    std::map<NSIndexPath, UICollectionViewCellRef> m_visible;
    std::set<NSIndexPath> m_selected;
    std::optional<NSIndexPath> m_pressed;
    int m_inCall = 0, m_pass = 0;
    bool m_pendingReload = false, m_layingOut = false;
};

}  // namespace zmplatform
