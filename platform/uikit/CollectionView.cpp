#include "platform/uikit/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

std::string ItemText(NSIndexPath p) { return std::to_string(p.section) + "." + std::to_string(p.row); }

bool Meets(const CGRect& a, const CGRect& b) {
    return a.origin.x < CGRectGetMaxX(b) && CGRectGetMaxX(a) >= b.origin.x && a.origin.y < CGRectGetMaxY(b) &&
           CGRectGetMaxY(a) >= b.origin.y;
}

CGFloat Checked(CGFloat v, const char* what) {
    if (std::isfinite(v) && v >= 0) return v;
    UIKitLog(std::string(what) + " that is negative or not a number counts as 0");
    return 0;
}

}  // namespace

// Layouts.

std::optional<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForItemAtIndexPath(NSIndexPath p) const {
    const CGSize size = collectionViewContentSize();
    for (const auto& a : layoutAttributesForElementsInRect(CGRectMake(0, 0, size.width, size.height))) {
        if (a.category == UICollectionElementCategory::Cell && a.indexPath == p) return a;
    }
    return std::nullopt;
}

void UICollectionViewLayout::invalidateLayout() {
    if (m_collectionView) m_collectionView->invalidateLayout();
}

void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection d) {
    m_direction = d;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setItemSize(CGSize s) {
    m_itemSize = {Checked(s.width, "an item width"), Checked(s.height, "an item height")};
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat s) {
    m_lineSpacing = Checked(s, "a line spacing");
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat s) {
    m_itemSpacing = Checked(s, "an item spacing");
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(const UIEdgeInsets& i) {
    m_inset = i;
    invalidateLayout();
}

void UICollectionViewFlowLayout::prepareLayout() {
    m_items.clear();
    m_contentSize = CGSizeZero;
    UICollectionView* cv = collectionView();
    if (!cv) return;
    const bool vertical = m_direction == UICollectionViewScrollDirection::Vertical;
    const CGSize view = cv->bounds().size;
    m_preparedFor = view;
    auto d = cv->collectionDelegate();
    // Along: the way lines fill (x for vertical scrolling); across: the way lines stack.
    CGFloat across = 0;
    for (long s = 0; s < cv->numberOfSections(); ++s) {
        UIEdgeInsets in = m_inset;
        if (d) {
            if (auto i = d->insetForSectionAtIndex(*cv, s)) in = *i;
        }
        const CGFloat startAlong = vertical ? in.left : in.top;
        const CGFloat endPad = vertical ? in.right : in.bottom;
        const CGFloat room = std::max<CGFloat>(0, (vertical ? view.width : view.height) - startAlong - endPad);
        across += vertical ? in.top : in.left;
        std::vector<std::pair<long, CGSize>> line;
        CGFloat used = 0;
        bool anyLine = false;
        auto flush = [&](bool last) {
            if (line.empty()) return;
            CGFloat total = 0, thick = 0;
            for (const auto& [i, sz] : line) {
                total += vertical ? sz.width : sz.height;
                thick = std::max(thick, vertical ? sz.height : sz.width);
            }
            const CGFloat gap = (!last && line.size() > 1) ? std::max(m_itemSpacing, (room - total) / CGFloat(line.size() - 1))
                                                         : m_itemSpacing;
            CGFloat along = startAlong;
            for (const auto& [i, sz] : line) {
                const CGFloat len = vertical ? sz.width : sz.height;
                const CGFloat th = vertical ? sz.height : sz.width;
                const CGFloat off = across + (thick - th) / 2;
                UICollectionViewLayoutAttributes a =
                    UICollectionViewLayoutAttributes::forCell({s, i}, vertical ? CGRectMake(along, off, sz.width, sz.height)
                                                                               : CGRectMake(off, along, sz.width, sz.height));
                m_items.push_back(a);
                along += len + gap;
            }
            across += thick + m_lineSpacing;
            anyLine = true;
            line.clear();
            used = 0;
        };
        const long n = cv->numberOfItemsInSection(s);
        for (long i = 0; i < n; ++i) {
            CGSize sz = m_itemSize;
            if (d) {
                if (auto v = d->sizeForItemAtIndexPath(*cv, {s, i})) {
                    sz = {Checked(v->width, "an item width"), Checked(v->height, "an item height")};
                }
            }
            const CGFloat len = vertical ? sz.width : sz.height;
            if (!line.empty() && used + m_itemSpacing + len > room) flush(false);
            used += (line.empty() ? 0 : m_itemSpacing) + len;
            line.emplace_back(i, sz);
        }
        flush(true);
        if (anyLine) across -= m_lineSpacing;
        across += vertical ? in.bottom : in.right;
    }
    m_contentSize = vertical ? CGSize{view.width, across} : CGSize{across, view.height};
}

std::vector<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(const CGRect& rect) const {
    std::vector<UICollectionViewLayoutAttributes> out;
    for (const auto& a : m_items) {
        if (Meets(a.frame, rect)) out.push_back(a);
    }
    return out;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(NSIndexPath p) const {
    for (const auto& a : m_items) {
        if (a.indexPath == p) return a;
    }
    // A subclass that lays out at the attributes level answers through its own rect query.
    return UICollectionViewLayout::layoutAttributesForItemAtIndexPath(p);
}

bool UICollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const CGRect& b) const { return b.size != m_preparedFor; }

// Cells.

UICollectionViewCell::UICollectionViewCell(const CGRect& frame) : UICollectionReusableView(frame) {
    m_content = make<UIView>(bounds());
    addSubview(m_content);
}

void UICollectionViewCell::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    m_content->setFrame(bounds());
}

// Collection views.

struct CollectionPass {
    explicit CollectionPass(UICollectionView& c) : view(c), keep(c.ref()) { ++c.m_pass; }
    ~CollectionPass() {
        if (--view.m_pass == 0) view.runPendingReload();
    }
    UICollectionView& view;
    UIViewRef keep;
};

UICollectionView::UICollectionView(const CGRect& frame, UICollectionViewLayoutRef layout) : UIScrollView(frame) {
    setBackgroundColor(UIColor::blackColor());
    setCollectionViewLayout(std::move(layout));
}

UICollectionView::~UICollectionView() {
    if (m_layout && m_layout->m_collectionView == this) m_layout->m_collectionView = nullptr;
}

void UICollectionView::setCollectionViewLayout(UICollectionViewLayoutRef layout) {
    UIKitCheckMainThread("UICollectionView::setCollectionViewLayout");
    if (!layout) layout = make<UICollectionViewFlowLayout>();
    if (m_layout && m_layout->m_collectionView == this) m_layout->m_collectionView = nullptr;
    if (layout->m_collectionView && layout->m_collectionView != this) {
        UIKitLog("a layout already in use by another collection view was moved here");
        layout->m_collectionView->m_layout = make<UICollectionViewFlowLayout>();
        layout->m_collectionView->m_layout->m_collectionView = layout->m_collectionView;
        layout->m_collectionView->invalidateLayout();
    }
    m_layout = std::move(layout);
    m_layout->m_collectionView = this;
    invalidateLayout();
}

void UICollectionView::setDataSource(const std::shared_ptr<UICollectionViewDataSource>& d) {
    UIKitCheckMainThread("UICollectionView::setDataSource");
    m_dataSource = d;
    dropAllCells();
    m_countsLoaded = false;
    invalidateLayout();
}

void UICollectionView::setDelegate(const std::shared_ptr<UICollectionViewDelegate>& d) {
    m_collectionDelegate = d;
    UIScrollView::setDelegate(d);
    invalidateLayout();
}

void UICollectionView::setBackgroundView(UIViewRef v) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    if (m_backgroundView) insertSubviewAt(m_backgroundView, 0);
    setNeedsLayout();
}

void UICollectionView::invalidateLayout() {
    m_prepared = false;
    setNeedsLayout();
}

void UICollectionView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    if (factory) m_factories[reuseIdentifier] = std::move(factory);
    else m_factories.erase(reuseIdentifier);
}

UICollectionViewCellRef UICollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier, NSIndexPath) {
    auto pooled = m_pool.find(reuseIdentifier);
    if (pooled != m_pool.end() && !pooled->second.empty()) {
        UICollectionViewCellRef cell = std::move(pooled->second.back());
        pooled->second.pop_back();
        cell->setSelected(false);
        cell->setHighlighted(false);
        cell->prepareForReuse();
        return cell;
    }
    UICollectionViewCellRef cell;
    if (auto f = m_factories.find(reuseIdentifier); f != m_factories.end()) cell = f->second();
    else UIKitLog("no cell is registered for the reuse identifier \"" + reuseIdentifier + "\"; a plain cell stands in");
    if (!cell) cell = make<UICollectionViewCell>(CGRectZero);
    cell->m_reuseId = reuseIdentifier;
    ++m_made;
    return cell;
}

std::vector<long> UICollectionView::askCounts() {
    std::vector<long> counts;
    auto ds = dataSource();
    if (!ds) return counts;
    CallScope scope(*this);
    long sections = ds->numberOfSectionsInCollectionView(*this);
    if (sections < 0) {
        UIKitLog("a negative number of sections counts as 0");
        sections = 0;
    }
    for (long s = 0; s < sections; ++s) {
        long n = ds->numberOfItemsInSection(*this, s);
        if (n < 0) {
            UIKitLog("a negative number of items counts as 0");
            n = 0;
        }
        counts.push_back(n);
    }
    return counts;
}

long UICollectionView::numberOfItemsInSection(long section) const {
    if (section < 0 || static_cast<size_t>(section) >= m_counts.size()) {
        UIKitLog("a section out of range was asked for");
        return 0;
    }
    return m_counts[static_cast<size_t>(section)];
}

bool UICollectionView::validPath(NSIndexPath p) const {
    return p.section >= 0 && static_cast<size_t>(p.section) < m_counts.size() && p.row >= 0 &&
           p.row < m_counts[static_cast<size_t>(p.section)];
}

void UICollectionView::prepareIfNeeded() {
    if (!m_countsLoaded) {
        m_counts = askCounts();
        m_countsLoaded = true;
        m_prepared = false;
    }
    if (m_prepared) return;
    {
        CallScope scope(*this);
        m_layout->prepareLayout();
    }
    m_prepared = true;
    m_preparedBounds = bounds();
    const CGSize size = m_layout->collectionViewContentSize();
    setContentSize(size);
}

void UICollectionView::recycle(const UICollectionViewCellRef& cell, NSIndexPath at) {
    if (auto d = collectionDelegate()) {
        CallScope scope(*this);
        d->didEndDisplayingCell(*this, *cell, at);
    }
    cell->removeFromSuperview();
    m_pool[cell->reuseIdentifier()].push_back(cell);
}

void UICollectionView::dropAllCells() {
    auto cells = std::move(m_visible);
    m_visible.clear();
    for (const auto& [p, c] : cells) recycle(c, p);
    m_pressed.reset();
}

void UICollectionView::layoutVisible() {
    if (m_layingOut) return;
    m_layingOut = true;
    prepareIfNeeded();
    const CGRect b = bounds();
    if (m_backgroundView) m_backgroundView->setFrame(b);
    std::map<NSIndexPath, UICollectionViewLayoutAttributes> wanted;
    for (const auto& a : m_layout->layoutAttributesForElementsInRect(b)) {
        if (a.category != UICollectionElementCategory::Cell || !validPath(a.indexPath)) continue;
        if (!Meets(a.frame, b)) continue;
        wanted.emplace(a.indexPath, a);
    }
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        UICollectionViewCellRef cell = it->second;
        const NSIndexPath p = it->first;
        it = m_visible.erase(it);
        recycle(cell, p);
    }
    const size_t behind = m_backgroundView ? 1 : 0;
    auto ds = dataSource();
    for (const auto& [p, a] : wanted) {
        UICollectionViewCellRef cell;
        if (auto it = m_visible.find(p); it != m_visible.end()) {
            cell = it->second;
        } else {
            if (ds) {
                CallScope scope(*this);
                cell = ds->cellForItemAtIndexPath(*this, p);
            }
            if (!cell) {
                UIKitLog("the data source gave no cell for item " + ItemText(p) + "; an empty cell stands in");
                cell = make<UICollectionViewCell>(CGRectZero);
            }
            cell->setSelected(m_selected.count(p) > 0);
            m_visible[p] = cell;
            insertSubviewAt(cell, behind);
            if (auto d = collectionDelegate()) {
                CallScope scope(*this);
                d->willDisplayCell(*this, *cell, p);
            }
        }
        cell->setFrame(a.frame);
        cell->setHidden(a.hidden);
        cell->setAlpha(a.alpha);
        cell->applyLayoutAttributes(a);
    }
    m_layingOut = false;
}

void UICollectionView::runPendingReload() {
    if (m_pendingReload && m_inCall == 0) {
        m_pendingReload = false;
        reloadData();
    }
}

void UICollectionView::reloadData() {
    UIKitCheckMainThread("UICollectionView::reloadData");
    if (m_inCall > 0) {
        m_pendingReload = true;
        return;
    }
    CollectionPass pass(*this);
    dropAllCells();
    m_pendingReload = false;  // asked while the old cells left: this reload covers it
    m_selected.clear();
    m_countsLoaded = false;
    m_prepared = false;
    layoutVisible();
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
    CollectionPass pass(*this);
    if (askCounts() != m_counts) {
        UIKitLog("the data source's counts changed in a reload of items; the whole view reloads");
        reloadData();
        return;
    }
    for (const NSIndexPath& p : paths) {
        if (!validPath(p)) {
            UIKitLog("an index path out of range (" + ItemText(p) + ") was asked to reload; ignored");
            continue;
        }
        auto it = m_visible.find(p);
        if (it == m_visible.end()) continue;
        UICollectionViewCellRef old = it->second;
        m_visible.erase(it);
        recycle(old, p);
    }
    m_prepared = false;
    layoutVisible();
}

void UICollectionView::insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) { applyUpdate(paths, {}); }

void UICollectionView::deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) { applyUpdate({}, paths); }

void UICollectionView::applyUpdate(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted) {
    CollectionPass pass(*this);
    const std::vector<long> now = askCounts();
    std::vector<long> expect = m_counts;
    bool consistent = now.size() == expect.size();
    std::set<NSIndexPath> dels(deleted.begin(), deleted.end()), ins(inserted.begin(), inserted.end());
    for (const NSIndexPath& p : dels) {
        if (!validPath(p)) consistent = false;
        else --expect[static_cast<size_t>(p.section)];
    }
    for (const NSIndexPath& p : ins) {
        if (p.section < 0 || static_cast<size_t>(p.section) >= expect.size()) consistent = false;
        else ++expect[static_cast<size_t>(p.section)];
    }
    if (consistent && expect != now) consistent = false;
    if (consistent) {
        for (const NSIndexPath& p : ins) {
            if (p.row < 0 || p.row >= now[static_cast<size_t>(p.section)]) consistent = false;
        }
    }
    if (!consistent) {
        UIKitLog("an update that the data source's counts contradict became a full reload");
        reloadData();
        return;
    }
    std::set<NSIndexPath> selected;
    for (NSIndexPath p : m_selected) {
        if (dels.count(p)) continue;
        long shift = 0;
        for (const NSIndexPath& d : dels) shift -= (d.section == p.section && d.row < p.row) ? 1 : 0;
        p.row += shift;
        for (const NSIndexPath& i : ins) p.row += (i.section == p.section && i.row <= p.row) ? 1 : 0;
        selected.insert(p);
    }
    dropAllCells();
    m_selected = std::move(selected);
    m_counts = now;
    m_prepared = false;
    layoutVisible();
}

UICollectionViewCell* UICollectionView::cellForItemAtIndexPath(NSIndexPath p) const {
    if (!validPath(p)) {
        UIKitLog("an index path out of range (" + ItemText(p) + ") was asked for");
        return nullptr;
    }
    auto it = m_visible.find(p);
    return it == m_visible.end() ? nullptr : it->second.get();
}

std::optional<NSIndexPath> UICollectionView::indexPathForItemAtPoint(CGPoint p) const {
    for (const auto& a : m_layout->layoutAttributesForElementsInRect(CGRectMake(p.x, p.y, 1, 1))) {
        if (a.category == UICollectionElementCategory::Cell && validPath(a.indexPath) && CGRectContainsPoint(a.frame, p)) {
            return a.indexPath;
        }
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell* cell) const {
    for (const auto& [p, c] : m_visible) {
        if (c.get() == cell) return p;
    }
    return std::nullopt;
}

std::vector<UICollectionViewCell*> UICollectionView::visibleCells() const {
    std::vector<UICollectionViewCell*> out;
    for (const auto& [p, c] : m_visible) out.push_back(c.get());
    return out;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<NSIndexPath> out;
    for (const auto& [p, c] : m_visible) out.push_back(p);
    return out;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(NSIndexPath p) const {
    if (!validPath(p)) {
        UIKitLog("an index path out of range (" + ItemText(p) + ") was asked for");
        return std::nullopt;
    }
    return m_layout->layoutAttributesForItemAtIndexPath(p);
}

void UICollectionView::scrollToItemAtIndexPath(NSIndexPath p, UICollectionViewScrollPosition position, bool animated) {
    CollectionPass pass(*this);
    prepareIfNeeded();
    auto a = layoutAttributesForItemAtIndexPath(p);
    if (!a) {
        UIKitLog("no item to scroll to at " + ItemText(p));
        return;
    }
    const CGRect f = a->frame;
    const CGSize b = bounds().size;
    CGPoint o = contentOffset();
    switch (position) {
        case UICollectionViewScrollPosition::None: scrollRectToVisible(f, animated); return;
        case UICollectionViewScrollPosition::Top: o.y = f.origin.y; break;
        case UICollectionViewScrollPosition::CenteredVertically: o.y = CGRectGetMidY(f) - b.height / 2; break;
        case UICollectionViewScrollPosition::Bottom: o.y = CGRectGetMaxY(f) - b.height; break;
        case UICollectionViewScrollPosition::Left: o.x = f.origin.x; break;
        case UICollectionViewScrollPosition::CenteredHorizontally: o.x = CGRectGetMidX(f) - b.width / 2; break;
        case UICollectionViewScrollPosition::Right: o.x = CGRectGetMaxX(f) - b.width; break;
    }
    const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

void UICollectionView::selectItemAtIndexPath(std::optional<NSIndexPath> p, bool animated, UICollectionViewScrollPosition position) {
    if (!p) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) deselectItemAtIndexPath(s, animated);
        return;
    }
    if (!validPath(*p)) {
        UIKitLog("an index path out of range (" + ItemText(*p) + ") was asked to select");
        return;
    }
    if (!m_allowsMultiple) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) {
            if (s != *p) deselectItemAtIndexPath(s, animated);
        }
    }
    m_selected.insert(*p);
    if (auto it = m_visible.find(*p); it != m_visible.end()) it->second->setSelected(true);
    if (position != UICollectionViewScrollPosition::None) scrollToItemAtIndexPath(*p, position, animated);
}

void UICollectionView::deselectItemAtIndexPath(NSIndexPath p, bool) {
    if (!m_selected.erase(p)) return;
    if (auto it = m_visible.find(p); it != m_visible.end()) it->second->setSelected(false);
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    CollectionPass pass(*this);
    if (m_prepared && bounds().size != m_preparedBounds.size && m_layout->shouldInvalidateLayoutForBoundsChange(bounds())) {
        m_prepared = false;
    }
    layoutVisible();
}

void UICollectionView::offsetChanged() {
    CollectionPass pass(*this);
    if (m_prepared && m_layout->shouldInvalidateLayoutForBoundsChange(bounds())) m_prepared = false;
    layoutVisible();
}

void UICollectionView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty() || !m_allowsSelection) return;
    m_pressed = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (!m_pressed) return;
    if (auto it = m_visible.find(*m_pressed); it != m_visible.end()) it->second->setHighlighted(true);
}

void UICollectionView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!m_pressed || touches.empty()) return;
    const NSIndexPath pressed = *m_pressed;
    m_pressed.reset();
    if (auto it = m_visible.find(pressed); it != m_visible.end()) it->second->setHighlighted(false);
    if (indexPathForItemAtPoint(touches.front()->locationInView(this)) != pressed) return;
    auto keep = ref();
    auto d = collectionDelegate();
    if (d && !d->shouldSelectItemAtIndexPath(*this, pressed)) return;
    if (m_allowsMultiple && m_selected.count(pressed)) {
        deselectItemAtIndexPath(pressed, false);
        if (d) d->didDeselectItemAtIndexPath(*this, pressed);
        return;
    }
    if (!m_allowsMultiple) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) {
            if (s == pressed) continue;
            deselectItemAtIndexPath(s, false);
            if (d) d->didDeselectItemAtIndexPath(*this, s);
        }
    }
    m_selected.insert(pressed);
    if (auto it = m_visible.find(pressed); it != m_visible.end()) it->second->setSelected(true);
    if (d) d->didSelectItemAtIndexPath(*this, pressed);
}

void UICollectionView::touchesCancelled(const UITouchSet&, const UIEvent&) {
    if (!m_pressed) return;
    if (auto it = m_visible.find(*m_pressed); it != m_visible.end()) it->second->setHighlighted(false);
    m_pressed.reset();
}

}  // namespace zmplatform
