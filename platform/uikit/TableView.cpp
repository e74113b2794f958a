#include "platform/uikit/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {

std::string PathText(NSIndexPath p) { return std::to_string(p.section) + "." + std::to_string(p.row); }

}  // namespace

// Cells.

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), m_reuseId(std::move(reuseIdentifier)), m_style(style) {
    setBackgroundColor(UIColor::whiteColor());
    m_content = make<UIView>(bounds());
    addSubview(m_content);
    m_image = make<UIImageView>(CGRectZero);
    m_content->addSubview(m_image);
    m_text = make<UILabel>(CGRectZero);
    m_content->addSubview(m_text);
    m_detail = make<UILabel>(CGRectZero);
    m_detail->setFont(UIFont::systemFontOfSize(style == UITableViewCellStyle::Subtitle ? 12 : 17));
    m_detail->setTextColor(UIColor::colorWithRGB24(0x8E8E93));
    if (style == UITableViewCellStyle::Value1) m_detail->setTextAlignment(NSTextAlignment::Right);
    if (style != UITableViewCellStyle::Default) m_content->addSubview(m_detail);
    m_separator = CALayer::layer();
    m_separator->setName("separator");
    m_separator->setHidden(true);
    layer()->addSublayer(m_separator);
}

void UITableViewCell::setSeparatorInset(const UIEdgeInsets& i) {
    m_separatorInset = i;
    m_ownSeparatorInset = true;
    m_separatorShownInset = i;
    placeSeparator();
}

void UITableViewCell::setSeparator(bool shown, const UIColor& color, const UIEdgeInsets& tableInset) {
    const UIEdgeInsets inset = m_ownSeparatorInset ? m_separatorInset : tableInset;
    if (m_separator->isHidden() == !shown && m_separator->backgroundColor() == color && m_separatorShownInset == inset) {
        return;
    }
    m_separator->setHidden(!shown);
    m_separator->setBackgroundColor(color);
    m_separatorShownInset = inset;
    placeSeparator();
}

void UITableViewCell::placeSeparator() {
    const CGRect b = bounds();
    constexpr CGFloat kHairline = 0.5;
    const UIEdgeInsets& i = m_separatorShownInset;
    const CGRect f = CGRectMake(b.origin.x + i.left, CGRectGetMaxY(b) - kHairline,
                                std::max<CGFloat>(0, b.size.width - i.left - i.right), kHairline);
    if (m_separator->frame() == f) return;
    m_separator->setFrame(f);
    setNeedsDisplay();
}

void UITableViewCell::setSelected(bool selected, bool) {
    m_selected = selected;
    setNeedsDisplay();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void UITableViewCell::setBackgroundView(UIViewRef v) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    if (m_backgroundView) insertSubviewAt(m_backgroundView, 0);
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    if (m_backgroundView) m_backgroundView->setFrame(b);
    const CGFloat accessory = m_accessory == UITableViewCellAccessoryType::None ? 0 : 38;
    m_content->setFrame(CGRectMake(b.origin.x, b.origin.y, std::max<CGFloat>(0, b.size.width - accessory), b.size.height));
    const CGRect c = m_content->bounds();
    CGFloat x = 15;
    if (UIImageRef img = m_image->image()) {
        const CGSize s = img->size();
        m_image->setFrame(CGRectMake(x, (c.size.height - s.height) / 2, s.width, s.height));
        x += s.width + 15;
    }
    const CGFloat w = std::max<CGFloat>(0, c.size.width - x - 15);
    switch (m_style) {
        case UITableViewCellStyle::Subtitle:
            m_text->setFrame(CGRectMake(x, 0, w, c.size.height * 0.55));
            m_detail->setFrame(CGRectMake(x, c.size.height * 0.55, w, c.size.height * 0.45));
            break;
        case UITableViewCellStyle::Value1: {
            // The title takes the width its text needs (up to the whole row), the detail the
            // rest, ending at the row's right edge.
            const CGFloat titleWidth = std::min(w, std::ceil(m_text->intrinsicContentSize().width));
            const CGFloat detailX = std::min(x + w, x + titleWidth + (titleWidth > 0 ? 8 : 0));
            m_text->setFrame(CGRectMake(x, 0, titleWidth, c.size.height));
            m_detail->setFrame(CGRectMake(detailX, 0, x + w - detailX, c.size.height));
            break;
        }
        case UITableViewCellStyle::Value2:
            m_text->setFrame(CGRectMake(x, 0, w / 2, c.size.height));
            m_detail->setFrame(CGRectMake(x + w / 2, 0, w / 2, c.size.height));
            break;
        case UITableViewCellStyle::Default: m_text->setFrame(CGRectMake(x, 0, w, c.size.height)); break;
    }
    placeSeparator();
}

UITableViewHeaderFooterView::UITableViewHeaderFooterView(std::string reuseIdentifier)
    : UIView(CGRectZero), m_reuseId(std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::colorWithRGB24(0xF7F7F7));
    m_content = make<UIView>(CGRectZero);
    addSubview(m_content);
    m_text = make<UILabel>(CGRectZero);
    m_text->setFont(UIFont::systemFontOfSize(13));
    m_text->setTextColor(UIColor::colorWithRGB24(0x6D6D72));
    m_content->addSubview(m_text);
}

void UITableViewHeaderFooterView::layoutSubviews() {
    UIView::layoutSubviews();
    m_content->setFrame(bounds());
    m_text->setFrame(CGRectInset(m_content->bounds(), 15, 0));
}

// Tables.

// A layout or scroll pass: a reload asked from a data-source call inside it runs at its end.
struct TablePass {
    explicit TablePass(UITableView& t) : table(t), keep(t.ref()) { ++t.m_pass; }
    ~TablePass();
    UITableView& table;
    UIViewRef keep;
};

UITableView::UITableView(const CGRect& frame, UITableViewStyle style) : UIScrollView(frame), m_style(style) {
    m_headerHeight = style == UITableViewStyle::Plain ? 28 : 35;
    m_footerHeight = style == UITableViewStyle::Plain ? 0 : 17;
    setBackgroundColor(style == UITableViewStyle::Plain ? UIColor::whiteColor() : UIColor::colorWithRGB24(0xEFEFF4));
    setAlwaysBounceVertical(true);
}

UITableView::~UITableView() = default;

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& d) {
    UIKitCheckMainThread("UITableView::setDataSource");
    m_dataSource = d;
    m_loaded = false;
    dropAllCells();
    setNeedsLayout();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& d) {
    m_tableDelegate = d;
    UIScrollView::setDelegate(d);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setRowHeight(CGFloat h) {
    m_rowHeight = checkedHeight(h, 0);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setSectionHeaderHeight(CGFloat h) {
    m_headerHeight = checkedHeight(h, 0);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setSectionFooterHeight(CGFloat h) {
    m_footerHeight = checkedHeight(h, 0);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setTableHeaderView(UIViewRef v) {
    if (m_tableHeader) m_tableHeader->removeFromSuperview();
    m_tableHeader = std::move(v);
    if (m_tableHeader) addSubview(m_tableHeader);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setTableFooterView(UIViewRef v) {
    if (m_tableFooter) m_tableFooter->removeFromSuperview();
    m_tableFooter = std::move(v);
    if (m_tableFooter) addSubview(m_tableFooter);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setBackgroundView(UIViewRef v) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    if (m_backgroundView) insertSubviewAt(m_backgroundView, 0);
    setNeedsLayout();
}

CGFloat UITableView::checkedHeight(std::optional<CGFloat> h, CGFloat fallback) const {
    if (!h) return fallback;
    if (!std::isfinite(*h) || *h < 0) {
        UIKitLog("a height that is negative or not a number counts as 0");
        return 0;
    }
    return *h;
}

void UITableView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    if (factory) m_factories[reuseIdentifier] = std::move(factory);
    else m_factories.erase(reuseIdentifier);
}

UITableViewCellRef UITableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
    auto it = m_pool.find(reuseIdentifier);
    if (it == m_pool.end() || it->second.empty()) return nullptr;
    UITableViewCellRef cell = std::move(it->second.back());
    it->second.pop_back();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    return cell;
}

UITableViewCellRef UITableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier, NSIndexPath) {
    if (UITableViewCellRef cell = dequeueReusableCellWithIdentifier(reuseIdentifier)) return cell;
    auto f = m_factories.find(reuseIdentifier);
    if (f == m_factories.end()) {
        UIKitLog("no cell is registered for the reuse identifier \"" + reuseIdentifier + "\"; a plain cell stands in");
        return make<UITableViewCell>(UITableViewCellStyle::Default, reuseIdentifier);
    }
    UITableViewCellRef cell = f->second(reuseIdentifier);
    if (!cell) {
        UIKitLog("a cell registration made no cell; a plain cell stands in");
        cell = make<UITableViewCell>(UITableViewCellStyle::Default, reuseIdentifier);
    }
    cell->m_reuseId = reuseIdentifier;
    ++m_made;
    return cell;
}

std::vector<long> UITableView::askCounts() {
    std::vector<long> counts;
    auto ds = dataSource();
    if (!ds) return counts;
    CallScope scope(*this);
    long sections = ds->numberOfSections(*this);
    if (sections < 0) {
        UIKitLog("a negative number of sections counts as 0");
        sections = 0;
    }
    for (long s = 0; s < sections; ++s) {
        long rows = ds->numberOfRowsInSection(*this, s);
        if (rows < 0) {
            UIKitLog("a negative number of rows counts as 0");
            rows = 0;
        }
        counts.push_back(rows);
    }
    return counts;
}

void UITableView::computeGeometry() {
    m_counts = askCounts();
    auto ds = dataSource();
    auto dl = tableDelegate();
    CallScope scope(*this);
    m_sections.assign(m_counts.size(), {});
    CGFloat y = m_tableHeader ? m_tableHeader->frame().size.height : 0;
    for (size_t s = 0; s < m_counts.size(); ++s) {
        SectionGeometry& g = m_sections[s];
        const long sec = static_cast<long>(s);
        g.top = y;
        g.hasHeaderTitle = ds && ds->titleForHeaderInSection(*this, sec).has_value();
        g.hasFooterTitle = ds && ds->titleForFooterInSection(*this, sec).has_value();
        const CGFloat defaultHeader = g.hasHeaderTitle || m_style != UITableViewStyle::Plain ? m_headerHeight : 0;
        const CGFloat defaultFooter = g.hasFooterTitle || m_style != UITableViewStyle::Plain ? m_footerHeight : 0;
        g.headerHeight = checkedHeight(dl ? dl->heightForHeaderInSection(*this, sec) : std::nullopt, defaultHeader);
        y += g.headerHeight;
        g.rowTops.reserve(static_cast<size_t>(m_counts[s]) + 1);
        for (long r = 0; r < m_counts[s]; ++r) {
            g.rowTops.push_back(y);
            y += checkedHeight(dl ? dl->heightForRowAtIndexPath(*this, {sec, r}) : std::nullopt, m_rowHeight);
        }
        g.rowTops.push_back(y);
        g.footerHeight = checkedHeight(dl ? dl->heightForFooterInSection(*this, sec) : std::nullopt, defaultFooter);
        y += g.footerHeight;
    }
    if (m_tableFooter) y += m_tableFooter->frame().size.height;
    m_loaded = true;
    setContentSize({bounds().size.width, y});
}

bool UITableView::validPath(NSIndexPath p) const {
    return p.section >= 0 && static_cast<size_t>(p.section) < m_counts.size() && p.row >= 0 &&
           p.row < m_counts[static_cast<size_t>(p.section)];
}

long UITableView::numberOfSections() const { return static_cast<long>(m_counts.size()); }

long UITableView::numberOfRowsInSection(long section) const {
    if (section < 0 || static_cast<size_t>(section) >= m_counts.size()) {
        UIKitLog("a section out of range was asked for");
        return 0;
    }
    return m_counts[static_cast<size_t>(section)];
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath p) const {
    if (!validPath(p)) {
        UIKitLog("an index path out of range (" + PathText(p) + ") was asked for");
        return CGRectZero;
    }
    const SectionGeometry& g = m_sections[static_cast<size_t>(p.section)];
    const size_t r = static_cast<size_t>(p.row);
    return CGRectMake(0, g.rowTops[r], bounds().size.width, g.rowTops[r + 1] - g.rowTops[r]);
}

CGRect UITableView::rectForHeaderInSection(long section) const {
    if (section < 0 || static_cast<size_t>(section) >= m_sections.size()) return CGRectZero;
    const SectionGeometry& g = m_sections[static_cast<size_t>(section)];
    return CGRectMake(0, g.top, bounds().size.width, g.headerHeight);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const {
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const auto& tops = m_sections[s].rowTops;
        if (tops.size() < 2 || p.y < tops.front() || p.y >= tops.back()) continue;
        auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
        const long row = static_cast<long>(it - tops.begin()) - 1;
        if (row >= 0 && row < m_counts[s]) return NSIndexPath{static_cast<long>(s), row};
    }
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (const auto& [p, c] : m_visible) {
        if (c.get() == cell) return p;
    }
    return std::nullopt;
}

UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath p) const {
    if (!validPath(p)) {
        UIKitLog("an index path out of range (" + PathText(p) + ") was asked for");
        return nullptr;
    }
    auto it = m_visible.find(p);
    return it == m_visible.end() ? nullptr : it->second.get();
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
    std::vector<UITableViewCell*> out;
    for (const auto& [p, c] : m_visible) out.push_back(c.get());
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> out;
    for (const auto& [p, c] : m_visible) out.push_back(p);
    return out;
}

UIView* UITableView::headerViewForSection(long section) const {
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second.get();
}

UITableViewCellRef UITableView::makeCell(NSIndexPath p) {
    UITableViewCellRef cell;
    if (auto ds = dataSource()) {
        CallScope scope(*this);
        cell = ds->cellForRowAtIndexPath(*this, p);
    }
    if (!cell) {
        UIKitLog("the data source gave no cell for row " + PathText(p) + "; an empty cell stands in");
        cell = make<UITableViewCell>();
    }
    cell->setSelected(m_selected.count(p) > 0);
    return cell;
}

void UITableView::recycle(const UITableViewCellRef& cell, NSIndexPath at) {
    if (auto dl = tableDelegate()) {
        CallScope scope(*this);
        dl->didEndDisplayingCell(*this, *cell, at);
    }
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) m_pool[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::dropAllCells() {
    auto cells = std::move(m_visible);
    m_visible.clear();
    for (const auto& [p, c] : cells) recycle(c, p);
    for (auto& [s, v] : m_headers) v->removeFromSuperview();
    for (auto& [s, v] : m_footers) v->removeFromSuperview();
    m_headers.clear();
    m_footers.clear();
    m_pressed.reset();
}

void UITableView::layoutVisible() {
    if (m_layingOut) return;
    m_layingOut = true;
    if (!m_loaded) computeGeometry();
    const CGRect b = bounds();
    const CGFloat top = b.origin.y, bottom = b.origin.y + b.size.height;
    const bool pinned = m_style == UITableViewStyle::Plain;
    if (m_backgroundView) m_backgroundView->setFrame(b);
    if (m_tableHeader) {
        CGRect f = m_tableHeader->frame();
        m_tableHeader->setFrame(CGRectMake(0, 0, b.size.width, f.size.height));
    }
    if (m_tableFooter) {
        CGRect f = m_tableFooter->frame();
        m_tableFooter->setFrame(CGRectMake(0, contentSize().height - f.size.height, b.size.width, f.size.height));
    }
    // The rows that show.
    std::set<NSIndexPath> wanted;
    std::set<long> headers, footers;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionGeometry& g = m_sections[s];
        const long sec = static_cast<long>(s);
        const CGFloat rowsTop = g.rowTops.front(), rowsEnd = g.rowTops.back();
        // A pinned header shows while any of its section does.
        const bool headerShows = pinned ? g.top < bottom && rowsEnd + g.footerHeight > top : g.top < bottom && rowsTop > top;
        if (g.headerHeight > 0 && headerShows) headers.insert(sec);
        if (g.footerHeight > 0 && rowsEnd < bottom && rowsEnd + g.footerHeight > top) footers.insert(sec);
        if (rowsEnd <= top || rowsTop >= bottom) continue;
        auto first = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), top);
        size_t r = first == g.rowTops.begin() ? 0 : static_cast<size_t>(first - g.rowTops.begin()) - 1;
        for (; r + 1 < g.rowTops.size() && g.rowTops[r] < bottom; ++r) wanted.insert({sec, static_cast<long>(r)});
    }
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        UITableViewCellRef cell = it->second;
        const NSIndexPath p = it->first;
        it = m_visible.erase(it);
        recycle(cell, p);
    }
    const size_t behind = m_backgroundView ? 1 : 0;
    for (const NSIndexPath& p : wanted) {
        UITableViewCellRef cell;
        if (auto it = m_visible.find(p); it != m_visible.end()) {
            cell = it->second;
        } else {
            cell = makeCell(p);
            m_visible[p] = cell;
            insertSubviewAt(cell, behind);
            if (auto dl = tableDelegate()) {
                CallScope scope(*this);
                dl->willDisplayCell(*this, *cell, p);
            }
        }
        cell->setFrame(rectForRowAtIndexPath(p));
        cell->setSeparator(m_separatorStyle == UITableViewCellSeparatorStyle::SingleLine, m_separatorColor,
                           m_separatorInset);
    }
    // Section headers and footers.
    auto ds = dataSource();
    auto dl = tableDelegate();
    auto place = [&](std::map<long, UIViewRef>& views, const std::set<long>& want, bool header) {
        for (auto it = views.begin(); it != views.end();) {
            if (want.count(it->first)) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = views.erase(it);
        }
        for (long s : want) {
            const SectionGeometry& g = m_sections[static_cast<size_t>(s)];
            CGFloat y = header ? g.top : g.rowTops.back();
            if (header && pinned) {
                // At the top of what shows (below the inset), but never past its section's end.
                const CGFloat sectionEnd = g.rowTops.back() + g.footerHeight;
                y = std::max(y, std::min(top + contentInset().top, sectionEnd - g.headerHeight));
            }
            const CGRect frame = CGRectMake(0, y, b.size.width, header ? g.headerHeight : g.footerHeight);
            UIViewRef& v = views[s];
            if (!v) {
                CallScope scope(*this);
                v = dl ? (header ? dl->viewForHeaderInSection(*this, s) : dl->viewForFooterInSection(*this, s)) : nullptr;
                if (!v) {
                    auto title = ds ? (header ? ds->titleForHeaderInSection(*this, s) : ds->titleForFooterInSection(*this, s))
                                    : std::nullopt;
                    auto hf = make<UITableViewHeaderFooterView>();
                    hf->textLabel()->setText(title.value_or(""));
                    v = hf;
                }
                addSubview(v);  // above the cells (placed below everything else), so pinned ones cover them
            }
            v->setFrame(frame);
        }
    };
    place(m_headers, headers, true);
    place(m_footers, footers, false);
    m_layingOut = false;
}

TablePass::~TablePass() {
    if (--table.m_pass == 0) table.runPendingReload();
}

void UITableView::runPendingReload() {
    if (m_pendingReload && m_inCall == 0) {
        m_pendingReload = false;
        reloadData();
    }
}

void UITableView::reloadData() {
    UIKitCheckMainThread("UITableView::reloadData");
    if (m_inCall > 0) {
        // Asked from inside a data-source or delegate call: once the pass is over.
        m_pendingReload = true;
        return;
    }
    auto keep = ref();
    dropAllCells();
    m_pendingReload = false;  // asked while the old cells left: this reload covers it
    m_selected.clear();
    m_loaded = false;
    computeGeometry();
    if (!isDragging() && !isDecelerating()) {
        const CGPoint o = contentOffset();
        const CGPoint hi = maximumContentOffset();
        if (o.y > hi.y) setContentOffset({o.x, hi.y});
    }
    layoutVisible();
    runPendingReload();
}

void UITableView::reloadSections(const std::vector<long>& sections, UITableViewRowAnimation) {
    for (long s : sections) {
        if (s < 0 || static_cast<size_t>(s) >= m_counts.size()) {
            UIKitLog("a section out of range was asked to reload; the whole table reloads");
            break;
        }
    }
    reloadData();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    auto keep = ref();
    const std::vector<long> counts = askCounts();
    if (counts != m_counts) {
        UIKitLog("the data source's counts changed in a reload of rows; the whole table reloads");
        reloadData();
        return;
    }
    for (const NSIndexPath& p : paths) {
        if (!validPath(p)) {
            UIKitLog("an index path out of range (" + PathText(p) + ") was asked to reload; ignored");
            continue;
        }
        auto it = m_visible.find(p);
        if (it == m_visible.end()) continue;
        UITableViewCellRef old = it->second;
        m_visible.erase(it);
        recycle(old, p);
    }
    m_loaded = false;
    computeGeometry();
    for (auto& [p, c] : m_visible) c->setFrame(rectForRowAtIndexPath(p));
    layoutVisible();
    runPendingReload();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    applyUpdate(paths, {});
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation) {
    applyUpdate({}, paths);
}

void UITableView::endUpdates() {
    if (m_updates > 0) --m_updates;
}

void UITableView::applyUpdate(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted) {
    UIKitCheckMainThread("UITableView update");
    auto keep = ref();
    const std::vector<long> old = m_counts;
    const std::vector<long> now = askCounts();
    bool consistent = now.size() == old.size();
    std::vector<long> expect = old;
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
    // The selection follows its rows.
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
    m_loaded = false;
    computeGeometry();
    layoutVisible();
    runPendingReload();
}

bool UITableView::commitDeleteOfRowAtIndexPath(NSIndexPath p) {
    auto ds = dataSource();
    if (!ds || !validPath(p)) {
        if (!validPath(p)) UIKitLog("an index path out of range (" + PathText(p) + ") was asked to delete");
        return false;
    }
    auto keep = ref();
    if (!ds->canEditRowAtIndexPath(*this, p)) return false;
    auto dl = tableDelegate();
    if (dl && dl->editingStyleForRowAtIndexPath(*this, p) != UITableViewCellEditingStyle::Delete) return false;
    ds->commitEditingStyle(*this, UITableViewCellEditingStyle::Delete, p);
    return true;
}

void UITableView::scrollToRowAtIndexPath(NSIndexPath p, UITableViewScrollPosition position, bool animated) {
    if (!m_loaded) computeGeometry();
    if (!validPath(p)) {
        UIKitLog("an index path out of range (" + PathText(p) + ") was asked to scroll to");
        return;
    }
    const CGRect r = rectForRowAtIndexPath(p);
    const CGFloat h = bounds().size.height;
    CGPoint o = contentOffset();
    switch (position) {
        case UITableViewScrollPosition::Top: o.y = r.origin.y; break;
        case UITableViewScrollPosition::Middle: o.y = CGRectGetMidY(r) - h / 2; break;
        case UITableViewScrollPosition::Bottom: o.y = CGRectGetMaxY(r) - h; break;
        case UITableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
    }
    const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    o.y = std::clamp(o.y, lo.y, hi.y);
    setContentOffset(o, animated);
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (m_selected.empty()) return std::nullopt;
    return *m_selected.begin();
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

void UITableView::selectRowAtIndexPath(std::optional<NSIndexPath> p, bool animated, UITableViewScrollPosition position) {
    if (!p) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) deselectRowAtIndexPath(s, animated);
        return;
    }
    if (!validPath(*p)) {
        UIKitLog("an index path out of range (" + PathText(*p) + ") was asked to select");
        return;
    }
    if (!m_allowsMultiple) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) {
            if (s != *p) deselectRowAtIndexPath(s, animated);
        }
    }
    m_selected.insert(*p);
    if (UITableViewCell* c = cellForRowAtIndexPath(*p)) c->setSelected(true, animated);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(*p, position, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath p, bool animated) {
    if (!m_selected.erase(p)) return;
    if (auto it = m_visible.find(p); it != m_visible.end()) it->second->setSelected(false, animated);
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    TablePass pass(*this);
    if (m_loaded && contentSize().width != bounds().size.width) setContentSize({bounds().size.width, contentSize().height});
    layoutVisible();
}

void UITableView::offsetChanged() {
    TablePass pass(*this);
    layoutVisible();
}

void UITableView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (touches.empty() || !m_allowsSelection) return;
    auto p = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!p) return;
    if (auto dl = tableDelegate(); dl && !dl->shouldHighlightRowAtIndexPath(*this, *p)) return;
    m_pressed = p;
    if (auto it = m_visible.find(*p); it != m_visible.end()) it->second->setHighlighted(true);
}

void UITableView::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (!m_pressed || touches.empty()) return;
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == m_pressed) return;
    if (auto it = m_visible.find(*m_pressed); it != m_visible.end()) it->second->setHighlighted(false);
    m_pressed.reset();
}

void UITableView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!m_pressed || touches.empty()) return;
    const NSIndexPath pressed = *m_pressed;
    m_pressed.reset();
    if (auto it = m_visible.find(pressed); it != m_visible.end()) it->second->setHighlighted(false);
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != pressed) return;
    auto keep = ref();
    auto dl = tableDelegate();
    std::optional<NSIndexPath> target = pressed;
    if (dl) target = dl->willSelectRowAtIndexPath(*this, pressed);
    if (!target) return;
    if (!validPath(*target)) {
        UIKitLog("willSelectRow gave an index path out of range; nothing is selected");
        return;
    }
    if (m_allowsMultiple && m_selected.count(*target)) {
        deselectRowAtIndexPath(*target, false);
        if (dl) dl->didDeselectRowAtIndexPath(*this, *target);
        return;
    }
    if (!m_allowsMultiple) {
        for (const NSIndexPath& s : std::vector<NSIndexPath>(m_selected.begin(), m_selected.end())) {
            if (s == *target) continue;
            deselectRowAtIndexPath(s, false);
            if (dl) dl->didDeselectRowAtIndexPath(*this, s);
        }
    }
    m_selected.insert(*target);
    if (auto it = m_visible.find(*target); it != m_visible.end()) it->second->setSelected(true);
    if (dl) dl->didSelectRowAtIndexPath(*this, *target);
}

void UITableView::touchesCancelled(const UITouchSet&, const UIEvent&) {
    if (!m_pressed) return;
    if (auto it = m_visible.find(*m_pressed); it != m_visible.end()) it->second->setHighlighted(false);
    m_pressed.reset();
}

}  // namespace zmplatform
