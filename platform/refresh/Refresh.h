// Pull-to-refresh and load-more controls of scroll views (lists that page).
//
// RefreshHeader sits above the content (kHeaderHeight high). While the user drags the content
// down past the header's height it is Pulling, back above it Idle; lifting the finger while
// Pulling begins refreshing: the header stays in view (the top inset grows by its height) and
// the refreshing block runs. endRefreshing gives the inset back and goes Idle.
//
// RefreshAutoFooter sits below the content (kFooterHeight high, the bottom inset grows by it
// while the footer shows). When the user scrolls (drag, or the glide after it, followed on the
// main loop's clock every 16 ms while it lasts) so far that the
// whole footer shows, an Idle footer begins refreshing by itself and runs the block.
// endRefreshing goes Idle; endRefreshingWithNoMoreData goes NoMoreData, where nothing triggers
// it until resetNoMoreData. A hidden footer takes no room and never triggers.
//
// Each control has a state label ("refreshStateLabel" as accessibility identifier, the
// header's last-update label "refreshLastUpdatedLabel") whose text is the title set for the
// current state (setTitle), or empty when none was set. beginRefreshing from code does what a
// pull does. The block is called on the main thread, in the turn that began refreshing, with no
// lock held; it may end the refreshing at once.
//
// attach puts a control on a scroll view (a subview, kept in place as the content scrolls and
// grows); a scroll view has at most one header and one footer, a new one replaces the old.
// The controls hold their scroll view weakly. Main thread only (UIKitBase.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

namespace zmplatform {

enum class RefreshState { Idle = 1, Pulling, Refreshing, WillRefresh, NoMoreData };

class RefreshComponent : public UIView {
public:
    using RefreshingBlock = std::function<void()>;

    ~RefreshComponent() override;

    RefreshState state() const { return m_state; }
    bool isRefreshing() const { return m_state == RefreshState::Refreshing || m_state == RefreshState::WillRefresh; }
    void setRefreshingBlock(RefreshingBlock block) { m_block = std::move(block); }

    UILabel* stateLabel() const { return m_stateLabel.get(); }
    // The title shown in state s (empty when none was set).
    void setTitle(const std::string& title, RefreshState s);
    std::string titleForState(RefreshState s) const;

    virtual void beginRefreshing();
    virtual void endRefreshing();

    UIScrollView* scrollView() const { return m_scrollView.lock().get(); }

    void layoutSubviews() override;

protected:
    RefreshComponent();
    // Moves to s: the label follows and the subclass adjusts the insets.
    void setState(RefreshState s);
    virtual void stateChanged(RefreshState from, RefreshState to) {}
    // The content offset or size may have changed.
    virtual void scrolled(UIScrollView& scroll) = 0;
    // The finger lifted.
    virtual void dragEnded(UIScrollView& scroll) {}
    // Puts the control where it belongs on its scroll view.
    virtual void place(UIScrollView& scroll) = 0;
    void runBlock();
    virtual void layoutLabels();

    void attachTo(const std::shared_ptr<UIScrollView>& scroll);
    void detach();

    std::weak_ptr<UIScrollView> m_scrollView;
    std::shared_ptr<UILabel> m_stateLabel;

private:
    RefreshState m_state = RefreshState::Idle;
    RefreshingBlock m_block;
    std::map<RefreshState, std::string> m_titles;
    static constexpr uint32_t kGlideWatchMs = 16;
    void watchGlide();
    void stopWatching();
    uint64_t m_glideWatch = 0;
    uint64_t m_sizeWatch = 0;  // the scroll view's content-size watcher while attached
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class RefreshHeader : public RefreshComponent {
public:
    static constexpr CGFloat kHeaderHeight = 54;

    static std::shared_ptr<RefreshHeader> headerWithRefreshingBlock(RefreshingBlock block);

    UILabel* lastUpdatedTimeLabel() const { return m_lastUpdated.get(); }

    // Puts the header on scroll (replacing its former header).
    static void attach(const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<RefreshHeader>& header);
    // The header of scroll (null when none).
    static std::shared_ptr<RefreshHeader> of(const UIScrollView& scroll);

    void endRefreshing() override;

    RefreshHeader();

protected:
    void stateChanged(RefreshState from, RefreshState to) override;
    void scrolled(UIScrollView& scroll) override;
    void dragEnded(UIScrollView& scroll) override;
    void place(UIScrollView& scroll) override;
    void layoutLabels() override;

private:
    std::shared_ptr<UILabel> m_lastUpdated;
    bool m_insetAdded = false;
};

class RefreshAutoFooter : public RefreshComponent {
public:
    static constexpr CGFloat kFooterHeight = 44;

    static std::shared_ptr<RefreshAutoFooter> footerWithRefreshingBlock(RefreshingBlock block);

    static void attach(const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<RefreshAutoFooter>& footer);
    static std::shared_ptr<RefreshAutoFooter> of(const UIScrollView& scroll);

    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    // Hiding gives the footer's room back; showing takes it again.
    void setHidden(bool hidden) override;

    RefreshAutoFooter();

protected:
    void scrolled(UIScrollView& scroll) override;
    void dragEnded(UIScrollView& scroll) override;
    void place(UIScrollView& scroll) override;

private:
    void fitInset(UIScrollView& scroll);
    bool fullyShown(const UIScrollView& scroll) const;
    bool m_insetAdded = false;
};

}  // namespace zmplatform
